/*
 * Reads the loose shapes of inventory JSON into settled ones, writes them back, and splits an
 * inventory at death. is_item_object is the gate: item_key throws on a value that would not pass
 * it, so the functions here test a value before asking for its key. worn_slot_map and
 * general_slots return settled copies, and worn_map_to_json and general_slots_to_json turn such
 * copies into JSON again. The death split sorts what those two readers return, so a value they
 * leave out reaches neither side.
 */
#include "core/inventory_json.hpp"

#include <algorithm>
#include <limits>

#include "base/unicode.hpp"
#include "proto/item_catalog.hpp"

namespace talvo {

// [SECTION] Small readers

bool is_item_object(const JsonValue& value) {
  if (!value.is_object()) return false;
  const auto it = value.find("id_key");
  return it != value.end() && it->is_string();
}

const std::string& item_key(const JsonValue& item) {
  // The reference points into the item itself, so it must not be used after the item is changed or
  // destroyed.
  return item.at("id_key").get_ref<const std::string&>();
}

namespace {

// A non-negative JSON integer, whichever way nlohmann stores it.
std::optional<u64> non_negative_integer(const JsonValue& value) {
  // Unsigned is asked first because nlohmann's is_number_integer is true for unsigned values as
  // well, and one above the i64 range would turn negative in the cast below.
  if (value.is_number_unsigned()) return value.get<u64>();
  if (value.is_number_integer()) {
    const i64 v = value.get<i64>();
    if (v >= 0) return static_cast<u64>(v);
  }
  return std::nullopt;
}

}  // namespace

u64 item_count(const JsonValue& item) {
  if (!item.is_object()) return 1;
  const auto it = item.find("count");
  if (it == item.end()) return 1;
  // A stored 0 is returned as 0; raising it to 1 is left to stack_count.
  return non_negative_integer(*it).value_or(1);
}

// The clamp comes before the cast: 4294967296 cast first would be cut to 0.
u32 stack_count(u64 count) { return static_cast<u32>(std::clamp<u64>(count, 1, MAX_STACK)); }

std::optional<u64> parse_slot_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  u64 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const u64 digit = static_cast<u64>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit of
    // 5 gives exactly the u64 maximum and passes, while a 6 is refused.
    if (value > (std::numeric_limits<u64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// [SECTION] Worn items

namespace {

// Gives nullopt both for a key the catalog lacks and for an item that has no wear slot.
std::optional<u64> catalog_wear_slot(const std::string& key) {
  const ItemDef* def = find_item_def(key);
  return def != nullptr ? def->wear_slot : std::nullopt;
}

}  // namespace

// Merges both shapes into one map, where the first item to claim a label keeps it. List entries
// are read first, so a list item for slot 5 wins over one stored under the key "5". Anything but
// an object gives an empty map.
WornSlotMap worn_slot_map(const JsonValue& worn) {
  WornSlotMap map;
  if (!worn.is_object()) return map;

  // The list shape first: each entry carries or implies its slot.
  if (const auto items = worn.find("items"); items != worn.end() && items->is_array()) {
    for (const JsonValue& entry : *items) {
      if (!is_item_object(entry)) continue;
      std::optional<u64> slot;
      if (const auto s = entry.find("slot"); s != entry.end()) slot = non_negative_integer(*s);
      // An entry whose own slot is missing or unreadable, such as -1, takes the catalog's slot,
      // and failing that slot 0.
      if (!slot) slot = catalog_wear_slot(item_key(entry));
      const u64 number = slot.value_or(0);
      std::string label = std::to_string(number);
      if (map.contains(label)) continue;  // the first item for a slot wins
      JsonValue copy = entry;
      // The copy's slot is rewritten to agree with its label, since the entry may have lacked one
      // or held an unreadable one.
      copy["slot"] = number;
      map.emplace(std::move(label), std::move(copy));
    }
  }

  // Then the slot-keyed shape, in key byte order.
  for (const auto& [key, value] : worn.items()) {
    if (key == "items" || !is_item_object(value)) continue;
    std::string label;
    if (key == "primary") {
      label = std::to_string(EQUIP_SLOT_PRIMARY);
    } else if (const auto n = parse_slot_number(key); n && *n <= 255) {
      // As labels are compared as text, "05" and "5" are two places and can both be in the map.
      label = key;  // kept as written: "05" stays "05"
    } else if (const auto slot = catalog_wear_slot(item_key(value))) {
      // A key that is no slot number up to 255, such as "300" or a word, gives way to the slot the
      // catalog names for the item; without one the raw key stays.
      label = std::to_string(*slot);
    } else {
      label = key;
    }
    if (map.contains(label)) continue;
    map.emplace(std::move(label), value);
  }
  return map;
}

JsonValue worn_map_to_json(const WornSlotMap& map) {
  JsonValue out = JsonValue::object();
  for (const auto& [label, item] : map) out[label] = item;
  return out;
}

// [SECTION] General slots and item objects

std::vector<JsonValue> general_slots(const JsonValue& bags) {
  std::vector<JsonValue> slots(GENERAL_SLOT_COUNT, JsonValue(nullptr));
  if (!bags.is_array()) return slots;
  const std::size_t n = std::min(bags.size(), GENERAL_SLOT_COUNT);
  for (std::size_t i = 0; i < n; ++i) {
    if (is_item_object(bags[i])) slots[i] = bags[i];
  }
  return slots;
}

JsonValue general_slots_to_json(const std::vector<JsonValue>& slots) {
  JsonValue out = JsonValue::array();
  for (const JsonValue& slot : slots) out.push_back(slot);
  return out;
}

// A catalog container gets exactly its catalog number of places: with 8 places and 3 contents the
// last 5 are null, and contents beyond the 8th are left out. The count argument matters only for
// stackable items the catalog knows; otherwise 1 is written.
JsonValue make_item_json(std::string_view key, u32 count, const ItemContents& contents) {
  const ItemDef* def = find_item_def(key);
  std::size_t sub_slots = 0;
  bool bag = false;
  if (def != nullptr && def->container_slots > 0) {
    bag = true;
    sub_slots = def->container_slots;
  } else if (def == nullptr && !contents.empty()) {
    // An unknown key with contents is treated as a bag as large as those contents, so none of them
    // is cut off.
    bag = true;
    sub_slots = contents.size();
  }

  JsonValue item = JsonValue::object();
  item["id_key"] = std::string(key);
  if (bag) {
    item["count"] = 1;
    JsonValue entries = JsonValue::array();
    for (std::size_t i = 0; i < sub_slots; ++i) {
      if (i < contents.size() && contents[i]) {
        entries.push_back(JsonValue{{"id_key", contents[i]->id_key},
                                    {"count", stack_count(contents[i]->count)}});
      } else {
        entries.push_back(nullptr);
      }
    }
    item["contents"] = std::move(entries);
  } else if (def != nullptr && def->stackable) {
    item["count"] = stack_count(count);
  } else {
    item["count"] = 1;
  }
  return item;
}

// Empty places stay as nullopt, so each index matches the bag's own. An empty result can mean
// either an empty array or an item without one.
ItemContents contents_of(const JsonValue& item) {
  ItemContents out;
  if (!item.is_object()) return out;
  const auto it = item.find("contents");
  if (it == item.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (const JsonValue& entry : *it) {
    if (is_item_object(entry)) {
      out.push_back(ItemStack{item_key(entry), stack_count(item_count(entry))});
    } else {
      out.push_back(std::nullopt);
    }
  }
  return out;
}

// [SECTION] Death split

DeathSplit partition_lore_items(const JsonValue& worn, const JsonValue& bags,
                                const std::optional<ItemStack>& cursor,
                                const ItemContents& cursor_contents, i64 coins) {
  DeathSplit split;
  for (const auto& [label, item] : worn_slot_map(worn)) {
    JsonValue& side = is_lore_item(item_key(item)) ? split.kept_worn : split.corpse_worn;
    // Labels come from worn_slot_map, so both sides are slot-keyed even when the input was a list.
    side[label] = item;
  }

  // Both sides start as eight nulls so that an item keeps its slot index: a lore item in slot 2 is
  // kept at index 2 and leaves null there in the corpse.
  std::vector<JsonValue> corpse(GENERAL_SLOT_COUNT, JsonValue(nullptr));
  std::vector<JsonValue> kept(GENERAL_SLOT_COUNT, JsonValue(nullptr));
  const std::vector<JsonValue> slots = general_slots(bags);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].is_null()) continue;
    // A bag is judged by its own key; its contents travel with it.
    (is_lore_item(item_key(slots[i])) ? kept : corpse)[i] = slots[i];
  }
  split.corpse_general = general_slots_to_json(corpse);
  split.kept_general = general_slots_to_json(kept);

  // Without a cursor item, cursor_contents goes to neither side.
  if (cursor) {
    if (is_lore_item(cursor->id_key)) {
      split.kept_cursor = cursor;
      split.kept_cursor_contents = cursor_contents;
    } else {
      split.corpse_cursor = cursor;
      split.corpse_cursor_contents = cursor_contents;
    }
  }

  // A negative purse leaves 0 coins in the corpse, not a debt.
  split.corpse_coins = std::max<i64>(coins, 0);
  split.kept_coins = 0;
  return split;
}

}  // namespace talvo
