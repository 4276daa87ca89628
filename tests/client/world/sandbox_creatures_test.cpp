/*
 * Drives the offline creature simulation in fixed steps and checks chasing, biting, respawning,
 * terrain limits, the Hall Sentinels and the combat flag. The Sandbox fixture starts with nothing
 * alive; a test wakes a slot near the operator, steps the world, and reads the result from the
 * slot and from the shared event list. Steps add to that list, so tests that count events per blow
 * clear it before stepping. Forcing a strike timer or cooldown to zero makes a blow due in the
 * next step. The Sentinel tests run the guards' own step instead of the creature step.
 */
#include "client/world/sandbox_creatures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/random.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_tables.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

// Seconds per step, so 20 steps make one second.
constexpr f32 kCreatureStep = 0.05f;
// Scorpions share creature_slots with other creatures and begin at this index, whereas a
// SandboxScorpion target counts from zero: target 2 is slot 8.
constexpr std::size_t kScorpionBase = 6;

std::vector<std::string> log_texts(const std::vector<WorldEvent>& events) {
  std::vector<std::string> out;
  for (const WorldEvent& e : events)
    if (const auto* l = std::get_if<world_event::LogLine>(&e)) out.push_back(l->text);
  return out;
}

// Misses and dodges give no PlayerDamaged event, so an empty result means the blow did not land.
std::vector<i32> damages(const std::vector<WorldEvent>& events) {
  std::vector<i32> out;
  for (const WorldEvent& e : events)
    if (const auto* d = std::get_if<world_event::PlayerDamaged>(&e)) out.push_back(d->amount);
  return out;
}

