/*
 * Tests how items move into an inventory and out of a corpse. An item bound for the inventory
 * tries a worn slot, then the general slots, then the bags in them, then the cursor, and is
 * refused if all fail; a bag skips the step into other bags. Looting takes an entry by its number
 * in the list of worn, general and cursor items, places it the same way and leaves in the corpse
 * whatever did not move. Tests compare the message and the JSON state, and many make several moves
 * on one inventory, so the order of calls within a test matters.
 */
#include "core/item_moves.hpp"

#include <gtest/gtest.h>

#include "inventory_test_json.hpp"
#include "proto/item_catalog.hpp"

namespace talvo {
namespace {

// Stands for "no slot label" in the direct pick_up_item calls, where the parameter has to be
// given.
const std::optional<std::string> kNoLabel;

// Checks each part on its own, so a failure prints the part that differs.
void expect_same(const InventoryJson& a, const InventoryJson& b) {
  EXPECT_EQ(a.worn, b.worn);
  EXPECT_EQ(a.general, b.general);
  EXPECT_EQ(a.cursor, b.cursor);
  EXPECT_EQ(a.cursor_contents, b.cursor_contents);
}

// Shortens the common pickup: a guardian, no contents and no slot label unless a test says
// otherwise.
MoveOutcome to_inventory(std::string_view key, u32 count, InventoryJson& dest,
                         ClassId cls = ClassId::Guardian, const ItemContents& contents = {},
                         const std::optional<std::string>& label = std::nullopt) {
  return pick_up_item(key, count, contents, Destination::Inventory, cls, label, dest);
}

// [SECTION] Numbering

TEST(InventoryEntries, NumberWornByLabelValueThenGeneralThenCursor) {
  InventoryJson inv;
  // Labels sort by their numeric value, giving 2, +3, 9, 17, belt, 1000. Sorted as text, "+3" and
  // "1000" would come first.
  inv.worn = J(R"({"9": {"id_key": "tattered_tunic"}, "17": {"id_key": "cracked_staff", "count": 0},
                   "2": {"id_key": "tattered_mask", "count": 25}, "belt": {"id_key": "snake_egg"},
                   "1000": {"id_key": "mystery"}, "+3": {"id_key": "odd_key"}})");
  // The source keeps the slot index 3, not the position among filled slots, so a removal can find
  // the slot again.
  inv.general = J(R"([null, null, null, {"id_key": "snake_egg", "count": 5}])");
  inv.cursor = ItemStack{"an_empty_carapace", 0};
  inv.cursor_contents = {ItemStack{"snake_egg", 2}};

  const std::vector<LootEntry> entries = list_inventory_entries(inv);
  struct Want {
    const char* key;
    LootSource source;
    u32 count;
  };
  const Want want[] = {
      {"tattered_mask", LootWorn{"2"}, 25},  // counts are not capped here
      {"odd_key", LootWorn{"+3"}, 1},
      {"tattered_tunic", LootWorn{"9"}, 1},
      {"cracked_staff", LootWorn{"17"}, 1},  // 0 raised to 1
      {"snake_egg", LootWorn{"belt"}, 1},    // unreadable labels count as 999
      {"mystery", LootWorn{"1000"}, 1},
      {"snake_egg", LootGeneral{3}, 5},
      {"an_empty_carapace", LootCursor{}, 1},
  };
  // Must stop on a mismatch, because the loop below indexes want by the number of entries.
  ASSERT_EQ(entries.size(), std::size(want));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].key, want[i].key) << i;
    EXPECT_EQ(entries[i].source, want[i].source) << i;
    EXPECT_EQ(entries[i].count, want[i].count) << i;
  }
  EXPECT_EQ(entries.back().contents, inv.cursor_contents);

  const std::vector<InventoryEntryStack> stacks = inventory_entry_stacks(inv);
  ASSERT_EQ(stacks.size(), entries.size());
  // Six worn items come first, so index 6 is the general slot here just as in the full list.
  EXPECT_EQ(stacks[6].source, (LootSource{LootGeneral{3}}));
  EXPECT_TRUE(has_any_items(inv));
  EXPECT_FALSE(has_any_items(InventoryJson{}));
}

