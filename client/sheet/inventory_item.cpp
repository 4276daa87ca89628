/*
 * Turns catalog keys into the client's items and container contents back into wire stacks.
 * item_from_key joins the catalog entry with the bonus table, the quest flag and the glyph;
 * item_with_contents adds one level of sub-slots, and container_contents_wire reads them back in
 * the same order. An unknown key gives an empty slot, not an error, so callers must test the
 * result.
 */
#include "client/sheet/inventory_item.hpp"

#include <algorithm>
#include <utility>

#include "proto/item_catalog.hpp"

namespace talvo {

namespace {

// The few items whose wearing raises vitals or attributes; the catalog does
// not carry these.
struct StatBonus {
  std::string_view key;
  i32 hp, src, str, sta, wis, intel, res;
};
// Columns follow StatBonus, so the belt gives hp 10, str 2 and sta 2. A key that differs from the
// catalog's id_key gives no bonus.
constexpr std::array<StatBonus, 3> STAT_BONUSES = {{
    {"lockjaw_hide_belt", 10, 0, 2, 2, 0, 0, 0},
    {"lockjaw_scale_vest", 15, 0, 0, 3, 0, 0, 2},
    {"prismatic_carapace_cuirass", 25, 25, 0, 4, 4, 4, 3},
}};

constexpr std::array<std::string_view, 3> FISH_CODES = {"CARP", "DARTR", "G_EEL"};
constexpr std::array<std::string_view, 6> RELIC_CODES = {"BOLT", "SHARD", "PUMCE", "HRVST", "SPRNG", "FLASK"};

// The first match wins: a weapon with a wear slot has to be tested before the slot, or it would
// come out as Wearable.
ItemIconKind icon_kind_of(const InventoryItem& item) {
  if (item.capacity > 0) return ItemIconKind::Container;
  if (item.id_key.size() == 17 && item.short_code == "KEY_01") return ItemIconKind::Key;
  if (item.weapon_kind == 0) return ItemIconKind::SlashingWeapon;
  if (item.weapon_kind == 1) return ItemIconKind::BluntWeapon;
  if (item.slot) return ItemIconKind::Wearable;
  if (std::ranges::find(FISH_CODES, item.short_code) != FISH_CODES.end()) return ItemIconKind::Fish;
  if (std::ranges::find(RELIC_CODES, item.short_code) != RELIC_CODES.end()) return ItemIconKind::Relic;
  return ItemIconKind::Generic;
}

// Caps before the cast, so 3000000000 becomes 2147483647 and not a negative number.
i32 catalog_i32(u32 v) { return static_cast<i32>(std::min<u32>(v, static_cast<u32>(INT32_MAX))); }

}  // namespace

ItemSlot item_from_key(std::string_view key, u32 count) {
  const ItemDef* def = find_item_def(key);
  if (def == nullptr) return std::nullopt;
  InventoryItem item;
  // A number outside the 21 slots leaves the item without one, since equip_slot_info indexes its
  // table unchecked.
  if (def->wear_slot && *def->wear_slot < EQUIP_SLOT_TOTAL) item.slot = static_cast<EquipSlot>(*def->wear_slot);
  item.id_key = def->id_key;
  item.short_code = def->short_code;
  item.item_name = def->item_name;
  item.stats_lore = def->stats_lore;
  item.value = def->value;
  item.ac = catalog_i32(def->ac);
  item.dmg = catalog_i32(def->dmg);
  item.delay = def->delay;
  item.stackable = def->stackable;
  item.guardian_only = def->guardian_only;
  item.effect = def->proc_effect != 0;
  item.no_drop = def->no_drop;
  item.weapon_kind = def->weapon_kind;
  item.capacity = def->container_slots;
  // For a stackable item 0 becomes 1 and the top is MAX_STACK; any other item counts as 1 whatever
  // was asked.
  item.count = (def->stackable && count != 0) ? std::min(count, MAX_STACK) : 1;
  for (const StatBonus& b : STAT_BONUSES) {
    if (b.key != item.id_key) continue;
    item.hp_bonus = b.hp;
    item.src_bonus = b.src;
    item.str_bonus = b.str;
    item.sta_bonus = b.sta;
    item.wis_bonus = b.wis;
    item.int_bonus = b.intel;
    item.res_bonus = b.res;
  }
  item.quest = item.id_key == "pristine_prismatic_carapace" ||
               item.stats_lore.find("[QUEST ITEM]") != std::string_view::npos;
  // Comes last because it reads the slot, short code, weapon kind and capacity set above.
  item.icon_kind = icon_kind_of(item);
  return item;
}

ItemSlot item_with_contents(std::string_view key, u32 count, const ItemContents& stacks) {
  ItemSlot item = item_from_key(key, count);
  if (!item || !item->is_container()) return item;
  item->contents.assign(item->capacity, std::nullopt);
  const std::size_t n = std::min<std::size_t>(stacks.size(), item->capacity);
  for (std::size_t k = 0; k < n; ++k) {
    if (!stacks[k]) continue;
    ItemSlot sub = item_from_key(stacks[k]->id_key, stacks[k]->count);
    // Index k is kept, so gaps survive. Dropping containers here limits nesting to one level.
    if (sub && !sub->is_container()) item->contents[k] = std::move(sub);
  }
  return item;
}

ItemSlot item_from_owned_key(ItemStack stack, const ItemContents& stacks) {
  return item_with_contents(stack.id_key, stack.count, stacks);
}

ItemContents container_contents_wire(const InventoryItem& item) {
  ItemContents out;
  if (!item.is_container()) return out;
  // Sized by capacity, not by contents, so a container fresh from item_from_key still yields its
  // full number of empty entries.
  out.resize(item.capacity);
  for (std::size_t k = 0; k < item.capacity && k < item.contents.size(); ++k) {
    const ItemSlot& sub = item.contents[k];
    if (sub) out[k] = ItemStack{std::string(sub->id_key), sub->count == 0 ? 1u : sub->count};
  }
  return out;
}

ItemSlot clone_item_slot(const ItemSlot& slot) { return slot; }

}  // namespace talvo
