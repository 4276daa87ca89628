/*
 * Tests the functions that turn loosely shaped inventory JSON into fixed forms and back. Worn
 * items come in as a list, as keyed entries or as both, and come out as one map from slot label to
 * item; the packs come out as exactly eight entries. Items are also built from a key, a count and
 * contents, bag contents are read back, and a death splits an inventory into a kept half and a
 * corpse half. Expected values are JSON literals parsed by J, so comparisons cover whole objects,
 * extra or missing fields included.
 */
#include "core/inventory_json.hpp"

#include <gtest/gtest.h>

#include "inventory_test_json.hpp"

namespace talvo {
namespace {

// Labels come out in the map's own order, so the comparisons below check order too: "09" must come
// before "9".
std::vector<std::string> labels(const WornSlotMap& map) {
  std::vector<std::string> out;
  for (const auto& [label, item] : map) out.push_back(label);
  return out;
}

TEST(WornSlotMap, ListShapeFirstItemPerSlotWinsAndGetsItsSlot) {
  // The belt without a slot gets 10 from the catalog and takes it first. The second belt names 10
  // as well and is dropped, not moved to another slot.
  const WornSlotMap map = worn_slot_map(
      J(R"({"items": [{"id_key": "tattered_belt"}, {"id_key": "lockjaw_hide_belt", "slot": 10}]})"));
  ASSERT_EQ(labels(map), std::vector<std::string>{"10"});
  EXPECT_EQ(map.at("10"), J(R"({"id_key": "tattered_belt", "slot": 10})"));
}

TEST(WornSlotMap, ReadsLabelsFromBothShapes) {
  struct Case {
    const char* worn;
    std::vector<std::string> labels;
  };
  // A key that reads as 0..255 stays as written, so "05" and "255" are kept. Any other key gives
  // way to the item's catalog slot, which turns "256" into "9" for the tunic; with no catalog slot
  // the raw key stays, as with "belt" and "-1".
  const Case cases[] = {
      // not wearable and no slot: slot 0
      {R"({"items": [{"id_key": "snake_scales"}]})", {"0"}},
      // a bad "slot" falls back to the catalog
      {R"({"items": [{"id_key": "tattered_tunic", "slot": -3}]})", {"9"}},
      {R"({"items": [{"id_key": "tattered_tunic", "slot": 2.0}]})", {"9"}},
      // entries without a string key are skipped
      {R"({"items": [{"id_key": 5}, null, "x", {"slot": 3}]})", {}},
      {R"({"primary": {"id_key": "cracked_staff"}})", {"17"}},
      {R"({"05": {"id_key": "snake_egg"}})", {"05"}},
      {R"({"+7": {"id_key": "snake_egg"}})", {"+7"}},
      {R"({"255": {"id_key": "snake_egg"}})", {"255"}},
      {R"({"256": {"id_key": "tattered_tunic"}})", {"9"}},
      {R"({"belt": {"id_key": "snake_egg"}})", {"belt"}},
      {R"({"-1": {"id_key": "mystery"}})", {"-1"}},
      // the list shape claims slot 17 before the "primary" key
      {R"({"items": [{"id_key": "a_rat_tail"}], "primary": {"id_key": "cracked_staff"}})", {"17"}},
      // "09" stays "09", so the tunic under "x" still gets "9"
      {R"({"09": {"id_key": "snake_egg"}, "x": {"id_key": "tattered_tunic"}})", {"09", "9"}},
      {R"({"9": {"id_key": "snake_egg"}, "x": {"id_key": "tattered_tunic"}})", {"9"}},
      {R"({"items": 5, "3": null, "4": {"id_key": null}})", {}},
      {R"([{"id_key": "snake_egg"}])", {}},
      {"null", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(worn_slot_map(J(c.worn))), c.labels) << c.worn;
}

TEST(WornSlotMap, SlotKeyedEntriesAreCopiedUnchanged) {
  const JsonValue item = J(R"({"id_key": "cracked_staff", "count": 2, "display": "x"})");
  JsonValue worn = JsonValue::object();
  // Unlike a list entry, a keyed one gains no "slot" field, and extra fields such as "display"
  // must survive.
  worn["primary"] = item;
  EXPECT_EQ(worn_slot_map(worn).at("17"), item);
}

TEST(GeneralSlots, AlwaysEightKeepingOnlyItemObjects) {
  // Items keep their index: "b" stays at 5 while the bad entries around it become null. "ninth"
  // sits at index 8, past the last slot, and is dropped.
  const std::vector<JsonValue> slots = general_slots(J(R"([
      {"id_key": "a"}, null, 5, {"id_key": 3}, {"count": 2}, {"id_key": "b", "contents": [null]},
      [], "c", {"id_key": "ninth"}, {"id_key": "tenth"}])"));
  ASSERT_EQ(slots.size(), 8u);
  EXPECT_EQ(slots[0], J(R"({"id_key": "a"})"));
  EXPECT_EQ(slots[5], J(R"({"id_key": "b", "contents": [null]})"));
  for (int i : {1, 2, 3, 4, 6, 7}) EXPECT_TRUE(slots[i].is_null()) << i;

  // Input that is not an array gives the same eight nulls as an empty array, so callers can index
  // the result without checking the shape first.
  for (const char* bad : {R"({"0": {"id_key": "a"}})", "null", "[]"}) {
    const std::vector<JsonValue> empty = general_slots(J(bad));
    ASSERT_EQ(empty.size(), 8u);
    for (const JsonValue& s : empty) EXPECT_TRUE(s.is_null());
  }
}

TEST(MakeItemJson, BuildsBagsStacksAndSingles) {
  struct Case {
    const char* key;
    u32 count;
    ItemContents contents;
    const char* json;
  };
  // Stack counts are held to 1..20, so 35 becomes 20 and 0 becomes 1; bags and non-stackable items
  // get 1. A known bag's contents are padded or cut to its catalog size, six for the pack and four
  // for the carapace, which loses its fifth entry. An unknown key becomes a bag only when contents
  // are passed, and then their length is kept.
  const Case cases[] = {
      {"reinforced_field_pack", 1, {ItemStack{"snake_egg", 3}},
       R"({"id_key": "reinforced_field_pack", "count": 1, "contents":
           [{"id_key": "snake_egg", "count": 3}, null, null, null, null, null]})"},
      {"an_empty_carapace", 7, {std::nullopt, ItemStack{"x", 0}, ItemStack{"y", 99}, ItemStack{"z", 1},
                                ItemStack{"dropped", 1}},
       R"({"id_key": "an_empty_carapace", "count": 1, "contents":
           [null, {"id_key": "x", "count": 1}, {"id_key": "y", "count": 20}, {"id_key": "z", "count": 1}]})"},
      {"mystery", 4, {ItemStack{"a", 1}, std::nullopt, ItemStack{"b", 2}},
       R"({"id_key": "mystery", "count": 1, "contents":
           [{"id_key": "a", "count": 1}, null, {"id_key": "b", "count": 2}]})"},
      {"mystery", 4, {}, R"({"id_key": "mystery", "count": 1})"},
      {"snake_egg", 35, {}, R"({"id_key": "snake_egg", "count": 20})"},
      {"snake_egg", 0, {}, R"({"id_key": "snake_egg", "count": 1})"},
      {"snake_egg", 7, {}, R"({"id_key": "snake_egg", "count": 7})"},
      {"tattered_tunic", 5, {}, R"({"id_key": "tattered_tunic", "count": 1})"},
      // the key is looked up trimmed but written as passed
      {" snake_egg ", 5, {}, R"({"id_key": " snake_egg ", "count": 5})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_item_json(c.key, c.count, c.contents), J(c.json)) << c.key;
  }
}

TEST(ContentsOf, ReadsEveryEntryRaisingAndCappingCounts) {
  // Eight entries come back although this bag has four sub-slots: reading cuts nothing, and
  // unusable entries leave an empty position so that later ones keep their index. Counts that are
  // missing, negative or fractional read as 1.
  const ItemContents got = contents_of(J(R"({"id_key": "an_empty_carapace", "contents": [
      {"id_key": "snake_egg", "count": 0}, {"id_key": "snake_egg", "count": 50}, null,
      {"id_key": "a"}, {"id_key": "b", "count": -2}, {"id_key": "c", "count": 2.5}, 7,
      {"id_key": "d", "count": 3}]})"));
  const ItemContents want = {ItemStack{"snake_egg", 1}, ItemStack{"snake_egg", 20}, std::nullopt,
                             ItemStack{"a", 1},         ItemStack{"b", 1},          ItemStack{"c", 1},
                             std::nullopt,              ItemStack{"d", 3}};
  EXPECT_EQ(got, want);
  // Contents that are not an array, or an item that is not an object, read as no contents at all.
  EXPECT_TRUE(contents_of(J(R"({"id_key": "x", "contents": {}})")).empty());
  EXPECT_TRUE(contents_of(J("[1]")).empty());
}

