/*
 * Pins the contents and row order of the item table and checks the helpers that work on item keys
 * and coin amounts. Some tests walk ITEM_CATALOG directly, others go through find_item_def and
 * is_lore_item with raw key text, and the last one feeds amounts to format_coin_amount. Nothing
 * here changes the table, so the tests do not depend on each other's order.
 */
#include "proto/item_catalog.hpp"

#include <gtest/gtest.h>

#include <set>

namespace talvo {
namespace {

TEST(ItemCatalog, HoldsSixtyFiveItemsInTableOrder) {
  // The size must hold first: ASSERT ends the test here, before front(), back() and index 22 read
  // a table that may be too short.
  ASSERT_EQ(ITEM_CATALOG.size(), 65u);
  EXPECT_EQ(ITEM_CATALOG.front().id_key, "tattered_deck_key");
  EXPECT_EQ(ITEM_CATALOG[22].id_key, "dune_fang_scimitar");
  EXPECT_EQ(ITEM_CATALOG.back().id_key, "schematic_revive_spark");
  // A set drops duplicates, so 65 distinct keys out of 65 rows proves that no two items share a
  // key.
  std::set<std::string_view> keys;
  for (const ItemDef& d : ITEM_CATALOG) keys.insert(d.id_key);
  EXPECT_EQ(keys.size(), 65u);
}

TEST(ItemCatalog, OnlyAmmoAndRangeItemsAreWearableAndStackable) {
  std::set<std::string_view> both;
  for (const ItemDef& d : ITEM_CATALOG) {
    // wear_slot is optional, and this asks only whether one is present; a slot numbered 0 would
    // count too.
    if (d.stackable && d.wear_slot) both.insert(d.id_key);
  }
  EXPECT_EQ(both, (std::set<std::string_view>{"micro_dart", "flux_shuriken", "carbon_throwing_blade"}));
}

TEST(ItemCatalog, RowsCarryTheirFieldsAndTexts) {
  const ItemDef* poison = find_item_def("poison_lash");
  ASSERT_NE(poison, nullptr);
  EXPECT_EQ(poison->wear_slot, 17u);
  EXPECT_EQ(poison->short_code, "*PLSH");
  EXPECT_EQ(poison->value, 240u);
  EXPECT_EQ(poison->dmg, 8u);
  EXPECT_EQ(poison->delay, 25u);
  EXPECT_TRUE(poison->guardian_only);
  EXPECT_EQ(poison->proc_effect, 1);
  EXPECT_EQ(poison->weapon_kind, 0);
  EXPECT_EQ(poison->stats_lore,
            "PRIMARY // 1H SLASHING \xC2\xB7 DMG 8 \xC2\xB7 DELAY 25 // EFFECT: VENOMOUS LASH (LV 6+) "
            "// CLASS: GUARDIAN");

  const ItemDef* pack = find_item_def("reinforced_field_pack");
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->container_slots, 6);
  EXPECT_FALSE(pack->wear_slot);

  const ItemDef* cuirass = find_item_def("prismatic_carapace_cuirass");
  ASSERT_NE(cuirass, nullptr);
  EXPECT_EQ(cuirass->ac, 9u);
  EXPECT_EQ(cuirass->wear_slot, 9u);
  EXPECT_EQ(EQUIP_SLOT_LABELS[*cuirass->wear_slot], "CHEST");
  EXPECT_EQ(EQUIP_SLOT_LABELS[20], "AMMO");
}

TEST(ItemCatalog, LookupTrimsWhiteSpaceAndMatchesKeysOnly) {
  struct Case {
    const char* key;
    const char* found;  // nullptr: none
  };
  // Trimming must cover Unicode spaces as well as ASCII ones: the fourth row puts an ideographic
  // space before the key and a no-break space after it, both as UTF-8 bytes. Case is significant,
  // and a key that is one character short or long finds nothing.
  const Case cases[] = {
      {"snake_egg", "snake_egg"},
      {" snake_egg ", "snake_egg"},
      {"snake_egg\n", "snake_egg"},
      {"\xE3\x80\x80snake_egg\xC2\xA0", "snake_egg"},
      {"Snake_Egg", nullptr},  // display name
      {"SNAKE_EGG", nullptr},
      {"snake_eg", nullptr},
      {"snake_egg_", nullptr},
      {"wyrmling_scale", "wyrmling_scale"},
      {"Sandwormling Plate", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const Case& c : cases) {
    const ItemDef* def = find_item_def(c.key);
    if (c.found == nullptr) {
      EXPECT_EQ(def, nullptr) << c.key;
    } else {
      ASSERT_NE(def, nullptr) << c.key;
      EXPECT_EQ(def->id_key, c.found);
      EXPECT_EQ(def, &ITEM_CATALOG[def - ITEM_CATALOG.data()]);  // a reference into the table
    }
  }
}

TEST(ItemCatalog, OnlyTheDeckKeyIsALoreItem) {
  EXPECT_TRUE(is_lore_item("tattered_deck_key"));
  EXPECT_TRUE(is_lore_item(" tattered_deck_key\t"));
  EXPECT_FALSE(is_lore_item("pristine_prismatic_carapace"));  // worthless but droppable
  EXPECT_FALSE(is_lore_item("starter_energy_lash"));          // no-drop but wearable
  EXPECT_FALSE(is_lore_item("not_an_item"));
  EXPECT_FALSE(is_lore_item(""));
  // With the deck key already shown to be a lore item, a count of 1 rules out every other row.
  int lore = 0;
  for (const ItemDef& d : ITEM_CATALOG) lore += is_lore_item(d.id_key);
  EXPECT_EQ(lore, 1);
}

TEST(CoinAmount, UsesFourDenominationsLeavingOutZeros) {
  struct Case {
    i64 amount;
    const char* text;
  };
  // Amounts split by 1000, 100 and 10: 24842 gives 24, 8, 4 and 2. Zero and negative amounts share
  // one text, and INT64_MAX ends in 807, so its middle VESP part is left out.
  const Case cases[] = {
      {0, "0 VECP"},
      {-5, "0 VECP"},
      {INT64_MIN, "0 VECP"},
      {1, "1 VECP"},
      {105, "1 VEGP 5 VECP"},
      {150, "1 VEGP 5 VESP"},
      {999, "9 VEGP 9 VESP 9 VECP"},
      {1000, "1 VEPP"},
      {1234, "1 VEPP 2 VEGP 3 VESP 4 VECP"},
      {24842, "24 VEPP 8 VEGP 4 VESP 2 VECP"},
      {1000000, "1000 VEPP"},
      {INT64_MAX, "9223372036854775 VEPP 8 VEGP 7 VECP"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_coin_amount(c.amount), c.text) << c.amount;
}

}  // namespace
}  // namespace talvo
