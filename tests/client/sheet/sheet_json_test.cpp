/*
 * These tests cover the way between an operator sheet and the JSON and snapshot forms exchanged
 * with the relay. Writing gives one object for worn items and an array with one entry per general
 * slot; loading reads both back, tolerates malformed entries and moves items that cannot stay
 * where they were stored. The snapshot tests run the whole load, including class, vitals, cursor
 * and starter items. The sync flag shows whether loading left the sheet different from what the
 * relay sent.
 */
#include "client/sheet/sheet_json.hpp"

#include <gtest/gtest.h>

#include "support/relay_frames.hpp"
#include "sheet_fixtures.hpp"
#include "wire/server_msg.hpp"

namespace talvo {
namespace {

using sheet_test::count_of;
using sheet_test::empty_sheet;
using sheet_test::item;
using sheet_test::put_bag;

JsonValue json(std::string_view text) { return JsonValue::parse(text); }

TEST(SheetInventoryJson, WritesSortedKeysAndEightSlots) {
  OperatorSheet sheet = empty_sheet();
  SheetInventoryJson out = sheet_inventory_json(sheet);
  EXPECT_EQ(out.equipped.dump(), R"({"items":[]})");
  // Empty slots are written as null so that the index of an entry stays the slot number.
  EXPECT_EQ(out.bags.dump(), "[null,null,null,null,null,null,null,null]");

  // The bag has four sub-slots, so the two entries given are padded and the output ends in two
  // nulls.
  put_bag(sheet, 0, "an_empty_carapace", {std::nullopt, item("snake_scales", 3)});
  sheet.general[1] = item("snake_scales", 7);
  sheet.worn.push_back(item("cracked_staff"));
  sheet.worn.push_back(item("tattered_tunic"));
  out = sheet_inventory_json(sheet);
  EXPECT_EQ(out.bags[0].dump(),
            R"({"contents":[null,{"count":3,"id_key":"snake_scales"},null,null],"count":1,"id_key":"an_empty_carapace"})");
  EXPECT_EQ(out.bags[1].dump(), R"({"count":7,"id_key":"snake_scales"})");
  // The comparison is byte for byte, so a changed key order, an added field or different lore text
  // fails here.
  EXPECT_EQ(out.equipped["items"][0].dump(),
            R"({"ac":0,"delay":33,"dmg":11,"id_key":"cracked_staff","item_name":"Cracked staff","short_code":"*CSTF",)"
            R"("slot":17,"stats_lore":"PRIMARY // 1H BLUNT · DMG 11 · DELAY 33 // CLASS: GUARDIAN CONDUIT",)"
            R"("weapon_skill":"one_hand_blunt"})");
  EXPECT_TRUE(out.equipped["items"][1]["weapon_skill"].is_null());
}

TEST(SheetInventoryJson, RoundTripsThroughTheLoaders) {
  OperatorSheet sheet = empty_sheet();
  sheet.class_id = ClassId::Guardian;
  put_bag(sheet, 2, "reinforced_field_pack", {item("snake_egg", 4), std::nullopt, item("micro_dart", 20)});
  sheet.general[5] = item("tattered_deck_key");
  sheet.worn.push_back(item("tattered_cloak"));
  sheet.worn.push_back(item("starter_energy_lash"));
  const SheetInventoryJson out = sheet_inventory_json(sheet);

  OperatorSheet back = empty_sheet();
  back.class_id = ClassId::Guardian;
  // Bags are loaded before the equipment because loading an array replaces the general slots, and
  // load_equipped_json puts items it cannot wear into them. The other order would wipe out those
  // items.
  load_bags_json(back, out.bags, false);
  EXPECT_EQ(load_equipped_json(back, out.equipped), 2u);
  EXPECT_EQ(back.general, sheet.general);
  EXPECT_EQ(back.bags, sheet.bags);
  EXPECT_EQ(back.worn, sheet.worn);
}

TEST(LoadBagsJson, ReadsTolerantly) {
  OperatorSheet sheet = empty_sheet();
  // One entry more than there are general slots; the ninth must be dropped and not written past
  // the end.
  JsonValue nine = JsonValue::array();
  for (int i = 0; i < 9; ++i) nine.push_back(json(R"({"id_key":"snake_egg","count":2})"));
  load_bags_json(sheet, nine, false);
  for (const ItemSlot& slot : sheet.general) EXPECT_EQ(count_of(slot), 2u);

  // Unusable counts become 1: negative, absent or fractional. 4294967299 is 2^32 + 3, so its low
  // 32 bits leave 3. An unknown key, a bare number and an object without a key each leave their
  // slot empty without shifting the later entries.
  load_bags_json(sheet,
                 json(R"([{"id_key":"snake_scales","count":-4},{"id_key":"snake_scales"},{"id_key":"snake_scales","count":2.5},)"
                      R"({"id_key":"snake_scales","count":4294967299},{"id_key":"nope"},7,{"count":3},)"
                      R"({"id_key":"an_empty_carapace","contents":[{"id_key":"snake_egg","count":3},"x",{"id_key":"nope"}]}])"),
                 false);
  EXPECT_EQ(count_of(sheet.general[0]), 1u);
  EXPECT_EQ(count_of(sheet.general[1]), 1u);
  EXPECT_EQ(count_of(sheet.general[2]), 1u);
  EXPECT_EQ(count_of(sheet.general[3]), 3u);  // low 32 bits
  EXPECT_FALSE(sheet.general[4] || sheet.general[5] || sheet.general[6]);
  // The bag's list gets its full four sub-slots even though the input names three, two of which
  // are unusable.
  ASSERT_EQ(sheet.bags[7].size(), 4u);
  EXPECT_EQ(count_of(sheet.bags[7][0]), 3u);
  EXPECT_FALSE(sheet.bags[7][1] || sheet.bags[7][2] || sheet.bags[7][3]);
}

TEST(LoadBagsJson, SeedingTheDeckKey) {
  OperatorSheet seeded = empty_sheet();
  // The last argument asks for the deck key when the input has no entries.
  load_bags_json(seeded, json("[]"), true);
  EXPECT_EQ(seeded.general[0]->id_key, "tattered_deck_key");
  OperatorSheet unseeded = empty_sheet();
  unseeded.general[3] = item("snake_egg");
  // An empty array without seeding is a valid answer, "nothing held", and clears what the sheet
  // had.
  load_bags_json(unseeded, json("[]"), false);
  for (const ItemSlot& slot : unseeded.general) EXPECT_FALSE(slot);

  OperatorSheet kept = empty_sheet();
  kept.general[3] = item("snake_egg");
  // Input that is not an array says nothing about the bags, so without seeding the sheet keeps its
  // items. With seeding, as in the null case below, the slots are cleared and only the key is
  // left.
  load_bags_json(kept, json(R"({"not":"an array"})"), false);
  EXPECT_EQ(kept.general[3]->id_key, "snake_egg");
  load_bags_json(kept, json("null"), true);
  EXPECT_EQ(kept.general[0]->id_key, "tattered_deck_key");
  EXPECT_FALSE(kept.general[3]);
}

TEST(LoadBagsJson, ABagInsideABagMovesOutWithItsContents) {
  OperatorSheet sheet = empty_sheet();
  load_bags_json(sheet,
                 json(R"([{"id_key":"reinforced_field_pack","contents":[null,{"id_key":"an_empty_carapace",)"
                      R"("contents":[{"id_key":"snake_egg","count":2}]},{"id_key":"snake_scales","count":5}]}])"),
                 false);
  // The inner bag leaves a hole at sub-slot 1, and the scales behind it stay at 2. It takes
  // general slot 1, the first free one, and its own contents become that slot's bag list, padded
  // to four.
  EXPECT_FALSE(sheet.bags[0][1]);
  EXPECT_EQ(count_of(sheet.bags[0][2]), 5u);
  ASSERT_TRUE(sheet.general[1]);
  EXPECT_EQ(sheet.general[1]->id_key, "an_empty_carapace");
  ASSERT_EQ(sheet.bags[1].size(), 4u);
  EXPECT_EQ(count_of(sheet.bags[1][0]), 2u);
  // The sheet no longer matches the stored layout, so the move has to be reported back.
  EXPECT_TRUE(sheet.sync_needed);

  // With no free general slot it stays where it is, its contents kept.
  JsonValue full = JsonValue::array();
  full.push_back(json(R"({"id_key":"an_empty_carapace","contents":[{"id_key":"an_empty_carapace","contents":[{"id_key":"snake_egg"}]}]})"));
  // Seven eggs fill the remaining general slots, so the inner bag has nowhere to go.
  for (int i = 1; i < 8; ++i) full.push_back(json(R"({"id_key":"snake_egg"})"));
  OperatorSheet crowded = empty_sheet();
  load_bags_json(crowded, full, false);
  // The inner bag has no general slot and so no list in sheet.bags; its contents stay in the item
  // itself. The writer has to descend into them too, or the egg would be lost at the next save.
  ASSERT_TRUE(crowded.bags[0][0]);
  EXPECT_EQ(crowded.bags[0][0]->contents[0]->id_key, "snake_egg");
  EXPECT_EQ(sheet_inventory_json(crowded).bags[0]["contents"][0]["contents"][0]["id_key"], "snake_egg");
}

TEST(LoadEquippedJson, SlotsFromItemsAndFromKeys) {
  OperatorSheet sheet = empty_sheet();
  // A slot number given with the item overrides the one from the catalog, so the tunic ends up on
  // an ear.
  EXPECT_EQ(load_equipped_json(sheet, json(R"({"items":[{"id_key":"tattered_tunic","slot":3}]})")), 1u);
  EXPECT_EQ(sheet.worn[0].slot, EquipSlot::EarR);
  // 25 is not accepted as a slot, and the tunic falls back to its own, the chest. The reload also
  // replaces the worn list instead of adding to it.
  load_equipped_json(sheet, json(R"({"items":[{"id_key":"tattered_tunic","slot":25}]})"));
  EXPECT_EQ(sheet.worn[0].slot, EquipSlot::Chest);
  // Without an "items" array the object's keys stand for slots. "zz" is no number, so the belt
  // goes to its own slot.
  load_equipped_json(sheet, json(R"({"17":{"id_key":"cracked_staff"},"+04":{"id_key":"tattered_gorget"},"zz":{"id_key":"tattered_belt"}})"));
  ASSERT_EQ(sheet.worn.size(), 3u);
  EXPECT_EQ(sheet.worn[1].slot, EquipSlot::Primary);  // keys in byte order: "+04", "17", "zz"
  EXPECT_EQ(sheet.worn[0].slot, EquipSlot::Neck);
  EXPECT_EQ(sheet.worn[2].slot, EquipSlot::Waist);

  OperatorSheet wrong = empty_sheet();
  wrong.worn.push_back(item("tattered_tunic"));
  EXPECT_EQ(load_equipped_json(wrong, json("[1,2]")), 0u);
}

TEST(LoadEquippedJson, WhatCannotBeWornGoesToTheBagsNotAway) {
  OperatorSheet sheet = empty_sheet();
  sheet.class_id = ClassId::Conduit;
  // The conduit may not wield this weapon, so it lands in the first free general slot. The return
  // value counts only what is really worn.
  EXPECT_EQ(load_equipped_json(sheet, json(R"({"17":{"id_key":"a_rat_tail"}})")), 0u);
  EXPECT_EQ(sheet.general[0]->id_key, "a_rat_tail");

  OperatorSheet two = empty_sheet();
  // The tunic takes the chest first, so the vest goes to general slot 0. The deck key cannot be
  // worn even though a slot is named for it, and goes to slot 1.
  EXPECT_EQ(load_equipped_json(two, json(R"({"items":[{"id_key":"tattered_tunic"},{"id_key":"lockjaw_scale_vest"},)"
                                         R"({"id_key":"tattered_deck_key","slot":4}]})")),
            1u);
  EXPECT_EQ(two.worn[0].id_key, "tattered_tunic");  // the first item for a slot wins
  EXPECT_EQ(two.general[0]->id_key, "lockjaw_scale_vest");
  EXPECT_EQ(two.general[1]->id_key, "tattered_deck_key");
}

// Fills in just the level and the two JSON parts; each test sets the other fields it needs before
// applying the snapshot.
OasisStateSnapshot snapshot(std::string_view equipped, std::string_view bags) {
  OasisStateSnapshot state;
  state.level = 1;
  state.equipped_json = json(equipped);
  state.bags_json = json(bags);
  return state;
}

TEST(ApplyOasisState, NewCharacterGetsItsStarterWeaponAndKey) {
  OasisStateSnapshot state = snapshot("{}", "[]");
  state.class_id = "explorer";
  OperatorSheet sheet = new_operator_sheet("");
  // The cursor item and the sync flag are left over from an earlier state, and applying a snapshot
  // must clear both.
  sheet.cursor = item("snake_egg");
  sheet.sync_needed = true;
  apply_oasis_state(sheet, state);
  EXPECT_EQ(sheet.class_id, ClassId::Explorer);
  ASSERT_EQ(sheet.worn.size(), 1u);
  EXPECT_EQ(sheet.worn[0].id_key, "starter_resonance_baton");
  EXPECT_EQ(sheet.general[0]->id_key, "tattered_deck_key");
  EXPECT_FALSE(sheet.cursor);
  // Unlike the exchanged weapon in the next test, the starter gifts of a new character do not ask
  // for a sync.
  EXPECT_FALSE(sheet.sync_needed);
  EXPECT_EQ(sheet.ability_bar, (std::array<u8, 4>{5, 6, 0, 7}));
  EXPECT_EQ(std::tuple(sheet.hp, sheet.max_hp), std::tuple(29, 29));
}

TEST(ApplyOasisState, AnEstablishedExplorerKeepsAWeapon) {
  OasisStateSnapshot state =
      snapshot(R"({"items":[{"id_key":"starter_energy_lash","slot":17},{"id_key":"tattered_tunic"}]})",
               R"([{"id_key":"snake_egg","count":3}])");
  state.class_id = "explorer";
  state.level = 12;
  state.xp = 90000;
  state.coin_cp = 40;
  OperatorSheet sheet = new_operator_sheet("");
  // The explorer may not wield the lash, so it is taken off and the starter baton is appended
  // behind the tunic, which leaves the character armed.
  apply_oasis_state(sheet, state);
  ASSERT_EQ(sheet.worn.size(), 2u);
  EXPECT_EQ(sheet.worn[0].id_key, "tattered_tunic");
  EXPECT_EQ(sheet.worn[1].id_key, "starter_resonance_baton");
  EXPECT_TRUE(class_may_wear(ClassId::Explorer, sheet.worn[1]));
  EXPECT_TRUE(sheet.sync_needed);  // the relay learns the exchanged weapon
}

TEST(ApplyOasisState, ConduitGearItMayNotWearMovesToTheBags) {
  OasisStateSnapshot state = snapshot(R"({"items":[{"id_key":"dune_fang_scimitar"},{"id_key":"cracked_staff"}]})",
                                      R"([null,{"id_key":"snake_egg"}])");
  state.class_id = "Conduit";
  state.level = 3;
  state.xp = 900;
  state.hp = 5000;
  state.cursor_item = ItemStack{"an_empty_carapace", 1};
  state.cursor_contents = {std::nullopt, ItemStack{"snake_scales", 4}};
  state.scribed_waveforms = {"solar lance", "nonsense"};
  OperatorSheet sheet = new_operator_sheet("");
  // The refused scimitar does not occupy the weapon slot, so the staff listed after it can still
  // be worn. The scimitar goes to general slot 0, which the snapshot left null.
  apply_oasis_state(sheet, state);
  ASSERT_EQ(sheet.worn.size(), 1u);
  EXPECT_EQ(sheet.worn[0].id_key, "cracked_staff");
  EXPECT_EQ(sheet.general[0]->id_key, "dune_fang_scimitar");
  // The reported 5000 is cut to the maximum for class and level.
  EXPECT_EQ(sheet.hp, sheet.max_hp);
  EXPECT_EQ(sheet.src, sheet.max_src);
  EXPECT_EQ(count_of(sheet.cursor->contents[1]), 4u);
  // "solar lance" is recognised with a space and comes out as a slug with an underscore, while the
  // unknown name is dropped.
  EXPECT_EQ(scribed_waveform_slugs(sheet), (std::vector<std::string>{"mend", "ward", "solar_lance"}));
  EXPECT_EQ(cursor_item_wire(sheet),
            (CursorItemWire{ItemStack{"an_empty_carapace", 1}, {std::nullopt, ItemStack{"snake_scales", 4}, std::nullopt, std::nullopt}}));
}

TEST(ApplyOasisState, WelcomeFramesOfTheFixture) {
  int applied = 0;
  for (const testing::RelayFrameCase& c : testing::load_relay_frames()) {
    // Frames that are meant to fail decoding and frames with other tags are not the subject here.
    if (c.expect == testing::RelayFrameCase::Expect::Error || c.tag != "welcome") continue;
    auto decoded = decode_server_ws_msg(c.frame);
    ASSERT_TRUE(decoded) << c.frame;
    const auto* welcome = std::get_if<server_msg::Welcome>(&*decoded);
    ASSERT_NE(welcome, nullptr);
    OperatorSheet sheet = new_operator_sheet("");
    apply_oasis_state(sheet, welcome->oasis_state);
    EXPECT_EQ(sheet.level, 5);
    EXPECT_EQ(sheet.class_id, ClassId::None);
    EXPECT_TRUE(sheet.worn.empty());
    EXPECT_FALSE(sheet.general[0]);  // bags_json has entries: no seeding
    EXPECT_EQ(sheet.fishing_skill, 3u);
    EXPECT_EQ(sheet.hp, sheet.max_hp);
    EXPECT_FALSE(sheet.sync_needed);
    EXPECT_EQ(sheet_inventory_json(sheet).bags.size(), 8u);
    ++applied;
  }
  // Without this count the test would also pass if the fixture held no welcome frames and the loop
  // body never ran.
  EXPECT_GE(applied, 2);
}

TEST(ScribedWaveformSlugs, ClassAbilitiesAndScribedOnes) {
  OperatorSheet conduit = empty_sheet();
  conduit.class_id = ClassId::Conduit;
  conduit.level = 8;
  conduit.scribed = {0, 5, 7};
  // The scribed set lacks 2 and 3, the numbers the conduit gets on choosing its class, and mend
  // and ward are listed all the same. The order is part of the comparison.
  EXPECT_EQ(scribed_waveform_slugs(conduit), (std::vector<std::string>{"mend", "ward", "revive"}));
  OperatorSheet guardian = empty_sheet();
  guardian.class_id = ClassId::Guardian;
  guardian.scribed = {10};
  EXPECT_EQ(scribed_waveform_slugs(guardian), (std::vector<std::string>{"bastion_pulse", "solar_lance"}));
  EXPECT_EQ(cursor_item_wire(guardian), CursorItemWire{});
}

}  // namespace
}  // namespace talvo