TEST(InventoryEntries, CorpseSlotListsPadToEight) {
  InventoryJson inv;
  inv.general = J(R"([{"id_key": "an_empty_carapace", "contents": [{"id_key": "snake_egg", "count": 2}, null]}])");
  const CorpseSlotLists lists = corpse_slot_lists(inv);
  ASSERT_EQ(lists.keys.size(), 8u);
  ASSERT_EQ(lists.contents.size(), 8u);
  EXPECT_EQ(lists.keys[0], "an_empty_carapace");
  // The contents keep the length they have in the JSON, two here, and are not padded to the bag's
  // four sub-slots.
  EXPECT_EQ(lists.contents[0], (ItemContents{ItemStack{"snake_egg", 2}, std::nullopt}));
  for (int i = 1; i < 8; ++i) {
    EXPECT_FALSE(lists.keys[i]);
    EXPECT_TRUE(lists.contents[i].empty());
  }

  InventoryJson big;
  big.general = full_general();
  big.worn = J(R"({"1": {"id_key": "tattered_skullcap"}, "2": {"id_key": "tattered_mask"}})");
  // Eight is a minimum and not a limit: eight general items and two worn ones give ten keys.
  EXPECT_EQ(corpse_slot_lists(big).keys.size(), 10u);
}

// [SECTION] Class restriction

TEST(PickUp, ClassDecidesWhetherAWeaponIsEquipped) {
  struct Case {
    const char* key;
    // Held as a raw byte so that rows can use values with no named class.
    u8 cls;
    const char* text;
  };
  // Read as a signed byte, 127 stays 127 but 128 becomes -128 and 255 becomes -1. The lash refuses
  // 1..127 and accepts zero and the negative values, which is why the result flips between 127 and
  // 128.
  const Case cases[] = {
      {"lockjaw_fang_sabre", 0, "You have equipped Lockjaw Fang Sabre."},
      {"lockjaw_fang_sabre", 1, "You have looted a Lockjaw Fang Sabre."},  // conduit: no slashing
      {"lockjaw_fang_sabre", 2, "You have equipped Lockjaw Fang Sabre."},
      {"lockjaw_fang_sabre", 255, "You have equipped Lockjaw Fang Sabre."},
      {"starter_energy_lash", 0, "You have equipped Starter_Energy_Lash."},
      {"starter_energy_lash", 255, "You have equipped Starter_Energy_Lash."},
      {"starter_energy_lash", 1, "You have looted a Starter_Energy_Lash."},
      {"starter_energy_lash", 2, "You have looted a Starter_Energy_Lash."},
      // bytes outside the table: read as signed, 3..127 are not guardians
      {"starter_energy_lash", 3, "You have looted a Starter_Energy_Lash."},
      {"starter_energy_lash", 127, "You have looted a Starter_Energy_Lash."},
      {"starter_energy_lash", 128, "You have equipped Starter_Energy_Lash."},
      {"cracked_staff", 1, "You have equipped Cracked staff."},  // blunt is fine for conduits
      {"tattered_tunic", 2, "You have equipped Tattered_Tunic."},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh inventory: the first weapon equipped would otherwise hold the slot
    // and send later ones to the packs.
    InventoryJson dest;
    const MoveOutcome out = to_inventory(c.key, 1, dest, static_cast<ClassId>(c.cls));
    EXPECT_TRUE(out.moved());
    EXPECT_EQ(out.text, c.text) << c.key << " class " << int(c.cls);
  }
}

