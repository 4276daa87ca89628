#pragma once
// The turning wire-frame operator on the character select screen: class
// colour, held weapon, the prismatic chest plates, the class name under it.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "ui/account/char_select_state.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

inline constexpr std::string_view kClassNames[3] = {"GUARDIAN", "CONDUIT", "EXPLORER"};
// The select screen counts an unknown class as guardian.
u8 screen_class(ClassId class_id);

std::string_view starter_weapon(u8 class_id);

struct PreviewGear {
  u8 class_id = 0;
  std::string weapon_key;
  std::optional<std::string> chest_key;
};

// The item key worn in a slot of equipped_json: the "items" list first, then
// the member named by the slot number.
std::optional<std::string> equipped_item_key(const JsonValue& equipped, int slot);

PreviewGear resolve_preview_gear(const CharacterSelectState& state);

// The body colour by class and palette.
Rgba preview_body_colour(u8 class_id, u8 palette);

void draw_operator_preview(Painter& painter, PaintPoint box_min, PaintPoint box_max, f32 theta, const PreviewGear& gear,
                           u8 palette);

}  // namespace talvo
