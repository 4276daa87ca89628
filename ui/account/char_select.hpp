#pragma once
// The character select screen: three slot cards, the turning preview, the
// selected operator's details, and the create and delete forms.
#include <optional>
#include <string>

#include <variant>

#include "client/session/session_transitions.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

inline constexpr const char* kAliasFieldId = "##quorvalen_char_alias_field";
inline constexpr const char* kConfirmFieldId = "##quorvalen_char_confirm_field";

// What the screen needs each frame besides its state.
struct CharacterSelectInputs {
  ImVec2 min, max;  // the central rectangle
  f32 dt = 0.0f;    // clamped to 0.001..0.1
  std::string account_label;
  u8 palette = 0;
};

// What the screen asks for; at most one a frame. The frame update applies it.
struct CharacterSelectNone {};
struct CharacterCreateRequest {
  std::string alias;  // accepted by validate_alias
  ClassId class_id = ClassId::Guardian;
};
struct CharacterDeleteRequest {
  std::string confirm_alias;  // trimmed, matches the alias
  std::string char_id;
};
using CharacterSelectAction =
    std::variant<CharacterSelectNone, EnterWorldRequest, CharacterCreateRequest, CharacterDeleteRequest>;

// The eight stat values STR, STA, AGI, DEX, WIS, INT, CHA, RES.
using StatRow = std::array<i32, 8>;
StatRow class_base_stats(ClassId class_id);
// Base stats plus what the worn items give.
StatRow slot_stats(const CharacterSlotSummary& slot);

// "{CLASS} · LEVEL {:02}" with the level at least 1.
std::string slot_card_class_line(const CharacterSlotSummary& slot);

// Draws the whole screen over the roster and changes `view`.
CharacterSelectAction render_character_select(CharacterSelectState& view, CharacterRoster& roster,
                                              const UiFonts& fonts, const CharacterSelectInputs& in, FrameIo& io);

// The one place the screen's actions reach the client.
void apply_character_select_action(ClientApp& app, CharacterSelectAction action);

// Keyboard focus is in the alias or the confirmation field.
bool text_entry_focused();

}  // namespace talvo
