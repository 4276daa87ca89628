/*
 * Drives the per-frame vitals functions in 0.1 s steps over a fixture world and checks what they
 * report and when. The ticks append to a shared event list; run() empties it before a frame and
 * stamps whatever that frame added, so tests can compare times, texts and amounts. Damage and
 * healing arrive as events that the tests do not apply, so hit points stay as set. The swing tests
 * call the swing function directly in a relay world, where timer, reach and target decide whether
 * an attack request goes out.
 */
#include "client/world/operator_vitals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "client/world/auto_attack_swing.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/classes.hpp"
#include "proto/water.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

constexpr f32 kVitalsStep = 0.1f;

// The time is the end of the frame that raised the event, in seconds since run() began, so the
// first frame gives 0.1.
struct Timed {
  f32 at;
  WorldEvent event;
};

class Vitals : public ::testing::Test {
 protected:
  // Declared before w because members are built in declaration order: the world time has to be
  // fixed before the fixture world is made.
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);
  OperatorFrameStats stats;
  // The fixed seed makes random outcomes repeat from one test run to the next.
  Xoshiro256 random{99};
  std::vector<WorldEvent> events;

  void SetUp() override {
    test::kill_sandbox_creatures(w);
    stats.level = 10;
    w.local_level = 10;
    // Hit points start full, so the healing tests must lower them first; source starts at 10 of 50
    // and has room to grow.
    stats.hp = stats.max_hp = 100;
    stats.second_src = 10;
    stats.second_max_src = 50;
  }
  VitalsStep vitals(bool in_combat = false, f32 dt = kVitalsStep) { return VitalsStep{dt, stats, in_combat, random}; }
  // Runs `seconds` of frames of `tick` and stamps each event with its time.
  template <class Tick>
  std::vector<Timed> run(f32 seconds, Tick tick) {
    std::vector<Timed> out;
    // Rounding keeps the frame count exact when the float quotient lands just under a whole
    // number. A half rounds up, so 6.05 s is 60.5 steps and runs 61 frames.
    const int frames = static_cast<int>(std::lround(seconds / kVitalsStep));
    for (int i = 1; i <= frames; ++i) {
      // Without this, events of earlier frames would be logged again with later times.
      events.clear();
      tick();
      for (WorldEvent& e : events) out.push_back({static_cast<f32>(i) * kVitalsStep, std::move(e)});
    }
    return out;
  }
};

template <class T>
std::vector<f32> times_of(const std::vector<Timed>& log) {
  std::vector<f32> out;
  for (const Timed& t : log)
    if (std::holds_alternative<T>(t.event)) out.push_back(t.at);
  return out;
}

std::vector<std::string> lines_of(const std::vector<Timed>& log) {
  std::vector<std::string> out;
  for (const Timed& t : log)
    if (const auto* l = std::get_if<world_event::LogLine>(&t.event)) out.push_back(l->text);
  return out;
}

// Returns void because ASSERT_EQ leaves the function with a bare return. The size check comes
// first so that the loop cannot index past the end of got, and 0.11 allows one frame of 0.1 s plus
// float error.
void expect_times(const std::vector<f32>& got, const std::vector<f32>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.11f) << what << " #" << i;
}

// [SECTION] Venom

TEST_F(Vitals, VenomBitesAtOneFourSevenAndTenSecondsAndNeverTakesTheLastPoint) {
  struct Case {
    i32 hp;
    std::vector<f32> bites;
  };
  // Bites come 3 s apart, the first after 1 s. They are not subtracted from stats.hp, so a victim
  // with 2 points still gets all four, while one with 1 point gets none but still sees the
  // wear-off line.
  for (const Case& c : {Case{100, {1, 4, 7, 10}}, Case{2, {1, 4, 7, 10}}, Case{1, {}}}) {
    stats.hp = c.hp;
    w.poison_secs = 12;
    // Clears the part of a second left by the previous case, which would shift the bite times of
    // this one.
    w.poison_fraction = 0.0f;
    const std::vector<Timed> log = run(14.0f, [&] { tick_poison(w, kVitalsStep, stats, events); });
    expect_times(times_of<world_event::PlayerDamaged>(log), c.bites, "venom");
    for (const Timed& t : log)
      if (const auto* d = std::get_if<world_event::PlayerDamaged>(&t.event)) {
        EXPECT_EQ(d->amount, 1);
      }
    EXPECT_EQ(lines_of(log), std::vector<std::string>{"The scorpion venom wears off."}) << c.hp;
    expect_times(times_of<world_event::LogLine>(log), {12}, "wear-off");
    EXPECT_EQ(w.poison_secs, 0u);
  }
}

