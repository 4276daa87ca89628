/*
 * These tests pin the numbers and side effects of the operator sheet: hit points, source, ward,
 * level and class. Most build a sheet by setting its fields directly, run one update function on
 * it and compare the stored vitals with the formulas written out. The updates share state, since
 * the maximums depend on class, level, worn gear and an active ward, and the current values are
 * then fitted to the new maximums.
 */
#include "client/sheet/operator_sheet.hpp"

#include <gtest/gtest.h>

#include "client/sheet/sheet_rules.hpp"
#include "sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::item;

// Sets class and level without recomputing the vitals, so a test that depends on the hit points or
// source must set them itself. Worn items are appended with no class or slot check, which lets a
// test start from gear the class may not keep.
OperatorSheet classed(ClassId class_id, i32 level, std::initializer_list<std::string_view> worn = {}) {
  OperatorSheet sheet;
  sheet.class_id = class_id;
  sheet.level = level;
  for (std::string_view key : worn) sheet.worn.push_back(item(key));
  return sheet;
}

TEST(OperatorSheetDefaults, NewSheetHoldsTheDeckKeyAndABio) {
  // A bio of blanks only counts as missing and gets the default text.
  const OperatorSheet sheet = new_operator_sheet("   ");
  EXPECT_EQ(sheet.general[0]->id_key, "tattered_deck_key");
  EXPECT_EQ(sheet.bio, "ORLEM // TALVO Operator.\nExploring Oasis Sector +00, +00.");
  EXPECT_EQ(new_operator_sheet("hi there").bio, "hi there");
  EXPECT_EQ(sheet.scribed, std::set<u8>{8});
  EXPECT_EQ(std::tuple(sheet.hp, sheet.max_hp, sheet.src, sheet.max_src), std::tuple(24, 24, 20, 20));
  // The defaults agree with the formulas.
  EXPECT_EQ(compute_max_hp(sheet), 24);
  EXPECT_EQ(compute_max_src(sheet), 20);
}

struct VitalsCase {
  ClassId class_id;
  i32 level;
  std::vector<std::string_view> worn;
  i32 max_hp;
  i32 max_src;
};

TEST(OperatorSheetVitals, FormulasByClassLevelAndGear) {
  // Each product is taken before the division, and the division drops the remainder. Guardian
  // level 1 gives 14 + 18 + 15/4 = 32 + 3 = 35, and at level 10 with the vest 10*18/4 is 45, where
  // 10*(18/4) would be only 40.
  const VitalsCase cases[] = {
      {ClassId::Guardian, 1, {}, 35, 20},
      {ClassId::Explorer, 1, {}, 29, 20},
      {ClassId::Conduit, 1, {}, 24, 55},
      {ClassId::None, 1, {}, 24, 20},
      {ClassId::Guardian, 0, {}, 35, 20},    // below 1 counts as 1
      {ClassId::Guardian, -40, {}, 35, 20},
      // 158 + 10*18/4 + 15
      {ClassId::Guardian, 10, {"lockjaw_scale_vest"}, 218, 65},
      // 150 + 10*19/3 (63) + 35 + 25; HP 114 + 10*4/5 + 25
      {ClassId::Conduit, 10, {"prismatic_carapace_cuirass"}, 147, 273},
      {ClassId::Guardian, 60, {}, 14 * 60 + 18 + 60 * 15 / 4, 5 * 60 + 15},
      {ClassId::Conduit, 60, {}, 10 * 60 + 14, 15 * 60 + 60 * 15 / 3 + 35},
      {ClassId::Explorer, 999, {}, 12 * 999 + 16 + 999 * 5 / 4, 5 * 999 + 15},
  };
  for (const VitalsCase& c : cases) {
    OperatorSheet sheet = classed(c.class_id, c.level);
    for (std::string_view key : c.worn) sheet.worn.push_back(item(key));
    EXPECT_EQ(compute_max_hp(sheet), c.max_hp) << static_cast<int>(c.class_id) << " L" << c.level;
    EXPECT_EQ(compute_max_src(sheet), c.max_src) << static_cast<int>(c.class_id) << " L" << c.level;
  }
}

TEST(OperatorSheetVitals, WardHitPointsCountWhileActiveWithSecondsLeft) {
  OperatorSheet sheet = classed(ClassId::Conduit, 10);
  // The arguments after the sheet are the class name, the source, its maximum and the ward's
  // remaining seconds. The 36 ward hit points come on top of the level 10 maximum of 114.
  apply_source_and_ward(sheet, std::nullopt, 10, 100, 30);
  EXPECT_EQ(std::tuple(sheet.ward_active, sheet.ward_ac, sheet.ward_hp, sheet.ward_secs), std::tuple(true, 24, 36, 30u));
  EXPECT_EQ(compute_max_hp(sheet), 114 + 36);

  // A second report during the ward updates only the seconds. The bonuses are not worked out again
  // for level 11, so the maximum does not shift in the middle of a ward.
  sheet.level = 11;
  apply_source_and_ward(sheet, std::nullopt, 10, 100, 12);  // bonuses fixed while the ward lasts
  EXPECT_EQ(std::tuple(sheet.ward_ac, sheet.ward_hp, sheet.ward_secs), std::tuple(24, 36, 12u));

  // Zero seconds ends the ward, and its 36 points leave the maximum, which is then 124.
  apply_source_and_ward(sheet, std::nullopt, 10, 100, 0);
  EXPECT_FALSE(sheet.ward_active);
  EXPECT_EQ(compute_max_hp(sheet), 10 * 11 + 14);
}

