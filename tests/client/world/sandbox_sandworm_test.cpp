/*
 * Drives the sandworm in fixed steps and checks its cycle of roaming, stalking, breaching,
 * surfacing and diving. A test places operator and worm, often forces a phase and its timer, then
 * calls frame(), which advances the world and appends to one event list. Results are read from the
 * world's worm fields, its corpses and effects, and the damage events. The step only reports
 * damage as an event; the WormKill test also applies the events, to cover the death that follows.
 */
#include "client/world/sandbox_sandworm.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "action_test_support.hpp"
#include "base/clock.hpp"
#include "base/random.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

constexpr f32 kWormStep = 0.05f;

// An open stretch of desert, far from every shelter.
constexpr f32 kOpenX = 150.0f;
constexpr f32 kOpenZ = -150.0f;

// `at` is the fixture clock after the frame in which the change was seen, so it can be up to one
// step late.
struct PhaseChange {
  f32 at;
  WormPhase phase;
};

// `pinned` is declared before the world so that the clock is already fixed when the world is
// built. The operator's 100000 HP outlasts strikes of at most 1450, so the corpse and death cases
// have to lower it themselves.
class Worm : public ::testing::Test {
 protected:
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);
  OperatorFrameStats stats;
  Xoshiro256 random{5};
  std::vector<WorldEvent> events;
  f32 clock = 0.0f;

  void SetUp() override {
    test::kill_sandbox_creatures(w);
    w.worm_hp = w.worm_max_hp;
    stats.level = 20;
    stats.hp = stats.max_hp = 100000;
    place(kOpenX, kOpenZ);
    put_worm(kOpenX, kOpenZ + 30.0f);
  }
  void place(f32 x, f32 z) {
    w.avatar_x = x;
    w.avatar_z = z;
  }
  void put_worm(f32 x, f32 z) {
    w.worm_x = x;
    w.worm_z = z;
  }
  void frame() {
    clock += kWormStep;
    step_sandbox_sandworm(w, SandboxStep{kWormStep, stats, false, random}, 100.0 + clock, events);
  }
  // Frames for `seconds`, noting each phase change with its time.
  std::vector<PhaseChange> watch(f32 seconds) {
    std::vector<PhaseChange> out;
    // Rounded, not truncated, because a quotient such as 12 / 0.05 can fall just under 240 in
    // floats and lose a frame. Two changes inside one frame would be recorded as one.
    const int n = static_cast<int>(std::lround(seconds / kWormStep));
    for (int i = 0; i < n; ++i) {
      const WormPhase before = w.worm_phase;
      frame();
      if (w.worm_phase != before) out.push_back({clock, w.worm_phase});
    }
    return out;
  }
  std::vector<i32> damages() const {
    std::vector<i32> out;
    for (const WorldEvent& e : events)
      if (const auto* d = std::get_if<world_event::PlayerDamaged>(&e)) out.push_back(d->amount);
    return out;
  }
};

