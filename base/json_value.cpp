#include "base/json_value.hpp"

#include <array>
#include <iterator>

namespace talvo {
namespace {

bool holds_children(const JsonValue& v) noexcept { return (v.is_array() || v.is_object()) && !v.empty(); }

}  // namespace

void release_json_value(JsonValue& v) noexcept {
  if (!holds_children(v)) return;
  // The containers from `v` down to the one being emptied, on the call
  // stack; a tree deeper than that is emptied a part at a time by a nested
  // call.
  constexpr std::size_t kPath = 64;
  std::array<JsonValue*, kPath> path;
  std::size_t depth = 0;
  path[depth++] = &v;
  while (depth > 0) {
    JsonValue& at = *path[depth - 1];
    JsonValue* last = nullptr;
    if (auto* array = at.get_ptr<JsonValue::array_t*>()) {
      if (array->empty()) {
        --depth;
        continue;
      }
      last = &array->back();
      if (!holds_children(*last)) {
        array->pop_back();
        continue;
      }
    } else {
      auto& object = *at.get_ptr<JsonValue::object_t*>();
      if (object.empty()) {
        --depth;
        continue;
      }
      const auto it = std::prev(object.end());
      last = &it->second;
      if (!holds_children(*last)) {
        object.erase(it);
        continue;
      }
    }
    if (depth == kPath) {
      release_json_value(*last);
    } else {
      path[depth++] = last;
    }
  }
}

}  // namespace talvo