TEST(PickUp, EquipsIntoTheFreeSlotWritingTheSlotKeyedShape) {
  InventoryJson dest;
  dest.worn = J(R"({"items": [{"id_key": "tattered_tunic"}]})");
  EXPECT_EQ(to_inventory("lockjaw_fang_sabre", 3, dest).text, "You have equipped Lockjaw Fang Sabre.");
  // Equipping rewrites the whole worn value in the keyed shape, so the tunic already there moves
  // under "9" and gains a "slot" field. The sabre keeps its count of 3, while the packs would take
  // a single one.
  EXPECT_EQ(dest.worn, J(R"({"9": {"id_key": "tattered_tunic", "slot": 9},
                             "17": {"id_key": "lockjaw_fang_sabre", "slot": 17, "count": 3}})"));
  EXPECT_EQ(dest.general, JsonValue::array());  // untouched

  // PRIMARY is now taken: the next weapon goes to the packs.
  EXPECT_EQ(to_inventory("cracked_staff", 1, dest).text, "You have looted a Cracked staff.");
  // The pickup goes to the packs instead of replacing the sabre, and a field the equipped form
  // has, "slot", is not written here.
  EXPECT_EQ(general_slots(dest.general)[0], J(R"({"id_key": "cracked_staff", "count": 1})"));
}

TEST(PickUp, SlotLabelsEquipItemsWithoutACatalogSlot) {
  struct Case {
    const char* key;
    const char* label;
    u8 cls;
    const char* worn_label;  // nullptr: went to the packs
  };
  // A label must be digits with an optional plus sign, and is written back as a plain number:
  // "+05" becomes "5" and "00" becomes "0". There is no limit at 255, so "300" works, but a number
  // too large for 64 bits counts as no label and the item goes to the packs.
  const Case cases[] = {
      {"mystery_relic", "4", 0, "4"},
      {"mystery_relic", "+05", 0, "5"},
      {"mystery_relic", "00", 0, "0"},
      {"mystery_relic", "300", 0, "300"},
      {"mystery_relic", "belt", 0, nullptr},
      {"mystery_relic", "-1", 0, nullptr},
      {"mystery_relic", "+", 0, nullptr},
      {"mystery_relic", "99999999999999999999", 0, nullptr},
      {"snake_scales", "0", 0, "0"},
      // a known item the class may not use is never equipped
      {"a_rat_tail", "17", 1, nullptr},
      // a known wearable goes to its own slot, whatever the label says
      {"tattered_tunic", "3", 0, "9"},
  };
  for (const Case& c : cases) {
    InventoryJson dest;
    to_inventory(c.key, 1, dest, static_cast<ClassId>(c.cls), {}, std::string(c.label));
    if (c.worn_label == nullptr) {
      // Worn items must stay untouched, so a bad label may not leave an entry behind under its raw
      // text.
      EXPECT_EQ(dest.worn, JsonValue::object()) << c.key << " " << c.label;
      EXPECT_EQ(general_slots(dest.general)[0]["id_key"], c.key) << c.label;
    } else {
      EXPECT_TRUE(dest.worn.contains(c.worn_label)) << c.key << " " << c.label << dest.worn.dump();
    }
  }
}

// [SECTION] Packs and stacking

TEST(PickUp, StacksOnlyWhereTheWholeCountFits) {
  InventoryJson dest;
  // Adding 15 to the first stack would make 25, so it is passed over; the second reaches 18. The
  // pickup is never split to fill the first stack up to 20.
  dest.general = J(R"([{"id_key": "snake_egg", "count": 10}, {"id_key": "snake_egg", "count": 3}])");
  EXPECT_EQ(to_inventory("snake_egg", 15, dest).text, "You have looted a Snake_Egg.");
  EXPECT_EQ(dest.general, J(R"([{"id_key": "snake_egg", "count": 10}, {"id_key": "snake_egg", "count": 18},
                                null, null, null, null, null, null])"));

  // 25 is picked up as 20, which fits nowhere: a new stack.
  to_inventory("snake_egg", 25, dest);
  // Neither 10 + 20 nor 18 + 20 stays within 20, so the first empty slot is used.
  EXPECT_EQ(general_slots(dest.general)[2], J(R"({"id_key": "snake_egg", "count": 20})"));

  // Keys stack only when byte-identical; unknown and non-stackable items never stack.
  InventoryJson other;
  // The key with a leading space finds the same catalog entry as "snake_egg", but stacks compare
  // the raw keys, so the two stay apart.
  other.general = J(R"([{"id_key": " snake_egg", "count": 1}, {"id_key": "mystery", "count": 1},
                        {"id_key": "schematic_solar_lance", "count": 1}])");
  to_inventory("snake_egg", 1, other);
  to_inventory("mystery", 1, other);
  to_inventory("schematic_solar_lance", 4, other);
  // The four schematics arrive as one, because a non-stackable item takes a slot with a count of
  // 1. Looting relies on this cut being reported to it, or the rest would vanish from the corpse.
  EXPECT_EQ(other.general, J(R"([{"id_key": " snake_egg", "count": 1}, {"id_key": "mystery", "count": 1},
      {"id_key": "schematic_solar_lance", "count": 1}, {"id_key": "snake_egg", "count": 1},
      {"id_key": "mystery", "count": 1}, {"id_key": "schematic_solar_lance", "count": 1}, null, null])"));
}