TEST_F(Worm, RunsThroughItsPhasesAroundAStandingOperator) {
  const std::vector<PhaseChange> changes = watch(12.0f);
  // Hunt at once; 30 units at 15.2/s less the 6.8 reach, then 0.85 s of
  // charge; 0.45 s of eruption; 6.5 s surfaced; 1.8 s of diving.
  const std::vector<WormPhase> order{WormPhase::Stalking, WormPhase::Breaching, WormPhase::Surfaced,
                                     WormPhase::Submerging, WormPhase::Roaming};
  ASSERT_EQ(changes.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(changes[i].phase, order[i]) << i;
  const f32 erupt = changes[1].at;
  // Comes to 23.2 / 15.2 + 0.85, about 2.38 s, with a tolerance of roughly two frames. With the
  // later phases the cycle ends near 11.1 s, inside the 12 s watched and before the rest timer has
  // run out.
  EXPECT_NEAR(erupt, (30.0f - 6.8f) / 15.2f + 0.85f, 0.11f);
  EXPECT_NEAR(changes[2].at - erupt, 0.45f, 0.06f);
  EXPECT_NEAR(changes[3].at - changes[2].at, 6.5f, 0.06f);
  EXPECT_NEAR(changes[4].at - changes[3].at, 1.8f, 0.06f);
  EXPECT_GT(w.worm_rest_timer, 0.0f);  // no new hunt straight away
  EXPECT_FALSE(w.worm_engaged);

  // One eruption strike, then surfaced strikes 2.8 s apart.
  const std::vector<i32> hits = damages();
  ASSERT_EQ(hits.size(), 3u);
  for (i32 d : hits) {
    EXPECT_GE(d, 950);
    EXPECT_LE(d, 1450);
  }
  std::vector<f32> lifts;
  for (const WorldEffect& e : w.frame_effects) {
    EXPECT_EQ(e.sound_kind, 8);
    ASSERT_TRUE(e.position.has_value());
    // The ground under each effect is subtracted because the terrain is uneven; what is fixed is
    // the height above it.
    lifts.push_back(e.position->y - ground_height(e.position->x, e.position->z));
  }
  ASSERT_EQ(lifts.size(), 4u);
  EXPECT_NEAR(lifts[0], 3.0f, 1e-3f);
  EXPECT_NEAR(lifts[1], 2.4f, 1e-3f);
  EXPECT_NEAR(lifts[2], 2.0f, 1e-3f);
  EXPECT_NEAR(lifts[3], 2.0f, 1e-3f);
}

// Over a whole hunt the threat ring follows the phase, at the speed the step
// itself gives the worm: none on patrol, the stalking ring, then the tight
// ring from the breach through the dive.
TEST_F(Worm, ItsThreatRingFollowsEveryPhaseOfAHunt) {
  // Indexed by the numeric value of WormPhase, so the entries must keep the enum's order with
  // Roaming at 0. Reordering or adding phases means changing this table and `frames` too.
  const std::array<std::optional<f32>, 5> ring{std::nullopt, 15.2f, 3.6f, 3.6f, 3.6f};
  std::array<int, 5> frames{};
  for (int i = 0; i < static_cast<int>(12.0f / kWormStep); ++i) {
    frame();
    const std::size_t phase = static_cast<std::size_t>(w.worm_phase);
    ++frames[phase];
    const std::optional<SandwormThreat> t = sandworm_threat(w);
    ASSERT_EQ(t.has_value(), ring[phase].has_value()) << i;
    if (t) {
      ASSERT_EQ(t->radius, *ring[phase]) << i;
    }
  }
  // Without this a phase that was skipped would leave its ring unchecked and the test would still
  // pass. Roaming is counted after the dive, as the hunt starts in the first frame.
  for (std::size_t phase = 0; phase < frames.size(); ++phase) EXPECT_GT(frames[phase], 0) << phase;
}

TEST_F(Worm, ShelteredOperatorsAreNeverHunted) {
  struct Case {
    const char* name;
    f32 x, z;
    bool hunted;
  };
  const Case cases[] = {
      {"open desert", kOpenX, kOpenZ, true},
      {"inside the Hall", 52.0f, 150.0f, false},
      {"beside the hut", 235.0f + 10.0f, -195.0f, false},
      {"near the spawn", 30.0f, 40.0f, false},
      {"far north of the Hall", -300.0f, 400.0f, false},
  };
  for (const Case& c : cases) {
    // Phase and rest timer are reset because a hunt or a rest left by one case would decide the
    // next. The open desert case shows that this setup does start a hunt within one frame.
    w.worm_phase = WormPhase::Roaming;
    w.worm_rest_timer = 0.0f;
    place(c.x, c.z);
    put_worm(c.x + 20.0f, c.z);
    frame();
    EXPECT_EQ(w.worm_phase == WormPhase::Stalking, c.hunted) << c.name;
    EXPECT_EQ(sheltered_from_sandworm(w, stats.hp), !c.hunted) << c.name;
  }
  place(kOpenX, kOpenZ);
  EXPECT_TRUE(sheltered_from_sandworm(w, 0)) << "a fallen operator";
}

TEST_F(Worm, WalkingIntoShelterEndsTheHuntAndSurfacedItDives) {
  frame();
  ASSERT_EQ(w.worm_phase, WormPhase::Stalking);
  // Reaching shelter while stalked sends the worm straight back to roaming with a 3 s rest. Once
  // surfaced it has to go through the dive instead.
  place(235.0f, -190.0f);  // at the hut
  frame();
  EXPECT_EQ(w.worm_phase, WormPhase::Roaming);
  EXPECT_FLOAT_EQ(w.worm_rest_timer, 3.0f);

  w.worm_phase = WormPhase::Surfaced;
  w.worm_engaged = true;
  frame();
  EXPECT_EQ(w.worm_phase, WormPhase::Submerging);
  EXPECT_TRUE(damages().empty());
}

TEST_F(Worm, BriefPassesThroughItsReachDoNotMakeItErupt) {
  frame();
  ASSERT_EQ(w.worm_phase, WormPhase::Stalking);
  // Inside the reach for 0.5 s, away for 0.5 s, again and again.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 10; ++i) {
      // Three units is inside the 6.8 reach, but ten frames make 0.5 s, short of the 0.85 s
      // charge. Six rounds add up to 3 s, so a charge that was kept between visits would erupt.
      // Worm and phase timer are set again before each frame so that neither its own movement nor
      // time spent in the phase affects the result.
      put_worm(kOpenX, kOpenZ + 3.0f);
      w.worm_phase_timer = 0.0f;
      frame();
    }
    for (int i = 0; i < 10; ++i) {
      put_worm(kOpenX, kOpenZ + 60.0f);
      w.worm_phase_timer = 0.0f;
      frame();
    }
    EXPECT_EQ(w.worm_phase, WormPhase::Stalking) << round;
  }
}

