#pragma once
// The turning wire-frame operator on the character select screen: class
// colour, held weapon, the prismatic chest plates, the class name under it.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "client/client_state.hpp"
#include "proto/class_id.hpp"
#include "ui/account/char_select_state.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

// The select screen knows the three classes; anything else it shows as a
// guardian.
ClassId screen_class(std::string_view word);
ClassId screen_class(ClassId id);
// GUARDIAN, CONDUIT, EXPLORER.
std::string_view class_label(ClassId id);
// The row of a per-class table of three.
std::size_t class_row(ClassId id);

std::string_view starter_weapon(ClassId class_id);

struct PreviewGear {
  ClassId class_id = ClassId::Guardian;
  std::string weapon_key;
  std::optional<std::string> chest_key;
};

// The item key worn in a slot of equipped_json: the "items" list first, then
// the member named by the slot number.
std::optional<std::string> equipped_item_key(const JsonValue& equipped, int slot);

PreviewGear resolve_preview_gear(const CharacterSelectState& view, const CharacterRoster& roster);

// The body colour by class and palette.
Rgba preview_body_colour(ClassId class_id, u8 palette);

void draw_operator_preview(Painter& painter, PaintPoint box_min, PaintPoint box_max, f32 theta, const PreviewGear& gear,
                           u8 palette);

}  // namespace talvo
