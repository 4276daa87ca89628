/*
 * Moves one item into an inventory and, when looting, takes the same amount out of the source.
 * Both pick_up_item and loot_corpse_slot go through place, which builds a short-lived PickUp that
 * tries destinations in a fixed order and reports how many it placed. Looting numbers the source
 * with list_inventory_entries, as corpse_slot_lists does, so an index into those lists names the
 * same item while the source is unchanged. The destination is settled first and the source reduced
 * only after success, so a refusal leaves both as they were.
 */
#include "core/item_moves.hpp"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>

#include "proto/item_catalog.hpp"

namespace talvo {

namespace {

MoveOutcome moved(std::string text) { return {MoveOutcome::Kind::Moved, std::move(text)}; }
MoveOutcome refused(std::string_view text) { return {MoveOutcome::Kind::Refused, std::string(text)}; }

// An entry's count: low 32 bits of a readable count, raised to 1.
u32 entry_count(u64 count) { return std::max<u32>(static_cast<u32>(count), 1); }

// A move's outcome plus how many of the item it placed, so a looted source
// can keep what did not move.
struct Placement {
  MoveOutcome outcome;
  u32 placed = 0;
};

Placement refusal(std::string_view text) { return {refused(text), 0}; }

// One pick-up into a destination. Works on copies of the parts it changes
// and writes them back only on success.
class PickUp {
 public:
  // Keeps views and references to its arguments, so the object must not outlive them. An item the
  // catalog does not know has a null def_ and goes by its key.
  PickUp(std::string_view key, u32 count, const ItemContents& contents, InventoryJson& dest)
      : key_(key),
        def_(find_item_def(key)),
        name_(def_ != nullptr ? def_->item_name : key),
        n_(stack_count(count)),
        contents_(contents),
        dest_(dest) {}

  Placement to_cursor() {
    if (dest_.cursor) return refusal(CURSOR_BUSY_TEXT);
    dest_.cursor = ItemStack{std::string(key_), n_};
    dest_.cursor_contents = contents_;
    return {moved(fmt::format("Picked up {}.", name_)), n_};
  }

  // Chooses between bag, equip and packs. A catalog wear slot wins over the label the item was
  // worn under, and an unknown item passes the class check, so its label alone can equip it. A
  // class that may not use the item is not refused: the item goes to packs.
  Placement to_inventory(ClassId class_id, const std::optional<std::string>& slot_label) {
    // Items with contents end here, so equip and packs can build their records without any.
    if ((def_ != nullptr && def_->container_slots > 0) || !contents_.empty()) return bag();
    const bool allowed = def_ == nullptr || class_may_use(*def_, class_id);
    if (def_ != nullptr && allowed && def_->wear_slot) return equip(*def_->wear_slot);
    if (slot_label && allowed) {
      if (const auto slot = parse_slot_number(*slot_label)) return equip(*slot);
    }
    return packs();
  }

 private:
  bool stacking() const { return def_ != nullptr && def_->stackable; }

  // Bags and items with contents go whole into a general slot: never into
  // another bag, and no class restriction applies.
  Placement bag() {
    std::vector<JsonValue> slots = general_slots(dest_.general);
    for (JsonValue& slot : slots) {
      if (!slot.is_null()) continue;
      // One is placed whatever the count: from an entry of 3, loot_corpse_slot leaves 2 behind
      // with empty sub-slots.
      slot = make_item_json(key_, 1, contents_);
      dest_.general = general_slots_to_json(slots);
      return {moved(fmt::format("You have looted a {}.", name_)), 1};
    }
    if (dest_.cursor) return refusal(INVENTORY_FULL_TEXT);
    dest_.cursor = ItemStack{std::string(key_), 1};
    dest_.cursor_contents = contents_;
    return {moved(fmt::format("Your general slots are full -- {} placed on cursor.", name_)), 1};
  }

  Placement equip(u64 slot) {
    WornSlotMap map = worn_slot_map(dest_.worn);
    std::string label = std::to_string(slot);
    // A worn slot in use is no refusal; the item goes to the packs and the worn map stays as it
    // was.
    if (map.contains(label)) return packs();
    map.emplace(std::move(label),
                JsonValue{{"id_key", std::string(key_)}, {"slot", slot}, {"count", n_}});
    dest_.worn = worn_map_to_json(map);
    return {moved(fmt::format("You have equipped {}.", name_)), n_};
  }

  // A merge is all or nothing. With the cap at 20 and 5 to place, a stack of 15 passes and one of
  // 16 does not. n_ is capped at a stack, which keeps the subtraction from wrapping.
  bool tops_up(const JsonValue& item) const {
    return is_item_object(item) && item_key(item) == key_ && item_count(item) <= MAX_STACK - n_;
  }

