/*
 * Checks the combat rules by feeding them scripted random values and then reading back both the
 * result and the log of draws. In the log, "U" is a uniform draw, "d20" a die and "coin(0.35)" a
 * weighted coin. The number and order of draws are part of what is tested, so adding, dropping or
 * moving a draw in a rule fails here even when the odds stay the same. Values just under and at or
 * just over a threshold pin down each chance, and one test with a seeded generator compares
 * long-run rates. Stat blocks, aggro, consider bands and message texts are plain functions,
 * checked by tables.
 */
#include "proto/combat.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvo {
namespace {

using Log = std::vector<std::string>;

// Starts a test from known ground: ids 0 to 12 are zeroed through the setter, so one skill can
// then be set without others adding to the result. A skill with id 13 or higher would keep its
// default value unless the loop bound is raised too.
CharacterSkills no_skills() {
  CharacterSkills s;
  for (u8 i = 0; i < 13; ++i) set_skill_value(s, static_cast<SkillId>(i), 0);
  return s;
}

// [SECTION] Skill gains

TEST(SkillUp, SkillsTheClassNeverRaisesDrawNothing) {
  // The last row casts a class number directly to cover Taunt for a class that has no name in this
  // table.
  const std::tuple<ClassId, SkillId> cases[] = {
      {ClassId::Guardian, SkillId::Channeling}, {ClassId::Conduit, SkillId::OneHandSlashing},
      {ClassId::Conduit, SkillId::Kick},        {ClassId::Conduit, SkillId::Taunt},
      {ClassId::Explorer, SkillId::Channeling}, {ClassId::Explorer, SkillId::Taunt},
      {static_cast<ClassId>(3), SkillId::Taunt},
  };
  for (const auto& [class_id, skill] : cases) {
    CharacterSkills s = no_skills();
    // A non-zero start shows that the returned value is the current skill even when nothing was
    // raised; a default of 0 would not match 5.
    set_skill_value(s, skill, 5);
    ScriptedRandom rng;
    const SkillUpRoll r = roll_skill_up(s, class_id, 30, skill, rng);
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(r.value, 5u);
    // An empty log proves that the refusal comes before the chance is drawn. Drawing first and
    // refusing afterwards would give the same result but shift each later value from a shared
    // generator.
    EXPECT_TRUE(rng.log().empty());
  }
}

TEST(SkillUp, SkillsAtTheirCapOrBelowTheirLevelDrawNothing) {
  struct Case {
    SkillId skill;
    i32 level;
    u32 value;
  };
  // The limits differ by skill: 10 stops OneHandBlunt at level 1 and 20 stops Dodge at level 3,
  // while Fishing stops at 200 even at level 1. The negative levels guard the mix of signed level
  // and unsigned value: HandToHand at level -3 must not get a huge limit through wrap-around.
  const Case cases[] = {
      {SkillId::OneHandBlunt, 1, 10},   {SkillId::Defense, 60, 200},    {SkillId::Dodge, 1, 0},
      {SkillId::Dodge, 3, 20},          {SkillId::Meditation, 7, 0},    {SkillId::Meditation, 50, 235},
      {SkillId::Swimming, 0, 0},        {SkillId::Swimming, 2, 10},     {SkillId::Fishing, 1, 200},
      {SkillId::SenseHeading, -5, 200}, {SkillId::HandToHand, -3, 0},
  };
  for (const Case& c : cases) {
    CharacterSkills s = no_skills();
    set_skill_value(s, c.skill, c.value);
    ScriptedRandom rng;
    EXPECT_FALSE(roll_skill_up(s, ClassId::None, c.level, c.skill, rng).raised) << static_cast<int>(c.skill);
    EXPECT_TRUE(rng.log().empty());
    EXPECT_EQ(skill_value(s, c.skill), c.value);
  }
}

TEST(SkillUp, ChanceIsComparedWithOneU) {
  struct Case {
    ClassId class_id;
    SkillId skill;
    i32 level;
    u32 value;
    f64 chance;  // worked out by hand
  };
  // The rows above skill 1 show how the chance falls as the skill grows: the base is scaled by 1 -
  // 0.42 * (value - 1) / 199. Swimming at 100 gives 0.12 * (1 - 0.42 * 99 / 199), about 0.0949,
  // and at skill 1 the factor is 1. The Explorer row is the Guardian's 0.028 times 1.2.
  const Case cases[] = {
      {ClassId::Guardian, SkillId::OneHandSlashing, 1, 1, 0.028},
      {ClassId::Explorer, SkillId::OneHandSlashing, 1, 1, 0.0336},
      {ClassId::Guardian, SkillId::OneHandBlunt, 60, 199, 0.028 * (1 - 0.42 * 198.0 / 199.0)},
      {ClassId::Guardian, SkillId::Fishing, 60, 1, 0.14},
      {ClassId::Conduit, SkillId::Meditation, 60, 1, 0.102},
      {ClassId::Guardian, SkillId::Swimming, 60, 100, 0.12 * (1 - 0.42 * 99.0 / 199.0)},
      {ClassId::Guardian, SkillId::Defense, 60, 0, 0.011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.skill));
    const f64 expected = c.chance;
    CharacterSkills s = no_skills();
    set_skill_value(s, c.skill, c.value);
    ScriptedRandom below;
    // Stepping 1e-9 to either side keeps the test independent of the last bits of the rounded
    // product, yet still fails on a visible change to the formula.
    below.push_u(expected - 1e-9);
    const SkillUpRoll up = roll_skill_up(s, c.class_id, c.level, c.skill, below);
    EXPECT_TRUE(up.raised);
    EXPECT_EQ(up.value, c.value + 1);
    EXPECT_EQ(skill_value(s, c.skill), c.value + 1);
    EXPECT_EQ(below.log(), Log{"U"});

    // The first roll raised the skill in place, so it is put back; otherwise the second roll would
    // be judged by the slightly lower chance of value + 1.
    set_skill_value(s, c.skill, c.value);
    ScriptedRandom at;
    at.push_u(expected + 1e-9);
    EXPECT_FALSE(roll_skill_up(s, c.class_id, c.level, c.skill, at).raised);
    EXPECT_EQ(skill_value(s, c.skill), c.value);
  }
}

