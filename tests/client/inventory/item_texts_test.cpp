// Item tooltips, the coin split, the character window's figures and the
// slot texts, as tables of cases.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "client/inventory/item_texts.hpp"
#include "client/sheet/sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::item;

// The item comes in by value, so the count is set on a copy and the caller's item keeps its own.
InventoryItem with_count(InventoryItem i, u32 n) {
  i.count = n;
  return i;
}

TEST(ItemTooltip, LinesFollowTheItemsFacts) {
  InventoryItem quest_stack = item("snake_scales", 3);
  quest_stack.quest = true;
  // The first row below shows the same item with a STACKABLE tag. With both flags set, the
  // expected header lists QUEST ITEM and NO DROP and no longer STACKABLE.
  quest_stack.no_drop = true;
  InventoryItem carapace_full = item("an_empty_carapace");
  // One place of four is filled. The capacity line still says 4 Slots, and the Inside line names
  // the filled place and passes over the empty ones.
  carapace_full.contents = {item("snake_scales", 3), std::nullopt, std::nullopt, std::nullopt};
  InventoryItem quest_only = item("ruined_rat_pelt");
  quest_only.quest = true;
  quest_only.stackable = false;
  struct Case {
    InventoryItem it;
    std::string want;
  };
  const std::vector<Case> cases = {
      {item("snake_scales", 5), "Snake Scales x5  [STACKABLE]\nSALVAGE // SUN-HARDENED DESERT VIPER SCALES"},
      {item("cracked_staff"),
       "Cracked staff\nSkill: 1H Blunt  Atk Delay: 33   DMG: 11\nClass: GUARDIAN  CONDUIT\n"
       "PRIMARY // 1H BLUNT \u00b7 DMG 11 \u00b7 DELAY 33 // CLASS: GUARDIAN CONDUIT"},
      {quest_stack, "Snake Scales x3  [QUEST ITEM \u00b7 NO DROP]\nSALVAGE // SUN-HARDENED DESERT VIPER SCALES"},
      {quest_only, "Ruined Rat Pelt  [QUEST ITEM]\nSALVAGE // MATTED DUNE SCAVENGER HIDE"},
      {item("an_empty_carapace"), "An empty carapace\nCapacity: 4 Slots\nCONTAINER // 4 SLOTS // HOLLOWED SCORPION SHELL PACK"},
      {carapace_full,
       "An empty carapace\nCapacity: 4 Slots\nInside: Snake Scales x3\nCONTAINER // 4 SLOTS // HOLLOWED SCORPION SHELL PACK"},
  };
  // The whole text is compared, so the order of the lines, the double spaces and the absence of a
  // trailing line break are all part of what must hold.
  for (const Case& c : cases) EXPECT_EQ(item_tooltip_text(c.it), c.want);
}

TEST(ItemTooltip, WornItemsShowBonusesAndClass) {
  const std::string belt = item_tooltip_text(item("lockjaw_hide_belt"));
  // The line breaks on both sides of the searched text prove that STR and STA stand alone on their
  // line, with no entry for a stat the belt does not raise.
  EXPECT_NE(belt.find("\nSTR: +2  STA: +2\n"), std::string::npos) << belt;
  EXPECT_NE(belt.find("AC: +4   HP: +10"), std::string::npos) << belt;
  EXPECT_NE(belt.find("Class: GUARDIAN  CONDUIT"), std::string::npos) << belt;
  // Closing the search with a line break matters here: without it, a sabre that also listed
  // CONDUIT after GUARDIAN would still match.
  EXPECT_NE(item_tooltip_text(item("lockjaw_fang_sabre")).find("\nClass: GUARDIAN\n"), std::string::npos);
  EXPECT_NE(item_tooltip_text(item("prismatic_carapace_cuirass")).find("\nClass: ALL\n"), std::string::npos);
  EXPECT_NE(item_tooltip_text(item("poison_lash")).find("\nEffect: Venomous Lash (Combat, Lv 6+)\n"), std::string::npos);
  // Count 1 adds nothing to the header.
  EXPECT_TRUE(item_tooltip_text(with_count(item("snake_scales"), 1)).starts_with("Snake Scales  [STACKABLE]"));
}

