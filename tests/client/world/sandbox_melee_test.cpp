/*
 * Checks one melee swing against the offline snakes, scorpion and sandworm, and the experience a
 * kill is worth. A swing takes the world, the sheet and a random source; it changes endurance,
 * aggro, target and corpses in the world directly, but reports skill rises and experience as
 * events and leaves the sheet for others to update. Tests with a scripted random source depend on
 * the order of draws: skill rise first, then the hit, then the damage die, then loot.
 */
#include "client/world/sandbox_melee.hpp"

#include <cmath>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "proto/levels.hpp"
#include "proto/terrain.hpp"

namespace talvo {
namespace {

using test::ActionRig;

// Keeps log lines only, so indexes into the result differ from indexes into the events.
std::vector<std::string> texts(const std::vector<WorldEvent>& events) {
  std::vector<std::string> out;
  for (const WorldEvent& e : events) {
    if (const auto* l = std::get_if<world_event::LogLine>(&e)) out.push_back(l->text);
  }
  return out;
}

// The Hall floor is level, so distances there are plane distances.
constexpr f32 HALL_X = 50.0f;
constexpr f32 HALL_Z = 150.0f;

// Puts the snake in slot 0 at dx beside the avatar and moves the avatar to the Hall point as well,
// overwriting any earlier position or jump. Maximum hp stays 18 whatever hp is given.
SidewinderSlot& live_snake(VectorWorld& w, f32 dx, i32 hp = 18) {
  SidewinderSlot& s = w.sidewinders[0];
  s = SidewinderSlot{};
  s.hp = hp;
  s.max_hp = 18;
  s.x = HALL_X + dx;
  s.z = HALL_Z;
  s.strike_timer = 3.0f;
  w.avatar_x = HALL_X;
  w.avatar_z = HALL_Z;
  w.jump_height = 0.0f;
  return s;
}

TEST(SandboxMelee, HallFloorIsLevelForRangeTests) {
  EXPECT_EQ(ground_height(HALL_X, HALL_Z), ground_height(HALL_X + 4.0f, HALL_Z));
}

// The avatar jumps straight over the snake, so the range distance is the
// jump (to within an ulp of the Hall floor's height).
SidewinderSlot& snake_below(VectorWorld& w, f32 height) {
  SidewinderSlot& s = live_snake(w, 0.0f);
  // Must follow live_snake, which sets the jump back to zero.
  w.jump_height = height;
  return s;
}

TEST(SandboxMelee, DesertSnakeRangeIsInclusive) {
  struct Case {
    f32 dx;
    bool in_range;
  };
  // In this test dx is used as the jump height. At exactly 3.8 the swing goes ahead and costs 6
  // endurance, 50 to 44; at 3.81 nothing is spent and the snake is not roused.
  for (const Case c : {Case{3.8f, true}, Case{3.81f, false}}) {
    ActionRig rig;
    rig.world.endurance = 50.0f;
    snake_below(rig.world, c.dx);
    ASSERT_NEAR(*sidewinder_distance(rig.world, 0), c.dx, 1e-5f);
    const auto events = sandbox_melee_desert_snake(rig.world, 0, rig.sheet, false, *rig.random);
    if (c.in_range) {
      EXPECT_EQ(rig.world.endurance, 44.0f) << c.dx;
      EXPECT_TRUE(rig.world.sidewinders[0].aggro);
    } else {
      ASSERT_EQ(events.size(), 1u);
      // The distance is printed with one decimal, so 3.81 reads as 3.8 and the line seems to
      // compare equal numbers.
      EXPECT_EQ(texts(events)[0], "[COMBAT] // Target is too far away! (3.8m > 3.8m)");
      EXPECT_EQ(rig.world.endurance, 50.0f);
      EXPECT_FALSE(rig.world.sidewinders[0].aggro);
    }
  }
}

TEST(SandboxMelee, TooFarLineHasAJapaneseTwinAndKeepsAutoAttack) {
  ActionRig rig;
  rig.world.auto_attack = true;
  live_snake(rig.world, 9.0f);
  const auto lines = texts(sandbox_melee_desert_snake(rig.world, 0, rig.sheet, true, *rig.random));
  EXPECT_EQ(lines, std::vector<std::string>{"[戦闘] // 対象が遠すぎます！ (9.0m > 3.8m)"});
  // Being out of range is temporary, unlike a target that is gone, so auto-attack stays on.
  EXPECT_TRUE(rig.world.auto_attack);
}

TEST(SandboxMelee, SkillUpComesBeforeTheMissLine) {
  ActionRig rig(test::Link::Offline, std::make_unique<ScriptedRandom>());
  // The cast holds because the rig was given a ScriptedRandom on the line above.
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  scripted.push_u(0.0).push_u(0.999);  // the skill rises; the swing misses
  rig.sheet.worn.push_back(test::catalog_item("starter_resonance_baton"));
  rig.sheet.worn.back().slot = EquipSlot::Primary;
  rig.sheet.skills.one_hand_blunt = 1;
  live_snake(rig.world, 1.0f);
  const auto events = sandbox_melee_desert_snake(rig.world, 0, rig.sheet, false, *rig.random);
  ASSERT_EQ(events.size(), 2u);
  const auto* set = std::get_if<world_event::SetSkill>(&events[0]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->skill, static_cast<u8>(SkillId::OneHandBlunt));
  EXPECT_EQ(set->value, 2u);
  // The miss is the second event but the first log line, since the skill rise has no text.
  EXPECT_EQ(texts(events)[0], "[COMBAT] // You try to crush a_desert_snake, but miss!");
  EXPECT_EQ(rig.world.frame_effects.back().sound_kind, static_cast<u8>(SoundKind::Miss));
  EXPECT_EQ(rig.sheet.skills.one_hand_blunt, 1u) << "the swing only reports the rise";
}

TEST(SandboxMelee, KillingHitLeavesZeroAndMakesCorpseAndExperience) {
  ActionRig rig(test::Link::Offline, std::make_unique<ScriptedRandom>());
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  // skill-up fails, the swing hits with a d20 of 20; then the loot draws.
  scripted.push_u(0.99).push_u(0.0).push_d(20).push_d(1).push_u(0.99).push_u(0.99);
  rig.sheet.skills.one_hand_blunt = 200;
  rig.world.auto_attack = true;
  // Less than the 6 a swing costs, so the result must stop at 0 and not go negative.
  rig.world.endurance = 4.0f;
  // With 1 hp left, any damage overshoots; the line must still read 0/18.
  live_snake(rig.world, 1.0f, 1);
  rig.world.target = target::SandboxDesertSnake{0};
  const auto events = sandbox_melee_desert_snake(rig.world, 0, rig.sheet, false, *rig.random);
  const auto lines = texts(events);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("(0/18 HP)")) << lines[0];
  EXPECT_EQ(lines[1], "[COMBAT] // You have slain a_desert_snake! You gain experience!! (+3 XP)");
  // The experience event comes last, after the hit and the kill line.
  ASSERT_TRUE(std::holds_alternative<world_event::XpGain>(events.back()));
  EXPECT_EQ(std::get<world_event::XpGain>(events.back()).amount, 3u);
  EXPECT_EQ(rig.world.endurance, 0.0f);
  EXPECT_FALSE(rig.world.auto_attack);
  EXPECT_FALSE(rig.world.target.has_value());
  EXPECT_EQ(rig.world.sidewinders[0].respawn_timer, 25.0f);
  ASSERT_EQ(rig.world.corpses.size(), 1u);
  EXPECT_EQ(rig.world.corpses[0].name, "a_desert_snake's_corpse");
  EXPECT_EQ(rig.world.corpses[0].coins, 3);
}

TEST(SandboxMelee, SentinelAssistedKillGivesNothing) {
  ActionRig rig(test::Link::Offline, std::make_unique<ScriptedRandom>());
  auto& scripted = static_cast<ScriptedRandom&>(*rig.random);
  // Just the skill roll, the hit and the die are scripted, without the loot draws of the kill
  // above, because an assisted kill leaves no corpse.
  scripted.push_u(0.99).push_u(0.0).push_d(20);
  rig.sheet.skills.one_hand_blunt = 200;
  live_snake(rig.world, 1.0f, 1).sentinel_assisted = true;
  const auto events = sandbox_melee_desert_snake(rig.world, 0, rig.sheet, false, *rig.random);
  EXPECT_EQ(texts(events).back(), "[COMBAT] // a_desert_snake has been slain! (Hall Sentinel assist — 0 XP)");
  for (const WorldEvent& e : events) EXPECT_FALSE(std::holds_alternative<world_event::XpGain>(e));
  EXPECT_TRUE(rig.world.corpses.empty());
}

TEST(SandboxMelee, GoneTargetTurnsAutoAttackOffSilently) {
  ActionRig rig;
  rig.world.auto_attack = true;
  // No event at all, not even a line, but the flag is cleared, so the swing is not tried again on
  // a slot with nothing alive in it.
  EXPECT_TRUE(sandbox_melee_large_snake(rig.world, 2, rig.sheet, false, *rig.random).empty());
  EXPECT_FALSE(rig.world.auto_attack);
  rig.world.auto_attack = true;
  EXPECT_TRUE(sandbox_melee_scorpion(rig.world, 14, rig.sheet, false, *rig.random).empty());
  EXPECT_FALSE(rig.world.auto_attack);
  rig.world.auto_attack = true;
  EXPECT_TRUE(sandbox_melee_sandworm(rig.world, rig.sheet, false, *rig.random).empty());
  EXPECT_FALSE(rig.world.auto_attack);
}

TEST(SandboxMelee, SandwormExperienceByLevel) {
  struct Case {
    i32 level;
    u32 xp;
  };
  // Up to level 34 this table has the full 513. Levels 35 and 36 get half, 256.5 rounded to 257,
  // level 37 a quarter, 128.25 rounded to 128, and from 38 on nothing is given.
  for (const Case c : {Case{34, 513}, Case{35, 257}, Case{36, 257}, Case{37, 128}, Case{38, 0}, Case{60, 0}}) {
    EXPECT_EQ(sandworm_kill_xp(c.level), c.xp) << c.level;
  }
  // Low levels get a share of the next level, at least 1.
  EXPECT_EQ(sandworm_kill_xp(1), static_cast<u32>(std::ceil(0.11 * static_cast<f64>(xp_to_next_level(1)))));
}

TEST(SandboxMelee, SandwormIsNotEngagedFromSafeGround) {
  struct Case {
    f32 x, z;
    bool safe;
  };
  // The first point is the Hall spot used above. The second and the last share x = 400, so the z
  // coordinate has to count too.
  for (const Case c : {Case{50.0f, 150.0f, true}, Case{400.0f, 171.0f, true}, Case{-98.0f, 170.0f, true},
                       Case{400.0f, -400.0f, false}}) {
    EXPECT_EQ(sandworm_safe_area(c.x, c.z), c.safe) << c.x << "," << c.z;
  }
}

// The boost is half as much again: 3 becomes 4.5 and rounds to 5, and 2 becomes 3. The largest
// 32-bit value stays as it is instead of wrapping round to a small number.
TEST(SandboxMelee, BoostedExperienceRoundsHalfAway) {
  EXPECT_EQ(boosted_kill_xp(3), 5u);
  EXPECT_EQ(boosted_kill_xp(2), 3u);
  EXPECT_EQ(boosted_kill_xp(4294967295u), 4294967295u);
}

}  // namespace
}  // namespace talvo