TEST(SkillUp, MeditationMayPassTwoHundred) {
  CharacterSkills s = no_skills();
  // 230 lies between the 200 at which Defense stops and the 235 at which Meditation stops at this
  // same level 50, so the raise to 231 shows that Meditation has a limit of its own.
  s.meditation = 230;
  ScriptedRandom rng;
  rng.push_u(0.0);
  EXPECT_EQ(roll_skill_up(s, ClassId::Conduit, 50, SkillId::Meditation, rng).value, 231u);
  EXPECT_EQ(s.meditation, 231u);
}

// [SECTION] Abilities and checks

TEST(AbilityRolls, MagnitudeDrawsUThenTheAmount) {
  ScriptedRandom hit;
  // 0.47 is under the chance of 0.48 and succeeds, while the 0.48 below fails: the comparison is
  // strictly less than. The amount die is drawn after success alone, which is why the miss logs a
  // single U.
  hit.push_u(0.47).push_d(2);
  EXPECT_EQ(roll_ability_magnitude(1, 0, 1, hit).amount, 2);  // chance 0.48, amount up to 3
  EXPECT_EQ(hit.log(), (Log{"U", "d3"}));

  ScriptedRandom miss;
  miss.push_u(0.48);
  const AbilityMagnitude m = roll_ability_magnitude(1, 0, 1, miss);
  EXPECT_FALSE(m.success);
  EXPECT_EQ(m.amount, 0);
  EXPECT_EQ(miss.log(), Log{"U"});

  ScriptedRandom top;  // L 60, skill 200: chance capped at 0.86, amount up to 6
  // Skill 500 is passed in on purpose: it has to count as 200, and the chance has to stop at 0.86,
  // just above the 0.859 drawn.
  top.push_u(0.859).push_d(6);
  EXPECT_TRUE(roll_ability_magnitude(60, 500, 1, top).success);
  EXPECT_EQ(top.log(), (Log{"U", "d6"}));

  ScriptedRandom low;  // far below the target: the floor 0.18
  low.push_u(0.1799).push_d(1);
  EXPECT_TRUE(roll_ability_magnitude(1, 0, 255, low).success);
}

TEST(AbilityRolls, HitSkipsTheDrawSixLevelsBelow) {
  ScriptedRandom none;
  // Level 4 against 10 is a gap of 6, which fails outright whatever the skill. At a gap of 5 the
  // draw takes place, so these two cases fix the edge.
  EXPECT_FALSE(roll_ability_hit(4, 100, 10, none));
  EXPECT_TRUE(none.log().empty());

  ScriptedRandom five;  // gap 5: 0.62 + 0.0045 * 30 - 0.5 = 0.255
  // Skill 100 counts as 30 here because level 5 allows no more. Without that ceiling the sum would
  // be 0.62 + 0.45 - 0.5 = 0.57, and the 0.2551 below would wrongly hit.
  five.push_u(0.2549);
  EXPECT_TRUE(roll_ability_hit(5, 100, 10, five));
  ScriptedRandom five_miss;
  five_miss.push_u(0.2551);
  EXPECT_FALSE(roll_ability_hit(5, 100, 10, five_miss));

  ScriptedRandom plain;  // skill 0 at level 1 against level 0 (read as 1): 0.62
  plain.push_u(0.6199);
  EXPECT_TRUE(roll_ability_hit(1, 0, 0, plain));
  EXPECT_EQ(plain.log(), Log{"U"});
}