  // Sub-slots of a general-slot item when it is a bag, else 0.
  static std::size_t bag_size(const JsonValue& item) {
    if (!is_item_object(item)) return 0;
    // The catalog's size wins; the length of the item's own list counts only when the catalog does
    // not know the item.
    if (const ItemDef* def = find_item_def(item_key(item))) return def->container_slots;
    const auto it = item.find("contents");
    return it != item.end() && it->is_array() ? it->size() : 0;
  }

  // Tries a general stack with room, an empty general slot, the bags in slot order, then the
  // cursor. Inside one bag a stack with room comes before a free sub-slot, but a free sub-slot in
  // an earlier bag is taken before a matching stack in a later one.
  Placement packs() {
    const bool stack = stacking();
    const u32 placed = stack ? n_ : 1;
    std::vector<JsonValue> slots = general_slots(dest_.general);
    // Edits are made on the local slots and reach dest_ only here, so lists padded during a search
    // that ends on the cursor or in a refusal are dropped.
    auto done = [&]() -> Placement {
      dest_.general = general_slots_to_json(slots);
      return {moved(fmt::format("You have looted a {}.", name_)), placed};
    };

    if (stack) {
      for (JsonValue& slot : slots) {
        if (!tops_up(slot)) continue;
        slot["count"] = item_count(slot) + n_;
        return done();
      }
    }
    for (JsonValue& slot : slots) {
      if (!slot.is_null()) continue;
      slot = make_item_json(key_, n_, {});
      return done();
    }
    for (JsonValue& slot : slots) {
      // The size is read before contents is touched, so a slot that is no bag is not given a
      // contents list.
      const std::size_t size = bag_size(slot);
      if (size == 0) continue;
      JsonValue& entries = slot["contents"];
      if (!entries.is_array()) entries = JsonValue::array();
      while (entries.size() < size) entries.push_back(nullptr);
      if (stack) {
        for (std::size_t j = 0; j < size; ++j) {
          if (!tops_up(entries[j])) continue;
          entries[j]["count"] = item_count(entries[j]) + n_;
          return done();
        }
      }
      // Whatever is not an item object counts as free here, while a general slot must be null.
      for (std::size_t j = 0; j < size; ++j) {
        if (is_item_object(entries[j])) continue;
        entries[j] = JsonValue{{"id_key", std::string(key_)}, {"count", placed}};
        return done();
      }
    }

    if (dest_.cursor) return refusal(INVENTORY_FULL_TEXT);
    dest_.cursor = ItemStack{std::string(key_), n_};
    // The item has no contents on this path, so a list still held for the cursor must not be
    // attached to it.
    dest_.cursor_contents.clear();
    return {moved(fmt::format("Your bags are full -- {} placed on cursor.", name_)), n_};
  }

  std::string_view key_;
  // Declared before name_, whose initialiser reads it; members are initialised in declaration
  // order.
  const ItemDef* def_;
  std::string_view name_;
  u32 n_;
  const ItemContents& contents_;
  InventoryJson& dest_;
};

Placement place(std::string_view key, u32 count, const ItemContents& contents, Destination to,
                ClassId class_id, const std::optional<std::string>& slot_label,
                InventoryJson& dest) {
  PickUp pick(key, count, contents, dest);
  return to == Destination::Cursor ? pick.to_cursor() : pick.to_inventory(class_id, slot_label);
}

// What stays of a looted item after `placed` of it moved. Contents always
// move with the first placement, so a remainder keeps its sub-slots empty.
void keep_remainder(JsonValue& item, u32 placed) {
  // Callers have checked that this same value is above placed, so the subtraction leaves at least
  // 1.
  const u64 have = std::max<u64>(item_count(item), 1);
  item["count"] = have - placed;
  if (auto it = item.find("contents"); it != item.end() && it->is_array()) {
    for (JsonValue& entry : *it) entry = nullptr;
  }
}

}  // namespace

bool class_may_use(bool guardian_only, u8 weapon_kind, ClassId class_id) {
  // Byte 0 passes, 1 to 127 fail, and 128 to 255 read as -128 to -1 and pass. Guardian-only items
  // are settled here, so the weapon rule below does not apply to them.
  if (guardian_only) return static_cast<i8>(static_cast<u8>(class_id)) <= 0;
  return !(class_id == ClassId::Conduit && weapon_kind == static_cast<u8>(WeaponKind::Slashing));
}

bool class_may_use(const ItemDef& def, ClassId class_id) {
  return class_may_use(def.guardian_only, def.weapon_kind, class_id);
}

std::vector<LootEntry> list_inventory_entries(const InventoryJson& inv) {
  std::vector<LootEntry> entries;

  // Worn items by numeric label; unreadable labels count as 999. The map's
  // byte order breaks ties.
  const WornSlotMap worn = worn_slot_map(inv.worn);
  // Holds pointers into worn, which must stay unchanged until the loop below is done. Sorting by
  // number puts label 2 before 10, which byte order would reverse.
  std::vector<std::pair<u64, const WornSlotMap::value_type*>> order;
  order.reserve(worn.size());
  for (const auto& kv : worn) order.emplace_back(parse_slot_number(kv.first).value_or(999), &kv);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [value, kv] : order) {
    entries.push_back(LootEntry{item_key(kv->second), LootWorn{kv->first},
                                entry_count(item_count(kv->second)), {}});
  }