TEST(OperatorSheetVitals, SourceWithoutAReportedMaximumUsesTheClassFormula) {
  OperatorSheet sheet = classed(ClassId::Conduit, 4);
  sheet.src = 500;
  // With a reported maximum of 0 the formula gives 15*4 + 4*15/3 + 35 = 115. The sheet's source
  // ends at that limit, not at the reported 9.
  apply_source_and_ward(sheet, std::nullopt, 9, 0, 0);
  EXPECT_EQ(sheet.max_src, 115);
  EXPECT_EQ(sheet.src, 115);
  // A positive reported maximum replaces the formula, and a negative source is raised to 0.
  apply_source_and_ward(sheet, std::nullopt, -5, 40, 0);
  EXPECT_EQ(std::tuple(sheet.src, sheet.max_src), std::tuple(0, 40));
}

TEST(OperatorSheetVitals, ClassNameChoosesAClassOnlyOnce) {
  OperatorSheet sheet;
  // Blanks around the name are ignored. Once a class is set, a later report with another name
  // leaves it alone, and an unknown name leaves it at None.
  apply_source_and_ward(sheet, "  Explorer ", 5, 20, 0);
  EXPECT_EQ(sheet.class_id, ClassId::Explorer);
  apply_source_and_ward(sheet, "conduit", 5, 20, 0);
  EXPECT_EQ(sheet.class_id, ClassId::Explorer);
  OperatorSheet other;
  apply_source_and_ward(other, "wizard", 5, 20, 0);
  EXPECT_EQ(other.class_id, ClassId::None);
}

TEST(OperatorSheetLevels, RisingLevelAddsTheGainedHitPoints) {
  OperatorSheet sheet = classed(ClassId::Conduit, 1);
  sheet.hp = sheet.max_hp = 24;
  sheet.src = sheet.max_src = 55;
  // The maximum rises from 24 to 34 and the current hit points rise by the same 10. The return
  // value tells whether the level went up.
  EXPECT_TRUE(set_level_and_xp(sheet, 2, 100));
  EXPECT_EQ(std::tuple(sheet.hp, sheet.max_hp, sheet.level, sheet.xp), std::tuple(34, 34, 2, 100u));
  EXPECT_EQ(sheet.max_src, 15 * 2 + 2 * 15 / 3 + 35);
  EXPECT_EQ(sheet.src, sheet.max_src);

  OperatorSheet falling = classed(ClassId::Conduit, 5);
  falling.hp = 30;
  falling.max_hp = 64;
  // A falling level takes nothing from hit points that still fit: 30 stays below the new maximum
  // of 34. Negative experience is stored as 0.
  EXPECT_FALSE(set_level_and_xp(falling, 2, -7));
  EXPECT_EQ(std::tuple(falling.hp, falling.max_hp, falling.xp), std::tuple(30, 34, 0u));
  falling.hp = 34;
  // Here 34 is above the level 1 maximum of 24, so the current value is cut to it.
  EXPECT_FALSE(set_level_and_xp(falling, 1, 0));
  EXPECT_EQ(falling.hp, 24);

  OperatorSheet high = classed(ClassId::Guardian, 1);
  // Levels are capped at 999.
  EXPECT_TRUE(set_level_and_xp(high, 5000, 1));
  EXPECT_EQ(high.level, 999);
  EXPECT_EQ(high.skills.dodge, 1u);  // brought in line with the new level
}

TEST(OperatorSheetLevels, ResetAndReportedHitPoints) {
  OperatorSheet sheet = classed(ClassId::Guardian, 3);
  sheet.ward_active = true;
  sheet.ward_secs = 5;
  sheet.ward_hp = 100;
  sheet.hp = 1;
  // The ward has to end before the maximum is computed, or its 100 points would be counted: the
  // expected value is 56 + 18 + 15 = 89 without them.
  reset_vitals_for_level(sheet, 4, -3);
  EXPECT_FALSE(sheet.ward_active);
  EXPECT_EQ(std::tuple(sheet.level, sheet.xp, sheet.hp), std::tuple(4, 0u, sheet.max_hp));
  EXPECT_EQ(sheet.max_hp, 14 * 4 + 18 + 4 * 15 / 4);

  sheet.xp = 5000;
  // Reported hit points are taken as given but cut to the reported maximum, so 90 of 80 becomes
  // 80.
  set_level_and_hp(sheet, 90, 80, 5, 0);  // xp 0 keeps the sheet's
  EXPECT_EQ(std::tuple(sheet.hp, sheet.max_hp, sheet.level), std::tuple(80, 80, 5));
  EXPECT_GT(sheet.xp, 0u);
  // The maximum never goes below 1 and the current value never below 0, even for negative reports.
  set_level_and_hp(sheet, -4, -10, 1, 0);  // below level 2 the given 0 is used
  EXPECT_EQ(std::tuple(sheet.hp, sheet.max_hp, sheet.level, sheet.xp), std::tuple(0, 1, 1, 0u));
}

