#pragma once
// Small text helpers shared by the chat, the account side and the tells.
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

// The key under which aliases are compared and stored: white space trimmed,
// leading "@" removed, ASCII letters lower-cased (in that order).
std::string normalize_alias(std::string_view text);

// The alias without the '@'s it was typed with.
inline std::string_view without_leading_at(std::string_view alias) {
  while (alias.starts_with('@')) alias.remove_prefix(1);
  return alias;
}

// "[HH:MM:SS]", the UTC time of day of `unix_ms`; the current time when
// `unix_ms` is 0 or negative.
std::string format_clock_hms(i64 unix_ms);

// Hotkeys consumed this frame whose typed letters must not reach a text field.
struct ConsumedHotkeyLetters {
  bool h = false;
  bool l = false;
  bool k = false;
  bool j = false;
  bool space = false;
  bool u = false;
  bool e = false;
  bool d = false;
};

// Whether an input event stays in the frame's input. Only one-byte text
// events can be dropped: the letter of a consumed hotkey (either case) or a
// space when the space key was consumed.
bool keep_unconsumed_text_event(const ConsumedHotkeyLetters& consumed, bool is_text_event, std::string_view text);

}  // namespace talvo