  const std::vector<JsonValue> slots = general_slots(inv.general);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Empty slots take no number, so the entry keeps i as its real position: with slots 0 and 2
    // filled and nothing worn, entry 1 carries index 2.
    if (slots[i].is_null()) continue;
    entries.push_back(LootEntry{item_key(slots[i]), LootGeneral{i},
                                entry_count(item_count(slots[i])), contents_of(slots[i])});
  }

  if (inv.cursor) {
    entries.push_back(LootEntry{inv.cursor->id_key, LootCursor{},
                                std::max<u32>(inv.cursor->count, 1), inv.cursor_contents});
  }
  return entries;
}

CorpseSlotLists corpse_slot_lists(const InventoryJson& inv) {
  CorpseSlotLists lists;
  for (LootEntry& e : list_inventory_entries(inv)) {
    lists.keys.emplace_back(std::move(e.key));
    lists.contents.push_back(std::move(e.contents));
  }
  // Only short lists are padded; worn items on top of full general slots make longer lists, and
  // nothing is cut off.
  while (lists.keys.size() < GENERAL_SLOT_COUNT) {
    lists.keys.emplace_back(std::nullopt);
    lists.contents.emplace_back();
  }
  return lists;
}

std::vector<InventoryEntryStack> inventory_entry_stacks(const InventoryJson& inv) {
  std::vector<InventoryEntryStack> stacks;
  for (LootEntry& e : list_inventory_entries(inv)) {
    stacks.push_back(InventoryEntryStack{std::move(e.key), std::move(e.source), e.count});
  }
  return stacks;
}

bool has_any_items(const InventoryJson& inv) { return !inventory_entry_stacks(inv).empty(); }

MoveOutcome pick_up_item(std::string_view key, u32 count, const ItemContents& contents,
                         Destination to, ClassId class_id,
                         const std::optional<std::string>& slot_label, InventoryJson& dest) {
  return place(key, count, contents, to, class_id, slot_label, dest).outcome;
}

MoveOutcome loot_corpse_slot(std::size_t index, Destination to, ClassId class_id,
                             InventoryJson& source, InventoryJson& dest) {
  // The numbering is rebuilt on each call. Once an entry is taken whole, the later ones move down
  // by one, so a caller looting several must list again or work from the highest index down.
  std::vector<LootEntry> entries = list_inventory_entries(source);
  if (index >= entries.size()) return refused(CORPSE_SLOT_EMPTY_TEXT);
  const LootEntry& entry = entries[index];

  std::optional<std::string> label;
  if (const auto* worn = std::get_if<LootWorn>(&entry.source)) label = worn->label;
  Placement result = place(entry.key, entry.count, entry.contents, to, class_id, label, dest);
  if (!result.outcome.moved()) return std::move(result.outcome);

  // Take from the source only what was placed.
  const u32 placed = result.placed;
  // entries holds copies, so entry.source stays valid while source is rewritten. A stack of 45
  // with 20 placed keeps 25; an entry placed in full is removed.
  std::visit(
      [&](const auto& where) {
        using T = std::decay_t<decltype(where)>;
        if constexpr (std::is_same_v<T, LootGeneral>) {
          std::vector<JsonValue> slots = general_slots(source.general);
          JsonValue& item = slots[where.index];
          if (std::max<u64>(item_count(item), 1) > placed) {
            keep_remainder(item, placed);
          } else {
            item = nullptr;
          }
          source.general = general_slots_to_json(slots);
        } else if constexpr (std::is_same_v<T, LootCursor>) {
          // A LootCursor entry is listed only when the cursor holds an item, so this needs no
          // test.
          const u32 have = std::max<u32>(source.cursor->count, 1);
          if (have > placed) {
            source.cursor->count = have - placed;
          } else {
            source.cursor.reset();
          }
          // Cleared even when some remain, since the contents went with the part that moved.
          source.cursor_contents.clear();
        } else {
          WornSlotMap map = worn_slot_map(source.worn);
          JsonValue& item = map.at(where.label);
          if (std::max<u64>(item_count(item), 1) > placed) {
            keep_remainder(item, placed);
          } else {
            map.erase(where.label);
          }
          source.worn = worn_map_to_json(map);
        }
      },
      entry.source);
  return std::move(result.outcome);
}

}  // namespace talvo