TEST_F(Worm, AFastSkiffOutrunsItsTurnWhileAWalkerIsTrackedExactly) {
  struct Case {
    f32 speed;
    bool exact;
  };
  // The operator is a quarter turn away, about 1.57 rad. At speed 3 the worm faces it within one
  // frame; at 18 its turn is held to 2.6 rad/s, which is 0.13 rad in a 0.05 s step.
  for (const Case c : {Case{3.0f, true}, Case{18.0f, false}}) {
    w.worm_phase = WormPhase::Stalking;
    w.worm_phase_timer = 0.0f;
    w.worm_yaw = 0.0f;  // facing north, the operator due east
    put_worm(kOpenX, kOpenZ);
    place(kOpenX + 30.0f, kOpenZ);
    w.avatar_vx = c.speed;
    frame();
    if (c.exact) {
      EXPECT_NEAR(w.worm_yaw, std::numbers::pi_v<f32> / 2.0f, 1e-4f);
    } else {
      EXPECT_NEAR(w.worm_yaw, 2.6f * kWormStep, 1e-4f);
    }
  }
}

TEST_F(Worm, TheEruptionThrowsAPilotOffWithTheSkiffLeftWhereItWas) {
  mount_skiff_as_pilot(w, 0, 0.0);
  place(kOpenX, kOpenZ);
  w.piloted_skiff.x = kOpenX;
  w.piloted_skiff.z = kOpenZ;
  w.piloted_skiff.forward_speed = 2.0f;
  w.worm_phase = WormPhase::Breaching;
  // From this timer value the eruption's strike falls due in the next frame, so one call is enough
  // to reach it.
  w.worm_phase_timer = 0.17f;
  put_worm(kOpenX, kOpenZ + 2.0f);
  frame();
  EXPECT_FALSE(w.piloting);
  EXPECT_FALSE(w.seat_skiff.has_value());
  EXPECT_TRUE(w.grounded);
  EXPECT_FLOAT_EQ(w.skiffs[0].x, kOpenX);
  EXPECT_FLOAT_EQ(w.skiffs[0].z, kOpenZ);
  EXPECT_FALSE(w.skiffs[0].pilot_alias.has_value());
  EXPECT_EQ(w.skiffs[0].forward_speed, 0.0f);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(std::get<world_event::LogLine>(events[0]).text,
            "[SKIFF] // an_ancient_sandworm's eruption hurls you from the Sand Skiff!");
  EXPECT_EQ(damages().size(), 1u);
  // The strike is tried once per eruption.
  frame();
  frame();
  EXPECT_EQ(damages().size(), 1u);
}

