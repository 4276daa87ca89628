#pragma once
// The generic JSON tree kept in records: nlohmann::json, whose objects are
// std::map and so ordered by key bytes (a key that is a prefix of another
// sorts first). Numbers hold a u64 (non-negative integers), an i64 (negative
// integers) or a double.
#include <nlohmann/json.hpp>

namespace talvo {
using JsonValue = nlohmann::json;
}  // namespace talvo