TEST(PickUp, UnreadableStackCountsReadAsOne) {
  InventoryJson dest;
  // A count of -4 reads as 1, so 19 more make exactly 20. The second count is 2^64 - 1, which is
  // readable and far over the limit; adding 1 in 64 bits would give 0 and seem to fit.
  dest.general = J(R"([{"id_key": "snake_egg", "count": -4}, {"id_key": "snake_egg", "count": 18446744073709551615}])");
  to_inventory("snake_egg", 19, dest);
  EXPECT_EQ(general_slots(dest.general)[0], J(R"({"id_key": "snake_egg", "count": 20})"));
  to_inventory("snake_egg", 1, dest);  // the huge stack must not wrap around
  EXPECT_EQ(general_slots(dest.general)[2], J(R"({"id_key": "snake_egg", "count": 1})"));
}

TEST(PickUp, FillsBagsAfterGeneralSlotsPaddingShortContents) {
  InventoryJson dest;
  // With every general slot taken by something that cannot stack, the only room left is inside the
  // bag put at index 0.
  dest.general = full_general();
  dest.general[0] = J(R"({"id_key": "reinforced_field_pack", "contents":
                          [{"id_key": "a", "count": 1}, {"id_key": "b", "count": 1}]})");
  EXPECT_EQ(to_inventory("schematic_solar_lance", 3, dest).text,
            "You have looted a Field Schematic: Solar Lance.");
  // The array held two entries but the pack has six sub-slots, so it is padded to six and the item
  // takes index 2, the first empty one. The count of 3 is cut to 1 here as well.
  EXPECT_EQ(dest.general[0]["contents"], J(R"([{"id_key": "a", "count": 1}, {"id_key": "b", "count": 1},
      {"id_key": "schematic_solar_lance", "count": 1}, null, null, null])"));
}

TEST(PickUp, BagsStackThenFillAndUnknownBagsUseTheirArray) {
  InventoryJson dest;
  dest.general = full_general();
  // The size comes from the catalog, so the missing array is created with four sub-slots on first
  // use.
  dest.general[1] = J(R"({"id_key": "an_empty_carapace"})");  // no contents yet
  // An unknown bag has no catalog size, so its array length is its size: one sub-slot here, and
  // none in the box below, which can never receive anything.
  dest.general[2] = J(R"({"id_key": "odd_sack", "contents": [null]})");
  dest.general[3] = J(R"({"id_key": "odd_box", "contents": []})");  // zero sub-slots

  to_inventory("snake_egg", 5, dest);
  EXPECT_EQ(dest.general[1]["contents"],
            J(R"([{"id_key": "snake_egg", "count": 5}, null, null, null])"));
  to_inventory("snake_egg", 15, dest);  // 5 + 15 = 20 fits
  // An existing stack in a bag is topped up before an empty sub-slot is used.
  EXPECT_EQ(dest.general[1]["contents"][0]["count"], 20);
  // The eggs hold the first sub-slot of the carapace, so three of these fill it and the fourth
  // moves on to the next bag.
  for (int i = 0; i < 4; ++i) to_inventory("mystery", 1, dest);
  EXPECT_EQ(dest.general[1]["contents"][3], J(R"({"id_key": "mystery", "count": 1})"));
  EXPECT_EQ(dest.general[2]["contents"], J(R"([{"id_key": "mystery", "count": 1}])"));
  EXPECT_EQ(dest.general[3]["contents"], JsonValue::array());
  EXPECT_FALSE(dest.cursor);  // the fourth went to the odd sack, the cursor is still free
}

