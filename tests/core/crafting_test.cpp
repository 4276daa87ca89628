/*
 * Checks four pieces of item logic: crafting a cuirass from a carapace, drawing a starter item,
 * wording the Imperial armor notice and adding up the stats of worn items. The crafting tests pass
 * in the pack JSON and the cursor, both of which the call changes in place, and then compare its
 * result code and both containers. Starter draws take their rolls from a scripted source that also
 * logs which die was asked for, so the tests can check the size of the choice as well as the pick.
 * The stat tests feed equipment JSON of several shapes and compare whole totals.
 */
#include "core/crafting.hpp"

#include <gtest/gtest.h>

#include <set>

#include "inventory_test_json.hpp"

namespace talvo {
namespace {

// The same product in two forms, as a cursor value and as the JSON a pack slot holds. The two must
// be kept in step.
const ItemStack kCuirass{"prismatic_carapace_cuirass", 1};
const char* kCuirassJson = R"({"id_key": "prismatic_carapace_cuirass", "count": 1})";

TEST(Crafting, OneCarapaceOnTheCursorBecomesACuirassOnTheCursorWhenPacksAreFull) {
  JsonValue general = full_general();
  // Both places in this bag are taken, so it offers no room, and its own key is not the
  // ingredient. Using up the single carapace empties the cursor, which is then the only place left
  // for the cuirass.
  general[0] = J(R"({"id_key": "an_empty_carapace", "contents": [{"id_key": "x"}, {"id_key": "y"}]})");
  std::optional<ItemStack> cursor = ItemStack{"pristine_prismatic_carapace", 1};
  EXPECT_EQ(craft_prismatic_cuirass(general, cursor), CRAFTED_ON_CURSOR);
  EXPECT_EQ(cursor, kCuirass);
}

TEST(Crafting, NoRoomLeavesEverythingInPlace) {
  JsonValue general = full_general();
  // With three carapaces, using one would leave two on the cursor, so unlike the test above the
  // cursor never becomes free.
  std::optional<ItemStack> cursor = ItemStack{"pristine_prismatic_carapace", 3};
  // A copy taken before the call shows that a refused craft changes nothing, neither the
  // ingredient count nor the slots.
  const JsonValue before = general;
  EXPECT_EQ(craft_prismatic_cuirass(general, cursor), CRAFT_NO_ROOM);
  EXPECT_EQ(cursor, (ItemStack{"pristine_prismatic_carapace", 3}));
  EXPECT_EQ(general, before);
}

TEST(Crafting, UsesACarapaceFromABagAndFillsTheFirstFreeSlot) {
  JsonValue general = full_general();
  general[2] = J(R"({"id_key": "an_empty_carapace", "contents":
                     [{"id_key": "snake_egg", "count": 2}, {"id_key": "pristine_prismatic_carapace", "count": 1}]})");
  general[5] = nullptr;
  std::optional<ItemStack> cursor;
  EXPECT_EQ(craft_prismatic_cuirass(general, cursor), CRAFTED_IN_PACKS);
  // The used-up carapace leaves null in its place, so the bag keeps its length. The cuirass still
  // goes to slot 5, because free top-level slots are filled before places inside bags.
  EXPECT_EQ(general[2]["contents"][1], nullptr);
  EXPECT_EQ(general[5], J(kCuirassJson));
  EXPECT_FALSE(cursor);
}

TEST(Crafting, FindsTheFirstCarapaceInSlotOrder) {
  struct Case {
    const char* name;
    const char* general;
    std::optional<ItemStack> cursor;
    u8 result;
    const char* general_after;
    std::optional<ItemStack> cursor_after;
  };
  // The search order is the cursor, then each slot's own item, then that slot's contents. In the
  // first case the cursor drops from 4 to 3, the pack's 2 stay, and the cuirass takes slot 1. A
  // successful craft pads the slot list with null to eight entries, while one without a carapace
  // leaves even "[]" as it was. A count given as the text "7" does not become 6: the place is
  // simply emptied.
  const Case cases[] = {
      {"cursor stack drops by one, cuirass to the first free slot",
       R"([{"id_key": "pristine_prismatic_carapace", "count": 2}])",
       ItemStack{"pristine_prismatic_carapace", 4}, CRAFTED_IN_PACKS,
       R"([{"id_key": "pristine_prismatic_carapace", "count": 2},
           {"id_key": "prismatic_carapace_cuirass", "count": 1}, null, null, null, null, null, null])",
       ItemStack{"pristine_prismatic_carapace", 3}},
      {"a cursor count of 0 is no carapace", R"([{"id_key": "pristine_prismatic_carapace", "count": 2}])",
       ItemStack{"pristine_prismatic_carapace", 0}, CRAFTED_IN_PACKS,
       R"([{"id_key": "pristine_prismatic_carapace", "count": 1},
           {"id_key": "prismatic_carapace_cuirass", "count": 1}, null, null, null, null, null, null])",
       ItemStack{"pristine_prismatic_carapace", 0}},
      {"a slot's own item before its contents, a used-up place turns free",
       R"([null, {"id_key": "pristine_prismatic_carapace", "count": 1,
                  "contents": [{"id_key": "pristine_prismatic_carapace", "count": 5}]}])",
       std::nullopt, CRAFTED_IN_PACKS,
       R"([{"id_key": "prismatic_carapace_cuirass", "count": 1}, null, null, null, null, null, null, null])",
       std::nullopt},
      {"an unreadable count empties the place",
       R"([{"id_key": "pristine_prismatic_carapace", "count": "7"}])", std::nullopt, CRAFTED_IN_PACKS,
       R"([{"id_key": "prismatic_carapace_cuirass", "count": 1}, null, null, null, null, null, null, null])",
       std::nullopt},
      {"keys must match exactly", R"([{"id_key": " pristine_prismatic_carapace"}])",
       ItemStack{"Pristine Prismatic Carapace", 1}, CRAFT_NO_CARAPACE,
       R"([{"id_key": " pristine_prismatic_carapace"}])", ItemStack{"Pristine Prismatic Carapace", 1}},
      {"nothing anywhere", "[]", std::nullopt, CRAFT_NO_CARAPACE, "[]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonValue general = J(c.general);
    std::optional<ItemStack> cursor = c.cursor;
    EXPECT_EQ(craft_prismatic_cuirass(general, cursor), c.result);
    EXPECT_EQ(general, J(c.general_after));
    EXPECT_EQ(cursor, c.cursor_after);
  }
}

