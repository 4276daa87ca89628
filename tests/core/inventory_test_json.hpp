#pragma once
// Inventory JSON for the inventory, move and crafting tests.
#include "base/json_value.hpp"

namespace talvo {

inline JsonValue J(const char* text) { return JsonValue::parse(text); }

// Eight general slots, each holding one non-bag, non-stackable item.
inline JsonValue full_general() {
  JsonValue g = JsonValue::array();
  for (int i = 0; i < 8; ++i) g.push_back(JsonValue{{"id_key", "tattered_mask"}, {"count", 1}});
  return g;
}

}  // namespace talvo