TEST(PickUp, FullPacksFallBackToTheCursorThenRefuse) {
  InventoryJson dest;
  dest.general = full_general();
  const JsonValue before = dest.general;
  EXPECT_EQ(to_inventory("snake_egg", 30, dest).text, "Your bags are full -- Snake_Egg placed on cursor.");
  // The count of 30 is held to 20 on the cursor too, as in a slot.
  EXPECT_EQ(dest.cursor, (ItemStack{"snake_egg", 20}));
  EXPECT_EQ(dest.general, before);

  const InventoryJson full = dest;
  const MoveOutcome out = to_inventory("snake_egg", 1, dest);
  EXPECT_FALSE(out.moved());
  EXPECT_EQ(out.text, "Your inventory and cursor are full!");
  // A refusal must leave the inventory exactly as it was, since the caller keeps the item.
  expect_same(dest, full);
}

TEST(PickUp, BagsGoWholeIntoGeneralSlotsOrTheCursor) {
  const ItemContents contents = {ItemStack{"snake_egg", 3}};
  InventoryJson dest;
  dest.general = full_general();
  // Four sub-slots are free here, yet the pack below must go to the cursor, because bags are not
  // put inside bags.
  dest.general[0] = J(R"({"id_key": "an_empty_carapace", "contents": [null, null, null, null]})");
  EXPECT_EQ(to_inventory("reinforced_field_pack", 2, dest, ClassId::Guardian, contents).text,
            "Your general slots are full -- Reinforced Field Pack placed on cursor.");
  // A bag moves one at a time, so the count of 2 becomes 1 while the contents go along whole.
  EXPECT_EQ(dest.cursor, (ItemStack{"reinforced_field_pack", 1}));
  EXPECT_EQ(dest.cursor_contents, contents);
  EXPECT_EQ(dest.general[0]["contents"], J("[null, null, null, null]"));  // never a bag in a bag

  const InventoryJson busy = dest;
  // The free sub-slots do not help here either: with the general slots and the cursor taken, a bag
  // has nowhere to go.
  EXPECT_EQ(to_inventory("an_empty_carapace", 1, dest).text, "Your inventory and cursor are full!");
  expect_same(dest, busy);

  // Any item given with contents is handled as a bag, known or not.
  InventoryJson room;
  // With no catalog entry there is no display name, so the message shows the raw key.
  EXPECT_EQ(to_inventory("odd_sack", 1, room, ClassId::Conduit, contents).text,
            "You have looted a odd_sack.");
  // The contents keep their length of one, as no catalog size says how far to pad them.
  EXPECT_EQ(general_slots(room.general)[0],
            J(R"({"id_key": "odd_sack", "count": 1, "contents": [{"id_key": "snake_egg", "count": 3}]})"));
}

TEST(PickUp, ToTheCursorNeedsAFreeCursor) {
  InventoryJson dest;
  // The leading empty position must survive, so the eggs stay in the second sub-slot.
  const ItemContents contents = {std::nullopt, ItemStack{"snake_egg", 4}};
  EXPECT_EQ(pick_up_item("an_empty_carapace", 1, contents, Destination::Cursor, ClassId::None,
                         kNoLabel, dest)
                .text,
            "Picked up An empty carapace.");
  EXPECT_EQ(dest.cursor, (ItemStack{"an_empty_carapace", 1}));
  EXPECT_EQ(dest.cursor_contents, contents);

  const InventoryJson before = dest;
  // Asking for the cursor has no fallback: the packs here are empty, but the move is refused all
  // the same.
  const MoveOutcome out =
      pick_up_item("snake_egg", 1, {}, Destination::Cursor, ClassId::None, kNoLabel, dest);
  EXPECT_FALSE(out.moved());
  EXPECT_EQ(out.text, "Your cursor already holds an item -- place or drop it first.");
  expect_same(dest, before);

  InventoryJson fresh;
  EXPECT_EQ(pick_up_item("snake_egg", 0, {}, Destination::Cursor, ClassId::None, kNoLabel, fresh).text,
            "Picked up Snake_Egg.");
  // A count of 0 is raised to 1, so a successful pickup never leaves an empty stack on the cursor.
  EXPECT_EQ(fresh.cursor, (ItemStack{"snake_egg", 1}));
}

