#pragma once
// Small builders for sheet tests.
#include <string_view>

#include <gtest/gtest.h>

#include "client/sheet/inventory_item.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo::sheet_test {

inline InventoryItem item(std::string_view key, u32 count = 1) {
  ItemSlot made = item_from_key(key, count);
  if (!made) ADD_FAILURE() << "not in the catalog: " << key;
  return made ? *made : InventoryItem{};
}

// A sheet with nothing in it: no deck key, no class.
inline OperatorSheet empty_sheet() {
  OperatorSheet sheet;
  return sheet;
}

// Puts a bag into a general slot with its sub-slots (padded to capacity).
inline void put_bag(OperatorSheet& sheet, std::size_t slot, std::string_view key,
                    std::vector<ItemSlot> contents = {}) {
  sheet.general[slot] = item(key);
  contents.resize(sheet.general[slot]->capacity);
  sheet.bags[slot] = std::move(contents);
}

inline u32 count_of(const ItemSlot& slot) { return slot ? slot->count : 0; }

}  // namespace talvo::sheet_test
