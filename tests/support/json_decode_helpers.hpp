#pragma once
// Decoding a JSON text through the buffered tree, as the relay frames are.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/json_decode.hpp"

namespace talvo::test {

template <class T>
DecodeResult<T> decode(std::string_view text) {
  BufferedDoc doc;
  auto root = parse_json(text, doc);
  if (!root) return std::unexpected(root.error());
  return JsonDecode<T>::read(*root, {});
}

// The failure text, or "<decoded>".
template <class T>
std::string failure(std::string_view text) {
  auto r = decode<T>(text);
  if (r) return "<decoded>";
  return r.error().to_string();
}

// A row of a failure table: the input and its exact failure text.
struct FailCase {
  const char* json;
  const char* expected;
};

// A row of a success table: the input and the value it must give.
template <class T>
struct OkCase {
  const char* json;
  T want;
};

template <class T>
void expect_cases(std::initializer_list<OkCase<T>> ok, std::initializer_list<FailCase> fail) {
  for (const auto& c : ok) {
    auto r = decode<T>(c.json);
    if (!r) {
      ADD_FAILURE() << c.json << ": " << r.error().to_string();
      continue;
    }
    EXPECT_TRUE(*r == c.want) << c.json;
  }
  for (const auto& c : fail) EXPECT_EQ(failure<T>(c.json), c.expected) << c.json;
}

}  // namespace talvo::test
