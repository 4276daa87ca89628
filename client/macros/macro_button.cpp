/*
 * Holds the text rules and the starting contents of the macro buttons. Label clean-up and the edit
 * positions both walk UTF-8 text one character at a time and count a byte that does not decode as
 * one character, so the walk moves on whatever the input. The class layouts are put together from
 * ability presets, whose labels pass through the same label rule as stored ones.
 */
#include "client/macros/macro_button.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "wire/ids.hpp"

namespace talvo {

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::size_t char_offset(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
    const std::optional<Utf8Char> c = decode_utf8_char(text, pos);
    pos += c ? c->length : 1;
  }
  return pos;
}

// The limit counts kept characters before the trim, so leading blanks use it up: three blanks and
// "abcdefgh" keep the blanks and "abcde", which ends as "ABCDE".
std::string normalize_macro_label(std::string_view text) {
  std::string kept;
  std::size_t chars = 0;
  std::size_t pos = 0;
  while (pos < text.size() && chars < MACRO_LABEL_CHARS) {
    const std::optional<Utf8Char> c = decode_utf8_char(text, pos);
    const std::size_t len = c ? c->length : 1;
    // An invalid byte is not kept: a label is text the window shows.
    if (c && c->code_point != '[' && c->code_point != ']' && !is_control_char(c->code_point)) {
      kept.append(text.substr(pos, len));
      ++chars;
    }
    pos += len;
  }
  std::string out(trim_white_space(kept));
  for (char& ch : out) ch = ascii_upper(ch);
  return out;
}

bool macro_button_is_empty(const MacroButton& button) {
  if (!trim_white_space(button.label).empty()) return false;
  for (const std::string& line : button.lines)
    if (!trim_white_space(line).empty()) return false;
  return true;
}

MacroButton macro_preset_button(u8 ability) {
  MacroButton b;
  // Also catches MACRO_NO_ABILITY (255), which would index far past the table.
  if (ability >= MACRO_PRESETS.size()) return b;
  const MacroPreset& p = MACRO_PRESETS[ability];
  b.label = normalize_macro_label(p.label);
  b.lines[0] = std::string(p.line);
  b.color_idx = p.color_idx;
  return b;
}

MacroSlots default_macro_profile(ClassId class_id) {
  using A = AbilityId;
  std::array<A, 3> row{A::Kick, A::Taunt, A::SenseHeading};
  if (class_id == ClassId::Conduit) row = {A::Mend, A::PhaseWard, A::SenseHeading};
  else if (class_id == ClassId::Explorer) row = {A::SenseHeading, A::BindWound, A::Kick};
  MacroSlots slots{};
  for (std::size_t i = 0; i < row.size(); ++i) slots[i] = macro_preset_button(static_cast<u8>(row[i]));
  slots[3] = macro_preset_button(static_cast<u8>(A::Fish));
  return slots;
}

// In "aéb" with n = 1 the offsets are 1 and 3, so both bytes of "é" go.
void remove_char_at(std::string& line, std::size_t n) {
  const std::size_t at = char_offset(line, n);
  if (at >= line.size()) return;
  const std::size_t end = char_offset(line, n + 1);
  line.erase(at, end - at);
}

std::string split_line_at(std::string& line, std::size_t n) {
  const std::size_t at = char_offset(line, n);
  if (at >= line.size()) return {};
  // Copied out first, since the resize cuts these bytes off.
  std::string tail = line.substr(at);
  line.resize(at);
  return tail;
}

}  // namespace talvo
