#pragma once
// UTF-8 helpers: Unicode White_Space trimming, lossy decoding, validation.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

// True for the 25 code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes White_Space code points from both ends. Works on valid UTF-8;
// invalid bytes are never treated as white space.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

// Decodes one UTF-8 sequence at text[pos]. Returns the code point and its
// byte length, or nullopt for an invalid or truncated sequence (overlong
// forms and surrogates are invalid).
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
std::optional<Utf8Char> decode_utf8_char(std::string_view text, std::size_t pos);

// Length of the longest valid UTF-8 prefix.
std::size_t valid_utf8_prefix(std::string_view text);
inline bool is_valid_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

// Replaces every maximal invalid subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// Characters (Unicode scalar values) in a UTF-8 text; an invalid byte counts
// as one.
std::size_t count_chars(std::string_view text);
// The first `max_chars` characters, counted as `count_chars` counts them.
std::string cut_to_chars(std::string_view text, std::size_t max_chars);

}  // namespace talvo
