/*
 * Keeps the loot window's selection on its grid and turns key presses into a request for the
 * caller to carry out; nothing here takes the item itself.
 */
#include "client/inventory/loot_rules.hpp"

#include <algorithm>

#include "base/unicode.hpp"

namespace talvo {

void clamp_loot_selection(CorpseLootSession& loot) {
  const std::size_t n = std::max(loot.slots.size(), LOOT_WINDOW_MIN_SLOTS);
  if (loot.selected >= n) loot.selected = n - 1;
}

LootAction loot_keyboard_step(CorpseLootSession& loot, const InventoryKeys& keys) {
  const std::size_t n = std::max(loot.slots.size(), LOOT_WINDOW_MIN_SLOTS);
  if (keys.dx != 0 || keys.dy != 0) {
    // Two slots make a row, so the row count rounds up: 5 slots give 3 rows. Row 2, column 1 would
    // then be slot 5, which does not exist, so the selection stays put.
    const i64 rows = static_cast<i64>(n - n / 2);
    const std::size_t current = std::min(loot.selected, n - 1);
    const i64 row = std::clamp<i64>(static_cast<i64>(current / 2) + keys.dy, 0, rows - 1);
    const i64 column = std::clamp<i64>(static_cast<i64>(current % 2) + keys.dx, 0, 1);
    const std::size_t next = static_cast<std::size_t>(row * 2 + column);
    if (next < n) loot.selected = next;
  }
  const bool auto_slot = keys.use_pressed || keys.equip_pressed;
  if (!(keys.activate_pressed || auto_slot) || !loot.corpse_id) return {};
  // The grid may be padded past the real slots, so the index is checked before the slot is read.
  if (loot.selected >= loot.slots.size() || !loot.slots[loot.selected]) return {};
  return LootAction::take(*loot.corpse_id, loot.selected, auto_slot, loot.local_sandbox);
}

std::string loot_window_title(std::string_view corpse_name) {
  return "CORPSE // " + cut_to_chars(corpse_name, LOOT_TITLE_CHARS);
}

bool loot_has_items(const CorpseLootSession& loot) {
  return std::ranges::any_of(loot.slots, [](const ItemSlot& s) { return s.has_value(); });
}

}  // namespace talvo
