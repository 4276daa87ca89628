#pragma once
// The Field Book: the scribed spell waveforms shown as cards in spreads of
// four, and memorising one of them into a slot of the VIFS rig (the eight
// macro buttons). Headless rules; the window and its host draw and feed them.
//
// [SECTION] Tables
// [SECTION] State
// [SECTION] Rules
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/macros/macro_button.hpp"

namespace talvo {

// [SECTION] Tables

struct WaveformInfo {
  std::string_view display_name;
  std::string_view cast_word;  // of "/cast {}"
  i32 level_needed = 1;
};

// By AbilityId.
inline constexpr std::array<WaveformInfo, 12> WAVEFORMS = {{
    {"Kick", "kick", 1},
    {"Taunt", "taunt", 1},
    {"Mend", "mend", 1},
    {"Phase Ward", "ward", 1},
    {"Revive Spark", "revive", 8},
    {"Sense Heading", "sense", 1},
    {"Bind Wound", "bind", 1},
    {"Fishing", "fish", 1},
    {"Bastion Pulse", "bastion_pulse", 1},
    {"Vector Stride", "vector_stride", 1},
    {"Solar Lance", "solar_lance", 1},
    {"Aegis Harmonic", "aegis_harmonic", 2},
}};

// The spell waveforms in book order.
inline constexpr std::array<u8, 7> FIELD_BOOK_ORDER = {2, 3, 8, 9, 10, 11, 4};
inline constexpr std::size_t CARDS_PER_SPREAD = 4;
inline constexpr f32 MEMORIZE_SECS = 3.0f;

bool is_spell_waveform(u8 ability);
std::string waveform_cast_line(u8 ability);  // "/cast " + the cast word

inline constexpr std::string_view kMustSitLine =
    "[BOOK] // You must be sitting [X] to memorize waveforms into your VIFS Rig.";
inline constexpr std::string_view kCompileAbortedLine =
    "[BOOK] // Waveform compilation aborted \u2014 you must remain sitting [X].";

// [SECTION] State

struct VifsRig {
  std::optional<std::string> status;
  u8 slot = 0;
  f32 elapsed = 0.0f;
  f32 duration = MEMORIZE_SECS;
  u8 ability = MACRO_NO_ABILITY;  // none running
};

struct FieldBookState {
  bool open = false;
  std::size_t spread = 0;
  std::size_t selected = 0;
  std::optional<ScreenPoint> position;
  VifsRig rig;
};

// The book's keys of one frame, as the host took them from the input.
struct FieldBookKeys {
  bool escape = false;
  bool prev = false;  // H or Left
  bool next = false;  // L or Right
  bool down = false;  // J or Down
  bool up = false;    // K or Up
  std::optional<u8> digit_slot;  // the first of 1..8 pressed, as 0..7
};

// [SECTION] Rules

// The spell waveforms of the scribed set in book order; mend alone when none.
std::vector<u8> field_book_cards(const std::set<u8>& scribed);
std::size_t spread_count(std::size_t cards);
// Clamps spread and selection and returns the shown spread's cards.
std::vector<u8> clamp_field_book(FieldBookState& book, const std::vector<u8>& cards);

// Closing cancels a running memorise; the status stays.
void close_field_book(FieldBookState& book);
void toggle_field_book(FieldBookState& book);

// Applies the keys to an open book; a digit asks `begin_vifs_memorize`.
// Returns its message. Escape closes and reads no other key.
std::optional<std::string> apply_field_book_keys(FieldBookState& book, const std::vector<u8>& cards,
                                                 const FieldBookKeys& keys, bool seated, i32 level);

std::optional<std::string> begin_vifs_memorize(VifsRig& rig, u8 ability, std::size_t slot, bool seated, i32 level);

// The step of a running memorise: nullopt while nothing finished; the
// ability finished otherwise. `aborted` is set when standing cancelled it
// (the rig status then holds the abort line).
struct MemorizeStep {
  bool aborted = false;
  std::optional<u8> finished;
};
MemorizeStep step_memorize_rig(VifsRig& rig, f32 dt, bool seated);

// Writes a finished memorise into the slot (preset for a simple button,
// the cast line merged into a script) and returns the completion line.
// Slots past 8 change nothing.
std::string finish_memorize_into(MacroSlots& slots, u8 ability, std::size_t slot);

}  // namespace talvo
