#pragma once
// Decoding a JSON text through the buffered tree, as the relay frames are.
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

}  // namespace talvo::test