// The countdown itself must stand still here, not just the bites: 12 seconds are still left after
// 5 s of frames.
TEST_F(Vitals, VenomWaitsInRelayMode) {
  w.relay_mode = true;
  w.poison_secs = 12;
  const std::vector<Timed> log = run(5.0f, [&] { tick_poison(w, kVitalsStep, stats, events); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(w.poison_secs, 12u);
}

// [SECTION] Breath

TEST_F(Vitals, DrowningFollowsItsTimeline) {
  struct Case {
    bool relay;
    std::vector<f32> damage_times;
  };
  for (const Case& c : {Case{false, {43, 49, 55}}, Case{true, {}}}) {
    // Assigning a new world also discards what SetUp did to the old one, so the swimming state is
    // set afresh for each case.
    w = make_fixture_world(c.relay);
    w.avatar_x = 0.0f;
    w.avatar_z = 2900.0f;
    w.swim_depth = 3.0f;
    w.endurance = 100.0f;
    // A precondition for the timeline: if the head were above water at this spot, none of the
    // times below would mean anything.
    ASSERT_TRUE(is_head_underwater(w.avatar_x, avatar_height(w), w.avatar_z, false, false));
    std::vector<f32> warnings;
    int frame = 0;
    f32 emptied_at = -1.0f;
    const std::vector<Timed> log = run(56.0f, [&] {
      ++frame;
      // Effects are cleared by hand because run() only clears events; a warning sound left in the
      // list would be counted again in each later frame.
      w.frame_effects.clear();
      EXPECT_TRUE(tick_breath_and_drowning(w, kVitalsStep, stats, false, events));
      if (emptied_at < 0.0f && w.endurance <= 0.0f) emptied_at = static_cast<f32>(frame) * kVitalsStep;
      for (const WorldEffect& e : w.frame_effects)
        if (e.sound_kind == DROWNING_WARNING_SOUND) warnings.push_back(static_cast<f32>(frame) * kVitalsStep);
    });
    // A full meter of 100 lasts 25 s, which is 4 per second. Warnings follow at 31 and 37 and
    // damage at 43, 49 and 55, so the steps after empty are 6 s apart.
    EXPECT_NEAR(emptied_at, 25.0f, 0.11f);
    expect_times(warnings, {31, 37}, "warnings");
    expect_times(times_of<world_event::PlayerDamaged>(log), c.damage_times, "drowning");
    std::vector<i32> amounts;
    for (const Timed& t : log)
      if (const auto* d = std::get_if<world_event::PlayerDamaged>(&t.event)) amounts.push_back(d->amount);
    if (!c.relay) {
      EXPECT_EQ(amounts, (std::vector<i32>{15, 25, 40}));
      EXPECT_EQ(lines_of(log), (std::vector<std::string>{"Your lungs burn for air!", "Your lungs burn for air!",
                                                          "[COMBAT] // You are drowning! You take 15 damage!",
                                                          "[COMBAT] // You are drowning! You take 25 damage!",
                                                          "[COMBAT] // You are drowning! You take 40 damage!"}));
    } else {
      // In relay mode the meter still drains and the warning sounds still play, but neither text
      // nor damage is raised locally.
      EXPECT_TRUE(log.empty());
    }
  }
}

TEST_F(Vitals, InsideTheHallNothingDrownsAndTheMeterRefills) {
  w.avatar_x = 52.0f;
  w.avatar_z = 150.0f;
  w.endurance = 50.0f;
  // This runs 61 frames, just past 6 s, and the meter gains 12 in that time.
  const std::vector<Timed> log = run(6.05f, [&] { tick_breath_and_drowning(w, kVitalsStep, stats, false, events); });
  EXPECT_TRUE(log.empty());
  EXPECT_NEAR(w.endurance, 62.0f, 1e-3f);
  w.endurance = 100.0f;
  // With a full meter and no water the function returns false; under water it returned true in
  // every frame.
  EXPECT_FALSE(tick_breath_and_drowning(w, kVitalsStep, stats, false, events));
}

// [SECTION] Casting

TEST_F(Vitals, CastProgress) {
  struct Case {
    const char* name;
    bool relay;
    f32 step_x;     // moved this far before the frame
    bool grounded;
    f32 elapsed;    // already elapsed
    int kind;       // expected event kind, -1 for none
    bool still_casting;
  };
  // The break threshold lies between a step of 0.15 and one of 0.16. A frame starting at 1.45 ends
  // at 1.55, late enough for ability 2 to complete, and a move in that same frame still wins over
  // completion.
  const Case cases[] = {
      {"a step of 0.16 breaks it", false, 0.16f, true, 0.0f, 0, false},
      {"a step of 0.15 does not", false, 0.15f, true, 0.0f, -1, true},
      {"a jump breaks it", false, 0.0f, false, 0.0f, 0, false},
      {"it completes on time", false, 0.0f, true, 1.45f, 19, false},
      {"moving away in the finishing frame breaks it", false, 0.2f, true, 1.45f, 0, false},
      {"the relay is told of a break", true, 0.2f, true, 0.0f, 20, false},
      {"the relay finishes casts itself", true, 0.0f, true, 1.45f, -1, true},
  };
  for (const Case& c : cases) {
    w.relay_mode = c.relay;
    w.avatar_x = 10.0f;
    w.avatar_z = 10.0f;
    // The cast has to begin before the step is added, since the distance moved is judged from
    // where it began. The elapsed time is set afterwards so that starting the cast cannot
    // overwrite it.
    begin_cast(w, 2, true, std::string("target_op"));
    w.cast_elapsed = c.elapsed;
    w.avatar_x += c.step_x;
    w.avatar_yaw = 2.0f;  // turning on the spot never matters
    w.grounded = c.grounded;
    events.clear();
    tick_casting(w, kVitalsStep, events);
    if (c.kind < 0) {
      EXPECT_TRUE(events.empty()) << c.name;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.name;
      // The number is the position of the alternative in the WorldEvent variant: 0 is LogLine and
      // 19 is CompleteCast. Adding or moving alternatives ahead of these changes the numbers in
      // the table.
      EXPECT_EQ(static_cast<int>(events[0].index()), c.kind) << c.name;
    }
    EXPECT_EQ(w.cast_kind != NO_CAST, c.still_casting) << c.name;
    if (c.kind == 0) {
      EXPECT_EQ(std::get<world_event::LogLine>(events[0]).text, "Your spell is interrupted.");
    }
    if (c.kind == 19) {
      const auto& done = std::get<world_event::CompleteCast>(events[0]);
      EXPECT_EQ(done.ability, 2);
      EXPECT_TRUE(done.self_target);
      EXPECT_EQ(done.target_name, std::optional<std::string>("target_op"));
      EXPECT_FLOAT_EQ(w.cast_complete_flash, 0.6f);
    }
  }
}

// No step is taken and the avatar is not airborne by the test's doing, so boarding alone has to
// end the cast.
TEST_F(Vitals, BoardingASkiffBreaksACast) {
  begin_cast(w, 2, false, std::nullopt);
  w.piloting = true;
  tick_casting(w, kVitalsStep, events);
  EXPECT_EQ(w.cast_kind, NO_CAST);
}

// [SECTION] Regeneration and practice

TEST_F(Vitals, HitPointsRegenerateOutOfCombatUnlessSwingingOnFoot) {
  struct Case {
    const char* name;
    bool auto_attack, piloting, in_combat;
    std::size_t heals;  // in 10 s
  };
  const Case cases[] = {
      {"idle", false, false, false, 2},
      {"auto-attack on foot", true, false, false, 0},
      {"auto-attack aboard a skiff", true, true, false, 2},
      {"in combat", false, false, true, 0},
  };
  // Heals are only counted, so hp stays at 50 through all cases and never reaches the maximum,
  // where healing would have no purpose.
  stats.hp = 50;
  for (const Case& c : cases) {
    w.regen_accumulator = 0.0f;
    w.auto_attack = c.auto_attack;
    w.piloting = c.piloting;
    const std::vector<Timed> log = run(10.0f, [&] { tick_hp_regeneration(w, vitals(c.in_combat), events); });
    EXPECT_EQ(times_of<world_event::HealHp>(log).size(), c.heals) << c.name;
  }
}

// Swinging pauses the count at 3.0 instead of clearing it, unlike source in combat, whose
// accumulator drops to zero.
TEST_F(Vitals, TheSwingKeepsTheRegenerationCountWaiting) {
  stats.hp = 50;
  w.regen_accumulator = 3.0f;
  w.auto_attack = true;
  run(5.0f, [&] { tick_hp_regeneration(w, vitals(), events); });
  EXPECT_FLOAT_EQ(w.regen_accumulator, 3.0f);
}

TEST_F(Vitals, SoakingSeatedInTheOasisPoolAddsFourSource) {
  struct Case {
    f32 x, z;
    bool soaking;
  };
  w.sit_blend = 1.0f;
  w.sitting = true;
  for (const Case c : {Case{-103.0f, 1722.0f, true}, Case{20.0f, 40.0f, false}}) {
    w.avatar_x = c.x;
    w.avatar_z = c.z;
    w.src_regen_accumulator = 0.0f;
    const std::vector<Timed> log = run(6.05f, [&] { tick_src_regeneration(w, vitals(), events); });
    // The expected base comes from the same function with the seated flag set, so the test pins
    // only the extra 4 of the pool and the fact that 61 frames yield exactly one restore.
    const i32 base = energy_regen_tick(c.x, c.z, true, 10, skills_of(stats));
    std::vector<i32> amounts;
    for (const Timed& t : log)
      if (const auto* r = std::get_if<world_event::RestoreSrc>(&t.event)) amounts.push_back(r->amount);
    EXPECT_EQ(amounts, std::vector<i32>{base + (c.soaking ? 4 : 0)}) << c.x;
  }
}

TEST_F(Vitals, SourceStopsInCombatAndAtTheMaximum) {
  // Starting at 5 shows that combat throws away progress already made.
  w.src_regen_accumulator = 5.0f;
  EXPECT_TRUE(run(6.0f, [&] { tick_src_regeneration(w, vitals(true), events); }).empty());
  EXPECT_EQ(w.src_regen_accumulator, 0.0f);
  stats.second_src = stats.second_max_src;
  EXPECT_TRUE(run(6.0f, [&] { tick_src_regeneration(w, vitals(), events); }).empty());
}

TEST_F(Vitals, SwimmingIsPractisedBesideThePierButNotOnItsDeck) {
  struct Case {
    const char* name;
    f32 x;
    f32 practised;  // accumulator after 5 s of moving
  };
  w.moving = true;
  // Both places share z 2700, and only x differs: 440 is on the deck, 452 is in the water. The 0.6
  // left after 5 s shows that the accumulator is not a plain sum of frame time.
  for (const Case& c : {Case{"on the deck", 440.0f, 0.0f}, Case{"swimming beside it", 452.0f, 0.6f}}) {
    w.avatar_x = c.x;
    w.avatar_z = 2700.0f;
    w.water_tick_accumulator = 0.0f;
    run(5.0f, [&] { tick_swim_practice(w, vitals(), events); });
    EXPECT_NEAR(w.water_tick_accumulator, c.practised, 1e-3f) << c.name;
  }
  w.moving = false;
  // A single frame without movement is enough to clear the accumulator.
  tick_swim_practice(w, vitals(), events);
  EXPECT_EQ(w.water_tick_accumulator, 0.0f);
}

TEST_F(Vitals, LongSwimsRaiseTheSwimmingSkill) {
  w.moving = true;
  w.avatar_x = 452.0f;
  w.avatar_z = 2700.0f;
  const std::vector<Timed> log = run(120.0f, [&] { tick_swim_practice(w, vitals(), events); });
  // Guards the loop below, which would pass without checking anything on an empty log. There,
  // std::get throws if an event is of another kind.
  ASSERT_FALSE(log.empty());
  for (const Timed& t : log) EXPECT_EQ(std::get<world_event::SetSkill>(t.event).skill, kSwimmingSkill);
}

// [SECTION] The swing

TEST(SwingDelay, IsTheWeaponDelayInTenthsAtLeastOneSecond) {
  struct Case {
    u32 delay;
    f32 secs;
  };
  // A delay of 7 would be 0.7 s and is raised to 1.0; 10 sits exactly on that floor, and 25 gives
  // 2.5.
  for (const Case c : {Case{7, 1.0f}, Case{10, 1.0f}, Case{25, 2.5f}, Case{28, 2.8f}})
    EXPECT_FLOAT_EQ(swing_delay_secs(c.delay), c.secs) << c.delay;
}

class RelaySwing : public Vitals {
 protected:
  // The base SetUp runs first for the stats, then its offline world is replaced by a relay one. A
  // weapon delay of 25 makes the timer 2.5 s after a swing.
  void SetUp() override {
    Vitals::SetUp();
    w = make_fixture_world(true);
    w.avatar_x = 100.0f;
    w.avatar_z = -100.0f;
    w.auto_attack = true;
    stats.weapon_delay = 25;
  }
  // A step of zero leaves the timer alone, so a call fires only if the test has already brought it
  // to zero.
  void swing() {
    events.clear();
    swing_auto_attack(w, 0.0f, stats, false, random, events);
  }
};

TEST_F(RelaySwing, ReachDependsOnTheMobKind) {
  struct Case {
    MobKind kind;
    f32 distance;
    bool fires;
  };
  // The large snake is reached at 4.0 but not at 4.5, while the giant rat is still reached at 4.8
  // and the sandworm at 6.5.
  for (const Case c : {Case{MobKind::AncientSandworm, 6.5f, true}, Case{MobKind::LargeSnake, 4.5f, false},
                       Case{MobKind::GiantRat, 4.8f, true}, Case{MobKind::LargeSnake, 4.0f, true}}) {
    w.relay_mobs.clear();
    add_relay_mob(w, 9, c.kind, 3, w.avatar_x + c.distance, w.avatar_z);
    w.target = target::Mob{9};
    w.swing_timer = 0.0f;
    w.endurance = 50.0f;
    swing();
    EXPECT_EQ(events.size(), c.fires ? 1u : 0u) << static_cast<int>(c.kind);
    // A target out of reach costs no endurance and only sets the short retry time. Auto-attack
    // stays on, as the next case fires without switching it on again.
    EXPECT_FLOAT_EQ(w.swing_timer, c.fires ? 2.5f : SWING_RETRY_SECS);
    EXPECT_FLOAT_EQ(w.endurance, c.fires ? 44.0f : 50.0f);
  }
}

TEST_F(RelaySwing, SwingsStillFireWithAnEmptyMeter) {
  add_relay_mob(w, 9, MobKind::LargeSnake, 3, w.avatar_x + 2.0f, w.avatar_z);
  w.target = target::Mob{9};
  w.endurance = 3.0f;
  swing();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<world_event::AttackMobRequest>(events[0]).mob_id, 9u);
  // A swing costs 6, so 3 would go below zero and is held at 0; the second swing then fires from
  // an empty meter.
  EXPECT_EQ(w.endurance, 0.0f);
  w.swing_timer = 0.0f;
  swing();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(RelaySwing, ATargetThatCannotBeFoughtTurnsAutoAttackOffSilently) {
  struct Case {
    const char* name;
    bool relay;
    std::optional<WorldTarget> target;
  };
  const Case cases[] = {
      {"an operator, online", true, WorldTarget{target::Operator{"someone"}}},
      {"a mob that is gone", true, WorldTarget{target::Mob{77}}},
      {"no target", true, std::nullopt},
      {"a relay mob, offline", false, WorldTarget{target::Mob{9}}},
      {"a Sentinel, offline", false, WorldTarget{target::Sentinel{0}}},
  };
  for (const Case& c : cases) {
    w.relay_mode = c.relay;
    w.target = c.target;
    // Switched on again for each case because the case before has just turned it off.
    w.auto_attack = true;
    w.swing_timer = 0.0f;
    swing();
    EXPECT_FALSE(w.auto_attack) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
  }
}

TEST_F(RelaySwing, TheTimerRunsDownBeforeASwingAndNotAboard) {
  add_relay_mob(w, 9, MobKind::LargeSnake, 3, w.avatar_x + 2.0f, w.avatar_z);
  w.target = target::Mob{9};
  w.swing_timer = 0.3f;
  events.clear();
  swing_auto_attack(w, 0.2f, stats, false, random, events);
  EXPECT_TRUE(events.empty());
  w.piloting = true;
  swing_auto_attack(w, 0.2f, stats, false, random, events);
  EXPECT_TRUE(events.empty());
  // The first call takes 0.3 down to 0.1, and the call aboard leaves it there. Back on foot, the
  // next 0.2 brings it past zero and the swing fires.
  EXPECT_NEAR(w.swing_timer, 0.1f, 1e-6f);
  w.piloting = false;
  swing_auto_attack(w, 0.2f, stats, false, random, events);
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace talvo