TEST(DeathSplit, LoreStaysEverythingElseAndAllCoinsGoToTheCorpse) {
  const JsonValue worn = J(R"({"items": [{"id_key": "tattered_deck_key", "slot": 3}],
                               "9": {"id_key": "tattered_tunic"}})");
  const JsonValue bags = J(R"([{"id_key": "tattered_deck_key"}, null,
      {"id_key": "an_empty_carapace", "count": 1, "contents": [{"id_key": "tattered_deck_key", "count": 1}]},
      {"id_key": "snake_egg", "count": 4}])");
  const DeathSplit split =
      partition_lore_items(worn, bags, ItemStack{"tattered_deck_key", 1}, {}, 37);

  // The kept key came from the list shape but is written under its slot label.
  EXPECT_EQ(split.kept_worn, J(R"({"3": {"id_key": "tattered_deck_key", "slot": 3}})"));
  EXPECT_EQ(split.corpse_worn, J(R"({"9": {"id_key": "tattered_tunic"}})"));
  // Both halves keep eight slots and the original indexes, with null where an item went to the
  // other side.
  EXPECT_EQ(split.kept_general,
            J(R"([{"id_key": "tattered_deck_key"}, null, null, null, null, null, null, null])"));
  // A bag is judged by its own key: the key inside goes with it.
  EXPECT_EQ(split.corpse_general, J(R"([null, null,
      {"id_key": "an_empty_carapace", "count": 1, "contents": [{"id_key": "tattered_deck_key", "count": 1}]},
      {"id_key": "snake_egg", "count": 4}, null, null, null, null])"));
  EXPECT_EQ(split.kept_cursor, (ItemStack{"tattered_deck_key", 1}));
  EXPECT_FALSE(split.corpse_cursor);
  EXPECT_EQ(split.corpse_coins, 37);
  EXPECT_EQ(split.kept_coins, 0);

  // A negative purse counts as empty, so the corpse gets 0 coins and not a debt.
  EXPECT_EQ(partition_lore_items(worn, bags, std::nullopt, {}, -4).corpse_coins, 0);
}

TEST(DeathSplit, ABagOnTheCursorKeepsItsContents) {
  // The empty positions are part of the comparison, so trimming the trailing one would fail. The
  // deck key inside would be kept if carried loose, but here it follows the bag.
  const ItemContents contents = {ItemStack{"snake_egg", 5}, std::nullopt,
                                 ItemStack{"tattered_deck_key", 1}, std::nullopt};
  const DeathSplit split = partition_lore_items(JsonValue::object(), JsonValue::array(),
                                                ItemStack{"an_empty_carapace", 1}, contents, 0);
  EXPECT_EQ(split.corpse_cursor, (ItemStack{"an_empty_carapace", 1}));
  EXPECT_EQ(split.corpse_cursor_contents, contents);
  EXPECT_TRUE(split.kept_cursor_contents.empty());
  // Empty input still gives eight general slots, and an empty object rather than null for worn
  // items.
  EXPECT_EQ(split.corpse_general.size(), 8u);
  EXPECT_EQ(split.kept_worn, JsonValue::object());
}

}  // namespace
}  // namespace talvo
