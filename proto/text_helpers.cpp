/*
 * Normalises aliases, formats UTC clock stamps and filters out typed characters whose key press
 * was already consumed as a hotkey.
 */
#include "proto/text_helpers.hpp"

#include <chrono>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"

namespace talvo {
namespace {

}  // namespace

std::string normalize_alias(std::string_view text) {
  // Trimming comes first so that an @ behind leading blanks is at the front when stripped.
  return ascii_lowered(strip_leading_at(trim_white_space(text)));
}

std::string format_clock_hms(i64 unix_ms) {
  i64 s = 0;
  if (unix_ms > 0) {
    // Keeps the second of the UTC day: 90061000 ms is 90061 s, leaving 3661, shown as [01:01:01].
    // Zero or negative input uses the current time.
    s = (unix_ms / 1000) % 86400;
  } else {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const i64 secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    s = secs < 0 ? 0 : secs % 86400;
  }
  return fmt::format("[{:02}:{:02}:{:02}]", s / 3600, (s % 3600) / 60, s % 60);
}

bool keep_unconsumed_text_event(const ConsumedHotkeyLetters& consumed, bool is_text_event, std::string_view text) {
  // Longer text, including multi-byte UTF-8 characters, always passes.
  if (!is_text_event || text.size() != 1) return true;
  const char c = ascii_lower(text[0]);
  const bool drop = (consumed.h && c == 'h') || (consumed.l && c == 'l') || (consumed.k && c == 'k') ||
                    (consumed.j && c == 'j') || (consumed.u && c == 'u') || (consumed.e && c == 'e') ||
                    (consumed.d && c == 'd') || (consumed.space && c == ' ');
  return !drop;
}

}  // namespace talvo