TEST(AbilityRolls, SkillCheckReturnsItsU) {
  ScriptedRandom a;
  a.push_u(0.3799);
  const SkillCheck pass = roll_skill_check(0, 1, 75, a);
  EXPECT_TRUE(pass.success);
  // Exact equality is intended: the drawn U is handed back untouched, so there is no rounding to
  // allow for.
  EXPECT_EQ(pass.roll, 0.3799);
  ScriptedRandom b;
  b.push_u(0.38);
  EXPECT_FALSE(roll_skill_check(0, 1, 75, b).success);
  ScriptedRandom c;  // clamped at 0.88
  // A large third argument raises the chance and a very negative one lowers it, so 1000 and -1000
  // push the sum past either clamp.
  c.push_u(0.8799);
  EXPECT_TRUE(roll_skill_check(200, 60, 1000, c).success);
  ScriptedRandom d;  // clamped at 0.15
  d.push_u(0.1501);
  EXPECT_FALSE(roll_skill_check(0, 1, -1000, d).success);
}

// [SECTION] Creatures

TEST(MobStats, ByKindAndLevel) {
  struct Case {
    MobKind kind;
    u8 level;
    MobStatBlock block;
  };
  // The sandworm rows are the same at levels 1 and 200 because its block ignores level, and level
  // 0 gives the level 1 block. Level 255 is the largest a u8 holds; 8530 hit points there show
  // that the arithmetic runs in a wider type. The ratings of the rat at 1, the snake at 2 and the
  // spider at 255 fit 5 * level + 4: 9, 14 and 1279.
  const Case cases[] = {
      {MobKind::AncientSandworm, 1, {12000, 2.8f, 950, 1450, 240}},
      {MobKind::AncientSandworm, 200, {12000, 2.8f, 950, 1450, 240}},
      {MobKind::LockjawMatriarch, 1, {22, 2.45f, 3, 11, 10}},
      {MobKind::LargeRat, 1, {16, 2.6f, 1, 7, 9}},
      {MobKind::LargeRat, 0, {16, 2.6f, 1, 7, 9}},
      {MobKind::DesertSnake, 2, {28, 2.5f, 1, 9, 14}},
      {MobKind::DesertScorpion, 5, {82, 2.5f, 2, 15, 31}},
      {MobKind::Sandwormling, 6, {102, 2.55f, 3, 18, 35}},
      {MobKind::GrottoBeetle, 9, {176, 2.6f, 4, 24, 51}},
      {MobKind::SaltwaterCaiman, 12, {268, 2.55f, 4, 31, 67}},
      {MobKind::DeepwaterCrocodile, 13, {320, 2.5f, 5, 35, 75}},
      {MobKind::CrystalSpider, 255, {8530, 2.5f, 4, 565, 1279}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " L" << static_cast<int>(c.level));
    const MobStatBlock b = mob_stat_block(c.kind, c.level);
    EXPECT_EQ(b.hit_points, c.block.hit_points);
    EXPECT_EQ(b.attack_interval, c.block.attack_interval);
    EXPECT_EQ(b.min_damage, c.block.min_damage);
    EXPECT_EQ(b.max_damage, c.block.max_damage);
    EXPECT_EQ(b.attack_rating, c.block.attack_rating);
  }
}

// The shared defender for the attack tests. The hand-computed chances below depend on defence 20,
// dodge 10 and armour 10, so changing a value here means working them out again.
AttackDefender level5_guardian() {
  AttackDefender d;
  d.level = 5;
  d.class_id = ClassId::Guardian;
  d.defense = 20;
  d.dodge = 10;
  d.armour = 10;
  return d;
}