// [SECTION] Looting

TEST(LootCorpse, MovesOneEntryAndRemovesItFromTheCorpse) {
  InventoryJson corpse;
  corpse.worn = J(R"({"items": [{"id_key": "tattered_tunic", "slot": 9}], "17": {"id_key": "cracked_staff"}})");
  corpse.general = J(R"([null, {"id_key": "snake_egg", "count": 5}])");
  corpse.cursor = ItemStack{"tattered_deck_key", 1};
  InventoryJson me;

  // Entries start as tunic 0, staff 1, eggs 2 and key 3. Each loot renumbers the rest, so index 1
  // means the staff, then the eggs, then the key. After that only the tunic is left and index 1 is
  // past the end.
  EXPECT_EQ(loot_corpse_slot(1, Destination::Inventory, ClassId::Guardian, corpse, me).text,
            "You have equipped Cracked staff.");
  // Removing a worn item writes the corpse's list shape back as keyed entries, so the tunic moves
  // under "9".
  EXPECT_EQ(corpse.worn, J(R"({"9": {"id_key": "tattered_tunic", "slot": 9}})"));
  EXPECT_EQ(loot_corpse_slot(1, Destination::Inventory, ClassId::Guardian, corpse, me).text,
            "You have looted a Snake_Egg.");
  // The two-entry array is padded to eight slots when it is written, and the looted slot becomes
  // null so that other items keep their index.
  EXPECT_EQ(corpse.general, J("[null, null, null, null, null, null, null, null]"));
  EXPECT_EQ(loot_corpse_slot(1, Destination::Cursor, ClassId::Guardian, corpse, me).text,
            "Picked up TATTERED_DECK_KEY.");
  EXPECT_FALSE(corpse.cursor);
  EXPECT_EQ(me.cursor, (ItemStack{"tattered_deck_key", 1}));

  const InventoryJson corpse_before = corpse, me_before = me;
  const MoveOutcome out = loot_corpse_slot(1, Destination::Inventory, ClassId::Guardian, corpse, me);
  EXPECT_EQ(out.text, "That corpse slot is empty.");
  EXPECT_FALSE(out.moved());
  expect_same(corpse, corpse_before);
  expect_same(me, me_before);
}

TEST(LootCorpse, AWornItemKeepsItsSlotThroughTheLabel) {
  InventoryJson corpse;
  // The bracer takes its slot from the corpse's label "6"; without that label it would land in the
  // packs.
  corpse.worn = J(R"({"6": {"id_key": "ancient_bracer"}})");
  InventoryJson me;
  loot_corpse_slot(0, Destination::Inventory, ClassId::Explorer, corpse, me);
  EXPECT_EQ(me.worn, J(R"({"6": {"id_key": "ancient_bracer", "slot": 6, "count": 1}})"));
  // Taking the last worn item leaves an empty object, not null.
  EXPECT_EQ(corpse.worn, JsonValue::object());
}

TEST(LootCorpse, ARefusalLeavesBothSidesAlone) {
  InventoryJson corpse;
  corpse.general = J(R"([{"id_key": "snake_egg", "count": 5}])");
  InventoryJson me;
  me.general = full_general();
  // The cursor must be taken as well, or the eggs would land there and the move would succeed.
  me.cursor = ItemStack{"busy", 1};
  const InventoryJson corpse_before = corpse, me_before = me;
  EXPECT_EQ(loot_corpse_slot(0, Destination::Inventory, ClassId::Guardian, corpse, me).text,
            "Your inventory and cursor are full!");
  expect_same(corpse, corpse_before);
  expect_same(me, me_before);
}