TEST(Coins, SplitIntoFourDenominations) {
  struct Case {
    i64 amount;
    std::vector<std::string> labels;
    std::array<i64, 4> digits;
  };
  // Each coin is worth ten of the next: 12345 is 12 x 1000 + 3 x 100 + 4 x 10 + 5. The labels
  // leave out denominations that come to zero, while the digits keep all four places, so 20 gives
  // one label but {0, 0, 2, 0}. Zero and negative amounts both read as a single "0 VECP". The
  // largest row yields 9'000'000'000 VEPP, more than 32 bits can hold.
  const std::vector<Case> cases = {
      {12345, {"12 VEPP", "3 VEGP", "4 VESP", "5 VECP"}, {12, 3, 4, 5}},
      {1000, {"1 VEPP"}, {1, 0, 0, 0}},
      {-5, {"0 VECP"}, {0, 0, 0, 0}},
      {0, {"0 VECP"}, {0, 0, 0, 0}},
      {999, {"9 VEGP", "9 VESP", "9 VECP"}, {0, 9, 9, 9}},
      {20, {"2 VESP"}, {0, 0, 2, 0}},
      {9'000'000'000'000, {"9000000000 VEPP"}, {9'000'000'000, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const CoinLabel& l : coin_labels(c.amount)) got.push_back(l.text);
    EXPECT_EQ(got, c.labels) << c.amount;
    EXPECT_EQ(coin_digits(c.amount), c.digits) << c.amount;
  }
  EXPECT_EQ(coin_labels(12345).front().kind, CoinKind::Vepp);
}

TEST(CharacterFigures, BareOperatorShowsClassBase) {
  struct Case {
    ClassId cls;
    i32 level;
    u32 defense;
    i32 ac;
    std::string weapon;
    std::array<i32, 8> stats;
  };
  // With no class every stat is 75; a Guardian has 75 + 15 = 90 in the first two. The AC is
  // written as a sum to show its parts: defense 500 goes with only 5 extra at level 1 but with 100
  // at level 60, so a high skill does not count in full at a low level. The bare-handed weapon
  // keeps its damage and delay, and only the Conduit's is marked 1HB.
  const std::vector<Case> cases = {
      {ClassId::None, 1, 0, 9, "DMG 4 \u00b7 DLY 28 (1HS)", {75, 75, 75, 75, 75, 75, 75, 75}},
      {ClassId::Guardian, 3, 30, 31 + 10, "DMG 4 \u00b7 DLY 28 (1HS)", {90, 90, 75, 75, 75, 75, 75, 75}},
      {ClassId::Conduit, 1, 500, 9 + 5, "DMG 4 \u00b7 DLY 28 (1HB)", {75, 75, 75, 75, 90, 90, 75, 75}},
      {ClassId::Explorer, 60, 500, 252 + 100, "DMG 4 \u00b7 DLY 28 (1HS)", {80, 80, 90, 90, 75, 75, 75, 80}},
  };
  for (const Case& c : cases) {
    OperatorSheet sheet;
    sheet.class_id = c.cls;
    sheet.level = c.level;
    sheet.skills.defense = c.defense;
    EXPECT_EQ(armour_total(sheet), c.ac) << static_cast<int>(c.cls);
    // Rows are read by position here and in the tests below: 0 is class and level, 2 is SRC, 3 is
    // AC and 4 is the weapon. Inserting or reordering a row breaks these checks.
    EXPECT_EQ(info_rows(sheet)[4].value, c.weapon);
    EXPECT_EQ(worn_stat_values(sheet), c.stats);
  }
}

TEST(CharacterFigures, WornItemsWardAndWeapon) {
  OperatorSheet sheet;
  sheet.class_id = ClassId::Guardian;
  sheet.worn = {item("lockjaw_hide_belt"), item("dune_fang_scimitar")};
  sheet.worn[1].delay = 8;
  // A delay of 8 is expected back as 12, while the damage passes through unchanged.
  EXPECT_EQ(weapon_line(sheet), (WeaponLine{sheet.worn[1].dmg, 12, false}));
  // The Guardian's 90 plus the belt's STR +2 gives 92.
  EXPECT_EQ(worn_stat_values(sheet)[0], 92);
  sheet.ward_active = true;
  sheet.ward_ac = 6;
  // The ward is switched on but has no seconds left, so it must add nothing and the AC row must
  // carry no WARD note. This total is the baseline for the check with 40 seconds.
  sheet.ward_secs = 0;
  const i32 without = armour_total(sheet);
  EXPECT_EQ(info_rows(sheet)[3].value, fmt::format("AC {:03}", without));
  sheet.ward_secs = 40;
  EXPECT_EQ(armour_total(sheet), without + 6);
  EXPECT_EQ(info_rows(sheet)[3].value, fmt::format("AC {:03} (WARD 40s)", without + 6));
  // A conduit cannot swing a slashing weapon: bare hands.
  sheet.class_id = ClassId::Conduit;
  // The scimitar is still worn; changing the class alone gives the DMG 4 and DLY 28 of the Conduit
  // row in the table above.
  EXPECT_EQ(weapon_line(sheet), (WeaponLine{4, 28, true}));
  // Negative worn AC counts as none; bonuses saturate.
  sheet.ward_active = false;
  // The ward is now off although its 6 AC and 40 seconds are still set, so neither may show up in
  // the total below.
  sheet.worn = {item("tattered_tunic")};
  sheet.worn[0].ac = -50;
  sheet.worn[0].str_bonus = std::numeric_limits<i32>::max();
  EXPECT_EQ(armour_total(sheet), 3 + 6);
  // Adding the class base to the largest i32 would overflow, which is undefined for signed
  // integers, so the sum has to stop at the limit.
  EXPECT_EQ(worn_stat_values(sheet)[0], std::numeric_limits<i32>::max());
}

TEST(CharacterFigures, HpToneAndRows) {
  // 8 of 24 is exactly one third and still Low; one point more is already Hurt.
  EXPECT_EQ(hp_tone(8, 24), HpTone::Low);
  EXPECT_EQ(hp_tone(9, 24), HpTone::Hurt);
  EXPECT_EQ(hp_tone(24, 24), HpTone::Full);
  OperatorSheet sheet;
  sheet.level = 7;
  EXPECT_EQ(info_rows(sheet)[0].value, "UNASSIGNED \u00b7 LV 07");
  EXPECT_EQ(info_rows(sheet)[2].value, "SRC 20 / 20");
  EXPECT_EQ(stat_value_text(7), "007");
  EXPECT_EQ(stat_value_text(12), "012");
  EXPECT_EQ(stat_value_text(250), "250");
}

TEST(CharacterFigures, ExperienceAtTheTopIsFull) {
  OperatorSheet sheet;
  sheet.level = 60;
  const ExperienceStrip s = experience_strip(sheet);
  // At level 60 all five fifths are filled while the percentage stops at 99.9, so neither figure
  // can be worked out from the other there.
  EXPECT_EQ(s.full_fifths, 5);
  EXPECT_FLOAT_EQ(s.percent, 99.9f);
  EXPECT_TRUE(s.tooltip.starts_with("EXP // LV 60 \u00b7 ")) << s.tooltip;
  sheet.level = 1;
  EXPECT_EQ(experience_strip(sheet).full_fifths, 0);
}

TEST(SlotTexts, TooltipsOfGeneralBagAndWornSlots) {
  OperatorSheet sheet;
  sheet.general[0] = item("an_empty_carapace");
  sheet.general[1] = item("snake_scales", 4);
  sheet.general[2] = item("tattered_tunic");
  sheet.general[3] = item("synth_bandages");
  sheet.general[4] = item("tattered_deck_key");
  // Slot indices count from 0 and the texts count from 1: index 7 reads SLOT 8, and index 1 below
  // reads BAG 2.
  EXPECT_EQ(general_slot_tooltip(sheet, 7), "GENERAL SLOT 8 // EMPTY");
  EXPECT_TRUE(general_slot_tooltip(sheet, 0).ends_with("\nClick: Open / Close Bag | Right-Click: Options"));
  EXPECT_TRUE(general_slot_tooltip(sheet, 1).starts_with("BAG 2 // Snake Scales x4\nSALVAGE"));
  // The value is for one unit, not for the stack: four scales still show 9 VECP.
  EXPECT_NE(general_slot_tooltip(sheet, 1).find("\nVALUE: 9 VECP\n"), std::string::npos);
  EXPECT_TRUE(general_slot_tooltip(sheet, 2).ends_with("Right-Click: Equip / Options"));
  EXPECT_TRUE(general_slot_tooltip(sheet, 3).ends_with("Right-Click: Bind Wounds"));
  EXPECT_EQ(bag_slot_tooltip(std::nullopt, 2), "BAG SLOT 3 // EMPTY");
  EXPECT_EQ(bag_slot_tooltip(item("snake_scales", 2), 0), "Snake Scales x2\nSALVAGE // SUN-HARDENED DESERT VIPER SCALES");

  std::vector<WornSlotEntry> entries = worn_slot_entries(std::vector<InventoryItem>{item("tattered_tunic")});
  entries.push_back({"X", "Second", "d", 9});
  // Two entries now claim slot 9, and the one that comes first in the list, the tunic, supplies
  // the tooltip.
  EXPECT_EQ(worn_slot_tooltip(entries, 9), "CHEST // Tattered_Tunic\n" + std::string(item("tattered_tunic").stats_lore));
  EXPECT_EQ(worn_slot_tooltip(entries, 20), "EMPTY EQUIPMENT SLOT // AMMO");
  InspectView view;
  view.worn = {{25, "BAD", "Bad", "", }, {3, "*EAR", "Ear", "lore"}};
  // Only the entry for slot 3 survives from the view. The assertion stops the test on an empty
  // list, before the next line reads element 0.
  ASSERT_EQ(worn_slot_entries(view).size(), 1u);
  EXPECT_EQ(worn_slot_entries(view)[0].slot, 3);
}

}  // namespace
}  // namespace talvo