TEST(OperatorSheetClass, ConduitTakesOffSlashingWeaponsAndGetsTheBaton) {
  OperatorSheet sheet = classed(ClassId::None, 1, {"dune_fang_scimitar", "tattered_tunic"});
  // The scimitar has to leave the worn list for the baton to take its place as weapon. The tunic
  // stays and moves to index 0, and the baton is appended behind it. The return value is the new
  // maximum source.
  const i32 max_src = apply_class_choice(sheet, ClassId::Conduit);
  EXPECT_EQ(max_src, 55);
  EXPECT_EQ(sheet.src, 55);
  ASSERT_EQ(sheet.worn.size(), 2u);
  EXPECT_EQ(sheet.worn[0].id_key, "tattered_tunic");
  EXPECT_EQ(sheet.worn[1].id_key, "starter_resonance_baton");
  // The scimitar is not destroyed: it went into the first free general slot.
  EXPECT_EQ(sheet.general[0]->id_key, "dune_fang_scimitar");
  EXPECT_EQ(sheet.ability_bar, (std::array<u8, 4>{2, 3, 5, 7}));
  EXPECT_EQ(sheet.scribed, (std::set<u8>{2, 3, 8}));
  EXPECT_EQ(sheet.skills.channeling, 1u);
  EXPECT_EQ(sheet.skills.kick, 0u);
  EXPECT_TRUE(sheet.sync_needed);
}

TEST(OperatorSheetClass, EachClassGetsAStarterWeaponItMayWield) {
  for (ClassId c : {ClassId::Guardian, ClassId::Conduit, ClassId::Explorer}) {
    // A fresh sheet for each class, because a class and weapon from the previous pass would change
    // the outcome.
    OperatorSheet sheet = classed(ClassId::None, 1);
    apply_class_choice(sheet, c);
    ASSERT_EQ(sheet.worn.size(), 1u) << static_cast<int>(c);
    EXPECT_EQ(sheet.worn[0].slot, EquipSlot::Primary);
    EXPECT_TRUE(class_may_wear(c, sheet.worn[0])) << sheet.worn[0].id_key;
  }
  EXPECT_EQ(starter_weapon_key(ClassId::Guardian), "starter_energy_lash");
  EXPECT_EQ(starter_weapon_key(ClassId::Explorer), "starter_resonance_baton");
}

TEST(OperatorSheetClass, ChoiceRaisesHitPointsByTheGainAndFishingToTheBetterValue) {
  OperatorSheet sheet = classed(ClassId::None, 3);
  sheet.hp = 10;
  sheet.max_hp = 44;
  sheet.fishing_skill = 250;
  // The maximum goes from 44 to 42 + 18 + 11 = 71, so the hit points go from 10 to 37. The gain is
  // added and the sheet is not healed to full. Fishing is capped at 200 and written to both
  // fields.
  apply_class_choice(sheet, ClassId::Guardian);
  EXPECT_EQ(sheet.max_hp, 14 * 3 + 18 + 3 * 15 / 4);
  EXPECT_EQ(sheet.hp, 10 + (sheet.max_hp - 44));
  EXPECT_EQ(sheet.fishing_skill, 200u);
  EXPECT_EQ(sheet.skills.fishing, 200u);
  EXPECT_EQ(sheet.skills.dodge, 1u);
  EXPECT_EQ(sheet.skills.taunt, 1u);
}

TEST(OperatorSheetClass, WearRule) {
  // Three weapons separate the cases: the conduit is refused the lash and the sabre, the explorer
  // only the lash. A sheet without a class may wear the lash, and the tunic shows that the
  // conduit's limit is not on all gear.
  const InventoryItem lash = item("starter_energy_lash");
  const InventoryItem staff = item("cracked_staff");
  const InventoryItem sabre = item("lockjaw_fang_sabre");
  EXPECT_TRUE(class_may_wear(ClassId::Guardian, lash));
  EXPECT_TRUE(class_may_wear(ClassId::None, lash));
  EXPECT_FALSE(class_may_wear(ClassId::Explorer, lash));
  EXPECT_FALSE(class_may_wear(ClassId::Conduit, lash));
  EXPECT_TRUE(class_may_wear(ClassId::Conduit, staff));
  EXPECT_FALSE(class_may_wear(ClassId::Conduit, sabre));
  EXPECT_TRUE(class_may_wear(ClassId::Explorer, sabre));
  EXPECT_TRUE(class_may_wear(ClassId::Conduit, item("tattered_tunic")));
}

}  // namespace
}  // namespace talvo
