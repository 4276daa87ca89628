#pragma once
// The generic JSON tree kept in records: nlohmann::json, whose objects are
// std::map and so ordered by key bytes (a key that is a prefix of another
// sorts first). Numbers hold a u64 (non-negative integers), an i64 (negative
// integers) or a double.
#include <nlohmann/json.hpp>

namespace talvo {
using JsonValue = nlohmann::json;

// Empties a tree innermost container first, so that destroying what is left
// allocates nothing. The tree's own destructor takes a heap stack for any
// non-empty array or object, and throws out of a noexcept destructor (the
// process ends) when memory has run out: a tree dropped then, half built
// or refused, is let go through this first. Leaves `v` a scalar or an
// empty container.
void release_json_value(JsonValue& v) noexcept;
}  // namespace talvo