TEST(MobAttack, DefencelessNeverDodgesOrMisses) {
  AttackDefender d = level5_guardian();
  d.defenceless = true;
  ScriptedRandom rng;
  // With a defenceless target the d2 is the whole attack: there is no dodge, hit or d20 draw, and
  // the kept roll is reported as 20.
  rng.push_d(2);
  const MobAttackRoll r = roll_mob_attack(MobKind::DesertSnake, 5, d, rng);
  EXPECT_EQ(r.damage, 15);  // a draw from 14 to 15
  EXPECT_EQ(r.roll, 20);
  EXPECT_FALSE(r.dodged || r.missed || r.weak || r.poisoned);
  EXPECT_EQ(rng.log(), Log{"d2"});

  ScriptedRandom scorpion;  // poison: U < 0.14, then a second U at or above the resist chance 0.36
  scorpion.push_d(1).push_u(0.13).push_u(0.36);
  const MobAttackRoll p = roll_mob_attack(MobKind::DesertScorpion, 5, d, scorpion);
  EXPECT_TRUE(p.poisoned);
  // A d2 of 1 gives the lower amount of 14, and being poisoned does not add to it on this path,
  // unlike the ordinary hit tested further down.
  EXPECT_EQ(p.damage, 14);
  EXPECT_EQ(scorpion.log(), (Log{"d2", "U", "U"}));

  ScriptedRandom resisted;  // the first U fails: no second draw
  resisted.push_d(1).push_u(0.14);
  EXPECT_FALSE(roll_mob_attack(MobKind::DesertScorpion, 5, d, resisted).poisoned);
  EXPECT_EQ(resisted.log(), (Log{"d2", "U"}));
}

TEST(MobAttack, DodgeAndMissEndTheRoll) {
  ScriptedRandom dodge;
  // The dodge chance is 0.048, so 0.0479 just dodges. The roll ends there: no hit draw, no d20,
  // and both damage and roll stay 0.
  dodge.push_u(0.0479);  // 0.03 + 0.0018 * 10
  const MobAttackRoll a = roll_mob_attack(MobKind::DesertSnake, 5, level5_guardian(), dodge);
  EXPECT_TRUE(a.dodged);
  EXPECT_EQ(a.damage, 0);
  EXPECT_EQ(a.roll, 0);
  EXPECT_EQ(dodge.log(), Log{"U"});

  ScriptedRandom miss;
  // The first U of 0.5 fails to dodge and the second decides the hit. The hit chance is 0.516, and
  // drawing exactly that misses because the comparison is strict.
  miss.push_u(0.5).push_u(0.516);  // hit chance 0.54 - 0.0012 * 20
  const MobAttackRoll b = roll_mob_attack(MobKind::DesertSnake, 5, level5_guardian(), miss);
  EXPECT_TRUE(b.missed);
  EXPECT_FALSE(b.dodged);
  EXPECT_EQ(miss.log(), (Log{"U", "U"}));

  // Level 1: no dodge step at all, and the defence counts at most 10.
  AttackDefender novice = level5_guardian();
  novice.level = 1;
  // Dodge 200 would give a sizeable chance if it were read; it shows that level 1 closes the dodge
  // step whatever the skill.
  novice.dodge = 200;
  ScriptedRandom first;
  first.push_u(0.6 - 0.012 + 0.26 - 1e-9 - 0.26);  // hit chance 0.54 + 0.065 * 4 - 0.012 = 0.788
  first.push_d(1).push_d(1).push_u(0.0);
  EXPECT_FALSE(roll_mob_attack(MobKind::DesertSnake, 5, novice, first).missed);
  // One U stands before the dice, and it is the hit draw. A dodge step would have put a second U
  // there.
  EXPECT_EQ(first.log(), (Log{"U", "d20", "d20", "U"}));
}

