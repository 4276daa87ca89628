/*
 * Breaks chat text into words and checks the words, aliases and lengths the chat commands depend
 * on. next_word is the base: split_words and asks_for_friends call it on their own copy of the
 * view until it yields nothing. vifs_slot_from_word rests on parse_unsigned, and
 * usable_relay_alias on trim_alias. Returned views borrow the caller's text, so that text must
 * outlive them.
 */
#include "client/chat/chat_words.hpp"

#include <limits>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"

namespace talvo {
namespace {

// Byte length of the character at `pos`; a broken sequence counts as one byte
// that is not white space.
struct CharAt {
  std::size_t length;
  bool white;
};

CharAt char_at(std::string_view text, std::size_t pos) {
  if (auto c = decode_utf8_char(text, pos)) return {c->length, is_unicode_white_space(c->code_point)};
  return {1, false};
}

}  // namespace

std::optional<std::string_view> next_word(std::string_view& cursor) {
  std::size_t pos = 0;
  while (pos < cursor.size()) {
    const CharAt c = char_at(cursor, pos);
    if (!c.white) break;
    pos += c.length;
  }
  // Emptying the cursor here means a further call also yields nothing. After a found word the
  // cursor keeps the white space behind it, which the next call skips.
  if (pos == cursor.size()) {
    cursor = {};
    return std::nullopt;
  }
  const std::size_t start = pos;
  while (pos < cursor.size()) {
    const CharAt c = char_at(cursor, pos);
    if (c.white) break;
    pos += c.length;
  }
  std::string_view word = cursor.substr(start, pos - start);
  cursor.remove_prefix(pos);
  return word;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  while (auto w = next_word(text)) words.push_back(*w);
  return words;
}

bool asks_for_friends(std::string_view text) {
  while (auto w = next_word(text)) {
    if (ascii_ieq(*w, "friend") || ascii_ieq(*w, "friends")) return true;
  }
  return false;
}

std::optional<u64> parse_unsigned(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  u64 value = 0;
  constexpr u64 kMax = std::numeric_limits<u64>::max();
  for (char ch : word) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const u64 digit = static_cast<u64>(ch - '0');
    // Tested before multiplying, so value never wraps. With value 1844674407370955161 a next digit
    // 5 just fits u64, while 6 lowers the limit to 1844674407370955160 and fails.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<u8> vifs_slot_from_word(std::string_view word) {
  const std::optional<u64> n = parse_unsigned(word);
  if (!n || *n < 1 || *n > 8) return std::nullopt;
  return static_cast<u8>(*n - 1);
}

std::string_view trim_alias(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (t.starts_with('@')) t.remove_prefix(1);
  return t;
}

bool usable_relay_alias(std::string_view alias) {
  const std::string_view bare = trim_alias(alias);
  if (bare.empty() || bare.starts_with('/')) return false;
  // Scans with the at-signs still on: "@ /who" gets past the slash test as " /who", and its inner
  // blank is refused here.
  const std::string_view text = trim_white_space(alias);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<Utf8Char> c = decode_utf8_char(text, pos);
    if (!c) return false;  // not text at all
    const char32_t cp = c->code_point;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_unicode_white_space(cp)) return false;
    // Invisible, it would let "Bob" and "Bob" name two operators.
    if (is_invisible_in_names(cp)) return false;
    pos += c->length;
  }
  return true;
}

std::string_view cut_to_scalars(std::string_view text, std::size_t max_scalars) {
  std::size_t pos = 0;
  // Steps whole characters, so the cut never splits a valid one; shorter text comes back whole.
  for (std::size_t n = 0; n < max_scalars && pos < text.size(); ++n) pos += char_at(text, pos).length;
  return text.substr(0, pos);
}

}  // namespace talvo
