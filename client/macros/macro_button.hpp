#pragma once
// The eight programmable macro buttons: one button's record, the label rule,
// the preset button of each ability, the default layout of each class, and
// the two character-index edits the editor makes on command lines.
#include <array>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "proto/class_id.hpp"

namespace talvo {

inline constexpr std::size_t MACRO_SLOTS = 8;
inline constexpr std::size_t MACRO_LINES = 5;
inline constexpr std::size_t MACRO_LABEL_CHARS = 8;
inline constexpr u8 MACRO_NO_ABILITY = 255;

struct Rgb {
  u8 r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Painted as entry (color_idx % 5); the index itself is kept as set.
inline constexpr std::array<Rgb, 5> MACRO_PALETTE = {{
    {220, 20, 44}, {52, 245, 197}, {78, 168, 255}, {232, 184, 75}, {234, 239, 247}}};
constexpr Rgb macro_colour(u8 color_idx) { return MACRO_PALETTE[color_idx % MACRO_PALETTE.size()]; }

struct MacroButton {
  std::string label;  // always normalised (normalize_macro_label)
  std::array<std::string, MACRO_LINES> lines;  // as typed, not trimmed
  u8 color_idx = 0;
  friend bool operator==(const MacroButton&, const MacroButton&) = default;
};

using MacroSlots = std::array<MacroButton, MACRO_SLOTS>;

struct MacroPreset {
  std::string_view label;
  std::string_view line;
  u8 color_idx = 0;
};

// By AbilityId.
inline constexpr std::array<MacroPreset, 12> MACRO_PRESETS = {{
    {"KICK", "/doability kick", 0},
    {"TAUNT", "/doability taunt", 3},
    {"MEND", "/cast mend", 1},
    {"WARD", "/cast ward", 2},
    {"REVIVE", "/cast revive", 1},
    {"SENSE", "/doability sense", 4},
    {"BIND", "/doability bind", 1},
    {"FISH", "/doability fish", 2},
    {"BASTION", "/cast bastion", 3},
    {"STRIDE", "/cast stride", 4},
    {"LANCE", "/cast lance", 0},
    {"AEGIS", "/cast aegis", 2},
}};

// Drops '[', ']' and control characters, keeps the first 8 characters,
// trims white space and upper-cases ASCII letters.
std::string normalize_macro_label(std::string_view text);

// Label and five lines all blank after trimming.
bool macro_button_is_empty(const MacroButton& button);

// The preset of an ability; an unknown ability gives an empty button.
MacroButton macro_preset_button(u8 ability);

// Slots 1-3 the class's presets, slot 4 fishing, 5-8 empty. Classes other
// than guardian, conduit and explorer get the guardian's row.
MacroSlots default_macro_profile(ClassId class_id);

// Character (not byte) index edits; an index at or past the end changes
// nothing (split returns an empty text then).
void remove_char_at(std::string& line, std::size_t n);
std::string split_line_at(std::string& line, std::size_t n);

// Byte offset of character index n (the text's size when n is past the end).
std::size_t char_offset(std::string_view text, std::size_t n);
bool is_control_char(char32_t c);

}  // namespace talvo