TEST(MobAttack, ArmourBalanceChoosesTheKeptRoll) {
  // G = 13/44: the creature keeps the lower d20 when 0.7068 > U.
  ScriptedRandom keep_low;
  // The draws in order are dodge, hit, two d20 and the U that picks which die is kept. 0.7 is
  // under 0.7068, so the lower die, 7, stays; the 0.71 further down is over it and keeps 15.
  keep_low.push_u(0.5).push_u(0.1).push_d(15).push_d(7).push_u(0.7);
  const MobAttackRoll low = roll_mob_attack(MobKind::DesertSnake, 5, level5_guardian(), keep_low);
  EXPECT_EQ(low.roll, 7);
  // The division is on integers: 87 / 19 gives 4, and 2 + 4 = 6. The factor 6 is the kept roll
  // less one, so a roll of 1 gives the bottom of the range and 20 gives the top, 15.
  EXPECT_EQ(low.damage, 6);  // 2 + (6 * 13 + 9) / 19
  EXPECT_FALSE(low.weak);
  EXPECT_EQ(keep_low.log(), (Log{"U", "U", "d20", "d20", "U"}));

  ScriptedRandom keep_high;
  keep_high.push_u(0.5).push_u(0.1).push_d(15).push_d(7).push_u(0.71);
  EXPECT_EQ(roll_mob_attack(MobKind::DesertSnake, 5, level5_guardian(), keep_high).roll, 15);

  // An active ward draws a third d20 that only the low side can take.
  AttackDefender warded = level5_guardian();
  warded.ward = ActiveArmour{5, true};
  ScriptedRandom ward;
  // The third d20 is drawn before the choosing U. 0.85 would keep the high die without the ward,
  // as the idle case below shows, so the ward also raises the chance of keeping the low one.
  ward.push_u(0.5).push_u(0.1).push_d(15).push_d(7).push_d(3).push_u(0.85);
  const MobAttackRoll w = roll_mob_attack(MobKind::DesertSnake, 5, warded, ward);
  EXPECT_EQ(w.roll, 3);
  // By the same formula as above, (2 * 13 + 9) / 19 is 1 on integers, and 2 + 1 = 3.
  EXPECT_EQ(w.damage, 3);
  EXPECT_TRUE(w.weak);
  EXPECT_EQ(ward.log(), (Log{"U", "U", "d20", "d20", "d20", "U"}));

  // An inactive ward draws nothing more.
  warded.ward->active = false;
  ScriptedRandom idle;
  idle.push_u(0.5).push_u(0.1).push_d(15).push_d(7).push_u(0.85);
  EXPECT_EQ(roll_mob_attack(MobKind::DesertSnake, 5, warded, idle).roll, 15);
  EXPECT_EQ(idle.log(), (Log{"U", "U", "d20", "d20", "U"}));

  // Armour far below the attack value: G clamps at -0.5, keeping the high roll when 0.875 > U.
  AttackDefender bare = level5_guardian();
  bare.armour = -100;
  ScriptedRandom high;
  // The dice come in the opposite order to the earlier cases, so 15 has to be chosen by size and
  // not by position. With a negative G a small U favours the high die, the reverse of the positive
  // case.
  high.push_u(0.5).push_u(0.1).push_d(7).push_d(15).push_u(0.87);
  const MobAttackRoll h = roll_mob_attack(MobKind::DesertSnake, 5, bare, high);
  EXPECT_EQ(h.roll, 15);
  EXPECT_EQ(h.damage, 12);
}

TEST(MobAttack, ScorpionPoisonAddsOneDamage) {
  AttackDefender d = level5_guardian();
  d.dodge = 0;  // no dodge draw
  ScriptedRandom rng;
  // Both d20 show 20, so the choosing U cannot affect the outcome. The last two values are the
  // poison chance and the resist check, drawn after the damage is settled.
  rng.push_u(0.1).push_d(20).push_d(20).push_u(0.0).push_u(0.11).push_u(0.5);
  const MobAttackRoll r = roll_mob_attack(MobKind::DesertScorpion, 5, d, rng);
  EXPECT_TRUE(r.poisoned);
  EXPECT_EQ(r.damage, 16);  // hi 15, plus one
  EXPECT_EQ(rng.log(), (Log{"U", "d20", "d20", "U", "U", "U"}));

  ScriptedRandom resisted;  // second U below 0.36
  resisted.push_u(0.1).push_d(20).push_d(20).push_u(0.0).push_u(0.11).push_u(0.35);
  const MobAttackRoll s = roll_mob_attack(MobKind::DesertScorpion, 5, d, resisted);
  EXPECT_FALSE(s.poisoned);
  EXPECT_EQ(s.damage, 15);
}

// [SECTION] The operator's swing

CharacterSkills slashing(u32 value) {
  CharacterSkills s = no_skills();
  s.one_hand_slashing = value;
  s.one_hand_blunt = 99;
  return s;
}

TEST(PlayerAttack, MissDrawsOnlyU) {
  ScriptedRandom rng;
  // Skill 15 is measured against the level 5 ceiling of 30 as (15 - 1) / (30 - 1). Using the blunt
  // skill by mistake would give 0.58, and this U would hit.
  rng.push_u(0.4973);  // chance 0.42 + 0.16 * 14/29 = 0.49724...
  const PlayerAttackRoll r = roll_player_attack(5, ClassId::Guardian, slashing(15), {10, 40, 0}, 5, rng);
  EXPECT_TRUE(r.missed);
  EXPECT_EQ(r.damage, 0);
  EXPECT_EQ(r.roll, 0);
  EXPECT_EQ(r.weapon_kind, 0);
  EXPECT_EQ(rng.log(), Log{"U"});
}