bool has_line(const std::vector<WorldEvent>& events, std::string_view part) {
  const std::vector<std::string> lines = log_texts(events);
  return std::ranges::any_of(lines, [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A world with nothing alive in the sandbox; each test wakes what it needs.
class Sandbox : public ::testing::Test {
 protected:
  // Declared first because members are built in order of declaration: the clock is pinned before
  // the fixture world is made, and it stays pinned until after the world is destroyed.
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);
  OperatorFrameStats stats;
  // The fixed seed makes the random outcomes repeat from run to run; changing it, or the order of
  // draws, may move the counts the tests rely on.
  Xoshiro256 random{1234};
  std::vector<WorldEvent> events;

  void SetUp() override {
    test::kill_sandbox_creatures(w);
    // Far longer than the stepped time of any test here, so the worm cannot come back in the
    // middle of one.
    w.worm_respawn_timer = 1e9f;
    stats.level = 1;
    stats.hp = stats.max_hp = 100;
    place(200.0f, -60.0f);
  }
  void place(f32 x, f32 z) {
    w.avatar_x = x;
    w.avatar_z = z;
  }
  // The level is held both in the stats and in the world, and the two have to agree.
  void level(i32 l) {
    stats.level = l;
    w.local_level = l;
  }
  // Events are appended, not replaced. A caller that wants the outcome of one step clears the list
  // first.
  void step(f32 dt = kCreatureStep) {
    const SandboxStep s{dt, stats, false, random};
    step_sandbox_creatures(w, s, events);
  }
  // Overwrites the slot in place and returns a reference into the world, so a test can go on
  // changing the live creature. The 1.1 s timer leaves about 22 steps before a bite is due, unless
  // the test zeroes it.
  SidewinderSlot& sidewinder(std::size_t i, f32 x, f32 z) {
    SidewinderSlot& s = w.sidewinders[i];
    s = SidewinderSlot{};
    s.hp = s.max_hp = SIDEWINDER_HP;
    s.x = x;
    s.z = z;
    s.strike_timer = 1.1f;
    return s;
  }
  CreatureSlot& scorpion(std::size_t i, f32 x, f32 z, u8 lvl) {
    CreatureSlot& s = w.creature_slots[kScorpionBase + i];
    s = CreatureSlot{};
    s.hp = s.max_hp = 200;
    // Home is set to the starting point; left at its default, the scorpion would belong somewhere
    // else on the map.
    s.home_x = s.x = x;
    s.home_z = s.z = z;
    s.level = lvl;
    s.attack_cooldown = 0.85f;
    return s;
  }
};

TEST(GreyRule, ACreatureFarBelowTheOperatorLeavesItAlone) {
  struct Case {
    u32 mob, op;
    bool ignores;
  };
  // At operator level 40 the limit is 13, so level 26 (gap 14) is ignored and 27 (gap 13) is not.
  // Levels are unsigned, and 12 minus 20 would wrap to a huge gap; the {20, 12} row guards against
  // that.
  const Case cases[] = {
      {1, 1, false},   {1, 5, false},  {1, 6, true},    // the gap must exceed 4
      {7, 12, true},   {8, 12, false},                  // 12 - 7 = 5 > max(4, 4)
      {0, 5, false},   {0, 6, true},                    // level 0 counts as 1
      {26, 40, true},  {27, 40, false},                 // 40 / 3 = 13 from level 15 up
      {20, 12, false}, {12, 12, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(creature_ignores(c.mob, c.op), c.ignores) << "mob " << c.mob << " operator " << c.op;
}

TEST_F(Sandbox, AGreyScorpionNeverStartsAChaseWhileOneLevelHigherDoes) {
  struct Case {
    u8 scorpion_level;
    bool chases;
  };
  // For a level 12 operator the limit is 4: level 7 has a gap of 5 and stays away, level 8 has a
  // gap of 4 and chases.
  for (const Case c : {Case{7, false}, Case{8, true}}) {
    level(12);
    CreatureSlot& s = scorpion(0, 200.0f, -55.0f, c.scorpion_level);
    // One second, in which a chasing scorpion must close from 5 to under 3.
    for (int i = 0; i < 20; ++i) step();
    EXPECT_EQ(s.aggro, c.chases) << int(c.scorpion_level);
    EXPECT_EQ(s.hp >= 1 && std::hypot(s.x - w.avatar_x, s.z - w.avatar_z) < 3.0f, c.chases) << int(c.scorpion_level);
  }
}

TEST_F(Sandbox, SidewinderBitesStayInTheirDamageRange) {
  struct Case {
    i32 armour;
    i32 lo, hi;
  };
  // Armour lowers the top of the range by one point per 22 here (7, 6, 5), and the lowest bite
  // stays at 1.
  for (const Case c : {Case{0, 1, 7}, Case{44, 1, 5}, Case{22, 1, 6}}) {
    stats.armour = c.armour;
    place(20.0f, 0.0f);
    SidewinderSlot& s = sidewinder(0, 22.0f, 0.0f);
    s.aggro = true;
    std::vector<i32> seen;
    // The checks below ask for the exact ends of the range, not just bounds, so there must be
    // enough bites for both the smallest and the largest to turn up.
    for (int bite = 0; bite < 300; ++bite) {
      s.strike_timer = 0.0f;
      events.clear();
      step();
      const std::vector<i32> d = damages(events);
      seen.insert(seen.end(), d.begin(), d.end());
    }
    ASSERT_FALSE(seen.empty()) << c.armour;
    EXPECT_EQ(*std::ranges::min_element(seen), c.lo) << c.armour;
    EXPECT_EQ(*std::ranges::max_element(seen), c.hi) << c.armour;
    EXPECT_LT(seen.size(), 300u) << "some bites miss";
  }
}

TEST_F(Sandbox, ASidewinderLosesTheTrailAtTheHallAndNeverBitesInside) {
  place(52.0f, 150.0f);
  SidewinderSlot& s = sidewinder(2, 52.0f, 133.0f);
  s.aggro = true;
  // A bite is due in this very step, so the absence of damage shows that the Hall stopped it.
  // Losing the trail also winds the timer back up to 1.2.
  s.strike_timer = 0.0f;
  step();
  EXPECT_FALSE(s.aggro);
  EXPECT_FLOAT_EQ(s.strike_timer, 1.2f);
  EXPECT_EQ(log_texts(events),
            std::vector<std::string>{"[COMBAT] // a_desert_sidewinder loses your trail outside the Hall of Morrowgale."});
  EXPECT_TRUE(damages(events).empty());
}

TEST_F(Sandbox, TheHallEdgeCountsAsInside) {
  // These points lie on the west edge, on the far z edge and on a corner. The Hall spans x 42 to
  // 62 and z 137 to 173, edges included.
  for (const auto& [x, z] : {std::pair{42.0f, 150.0f}, std::pair{52.0f, 173.0f}, std::pair{62.0f, 137.0f}}) {
    place(x, z);
    EXPECT_TRUE(operator_shelter(w).in_hall) << x << "," << z;
  }
  place(41.99f, 150.0f);
  EXPECT_FALSE(operator_shelter(w).in_hall);
}

TEST_F(Sandbox, AChasingSidewinderKeepsOutOfTheSpawnCircleAndTheHall) {
  struct Case {
    const char* name;
    f32 avatar_x, avatar_z, snake_x, snake_z;
  };
  // The first snake starts inside the circle, about 8.06 from the origin, and must be outside
  // after one step. The second is lured to within 1.5 of the Hall's edge. The third has the whole
  // Hall between it and the operator.
  const Case cases[] = {
      {"operator at the spawn", 0.0f, 0.0f, 7.0f, 4.0f},
      {"operator just outside the Hall", 52.0f, 135.5f, 60.0f, 130.0f},
      {"operator beside the Hall's west wall", 41.0f, 150.0f, 66.0f, 150.0f},
  };
  for (const Case& c : cases) {
    place(c.avatar_x, c.avatar_z);
    SidewinderSlot& s = sidewinder(0, c.snake_x, c.snake_z);
    s.aggro = true;
    for (int i = 0; i < 200; ++i) {
      step();
      // The circle has radius 9; the small allowance is for float rounding when the snake is held
      // on its rim.
      EXPECT_GE(std::hypot(s.x, s.z), 9.0f - 1e-3f) << c.name;
      EXPECT_FALSE(in_hall_rect(s.x, s.z)) << c.name;
    }
  }
}

TEST_F(Sandbox, ARespawnedSidewinderReturnsToItsOrbit) {
  SidewinderSlot& s = w.sidewinders[3];
  s.hp = 0;
  // Shorter than one step, so the timer runs out within the single step below.
  s.respawn_timer = 0.04f;
  s.aggro = true;
  s.sentinel_marked = 1;
  step();
  EXPECT_EQ(s.hp, SIDEWINDER_HP);
  EXPECT_FALSE(s.aggro);
  EXPECT_EQ(s.sentinel_marked, 0);
  EXPECT_FLOAT_EQ(s.strike_timer, SIDEWINDER_STRIKE_TIMER);
  // With the clock pinned at 0 the orbit radius depends on the slot alone: 35 + 4.5 * sin(4.25) is
  // about 30.97 for slot 3.
  EXPECT_NEAR(std::hypot(s.x, s.z), 35.0f + 4.5f * std::sin(4.25f), 1e-3f);
}

// A blow on a casting operator: the creature step leaves the concentration
// check to the damage event, so misses and dodges never touch the cast and
// every blow writes exactly one combat line.
TEST_F(Sandbox, ABlowOnACastingOperatorLeavesTheCastToTheDamageEvent) {
  level(10);
  stats.skills[4] = 40;  // dodge, so some blows are dodged
  place(200.0f, -60.0f);
  CreatureSlot& s = scorpion(0, 200.0f, -57.5f, 10);
  s.aggro = true;
  int hits = 0, others = 0;
  for (int blow = 0; blow < 200; ++blow) {
    // The cast is started afresh for each blow, so one interrupted earlier could not hide behind
    // the next.
    begin_cast(w, 1, false, std::string("x"));
    s.attack_cooldown = 0.0f;
    events.clear();
    step();
    EXPECT_NE(w.cast_kind, NO_CAST) << blow;
    const std::vector<std::string> lines = log_texts(events);
    ASSERT_EQ(lines.size(), 1u) << blow;
    // rfind with position 0 matches only at the start of the line, which makes this a prefix test.
    EXPECT_EQ(lines[0].rfind("[COMBAT] // a_desert_scorpion ", 0), 0u) << lines[0];
    (damages(events).empty() ? others : hits) += 1;
  }
  // Both outcomes must have occurred, or the loop would have tested just one of the two paths.
  EXPECT_GT(hits, 0);
  EXPECT_GT(others, 0);
}

TEST_F(Sandbox, ASidewinderBiteOnACasterWritesOneLine) {
  place(20.0f, 0.0f);
  SidewinderSlot& s = sidewinder(0, 22.0f, 0.0f);
  s.aggro = true;
  // The same rule as for the scorpion, on the sidewinder's separate bite path and with a cast that
  // has no text.
  for (int bite = 0; bite < 50; ++bite) {
    begin_cast(w, 1, false, std::nullopt);
    s.strike_timer = 0.0f;
    events.clear();
    step();
    EXPECT_EQ(log_texts(events).size(), 1u);
    EXPECT_NE(w.cast_kind, NO_CAST);
  }
}

TEST_F(Sandbox, ScorpionVenomStartsAtTwelveOnEveryPoisoningHit) {
  level(10);
  CreatureSlot& s = scorpion(0, 200.0f, -57.5f, 14);
  s.aggro = true;
  int poisonings = 0;
  for (int blow = 0; blow < 400; ++blow) {
    // Reset before each blow to values a new poisoning must replace. Adding to the old time would
    // give 15, and leaving the fraction alone would keep 0.5.
    w.poison_secs = 3;
    w.poison_fraction = 0.5f;
    s.attack_cooldown = 0.0f;
    events.clear();
    step();
    if (w.poison_secs == 12) {
      ++poisonings;
      EXPECT_EQ(w.poison_fraction, 0.0f);
      EXPECT_EQ(damages(events).size(), 1u) << "only a hit poisons";
    } else {
      EXPECT_EQ(w.poison_secs, 3u);
    }
  }
  EXPECT_GT(poisonings, 0);
}

TEST_F(Sandbox, WhileSittingNoDefensiveSkillIsPractised) {
  level(10);
  stats.skills[3] = 1;
  stats.skills[4] = 1;
  CreatureSlot& s = scorpion(0, 200.0f, -57.5f, 10);
  s.aggro = true;
  // Counts the skill rises over 100 forced blows. The same scorpion is used sitting and standing,
  // so the second count proves that the first was zero because of the posture.
  auto skill_ups = [&] {
    int n = 0;
    for (int blow = 0; blow < 100; ++blow) {
      s.attack_cooldown = 0.0f;
      events.clear();
      step();
      n += static_cast<int>(std::ranges::count_if(
          events, [](const WorldEvent& e) { return std::holds_alternative<world_event::SetSkill>(e); }));
    }
    return n;
  };
  w.sitting = true;
  EXPECT_EQ(skill_ups(), 0);
  w.sitting = false;
  EXPECT_GT(skill_ups(), 0);
}

TEST_F(Sandbox, RoamingCreaturesThatNeverStartAFightAndOnesThatDo) {
  struct Case {
    std::size_t row;
    bool chases;
  };
  level(10);
  for (const Case c : {Case{35, false} /* caiman */, Case{0, false} /* sandwormling */, Case{43, true} /* croc */}) {
    // The slot index is also the row index in CREATURE_ROWS, so the list is made just long enough
    // for the creature to sit at its own row.
    w.sandbox_creatures.assign(c.row + 1, SandboxCreature{});
    SandboxCreature& cr = w.sandbox_creatures[c.row];
    cr.hp = cr.max_hp = 300;
    cr.kind = CREATURE_ROWS[c.row].kind;
    cr.level = CREATURE_ROWS[c.row].level;
    cr.home_x = cr.x = 300.0f;
    cr.home_z = cr.z = -60.0f;
    cr.attack_cooldown = 1.0f;
    place(303.0f, -60.0f);
    // A quarter of a second, well inside the 1 s cooldown, so the chase has to come from the
    // operator standing 3 away and not from a blow.
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(cr.aggro, c.chases) << c.row;
  }
}

TEST_F(Sandbox, ALandCreatureStopsAtTheOasisPoolEdge) {
  // Its wander ellipse reaches into the pool; the water's edge is where the
  // pool's ellipse value drops below about 0.826.
  w.sandbox_creatures.assign(31, SandboxCreature{});
  SandboxCreature& beetle = w.sandbox_creatures[30];  // a grotto beetle
  beetle.hp = beetle.max_hp = 100;
  beetle.kind = MobKind::GrottoBeetle;
  beetle.level = 8;
  beetle.home_x = beetle.x = -103.0f;
  // Home lies in the water: 12 / 14 squared is about 0.73. The beetle starts 1.25 further out, at
  // about 0.90, so its wandering pulls it toward the edge.
  beetle.home_z = 1734.0f;
  beetle.z = 1735.25f;
  // Far from the beetle, which leaves it wandering instead of chasing.
  place(0.0f, -300.0f);
  f32 closest = 10.0f;
  bool held_back = false;
  for (int i = 0; i < 2000; ++i) {
    const f32 before_x = beetle.x, before_z = beetle.z;
    step();
    const f32 ex = (beetle.x + 103.0f) / 15.0f, ez = (beetle.z - 1722.0f) / 14.0f;
    closest = std::min(closest, ex * ex + ez * ez);
    // Standing exactly still with zero ground speed is how a refused step into the water shows.
    if (beetle.x == before_x && beetle.z == before_z && beetle.ground_speed == 0.0f) held_back = true;
  }
  EXPECT_GT(closest, 0.82f);
  EXPECT_LT(closest, 0.9f);
  EXPECT_TRUE(held_back);
}

// [SECTION] Hall Sentinels

class Sentinels : public Sandbox {
 protected:
  // Creatures are not stepped here, so their own movement and respawn countdown do not run between
  // guard frames.
  void guard_frames(int n) {
    for (int i = 0; i < n; ++i) step_hall_sentinels(w, kCreatureStep, events);
  }
};

TEST_F(Sentinels, AKillOfTheTargetedScorpionClearsTheTarget) {
  struct Case {
    const char* name;
    std::optional<WorldTarget> target;
    bool cleared;
  };
  // A target is a kind plus a number, and both must match: sidewinder 2 stays targeted when
  // scorpion 2 dies.
  const Case cases[] = {
      {"the slain scorpion was targeted", WorldTarget{target::SandboxScorpion{2}}, true},
      {"another scorpion was targeted", WorldTarget{target::SandboxScorpion{3}}, false},
      {"a sidewinder with the same number was targeted", WorldTarget{target::SandboxDesertSnake{2}}, false},
  };
  for (const Case& c : cases) {
    // The guards moved and struck in the previous case, so each one starts from fresh posts.
    w.sentinels = initial_sentinels(0.0);
    events.clear();
    CreatureSlot& s = scorpion(2, 52.0f, 126.0f, 8);
    s.hp = 1;
    s.aggro = true;
    w.target = c.target;
    w.auto_attack = true;
    guard_frames(100);
    EXPECT_EQ(s.hp, 0) << c.name;
    // The full 60 can still be read after the remaining frames because nothing counts it down
    // here.
    EXPECT_FLOAT_EQ(s.respawn_timer, 60.0f) << c.name;
    EXPECT_FALSE(s.aggro) << c.name;
    EXPECT_EQ(!w.target.has_value(), c.cleared) << c.name;
    EXPECT_EQ(!w.auto_attack, c.cleared) << c.name;
    EXPECT_TRUE(has_line(events, "a_desert_scorpion has been slain by Sentinel_")) << c.name;
  }
}

TEST_F(Sentinels, EachThreatDrawsOneShoutAndStrikesFollowTheCooldown) {
  SidewinderSlot& s = sidewinder(0, 52.0f, 128.0f);
  // Enough to outlast the test: ten cleaves of at most 400 take 4000.
  s.hp = s.max_hp = 5000;
  guard_frames(120);  // 6 s
  const auto shouts = std::ranges::count_if(
      events, [](const WorldEvent& e) { return std::holds_alternative<world_event::SpeakerLine>(e); });
  EXPECT_EQ(shouts, 1);
  EXPECT_EQ(s.sentinel_marked, 1);
  EXPECT_TRUE(s.sentinel_assisted);
  std::vector<i32> cleaves;
  for (const std::string& l : log_texts(events)) {
    if (l.find(" cleaves a_desert_snake for ") == std::string::npos) continue;
    // Skips the five characters of " for " to reach the number; stoi stops at the first character
    // that is not a digit.
    const std::size_t at = l.find(" for ") + 5;
    cleaves.push_back(std::stoi(l.substr(at)));
  }
  // Two Sentinels, one strike per 1.2 s each once in reach.
  EXPECT_GE(cleaves.size(), 6u);
  // Two guards over 6 s at 1.2 s per strike make ten at most; the lower bound leaves time for
  // walking into reach.
  EXPECT_LE(cleaves.size(), 10u);
  for (i32 d : cleaves) {
    EXPECT_GE(d, 250);
    EXPECT_LE(d, 400);
  }
  const auto strikes = std::ranges::count_if(w.frame_effects, [](const WorldEffect& e) { return e.sound_kind == 7; });
  // One strike sound per cleave line, so neither can be issued without the other.
  EXPECT_EQ(static_cast<std::size_t>(strikes), cleaves.size());
}

TEST_F(Sentinels, WithNoThreatTheyWalkHome) {
  Sentinel& g = w.sentinels[0];
  // About 7.2 from home, to be covered in 40 frames, or 2 s. The guard must land exactly on its
  // post and stop, without a word.
  g.x = g.home_x + 6.0f;
  g.z = g.home_z - 4.0f;
  guard_frames(40);
  EXPECT_FLOAT_EQ(g.x, g.home_x);
  EXPECT_FLOAT_EQ(g.z, g.home_z);
  EXPECT_EQ(g.speed, 0.0f);
  EXPECT_TRUE(events.empty());
}

// [SECTION] Combat flag

TEST_F(Sandbox, InCombatFollowsAggressiveLivingCreaturesAndTheHunt) {
  EXPECT_FALSE(operator_in_combat(w));
  CreatureSlot& s = scorpion(1, 0.0f, 0.0f, 5);
  s.aggro = true;
  EXPECT_TRUE(operator_in_combat(w));
  // A running respawn timer counts as dead even though hp is still 200 and the aggro flag is set.
  s.respawn_timer = 5.0f;
  EXPECT_FALSE(operator_in_combat(w));
  w.worm_hp = 10;
  w.worm_engaged = true;
  EXPECT_TRUE(operator_in_combat(w));

  // A relay world takes its answer from the relay's mobs, where zero hp alone is enough to end
  // combat.
  VectorWorld relay = make_fixture_world(true);
  RelayMob& m = add_relay_mob(relay, 4, MobKind::GiantRat, 3, 0.0f, 0.0f);
  m.aggro = true;
  EXPECT_TRUE(operator_in_combat(relay));
  m.hp = 0;
  EXPECT_FALSE(operator_in_combat(relay));
}

}  // namespace
}  // namespace talvo
