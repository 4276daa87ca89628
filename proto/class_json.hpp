#pragma once
// A class in JSON is its word, read as parse_class_name reads it (trimmed,
// ASCII case ignored): a JSON string is required, and a word that names no
// class reads as ClassId::None rather than failing the record.
#include <utility>

#include "base/json_decode.hpp"
#include "proto/classes.hpp"

namespace talvo {

template <>
struct JsonDecode<ClassId> {
  static DecodeResult<ClassId> read(BufferedValue v, const FieldOpts&) {
    auto word = content_to_string(v);
    if (!word) return std::unexpected(std::move(word).error());
    return parse_class_name(*word);
  }
};

}  // namespace talvo