TEST(PlayerAttack, AccuracyDecidesTheExtraDraws) {
  // g = 15 + 7 + 20 - 25 - 4 = 13 > 11: a lucky coin takes the better of two d20.
  ScriptedRandom good;
  // The first die is 6, so 20 can come only from the second die that the coin allowed.
  good.push_u(0.4).push_d(6).push_coin(true).push_d(20);
  const PlayerAttackRoll a = roll_player_attack(5, ClassId::Guardian, slashing(15), {10, 40, 0}, 5, good);
  EXPECT_EQ(a.roll, 20);
  EXPECT_EQ(a.damage, 20);  // min(20, 2 * 10, 20)
  EXPECT_EQ(good.log(), (Log{"U", "d20", "coin(0.35)", "d20"}));

  ScriptedRandom quick;  // a weapon faster than 32 caps at 14 below level 10
  // The raw roll of 20 would do 20 damage with this weapon damage of 10, so the 14 comes from the
  // cap alone.
  quick.push_u(0.4).push_d(20).push_coin(false);
  const PlayerAttackRoll q = roll_player_attack(5, ClassId::Guardian, slashing(15), {10, 30, 0}, 5, quick);
  EXPECT_EQ(q.damage, 14);
  EXPECT_EQ(quick.log(), (Log{"U", "d20", "coin(0.35)"}));

  // g = 15 + 7 + 20 - 50 - 4 = -12: a coin may take the worse of two.
  ScriptedRandom poor;
  // The target is now level 10, which takes 50 from g instead of 25. The coin is weighted 0.5
  // here, not 0.35, and a true result lets the second die lower the roll from 9 to 2.
  poor.push_u(0.0).push_d(9).push_coin(true).push_d(2);
  const PlayerAttackRoll p = roll_player_attack(5, ClassId::Guardian, slashing(15), {10, 40, 0}, 10, poor);
  EXPECT_EQ(p.roll, 2);
  EXPECT_EQ(p.damage, 2);  // (2 * 10 + 9) / 10
  EXPECT_TRUE(p.weak);
  EXPECT_EQ(poor.log(), (Log{"U", "d20", "coin(0.5)", "d20"}));

  // g far below -15: the worst of d20, d20 and d14, no coin.
  ScriptedRandom hopeless;
  // The d14 comes last and holds the smallest value, so a rule that forgot the third die would
  // return 12.
  hopeless.push_u(0.0).push_d(18).push_d(12).push_d(9);
  const PlayerAttackRoll h = roll_player_attack(1, ClassId::Conduit, slashing(0), {4, 28, 1}, 10, hopeless);
  EXPECT_EQ(h.roll, 9);
  EXPECT_EQ(h.weapon_kind, 1);
  EXPECT_EQ(hopeless.log(), (Log{"U", "d20", "d20", "d14"}));

  // g in -7..11: one d20 only.
  ScriptedRandom plain;
  // No coin is scripted, because a middling g must not ask for one.
  plain.push_u(0.0).push_d(10);
  const PlayerAttackRoll n = roll_player_attack(12, ClassId::Explorer, slashing(15), {7, 30, 0}, 12, plain);
  // Each division drops its remainder: 79 / 10 is 7, 2 / 3 is 0, and the final 1 makes 8.
  EXPECT_EQ(n.damage, 8);  // (70 + 9) / 10 + (12 - 10) / 3 + 1
  EXPECT_EQ(plain.log(), (Log{"U", "d20"}));
}

TEST(PlayerAttack, BluntWeaponsTrainOnBluntSkill) {
  // Blunt skill 99 at level 5 counts 30: chance 0.42 + 0.16 = 0.58.
  ScriptedRandom rng;
  // Kind 7 must read the blunt skill. With slashing at 1 the chance would be 0.42 and this U would
  // miss.
  rng.push_u(0.5799).push_d(10).push_coin(false);
  EXPECT_FALSE(roll_player_attack(5, ClassId::Guardian, slashing(1), {4, 28, 7}, 5, rng).missed);
  ScriptedRandom miss;
  miss.push_u(0.58);
  EXPECT_TRUE(roll_player_attack(5, ClassId::Guardian, slashing(1), {4, 28, 7}, 5, miss).missed);
}

// [SECTION] Rates over many draws