TEST(Crafting, ACuirassGoesIntoAnExistingFreeSubSlotBeforeTheCursor) {
  JsonValue general = full_general();
  // The carapace in this bag is the last of its stack, so taking it frees the first sub-slot, and
  // the cuirass lands exactly there.
  general[1] = J(R"({"id_key": "an_empty_carapace",
                     "contents": [{"id_key": "pristine_prismatic_carapace", "count": 1}, {"id_key": "x"}]})");
  general[4] = J(R"({"id_key": "odd_sack", "contents": [{"id_key": "y"}, 17]})");
  std::optional<ItemStack> cursor;
  EXPECT_EQ(craft_prismatic_cuirass(general, cursor), CRAFTED_IN_PACKS);
  // The used place is the first free sub-slot; the array is never extended.
  EXPECT_EQ(general[1]["contents"], J(R"([{"id_key": "prismatic_carapace_cuirass", "count": 1}, {"id_key": "x"}])"));
  EXPECT_EQ(general[4]["contents"], J(R"([{"id_key": "y"}, 17])"));
  EXPECT_FALSE(cursor);
}

TEST(StarterItem, DrawsAmongTheMissingKeys) {
  const std::vector<std::string> held = {"tattered_tunic", "cracked_staff", "snake_egg"};
  ScriptedRandom first;
  // Rolls count from 1. Two of the three held keys are starter items and snake_egg is not, so 13 -
  // 2 = 11 keys are missing. The die is a d11, and a 1 picks the first missing key.
  first.push_d(1);
  EXPECT_EQ(pick_starter_item(held, first), "tattered_leggings");
  EXPECT_EQ(first.log(), std::vector<std::string>{"d11"});

  ScriptedRandom last;
  last.push_d(11);
  EXPECT_EQ(pick_starter_item(held, last), "tattered_sandals");

  // When every starter item is held, nothing is missing and the draw falls back to the full list
  // of 13, so a repeat is given rather than nothing.
  std::vector<std::string> all(STARTER_ITEMS.begin(), STARTER_ITEMS.end());
  ScriptedRandom every;
  every.push_d(13);
  EXPECT_EQ(pick_starter_item(all, every), "cracked_staff");
  EXPECT_EQ(every.log(), std::vector<std::string>{"d13"});

  ScriptedRandom none;
  none.push_d(1);
  EXPECT_EQ(pick_starter_item({}, none), "tattered_tunic");
  EXPECT_EQ(none.log(), std::vector<std::string>{"d13"});

  // Trimmed or differently cased keys do not count as held.
  ScriptedRandom exact;
  // A roll of 1 would pass over the tunic if either near match counted as held, so getting the
  // tunic proves the comparison is exact.
  exact.push_d(1);
  const std::vector<std::string> near = {" tattered_tunic", "TATTERED_TUNIC"};
  EXPECT_EQ(pick_starter_item(near, exact), "tattered_tunic");
}

