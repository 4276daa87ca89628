#pragma once
// Shared steps of the JSON mutation fuzzers.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace talvo::testing {

// Replaces the first number or string at or after `pos` with `token`
// (an unterminated string runs to the end of the text).
inline void replace_next_value(std::string& text, std::size_t pos, std::string_view token) {
  const std::size_t start = text.find_first_of("\"-0123456789", pos);
  if (start == std::string::npos) return;
  std::size_t end = start + 1;
  if (text[start] == '"') {
    end = text.find('"', end);
    end = end == std::string::npos ? text.size() : end + 1;
  } else {
    while (end < text.size() && std::strchr("0123456789.eE+-", text[end]) != nullptr) ++end;
  }
  text.replace(start, end - start, token);
}

}  // namespace talvo::testing