TEST(CombatRates, MatchTheComputedChances) {
  // With a million draws the standard error is about 0.0005 at a chance near one half, and smaller
  // for the other two, so the tolerance of 0.003 leaves about six of them.
  constexpr int kDraws = 1000000;
  // The fixed seed makes each run repeat the same draws. The three loops share this generator, so
  // changing how much one loop draws changes the sequence the next one sees.
  Xoshiro256 rng(0x7a1f0c5eu);

  int hits = 0;
  for (int i = 0; i < kDraws; ++i) {
    if (!roll_player_attack(5, ClassId::Guardian, slashing(15), {10, 40, 0}, 5, rng).missed) ++hits;
  }
  EXPECT_NEAR(static_cast<f64>(hits) / kDraws, 0.42 + 0.16 * 14.0 / 29.0, 0.003);

  AttackDefender explorer;
  explorer.level = 10;
  explorer.class_id = ClassId::Explorer;
  explorer.dodge = 40;
  int dodges = 0;
  for (int i = 0; i < kDraws; ++i) {
    if (roll_mob_attack(MobKind::GiantRat, 10, explorer, rng).dodged) ++dodges;
  }
  // The sum is 0.12. The last term, 0.018, is absent from the Guardian's dodge chance above and
  // belongs to the Explorer.
  EXPECT_NEAR(static_cast<f64>(dodges) / kDraws, 0.03 + 0.0018 * 40 + 0.018, 0.003);

  int raises = 0;
  for (int i = 0; i < kDraws; ++i) {
    // The skills are rebuilt on each pass because a raise changes them in place; otherwise kick
    // would climb and its chance would drift away from 0.084.
    CharacterSkills s = no_skills();
    s.kick = 1;
    if (roll_skill_up(s, ClassId::Explorer, 10, SkillId::Kick, rng).raised) ++raises;
  }
  EXPECT_NEAR(static_cast<f64>(raises) / kDraws, 0.07 * 1.2, 0.003);
}

// [SECTION] Opponents

TEST(Opponents, AggroRadiusAndGreyLevels) {
  // The last argument is a squared distance: 72.25 is 8.5 squared, and the sandworm's 1764 is 42
  // squared. The edge itself still counts as in range.
  EXPECT_TRUE(mob_would_aggro(MobKind::DesertSnake, 5, 5, 72.25f));
  EXPECT_FALSE(mob_would_aggro(MobKind::DesertSnake, 5, 5, 72.26f));
  EXPECT_TRUE(mob_would_aggro(MobKind::AncientSandworm, 60, 60, 1764.0f));
  EXPECT_FALSE(mob_would_aggro(MobKind::AncientSandworm, 60, 60, 1764.1f));
  // The creature's level comes first and the player's second. Distance 0 rules out range as the
  // reason for the refusal.
  EXPECT_FALSE(mob_would_aggro(MobKind::AncientSandworm, 1, 60, 0.0f));  // grey even for a sandworm
  EXPECT_TRUE(mob_would_aggro(MobKind::LockjawMatriarch, 20, 30, 110.25f));  // gap 10 = threshold
  EXPECT_FALSE(mob_would_aggro(MobKind::LockjawMatriarch, 19, 30, 0.0f));    // gap 11: grey
  EXPECT_TRUE(mob_would_aggro(MobKind::DeepwaterCrocodile, 0, 5, 90.25f));   // level 0 reads as 1: gap 4
  EXPECT_FALSE(mob_would_aggro(MobKind::DeepwaterCrocodile, 0, 6, 1.0f));
  // These kinds do not attack on sight. Creature level 60 against player level 1 at distance 0
  // removes both grey level and range as explanations.
  for (const MobKind kind : {MobKind::LargeRat, MobKind::GiantRat, MobKind::Sandwormling, MobKind::CrystalSpider,
                             MobKind::GrottoBeetle, MobKind::PrismaticBeetle, MobKind::SaltwaterCaiman}) {
    EXPECT_FALSE(mob_would_aggro(kind, 60, 1, 0.0f)) << static_cast<int>(kind);
  }
  EXPECT_FALSE(mob_would_aggro(static_cast<MobKind>(40), 60, 1, 0.0f));
}

TEST(Opponents, ConsiderBands) {
  using B = ConsiderBand;
  // The bands below the player's level widen as the player grows: at 10 a gap of 3 is already
  // Formidable, while at 30 a gap of 8 is still Risky. A target under 1 reads as 1 but player 0
  // stays 0, hence Gamble for 0 against 0. The last two rows have differences too large for 32
  // bits, so the subtraction needs a wider type.
  const std::tuple<u32, i32, B> cases[] = {
      {10, 6, B::Formidable},  {10, 5, B::Safe},    {9, 4, B::Trivial},      {10, 13, B::Deadly},
      {10, 12, B::Gamble},     {10, 11, B::Gamble}, {10, 10, B::Even},       {10, 7, B::Formidable},
      {10, 8, B::Risky},       {4, 1, B::Formidable}, {3, 1, B::Risky},      {5, 1, B::Formidable},
      {6, 1, B::Trivial},      {30, 18, B::Trivial}, {30, 19, B::Safe},      {30, 20, B::Formidable},
      {30, 21, B::Formidable}, {30, 22, B::Risky},  {1, 0, B::Even},         {1, -50, B::Even},
      {0, 0, B::Gamble},       {60, 2147483647, B::Deadly},
      {4294967295u, -2147483647 - 1, B::Trivial},
  };
  for (const auto& [p, o, band] : cases) {
    EXPECT_EQ(consider_band_name(consider_band(p, o)), consider_band_name(band)) << p << " vs " << o;
  }
  // The name table follows the bands' numbers.
  EXPECT_EQ(static_cast<int>(B::Trivial), 0);
  EXPECT_EQ(static_cast<int>(B::Deadly), 6);
  EXPECT_EQ(consider_band_name(B::Trivial), "trivial");
  EXPECT_EQ(consider_band_name(B::Even), "even");
  EXPECT_EQ(consider_band_name(B::Deadly), "deadly");
}