TEST(StarterItem, EveryMissingKeyCanBeDrawn) {
  const std::vector<std::string> held = {"tattered_tunic", "cracked_staff"};
  std::set<std::string_view> seen;
  // The fixed seed makes the run repeatable. With 11 keys and 2000 draws, a fair draw would
  // practically never miss one, so a count below 11 points to the selection.
  Xoshiro256 random(7);
  for (int i = 0; i < 2000; ++i) seen.insert(pick_starter_item(held, random));
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_FALSE(seen.contains("tattered_tunic"));
  EXPECT_FALSE(seen.contains("cracked_staff"));
}

TEST(ImperialClaim, NamesTheOperator) {
  struct Case {
    const char* alias;
    const char* text;
  };
  // Outer whitespace and leading @ signs are removed, while an @ inside the name stays. If nothing
  // is left, the notice says "Operator".
  const Case cases[] = {
      {"@@Ravi", "Clear a slot in your pack before claiming Imperial armor, Ravi."},
      {"  Ra@vi\t", "Clear a slot in your pack before claiming Imperial armor, Ra@vi."},
      {"@@@", "Clear a slot in your pack before claiming Imperial armor, Operator."},
      {"", "Clear a slot in your pack before claiming Imperial armor, Operator."},
      {" \n ", "Clear a slot in your pack before claiming Imperial armor, Operator."},
  };
  for (const Case& c : cases) EXPECT_EQ(imperial_claim_full_text(c.alias), c.text) << c.alias;
}

TEST(WornStats, SumsUsableItemsOncePerSlot) {
  // Items can sit in the `items` array or under a key of their own, and both are added up. Spaces
  // around the belt's key are tolerated here, unlike in crafting. Fields left out of the expected
  // value are zero, so the comparison also catches stray bonuses.
  const WornStatBonus two = equipped_stat_totals(
      J(R"({"items": [{"id_key": "prismatic_carapace_cuirass"}], "10": {"id_key": " lockjaw_hide_belt "}})"),
      ClassId::Conduit);
  EXPECT_EQ(two, (WornStatBonus{.hp = 35, .src = 25, .str = 2, .sta = 6, .wis = 4, .int_ = 4, .res = 3}));

  // Vest and cuirass both imply CHEST: the first one counts.
  const WornStatBonus chest = equipped_stat_totals(
      J(R"({"items": [{"id_key": "lockjaw_scale_vest"}, {"id_key": "prismatic_carapace_cuirass"}]})"),
      ClassId::None);
  // These are the vest's values alone. Adding the cuirass as well would raise them.
  EXPECT_EQ(chest, (WornStatBonus{.hp = 15, .sta = 3, .res = 2}));

  EXPECT_EQ(equipped_stat_totals(J(R"({"9": {"id_key": "tattered_tunic"}, "x": {"id_key": 4}})"),
                                 ClassId::Guardian),
            WornStatBonus{});
  // Equipment that is an array instead of an object gives zero totals, not an error.
  EXPECT_EQ(equipped_stat_totals(J("[1, 2]"), ClassId::Guardian), WornStatBonus{});
}

TEST(WornStats, NumericKeysAreLabelsOfTheirOwn) {
  // "9" and "09" are different labels, so both vests count; a raw key gets
  // the catalog slot and collides with "9".
  const WornStatBonus b = equipped_stat_totals(
      J(R"({"09": {"id_key": "lockjaw_scale_vest"}, "9": {"id_key": "lockjaw_scale_vest"},
            "vest": {"id_key": "lockjaw_scale_vest"}})"),
      ClassId::Explorer);
  // Three vests are listed but two count: 2 x 15 hp, 2 x 3 sta and 2 x 2 res.
  EXPECT_EQ(b, (WornStatBonus{.hp = 30, .sta = 6, .res = 4}));
}

}  // namespace
}  // namespace talvo
