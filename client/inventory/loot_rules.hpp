#pragma once
// The corpse loot window's request (`LootAction`), its keyboard step over
// the two-column grid of slots, and the texts of its header.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "client/inventory/inventory_keys.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr std::size_t LOOT_TITLE_CHARS = 22;

struct LootAction {
  enum class Kind : u8 { None = 0, Take = 1, Close = 2 };
  Kind kind = Kind::None;
  u64 corpse_id = 0;
  u64 slot_idx = 0;
  bool auto_slot = false;  // right click, U or E
  bool local = false;      // the client loots this corpse itself

  static LootAction take(u64 corpse_id, u64 slot, bool auto_slot, bool local) {
    return {Kind::Take, corpse_id, slot, auto_slot, local};
  }
  static LootAction close(u64 corpse_id, bool local) { return {Kind::Close, corpse_id, 0, false, local}; }
  friend bool operator==(const LootAction&, const LootAction&) = default;
};

// The selection kept below the slot count.
void clamp_loot_selection(CorpseLootSession& loot);
// h/j/k/l move the selection over the grid; Space takes the selected item
// onto the cursor, U or E auto-slots it. The caller checks the focus.
LootAction loot_keyboard_step(CorpseLootSession& loot, const InventoryKeys& keys);

// "CORPSE // " and the corpse's name cut to 22 characters.
std::string loot_window_title(std::string_view corpse_name);
bool loot_has_items(const CorpseLootSession& loot);

}  // namespace talvo