TEST(LootCorpse, WhatDoesNotMoveInOneGoStaysInTheCorpse) {
  struct Case {
    const char* name;
    const char* corpse_general;
    Destination to;
    // What stays behind is the count minus what was placed, so together with the next field it
    // shows that nothing is lost.
    const char* corpse_after;  // general slot 0 after the loot
    // Null for the cursor row, where only the corpse side is compared.
    const char* mine;          // my first general slot, or the cursor key
  };
  // A stack of 25 leaves 5 behind, and three schematics leave 2. For two bags, the eggs go with
  // the first: the one left behind has the same array length with its entries set to null, while
  // the one placed is padded to the carapace's four sub-slots.
  const Case cases[] = {
      {"stack above 20", R"([{"id_key": "snake_egg", "count": 25}])", Destination::Inventory,
       R"({"id_key": "snake_egg", "count": 5})", R"({"id_key": "snake_egg", "count": 20})"},
      {"non-stackable counted 3", R"([{"id_key": "schematic_solar_lance", "count": 3}])", Destination::Inventory,
       R"({"id_key": "schematic_solar_lance", "count": 2})", R"({"id_key": "schematic_solar_lance", "count": 1})"},
      {"unknown counted 4", R"([{"id_key": "mystery", "count": 4}])", Destination::Inventory,
       R"({"id_key": "mystery", "count": 3})", R"({"id_key": "mystery", "count": 1})"},
      {"bag counted 2", R"([{"id_key": "an_empty_carapace", "count": 2, "contents": [{"id_key": "snake_egg", "count": 3}]}])",
       Destination::Inventory, R"({"id_key": "an_empty_carapace", "count": 1, "contents": [null]})",
       R"({"id_key": "an_empty_carapace", "count": 1, "contents": [{"id_key": "snake_egg", "count": 3}, null, null, null]})"},
      {"stack above 20 to the cursor", R"([{"id_key": "snake_egg", "count": 26}])", Destination::Cursor,
       R"({"id_key": "snake_egg", "count": 6})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InventoryJson corpse;
    corpse.general = J(c.corpse_general);
    InventoryJson me;
    // Must stop on a refusal, as the comparisons below describe a completed move.
    ASSERT_TRUE(loot_corpse_slot(0, c.to, ClassId::Guardian, corpse, me).moved());
    EXPECT_EQ(general_slots(corpse.general)[0], J(c.corpse_after));
    if (c.mine != nullptr) {
      EXPECT_EQ(general_slots(me.general)[0], J(c.mine));
    }
  }

  // Equipping places a whole stack of 20; a cursor stack keeps its rest.
  InventoryJson corpse;
  // The corpse holds nothing else, so the cursor stack is entry 0. Of the 45 darts 20 are worn and
  // 25 remain.
  corpse.cursor = ItemStack{"micro_dart", 45};
  InventoryJson me;
  // Full packs do not matter to an item that can be worn, since the worn slot is tried first.
  me.general = full_general();
  EXPECT_EQ(loot_corpse_slot(0, Destination::Inventory, ClassId::Guardian, corpse, me).text,
            "You have equipped Micro-Dart.");
  EXPECT_EQ(corpse.cursor, (ItemStack{"micro_dart", 25}));
  EXPECT_EQ(me.worn, J(R"({"20": {"id_key": "micro_dart", "slot": 20, "count": 20}})"));

  // A worn stack too big for one move stays under its label with the rest.
  InventoryJson worn_corpse;
  worn_corpse.worn = J(R"({"20": {"id_key": "micro_dart", "count": 30}})");
  InventoryJson me2;
  loot_corpse_slot(0, Destination::Inventory, ClassId::Guardian, worn_corpse, me2);
  // Only the count changes, from 30 to 10; the entry gains no "slot" field, unlike the one written
  // on the receiving side.
  EXPECT_EQ(worn_corpse.worn, J(R"({"20": {"id_key": "micro_dart", "count": 10}})"));
}

}  // namespace
}  // namespace talvo
