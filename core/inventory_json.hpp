#pragma once
// Item containers in JSON form. An inventory is four parts: the worn items
// (`EquippedJson`, an object in list shape {"items": [...]} or keyed by worn
// slot), the eight general slots (`BagsJson`, an array of null or item
// objects), the cursor item and the contents of a bag held on the cursor.
// A bag's "contents" is an array of null or {"id_key", "count"}; bags nest
// one level only.
//
// The readers tolerate bad shapes: anything that is not an object with a
// string "id_key" is an empty place, an unreadable count reads as 1. Every
// function here copies what it keeps and never changes its arguments.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/item_stack.hpp"

namespace talvo {

inline constexpr std::size_t GENERAL_SLOT_COUNT = 8;

using ItemContents = std::vector<std::optional<ItemStack>>;

// Worn items by slot label, ordered by the labels' bytes. Labels are decimal
// slot numbers, or a raw object key that names no slot and no wearable.
using WornSlotMap = std::map<std::string, JsonValue>;

// The four parts of one inventory (an operator's or a corpse's).
struct InventoryJson {
  JsonValue worn = JsonValue::object();
  JsonValue general = JsonValue::array();
  std::optional<ItemStack> cursor;
  ItemContents cursor_contents;
};

// The two sides of an inventory split at death. The cursor contents travel
// with the cursor item to whichever side it goes.
struct DeathSplit {
  std::optional<ItemStack> corpse_cursor;
  std::optional<ItemStack> kept_cursor;
  JsonValue corpse_worn = JsonValue::object();
  JsonValue corpse_general = JsonValue::array();
  JsonValue kept_worn = JsonValue::object();
  JsonValue kept_general = JsonValue::array();
  i64 corpse_coins = 0;
  i64 kept_coins = 0;
  ItemContents corpse_cursor_contents;
  ItemContents kept_cursor_contents;
};

// [SECTION] Small readers shared by the container rules

// True for an object with a string "id_key": anything else is an empty place.
bool is_item_object(const JsonValue& value);

// The item's "id_key" (the caller has checked is_item_object).
const std::string& item_key(const JsonValue& item);

// "count" when it is a non-negative JSON integer, else 1 (missing, negative,
// fractional or not a number).
u64 item_count(const JsonValue& item);

// A count raised to 1 and capped at a stack.
u32 stack_count(u64 count);

// Reads "+17" or "0017" as a number: decimal digits after at most one '+'.
// Empty text, a lone sign, any other character or overflow does not read.
std::optional<u64> parse_slot_number(std::string_view text);

// [SECTION] Container operations

WornSlotMap worn_slot_map(const JsonValue& worn);

// The map written back in the slot-keyed shape.
JsonValue worn_map_to_json(const WornSlotMap& map);

// Exactly 8 entries: the item objects among the first 8 entries of `bags`,
// null everywhere else.
std::vector<JsonValue> general_slots(const JsonValue& bags);

// The list written back as a JSON array.
JsonValue general_slots_to_json(const std::vector<JsonValue>& slots);

JsonValue make_item_json(std::string_view key, u32 count, const ItemContents& contents);

// One entry per element of the item's "contents" array; not cut to the bag's
// catalog size.
ItemContents contents_of(const JsonValue& item);

// What a death leaves in the corpse and what stays: lore items stay, all
// else (and every coin) goes to the corpse.
DeathSplit partition_lore_items(const JsonValue& worn, const JsonValue& bags,
                                const std::optional<ItemStack>& cursor,
                                const ItemContents& cursor_contents, i64 coins);

}  // namespace talvo
