/*
 * Applies the cuirass recipe to an inventory held as JSON, draws a starter item, words a claim
 * refusal and totals the bonuses of worn items. The recipe works on copies of the general slots
 * and the cursor and writes both back only once the cuirass has a place, so a refusal leaves the
 * caller's data as it was. Stat totals pass through worn_slot_map, which settles the worn JSON to
 * one item per slot label, then through the catalog and a fixed bonus table.
 */
#include "core/crafting.hpp"

#include <algorithm>
#include <limits>

#include "base/unicode.hpp"
#include "core/inventory_json.hpp"
#include "core/item_moves.hpp"
#include "proto/aliases.hpp"
#include "proto/item_catalog.hpp"

namespace talvo {

namespace {

constexpr std::string_view CARAPACE = "pristine_prismatic_carapace";
constexpr std::string_view CUIRASS = "prismatic_carapace_cuirass";

struct StatRow {
  std::string_view key;
  WornStatBonus bonus;
};

// Fields left out of a row stay 0, and those given must follow the declaration order of
// WornStatBonus. A worn item whose catalog key has no row here adds nothing.
constexpr std::array<StatRow, 3> WORN_STAT_ROWS = {{
    {"lockjaw_hide_belt", {.hp = 10, .str = 2, .sta = 2}},
    {"lockjaw_scale_vest", {.hp = 15, .sta = 3, .res = 2}},
    {"prismatic_carapace_cuirass",
     {.hp = 25, .src = 25, .sta = 4, .wis = 4, .int_ = 4, .res = 3}},
}};

bool is_carapace(const JsonValue& value) {
  return is_item_object(value) && item_key(value) == CARAPACE;
}

// Uses one carapace from a JSON place: a count of 2 or more drops by one,
// anything else empties the place.
void use_one(JsonValue& place) {
  const auto it = place.find("count");
  const bool integer = it != place.end() && (it->is_number_unsigned() || it->is_number_integer());
  // item_count reads a negative count as 1, so that place is emptied too. A count of 3 becomes 2;
  // a count of 1 or 0 turns the place into null.
  if (integer && item_count(place) >= 2) {
    place["count"] = item_count(place) - 1;
  } else {
    place = nullptr;
  }
}

i32 saturating_add(i32 a, i32 b) {
  // The sum is taken in 64 bits, where two i32 values cannot overflow, then clamped: 2147483647 +
  // 25 stays 2147483647.
  const i64 sum = static_cast<i64>(a) + b;
  return static_cast<i32>(std::clamp<i64>(sum, std::numeric_limits<i32>::min(),
                                          std::numeric_limits<i32>::max()));
}

}  // namespace

u8 craft_prismatic_cuirass(JsonValue& general, std::optional<ItemStack>& cursor) {
  // The copy has exactly eight entries, with null for whatever is not an item, so a successful
  // craft writes back that settled form.
  std::vector<JsonValue> slots = general_slots(general);
  std::optional<ItemStack> new_cursor = cursor;

  // 1. Find one carapace: the cursor, then each general slot and its contents.
  bool found = false;
  if (new_cursor && new_cursor->id_key == CARAPACE && new_cursor->count >= 1) {
    if (--new_cursor->count == 0) new_cursor.reset();
    found = true;
  }
  // The inner break leaves only the contents loop; the !found test is what ends this one, and what
  // skips it when the cursor supplied the carapace.
  for (std::size_t i = 0; !found && i < slots.size(); ++i) {
    if (slots[i].is_null()) continue;
    if (is_carapace(slots[i])) {
      use_one(slots[i]);
      found = true;
      break;
    }
    const auto contents = slots[i].find("contents");
    if (contents == slots[i].end() || !contents->is_array()) continue;
    for (JsonValue& entry : *contents) {
      if (!is_carapace(entry)) continue;
      use_one(entry);
      found = true;
      break;
    }
  }
  if (!found) return CRAFT_NO_CARAPACE;

  // 2. Place the cuirass: a free general slot, a free existing sub-slot, the
  // cursor when it is now empty.
  const JsonValue cuirass = {{"id_key", std::string(CUIRASS)}, {"count", 1}};
  auto place = [&]() -> bool {
    for (JsonValue& slot : slots) {
      if (slot.is_null()) {
        slot = cuirass;
        return true;
      }
    }
    for (JsonValue& slot : slots) {
      if (slot.is_null()) continue;
      const auto contents = slot.find("contents");
      if (contents == slot.end() || !contents->is_array()) continue;
      for (JsonValue& entry : *contents) {
        // Null and malformed entries both count as free. The array is not grown, so a bag offers
        // only the places it already lists.
        if (is_item_object(entry)) continue;
        entry = cuirass;
        return true;
      }
    }
    return false;
  };
  if (place()) {
    general = general_slots_to_json(slots);
    cursor = std::move(new_cursor);
    return CRAFTED_IN_PACKS;
  }
  if (!new_cursor) {
    // The slots are written back here too, because the carapace may have come from a stack among
    // them.
    general = general_slots_to_json(slots);
    cursor = ItemStack{std::string(CUIRASS), 1};
    return CRAFTED_ON_CURSOR;
  }
  // Reached only when the carapace came off a stack that still has some left and the cursor is
  // still occupied: using up a single one frees its own place.
  return CRAFT_NO_ROOM;
}

// The returned view points into the STARTER_ITEMS literals, so it stays valid after held_keys is
// gone.
std::string_view pick_starter_item(std::span<const std::string> held_keys, Random& random) {
  std::array<std::string_view, STARTER_ITEMS.size()> missing{};
  std::size_t n = 0;
  for (std::string_view key : STARTER_ITEMS) {
    // Missing keys are packed at the front in table order, and only the first n entries count.
    // With just tattered_mask and cracked_staff missing, n is 2 and a draw of 2 gives
    // cracked_staff.
    if (std::find(held_keys.begin(), held_keys.end(), key) == held_keys.end()) missing[n++] = key;
  }
  if (n == 0) {
    missing = STARTER_ITEMS;
    n = STARTER_ITEMS.size();
  }
  const u32 draw = random.d(static_cast<u32>(n));
  // A generator is trusted to stay in 1..n; clamp anyway so a bad one cannot
  // read past the candidates.
  return missing[std::clamp<std::size_t>(draw, 1, n) - 1];
}

std::string imperial_claim_full_text(std::string_view alias) {
  std::string_view name = strip_leading_at(trim_white_space(alias));
  if (name.empty()) name = "Operator";
  std::string out = "Clear a slot in your pack before claiming Imperial armor, ";
  out += name;
  out += '.';
  return out;
}

WornStatBonus equipped_stat_totals(const JsonValue& worn, ClassId class_id) {
  WornStatBonus total;
  for (const auto& [label, item] : worn_slot_map(worn)) {
    const ItemDef* def = find_item_def(item_key(item));
    // An item unknown to the catalog, or one the class may not use, stays worn but adds nothing.
    if (def == nullptr || !class_may_use(*def, class_id)) continue;
    const auto row = std::find_if(WORN_STAT_ROWS.begin(), WORN_STAT_ROWS.end(),
                                  [&](const StatRow& r) { return r.key == def->id_key; });
    if (row == WORN_STAT_ROWS.end()) continue;
    const WornStatBonus& b = row->bonus;
    total.hp = saturating_add(total.hp, b.hp);
    total.src = saturating_add(total.src, b.src);
    total.str = saturating_add(total.str, b.str);
    total.sta = saturating_add(total.sta, b.sta);
    total.agi = saturating_add(total.agi, b.agi);
    total.dex = saturating_add(total.dex, b.dex);
    total.wis = saturating_add(total.wis, b.wis);
    total.int_ = saturating_add(total.int_, b.int_);
    total.cha = saturating_add(total.cha, b.cha);
    total.res = saturating_add(total.res, b.res);
  }
  return total;
}

}  // namespace talvo
