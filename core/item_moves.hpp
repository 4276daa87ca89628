#pragma once
// Moving one item into an inventory (worn slot, general slot, a bag's
// sub-slot or the cursor), numbering an inventory's items as a flat list of
// slots, and looting a corpse one numbered slot at a time. A refused move
// changes nothing; texts are shown to the player as they are.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "core/inventory_json.hpp"
#include "proto/class_id.hpp"

namespace talvo {

struct ItemDef;

// Refusal texts.
inline constexpr std::string_view CURSOR_BUSY_TEXT =
    "Your cursor already holds an item -- place or drop it first.";
inline constexpr std::string_view INVENTORY_FULL_TEXT = "Your inventory and cursor are full!";
inline constexpr std::string_view CORPSE_SLOT_EMPTY_TEXT = "That corpse slot is empty.";

// Where a numbered entry sits.
struct LootWorn {
  std::string label;
  friend bool operator==(const LootWorn&, const LootWorn&) = default;
};
struct LootGeneral {
  std::size_t index = 0;
  friend bool operator==(const LootGeneral&, const LootGeneral&) = default;
};
struct LootCursor {
  friend bool operator==(const LootCursor&, const LootCursor&) = default;
};
using LootSource = std::variant<LootWorn, LootGeneral, LootCursor>;

// One numbered slot of an inventory.
struct LootEntry {
  std::string key;
  LootSource source;
  u32 count = 1;          // at least 1
  ItemContents contents;  // a bag's contents; empty for other items
};

struct InventoryEntryStack {
  std::string key;
  LootSource source;
  u32 count = 1;
};

// A corpse window's slots: both lists have the same length, at least 8.
struct CorpseSlotLists {
  std::vector<std::optional<std::string>> keys;
  std::vector<ItemContents> contents;
};

struct MoveOutcome {
  enum class Kind : u8 { Moved, Refused };
  Kind kind = Kind::Refused;
  std::string text;

  bool moved() const { return kind == Kind::Moved; }
  friend bool operator==(const MoveOutcome&, const MoveOutcome&) = default;
};

enum class Destination : u8 { Cursor, Inventory };

// Guardian-only items need a class byte that is 0 or above 127 read as
// signed (guardian, no class); conduits may not use slashing weapons.
bool class_may_use(const ItemDef& def, ClassId class_id);
// The same rule on an item's two flags, for items held outside the catalog.
bool class_may_use(bool guardian_only, u8 weapon_kind, ClassId class_id);

std::vector<LootEntry> list_inventory_entries(const InventoryJson& inv);
CorpseSlotLists corpse_slot_lists(const InventoryJson& inv);
std::vector<InventoryEntryStack> inventory_entry_stacks(const InventoryJson& inv);
bool has_any_items(const InventoryJson& inv);

// Moves `count` of `key` (capped at a stack) into `dest`. `slot_label` is
// the worn label an item looted from a corpse came from.
MoveOutcome pick_up_item(std::string_view key, u32 count, const ItemContents& contents,
                         Destination to, ClassId class_id,
                         const std::optional<std::string>& slot_label, InventoryJson& dest);

// Moves numbered entry `index` of `source` into `dest`. When only part of
// the entry fits in one move (a stack above 20, a non-stackable counted
// above 1), the rest stays in the source.
MoveOutcome loot_corpse_slot(std::size_t index, Destination to, ClassId class_id,
                             InventoryJson& source, InventoryJson& dest);

}  // namespace talvo
