// Random inventories (seeded): looting between two inventories never creates
// or loses an item, a refusal changes nothing, and no move breaks the
// one-level bag rule.
#include <gtest/gtest.h>

#include <map>

#include "base/random.hpp"
#include "core/item_moves.hpp"
#include "proto/item_catalog.hpp"

namespace talvo {
namespace {

// Keys by kind; " snake_egg " differs from "snake_egg" byte for byte.
constexpr std::string_view kStackables[] = {"snake_egg", "ruined_rat_pelt", "synth_bandages",
                                            " snake_egg "};
constexpr std::string_view kSingles[] = {"schematic_solar_lance", "pristine_prismatic_carapace",
                                         "tattered_deck_key", "mystery_widget"};
// Each key here must have a catalog entry with a wear slot, because random_inventory dereferences
// both without a check.
constexpr std::string_view kWearables[] = {"tattered_tunic", "lockjaw_fang_sabre",
                                           "starter_energy_lash", "viper_fang_charm",
                                           "micro_dart", "tattered_belt", "brine_lantern_cell"};
// The last key has no catalog entry, so its size comes from its contents array alone.
constexpr std::string_view kBags[] = {"an_empty_carapace", "reinforced_field_pack", "odd_sack"};
// The value 9 lies outside the class table, so equipping is also tried with a class that has no
// entry.
constexpr ClassId kClasses[] = {ClassId::Guardian, ClassId::Conduit, ClassId::Explorer,
                                ClassId::None, static_cast<ClassId>(9)};

template <class T, std::size_t N>
const T& pick(Random& r, const T (&items)[N]) {
  // The draw is 1..N, so subtracting one gives an index of 0..N-1.
  return items[r.d(N) - 1];
}

// A plain (non-bag) item: stacks of 1..20, singles mostly 1 but sometimes
// more, to exercise partial moves.
ItemStack plain_item(Random& r, bool allow_over_20) {
  if (r.coin(0.5)) {
    // A stack above 20 cannot move in one go: 35 needs a move of 20 and then one of 15, which
    // tests that the rest stays behind.
    const u32 max = allow_over_20 && r.coin(0.2) ? 35 : 20;
    // Braced values are evaluated left to right, so the key is drawn before the count and a seed
    // repeats the same item.
    return {std::string(pick(r, kStackables)), r.d(max)};
  }
  if (r.coin(0.3)) return {std::string(pick(r, kWearables)), 1};
  return {std::string(pick(r, kSingles)), r.coin(0.2) ? r.d(3) : 1};
}

std::size_t bag_slots(std::string_view key, Random& r) {
  const ItemDef* def = find_item_def(key);
  // A known bag takes its catalog size without using up a draw; an unknown one gets 1..3
  // sub-slots.
  return def != nullptr ? def->container_slots : r.d(3);
}

JsonValue contents_json(Random& r, std::size_t n) {
  JsonValue contents = JsonValue::array();
  for (std::size_t i = 0; i < n; ++i) {
    if (r.coin(0.4)) {
      contents.push_back(nullptr);
    } else {
      // Counts stay within 20 here because contents_of caps at 20, and a larger stack would be
      // tallied short.
      const ItemStack s = plain_item(r, false);
      contents.push_back(JsonValue{{"id_key", s.id_key}, {"count", s.count}});
    }
  }
  return contents;
}

InventoryJson random_inventory(Random& r) {
  InventoryJson inv;
  // Worn: wearables under their own slot, in either shape, plus an unknown
  // item under a free numeric label.
  const bool list_shape = r.coin(0.3);
  if (list_shape) inv.worn["items"] = JsonValue::array();
  for (std::string_view key : kWearables) {
    if (!r.coin(0.3)) continue;
    const u64 slot = *find_item_def(key)->wear_slot;
    // In the list shape this finds nothing, as "items" is the only key so far. A second item for
    // the same slot is then ignored by worn_slot_map, and so by the tally from the start.
    if (inv.worn.contains(std::to_string(slot))) continue;
    // Darts go up to 30 so that some worn stacks also need two moves.
    const u32 count = key == "micro_dart" ? r.d(30) : 1;
    JsonValue item = {{"id_key", std::string(key)}, {"count", count}};
    if (list_shape) {
      item["slot"] = slot;
      inv.worn["items"].push_back(item);
    } else {
      inv.worn[std::to_string(slot)] = item;
    }
  }
  if (r.coin(0.3)) inv.worn["3"] = JsonValue{{"id_key", "ancient_bracer"}, {"count", 1}};
  // An egg has no wear slot, so this entry stays under the unreadable label "belt" and can still
  // be looted.
  if (r.coin(0.2)) inv.worn["belt"] = JsonValue{{"id_key", "snake_egg"}, {"count", r.d(20)}};

  inv.general = JsonValue::array();
  for (int i = 0; i < 8; ++i) {
    // One roll picks the kind of slot: 30% empty, 15% a bag, the rest a plain item.
    const double roll = r.u();
    if (roll < 0.3) {
      inv.general.push_back(nullptr);
    } else if (roll < 0.45) {
      const std::string key(pick(r, kBags));
      // One bag in ten has count 2. Looting it must take the contents along once and leave an
      // empty bag behind.
      inv.general.push_back(JsonValue{{"id_key", key},
                                      {"count", r.coin(0.1) ? 2 : 1},
                                      {"contents", contents_json(r, bag_slots(key, r))}});
    } else {
      const ItemStack s = plain_item(r, true);
      inv.general.push_back(JsonValue{{"id_key", s.id_key}, {"count", s.count}});
    }
  }

  if (r.coin(0.3)) {
    if (r.coin(0.3)) {
      const std::string key(pick(r, kBags));
      inv.cursor = ItemStack{key, 1};
      for (const JsonValue& c : contents_json(r, bag_slots(key, r))) {
        // The value is wrapped in std::optional so that both branches of the conditional have a
        // common type with std::nullopt.
        inv.cursor_contents.push_back(
            c.is_null() ? std::nullopt
                        : std::optional(ItemStack{c["id_key"].get<std::string>(), c["count"].get<u32>()}));
      }
    } else {
      inv.cursor = plain_item(r, true);
    }
  }
  return inv;
}

using Tally = std::map<std::string, u64>;

void add_contents(Tally& t, const ItemContents& contents) {
  for (const auto& c : contents) {
    if (c) t[c->id_key] += c->count;
  }
}

// Counts through worn_slot_map and general_slots, so a move that rewrites the list shape as the
// keyed shape leaves the sums alone. A bag counts under its own key and its contents under theirs:
// a carapace with three eggs adds 1 and 3.
void tally(Tally& t, const InventoryJson& inv) {
  for (const auto& [label, item] : worn_slot_map(inv.worn)) t[item_key(item)] += item_count(item);
  for (const JsonValue& slot : general_slots(inv.general)) {
    if (slot.is_null()) continue;
    t[item_key(slot)] += item_count(slot);
    add_contents(t, contents_of(slot));
  }
  if (inv.cursor) t[inv.cursor->id_key] += inv.cursor->count;
  add_contents(t, inv.cursor_contents);
}

Tally tally(const InventoryJson& a, const InventoryJson& b) {
  Tally t;
  tally(t, a);
  tally(t, b);
  return t;
}

// An unknown bag such as "odd_sack" is not recognised by its key, which is why expect_one_level
// also looks for a "contents" field.
bool is_bag_key(const std::string& key) {
  const ItemDef* def = find_item_def(key);
  return def != nullptr && def->container_slots > 0;
}

// Bags hold only plain items, and only general slots hold bags.
void expect_one_level(const InventoryJson& inv) {
  for (const auto& [label, item] : worn_slot_map(inv.worn)) {
    EXPECT_FALSE(item.contains("contents")) << label;
    EXPECT_FALSE(is_bag_key(item_key(item))) << label;
  }
  for (const JsonValue& slot : general_slots(inv.general)) {
    if (!slot.is_object() || !slot.contains("contents") || !slot["contents"].is_array()) continue;
    // The raw JSON is read here, because contents_of returns only keys and counts and would hide a
    // nested "contents" field.
    for (const JsonValue& entry : slot["contents"]) {
      if (!is_item_object(entry)) continue;
      EXPECT_FALSE(entry.contains("contents")) << entry.dump();
      EXPECT_FALSE(is_bag_key(item_key(entry))) << entry.dump();
    }
  }
  for (const auto& c : inv.cursor_contents) {
    if (c) {
      EXPECT_FALSE(is_bag_key(c->id_key)) << c->id_key;
    }
  }
}

// Compares the JSON exactly, so a refusal that merely rewrote the worn shape or padded the packs
// would fail as well.
bool same(const InventoryJson& a, const InventoryJson& b) {
  return a.worn == b.worn && a.general == b.general && a.cursor == b.cursor &&
         a.cursor_contents == b.cursor_contents;
}

TEST(InventoryProperty, LootingConservesItemsAndKeepsBagsOneLevelDeep) {
  int moves = 0, refusals = 0;
  for (u64 seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Xoshiro256 r(seed);
    InventoryJson a = random_inventory(r);
    InventoryJson b = random_inventory(r);
    // Taken once before the first move and never updated, so a loss at any step shows against the
    // starting sum.
    const Tally total = tally(a, b);
    for (int step = 0; step < 24; ++step) {
      // Move either way, sometimes back again.
      const bool forward = r.coin(0.6);
      InventoryJson& source = forward ? a : b;
      InventoryJson& dest = forward ? b : a;
      const std::size_t n = list_inventory_entries(source).size();
      // Gives 0..n, so the index one past the last entry comes up too and must be refused. With no
      // entries, 0 is the only choice and is always refused.
      const std::size_t index = r.d(static_cast<u32>(n + 1)) - 1;
      const Destination to = r.coin(0.25) ? Destination::Cursor : Destination::Inventory;
      const ClassId cls = pick(r, kClasses);

      // Both sides are copied before the call, since a successful move changes both in place.
      const InventoryJson source_before = source, dest_before = dest;
      const MoveOutcome out = loot_corpse_slot(index, to, cls, source, dest);
      if (out.moved()) {
        ++moves;
        EXPECT_LT(index, n);
      } else {
        ++refusals;
        EXPECT_TRUE(same(source, source_before)) << out.text;
        EXPECT_TRUE(same(dest, dest_before)) << out.text;
      }
      // Stops at the first step that breaks the sum; later steps would only repeat the same error.
      ASSERT_EQ(tally(a, b), total) << "step " << step << ": " << out.text;
      expect_one_level(a);
      expect_one_level(b);
      for (const InventoryJson* inv : {&a, &b}) {
        ASSERT_TRUE(inv->general.is_array());
        // The roles swap from step to step, so the matching copy is found by address.
        const InventoryJson& before = inv == &source ? source_before : dest_before;
        if (inv->general != before.general) {
          EXPECT_EQ(inv->general.size(), 8u);
        }
      }
    }
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(moves, 2000);
  // 400 seeds of 24 steps give 9600 attempts, each counted as a move or a refusal. These floors
  // catch a generator change that leaves one outcome nearly untested.
  EXPECT_GT(refusals, 200);
}

}  // namespace
}  // namespace talvo