TEST(Opponents, ConsiderText) {
  struct Case {
    i32 player;
    i32 target;
    u8 demeanour;
    ConsiderBand band;
    const char* text;
  };
  // Targets one and two levels above share the Gamble band but get different sentences, so the
  // text cannot be looked up by band alone. The row with -5 on both sides is Even because both
  // levels are raised to 1.
  const Case cases[] = {
      {10, 10, 0, ConsiderBand::Even, "a_giant_rat scowls at you, ready to attack -- looks like an even fight."},
      {10, 11, 1, ConsiderBand::Gamble, "a_giant_rat looks your way apprehensively -- looks like quite a gamble."},
      {10, 12, 2, ConsiderBand::Gamble,
       "a_giant_rat regards you indifferently -- it would probably defeat you, but..."},
      {10, 13, 3, ConsiderBand::Deadly,
       "a_giant_rat regards you amiably -- what would you like your tombstone to say?"},
      {10, 8, 0, ConsiderBand::Risky,
       "a_giant_rat scowls at you, ready to attack -- looks kind of risky, but you might win."},
      {10, 6, 0, ConsiderBand::Formidable,
       "a_giant_rat scowls at you, ready to attack -- appears to be quite formidable, though you would probably "
       "win."},
      {10, 5, 0, ConsiderBand::Safe,
       "a_giant_rat scowls at you, ready to attack -- looks like a reasonably safe opponent."},
      {10, 1, 0, ConsiderBand::Trivial,
       "a_giant_rat scowls at you, ready to attack -- you could probably win this fight, though it isn't worth "
       "your time."},
      {0, 2, 0, ConsiderBand::Gamble,
       "a_giant_rat scowls at you, ready to attack -- looks like quite a gamble."},  // player 0 reads as 1
      {-5, -5, 0, ConsiderBand::Even, "a_giant_rat scowls at you, ready to attack -- looks like an even fight."},
      // A demeanour past the table reads as the last row.
      {10, 10, 4, ConsiderBand::Even, "a_giant_rat regards you amiably -- looks like an even fight."},
      {10, 10, 255, ConsiderBand::Even, "a_giant_rat regards you amiably -- looks like an even fight."},
  };
  for (const Case& c : cases) {
    const ConsiderResult r = consider_text("a_giant_rat", c.player, c.target, c.demeanour);
    EXPECT_EQ(consider_band_name(r.band), consider_band_name(c.band)) << c.player << " vs " << c.target;
    EXPECT_EQ(r.text, c.text);
  }
  // The name is text, never a template.
  EXPECT_EQ(consider_text("{} {:x}", 1, 1, 2).text, "{} {:x} regards you indifferently -- looks like an even fight.");
}

TEST(Opponents, AttackText) {
  // The rolls are filled in by hand, so the wording is tested apart from the dice. A hit is a roll
  // with neither the dodged nor the missed flag set.
  MobAttackRoll hit;
  hit.damage = 7;
  MobAttackRoll dodged;
  dodged.dodged = true;
  MobAttackRoll missed;
  missed.missed = true;
  // Each kind brings its own verb in two forms: "stings" or "crushes" for a hit, and the base
  // form, such as "claw" or "bite", after "tries to".
  EXPECT_EQ(mob_attack_text("A desert scorpion", MobKind::DesertScorpion, hit),
            "A desert scorpion stings YOU for 7 points of damage.");
  EXPECT_EQ(mob_attack_text("A giant rat", MobKind::GiantRat, dodged), "A giant rat tries to claw YOU, but YOU dodge!");
  EXPECT_EQ(mob_attack_text("A large rat", MobKind::LargeRat, missed), "A large rat tries to claw YOU, but misses!");
  EXPECT_EQ(mob_attack_text("The sandworm", MobKind::AncientSandworm, hit),
            "The sandworm crushes YOU for 7 points of damage.");
  EXPECT_EQ(mob_attack_text("A caiman", MobKind::SaltwaterCaiman, missed), "A caiman tries to bite YOU, but misses!");
}

}  // namespace
}  // namespace talvo
