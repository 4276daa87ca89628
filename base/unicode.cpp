/*
 * Decodes, checks, trims and encodes UTF-8 by stepping through bytes from the front.
 * decode_utf8_char is the one strict judge of what is valid, and the trimming, counting, cutting
 * and lossy functions advance by the length it reports. Where it refuses, each caller chooses its
 * own step: stop, pass over one byte, or replace a whole broken run.
 */
#include "base/unicode.hpp"

namespace talvo {

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

std::optional<Utf8Char> decode_utf8_char(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto b0 = static_cast<u8>(text[pos]);
  if (b0 < 0x80) return Utf8Char{b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only begin overlong forms of ASCII, and F5 upward would exceed 0x10FFFF, so
  // they fall through to nullopt, as do stray continuation bytes. min is the smallest code point
  // that needs this length.
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return std::nullopt;
  if (pos + len > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<u8>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = cp << 6 | (b & 0x3F);
  }
  // Catches what the byte patterns let through: E0 80 80 gives 0, below min 0x800, and ED A0 80
  // gives the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Utf8Char{cp, len};
}

std::size_t valid_utf8_prefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<u8>(text[pos]) < 0x80) { ++pos; continue; }
    auto ch = decode_utf8_char(text, pos);
    if (!ch) break;
    pos += ch->length;
  }
  return pos;
}

std::string_view trim_start_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto ch = decode_utf8_char(text, pos);
    if (!ch || !is_unicode_white_space(ch->code_point)) break;
    pos += ch->length;
  }
  return text.substr(pos);
}

std::string_view trim_end_white_space(std::string_view text) {
  // Walk forward so multi-byte white space at the end is found exactly.
  std::size_t pos = 0, keep = 0;
  while (pos < text.size()) {
    auto ch = decode_utf8_char(text, pos);
    const std::size_t len = ch ? ch->length : 1;
    // keep is the end of the last character that is not white space, so inner spaces survive: "a b
    // " moves it to 1, then 3. Text that is all white space leaves it at 0 and gives an empty
    // view. An invalid byte counts as content.
    if (!ch || !is_unicode_white_space(ch->code_point)) keep = pos + len;
    pos += len;
  }
  return text.substr(0, keep);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_end_white_space(trim_start_white_space(text));
}

// Expects a Unicode scalar value; only the size of cp is looked at, to choose one to four bytes.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {
// Length of the maximal prefix of a broken sequence at pos that could start a
// valid one (the "maximal subpart" rule), at least 1.
std::size_t maximal_invalid_subpart(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<u8>(text[pos]);
  std::size_t len;
  // Bounds for the second byte alone, narrowed below for E0, ED, F0 and F4 so that overlong forms,
  // surrogates and values above 0x10FFFF break off right after the lead byte.
  u8 lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; if (b0 == 0xE0) lo = 0xA0; if (b0 == 0xED) hi = 0x9F; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; if (b0 == 0xF0) lo = 0x90; if (b0 == 0xF4) hi = 0x8F; }
  else return 1;
  std::size_t i = 1;
  for (; i < len && pos + i < text.size(); ++i) {
    const auto b = static_cast<u8>(text[pos + i]);
    if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
  }
  // At least 1, so utf8_lossy always moves on. E2 82 41 gives 2: one replacement covers both bytes
  // and the 41 is then read as "A".
  return i;
}
}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<u8>(bytes[pos]) < 0x80) { out += bytes[pos++]; continue; }
    if (auto ch = decode_utf8_char(bytes, pos)) {
      out.append(bytes.substr(pos, ch->length));
      pos += ch->length;
    } else {
      out += "\xEF\xBF\xBD";
      pos += maximal_invalid_subpart(bytes, pos);
    }
  }
  return out;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    std::optional<Utf8Char> c = decode_utf8_char(text, i);
    // An invalid byte is passed over singly, so a truncated E2 82 counts as two here although
    // utf8_lossy turns it into one replacement character.
    i += c ? c->length : 1;
  }
  return n;
}

std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) {
    std::optional<Utf8Char> c = decode_utf8_char(text, i);
    i += c ? c->length : 1;
  }
  // i rests on a character boundary, so a valid sequence is never split; max_chars of 0 gives an
  // empty string.
  return std::string(text.substr(0, i));
}

}  // namespace talvo
