/*
 * Checks how combat_snapshot turns an operator's sheet plus the world state into the numbers a
 * frame displays. Two table-driven tests cover armour and weapon choice, building a fresh sheet
 * per row through the small helpers and comparing one result at a time. The last test fills a
 * single sheet, checks the fields carried across, then drops the ward and gear and takes a second
 * snapshot.
 */
#include "client/world/combat_snapshot.hpp"
#include "client/world/vector_world.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo::test {
namespace {

// The default kind of 2 marks an item that cannot swing, so armour pieces need just a slot, key
// and armour value.
InventoryItem worn(EquipSlot slot, std::string_view key, i32 ac, i32 dmg = 0, u32 delay = 0, u8 kind = 2,
                   bool guardian_only = false) {
  InventoryItem item;
  item.slot = slot;
  item.id_key = key;
  item.ac = ac;
  item.dmg = dmg;
  item.delay = delay;
  item.weapon_kind = kind;
  item.guardian_only = guardian_only;
  return item;
}

// Ward, vitals and the other skills keep their OperatorSheet defaults; a test that needs them sets
// them on the returned sheet.
OperatorSheet sheet_of(ClassId class_id, i32 level, u32 defense, std::vector<InventoryItem> items) {
  OperatorSheet s;
  s.class_id = class_id;
  s.level = level;
  s.skills.defense = defense;
  s.worn = std::move(items);
  return s;
}

struct ArmourCase {
  const char* name;
  ClassId class_id;
  i32 level;
  u32 defense;
  std::vector<i32> worn_ac;
  bool ward_active;
  i32 ward_ac;
  i32 armour;
};

// Expected armour is gear, plus a class and level share, plus half the capped defense, rounded
// down. At level 10 the cap is 55, giving 27; a defense of 21 stays under it and gives 10. The
// negative gear row sums to -35 and expects 21, so the total is floored at zero, not each piece:
// dropping just the -40 would give 26.
TEST(CombatSnapshot, ArmourClassFromGearClassWardAndDefense) {
  const std::vector<ArmourCase> cases = {
      // 30 + 66 + min(55, 200, 200) / 2
      {"guardian L10", ClassId::Guardian, 10, 200, {10, 20}, false, 0, 123},
      {"conduit L10", ClassId::Conduit, 10, 200, {10, 20}, false, 0, 93},
      {"explorer L10", ClassId::Explorer, 10, 200, {10, 20}, false, 0, 30 + 52 + 27},
      {"no class counts as conduit", ClassId::None, 10, 200, {30}, false, 0, 93},
      {"defense below the level cap", ClassId::Guardian, 10, 21, {}, false, 0, 66 + 10},
      {"defense capped at 200", ClassId::Guardian, 60, 250, {}, false, 0, 316 + 100},
      {"level 0 counts as 1", ClassId::Guardian, 0, 0, {}, false, 0, 21},
      {"negative gear counts as none", ClassId::Guardian, 1, 0, {-40, 5}, false, 0, 21},
      {"a ward adds its bonus", ClassId::Conduit, 1, 0, {}, true, 14, 9 + 14},
      {"a ward without bonus adds nothing", ClassId::Conduit, 1, 0, {}, true, 0, 9},
      {"a bonus without a ward adds nothing", ClassId::Conduit, 1, 0, {}, false, 14, 9},
  };
  for (const ArmourCase& c : cases) {
    std::vector<InventoryItem> items;
    // Every piece sits in the chest slot, yet 10 and 20 must count as 30, so armour sums over all
    // worn items rather than one per slot.
    for (i32 ac : c.worn_ac) items.push_back(worn(EquipSlot::Chest, "plate", ac));
    OperatorSheet s = sheet_of(c.class_id, c.level, c.defense, std::move(items));
    s.ward_active = c.ward_active;
    s.ward_ac = c.ward_ac;
    EXPECT_EQ(combat_snapshot(s, VectorWorld{}).armour, c.armour) << c.name;
  }
}

// The expected skill is 0 or 1. For an accepted weapon it equals the item's weapon kind; for an
// unarmed fighter it depends on class.
struct WeaponCase {
  const char* name;
  ClassId class_id;
  InventoryItem primary;
  u32 damage, delay;
  u8 skill;
};

// A refused or missing weapon falls back to damage 4 and delay 28, with skill 1 for a conduit and
// 0 for the guardian and explorer rows.
TEST(CombatSnapshot, WeaponOnlyWhenTheClassMayWieldIt) {
  const InventoryItem whip = worn(EquipSlot::Primary, "whip", 0, 7, 30, 0);
  const InventoryItem mace = worn(EquipSlot::Primary, "mace", 0, 9, 35, 1);
  // Of kind 0, which a conduit may not wield, yet the row with no class accepts it. Having no
  // class therefore counts as conduit for armour but not for weapons.
  const InventoryItem lash = worn(EquipSlot::Primary, "lash", 0, 6, 25, 0, true);
  const InventoryItem quick = worn(EquipSlot::Primary, "quick", 0, 3, 9, 0);
  // Kind 1 with zero damage: the guardian row expects skill 0, showing that the fallback discards
  // the item's kind too.
  const InventoryItem blunt_dull = worn(EquipSlot::Primary, "dull", 0, 0, 20, 1);
  // Has damage and delay, so its kind alone rules it out.
  const InventoryItem shield = worn(EquipSlot::Primary, "shield", 4, 5, 20, 2);
  const std::vector<WeaponCase> cases = {
      {"conduit with a slashing whip fights unarmed", ClassId::Conduit, whip, 4, 28, 1},
      {"conduit with a mace", ClassId::Conduit, mace, 9, 35, 1},
      {"explorer with a whip", ClassId::Explorer, whip, 7, 30, 0},
      {"a fast weapon swings no faster than 12", ClassId::Guardian, quick, 3, 12, 0},
      {"guardian-only for a guardian", ClassId::Guardian, lash, 6, 25, 0},
      {"guardian-only for no class", ClassId::None, lash, 6, 25, 0},
      {"guardian-only refused to an explorer", ClassId::Explorer, lash, 4, 28, 0},
      {"no damage is no weapon", ClassId::Guardian, blunt_dull, 4, 28, 0},
      {"an item of no weapon kind never swings", ClassId::Guardian, shield, 4, 28, 0},
      {"unarmed conduit", ClassId::Conduit, worn(EquipSlot::Chest, "vest", 2), 4, 28, 1},
  };
  for (const WeaponCase& c : cases) {
    // Level and defense stay fixed so that rows differ just by class and item.
    const OperatorFrameStats s = combat_snapshot(sheet_of(c.class_id, 5, 1, {c.primary}), VectorWorld{});
    EXPECT_EQ(s.weapon_damage, c.damage) << c.name;
    EXPECT_EQ(s.weapon_delay, c.delay) << c.name;
    EXPECT_EQ(s.weapon_skill, c.skill) << c.name;
  }
}

TEST(CombatSnapshot, CarriesTheFirstPrimaryAndChestKeysVitalsAndClass) {
  // The cap comes first and the second vest last, so keys must be found by slot, with the earliest
  // match winning.
  OperatorSheet s = sheet_of(ClassId::Explorer, 7, 3,
                             {worn(EquipSlot::Head, "cap", 1), worn(EquipSlot::Chest, "vest", 2),
                              worn(EquipSlot::Primary, "mace", 0, 9, 35, 1), worn(EquipSlot::Chest, "second_vest", 2)});
  s.hp = 50;
  s.max_hp = 80;
  s.src = 12;
  s.max_src = 40;
  s.ward_active = true;
  s.ward_secs = 75;
  s.skills.swimming = 33;
  VectorWorld world;
  world.poison_secs = 9;
  const OperatorFrameStats out = combat_snapshot(s, world);
  EXPECT_EQ(out.main_hand_key, "mace");
  EXPECT_EQ(out.second_key, "vest");
  EXPECT_EQ(out.level, 7);
  EXPECT_EQ(out.hp, 50);
  EXPECT_EQ(out.max_hp, 80);
  EXPECT_EQ(out.src, 12);
  EXPECT_EQ(out.max_src, 40);
  // The second pair repeats the same src values instead of having a source of its own on the
  // sheet.
  EXPECT_EQ(out.second_src, 12);
  EXPECT_EQ(out.second_max_src, 40);
  EXPECT_EQ(out.phase_ward_secs, 75u);
  EXPECT_EQ(out.poison_secs, 9u);
  EXPECT_EQ(out.skills[kSwimmingSkill], 33u);
  // Converting the snapshot's skills back must reproduce the whole set, which guards against a
  // skill lost or swapped on the way.
  EXPECT_EQ(skills_of(out), s.skills);
  EXPECT_EQ(out.class_id, 2);
  EXPECT_FALSE(out.slow_breath);

  s.ward_active = false;  // the seconds of a ward that is down are not shown
  // With nothing worn, both keys must come back empty.
  s.worn.clear();
  const OperatorFrameStats bare = combat_snapshot(s, world);
  EXPECT_EQ(bare.phase_ward_secs, 0u);
  EXPECT_TRUE(bare.main_hand_key.empty());
  EXPECT_TRUE(bare.second_key.empty());
}

}  // namespace
}  // namespace talvo::test