TEST_F(Worm, OnlyALethalEruptionLeavesTheOperatorsCorpse) {
  struct Case {
    const char* name;
    WormPhase phase;
    f32 timer;
    i32 hp;
    std::size_t corpses;
  };
  // Strikes deal 950 to 1450, so 500 HP is lethal for any roll and 5000 for none. The surfaced
  // strike kills too but leaves no corpse here: that is left to whatever handles the damage event.
  const Case cases[] = {
      {"a lethal eruption", WormPhase::Breaching, 0.17f, 500, 1},
      {"an eruption survived", WormPhase::Breaching, 0.17f, 5000, 0},
      {"a lethal surfaced strike", WormPhase::Surfaced, 1.0f, 500, 0},
  };
  for (const Case& c : cases) {
    w.corpses.clear();
    events.clear();
    stats.hp = c.hp;
    w.worm_phase = c.phase;
    w.worm_phase_timer = c.timer;
    w.worm_struck = false;
    w.worm_bite_timer = 0.0f;
    put_worm(kOpenX, kOpenZ + 2.0f);
    frame();
    EXPECT_EQ(damages().size(), 1u) << c.name;
    EXPECT_EQ(w.corpses.size(), c.corpses) << c.name;
  }
}

// The eruption's corpse and the death that its damage event brings make
// one corpse between them.
TEST(WormKill, ALethalEruptionEndsWithExactlyOneCorpse) {
  ScopedWorldTime pinned{0.0};
  test::ActionRig rig;
  rig.world.worm_hp = rig.world.worm_max_hp;
  rig.world.avatar_x = kOpenX;
  rig.world.avatar_z = kOpenZ;
  rig.world.worm_x = kOpenX;
  rig.world.worm_z = kOpenZ + 2.0f;
  rig.world.worm_phase = WormPhase::Breaching;
  rig.world.worm_phase_timer = 0.17f;
  rig.sheet.hp = 300;
  OperatorFrameStats stats;
  stats.level = rig.sheet.level;
  stats.hp = rig.sheet.hp;
  stats.max_hp = rig.sheet.max_hp;
  std::vector<WorldEvent> events;
  Xoshiro256 random{3};
  step_sandbox_sandworm(rig.world, SandboxStep{kWormStep, stats, false, random}, 0.0, events);
  // The corpse must exist before the events are applied. Otherwise the count of one below could
  // come from the death alone and would not show that the two are merged.
  ASSERT_EQ(rig.world.corpses.size(), 1u);
  WorldActionContext ctx = rig.ctx();
  apply_world_events(ctx, std::move(events));
  ASSERT_EQ(rig.world.corpses.size(), 1u);
  EXPECT_TRUE(rig.world.corpses[0].is_player_corpse);
}

TEST_F(Worm, ADeadWormWaitsForItsCountdownAndReturnsToThePathStart) {
  place(-900.0f, 3000.0f);  // far away
  w.worm_hp = 0;
  w.worm_respawn_timer = 1.0f;
  w.worm_engaged = true;
  w.worm_phase = WormPhase::Surfaced;
  // Nineteen steps make 0.95 s of the 1 s countdown. Two more follow, not one, because repeated
  // float subtraction may leave a sliver after the twentieth.
  for (int i = 0; i < 19; ++i) frame();
  EXPECT_EQ(w.worm_hp, 0);
  EXPECT_FALSE(w.worm_engaged);
  frame();
  frame();
  EXPECT_EQ(w.worm_hp, w.worm_max_hp);
  EXPECT_EQ(w.worm_phase, WormPhase::Roaming);
  const PathPoint start = patrol_path_point(0.0f);
  EXPECT_NEAR(w.worm_x, start.x, 1.0f);
  EXPECT_NEAR(w.worm_z, start.z, 1.0f);
}

TEST_F(Worm, OnPatrolItFollowsThePath) {
  place(-900.0f, 3000.0f);  // far away
  const PathPoint start = patrol_path_point(0.0f);
  put_worm(start.x, start.z);
  w.worm_patrol_param = 0.0f;
  for (int i = 0; i < 200; ++i) frame();
  // Ten seconds at one unit per 18 s gives about 0.556. The position is then compared with the
  // path at that same parameter, so the two cannot drift apart unnoticed.
  EXPECT_NEAR(w.worm_patrol_param, 200 * kWormStep / 18.0f, 1e-4f);
  const PathPoint now = patrol_path_point(w.worm_patrol_param);
  EXPECT_FLOAT_EQ(w.worm_x, now.x);
  EXPECT_FLOAT_EQ(w.worm_z, now.z);
  EXPECT_FLOAT_EQ(w.worm_speed, WORM_PATROL_SPEED);
}

}  // namespace
}  // namespace talvo
