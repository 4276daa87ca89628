#pragma once
// The character select screen: three slot cards, the turning preview, the
// selected operator's details, and the create and delete forms.
#include <optional>
#include <string>

#include "ui/shell/client_app.hpp"
#include "ui/shell/session_transitions.hpp"

namespace talvo {

inline constexpr const char* kAliasFieldId = "##quorvalen_char_alias_field";
inline constexpr const char* kConfirmFieldId = "##quorvalen_char_confirm_field";

// What the screen needs each frame besides its state.
struct CharacterSelectInputs {
  ImVec2 min, max;  // the central rectangle
  f32 dt = 0.0f;    // clamped to 0.001..0.1
  std::string account_label;
  Runtime* runtime = nullptr;
  RepaintHandle repaint;
  std::string relay_base;
  std::string session_token;  // empty when absent
  u8 palette = 0;
};

// The eight stat values STR, STA, AGI, DEX, WIS, INT, CHA, RES.
using StatRow = std::array<i32, 8>;
StatRow class_base_stats(u8 class_id);
// Base stats plus what the worn items give.
StatRow slot_stats(const CharacterSlotSummary& slot);

// "{CLASS} · LEVEL {:02}" with the level at least 1.
std::string slot_card_class_line(const CharacterSlotSummary& slot);

// Draws the whole screen and changes `state`; a request at most once a frame.
std::optional<EnterWorldRequest> render_character_select(CharacterSelectState& state, const UiFonts& fonts,
                                                         const CharacterSelectInputs& in, FrameIo& io);

// Keyboard focus is in the alias or the confirmation field.
bool text_entry_focused();

}  // namespace talvo
