/*
 * Steps an avatar through a fixture world and checks walking, slopes, water, jumps, auto-follow,
 * sitting and sound cues. Controls and a frame time go into step_avatar_movement, which changes
 * the world in place and reports lines through events and cues through the world's frame effects.
 * The rules for steps, ledges, water speed and current are also called directly with bare numbers.
 * Tests that depend on water pin the world time first, because its surface moves with the tide.
 */
#include "client/world/avatar_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

using test::DRY_X;
using test::DRY_Z;
using test::HIGH_TIDE;
using test::lines;

// Holds what a step needs from one frame to the next: the world, the clock and the growing list of
// events. Events are not cleared between steps, so a test sees the lines of its whole run.
struct Stepper {
  VectorWorld w = make_fixture_world(false);
  std::vector<WorldEvent> events;
  bool busy = false;
  Instant now = 100.0;

  Stepper(f32 x, f32 z, f32 yaw = 0.0f) {
    test::kill_sandbox_creatures(w);
    w.avatar_x = x;
    w.avatar_z = z;
    w.avatar_yaw = yaw;
    // Set to match the starting place; otherwise the first step would count as a crossing of the
    // sector line and could log it.
    w.in_shoals_sector = z >= SECTOR_LINE_Z;
    // No skill, so swimming starts from the novice speed.
    w.swim_skill = 0;
  }
  void step(const MovementControls& c, f32 dt = 0.05f) {
    // The clock advances before the step, so the step sees the time at the end of its frame.
    now += dt;
    step_avatar_movement(w, c, dt, now, false, events, busy);
  }
};

MovementControls axes(f32 forward, f32 turn, f32 strafe) {
  MovementControls c;
  c.forward = forward;
  c.turn = turn;
  c.strafe = strafe;
  return c;
}

// Two full axes do not add up to 8.2 * 1.414 = 11.6; the diagonal is held to 8.2 * 1.07 = 8.774.
// With forward held, the turn axis counts as a strafe and gives the same speed.
TEST(AvatarWalking, SpeedByAxes) {
  const ScopedWorldTime t(HIGH_TIDE);
  struct Case {
    const char* what;
    MovementControls controls;
    f32 speed;
  };
  const Case cases[] = {
      {"forward", axes(1, 0, 0), 8.2f},
      {"back", axes(-1, 0, 0), 8.2f},
      {"strafe", axes(0, 0, 1), 8.2f},
      {"forward and strafe: diagonal", axes(1, 0, 1), 8.774f},
      {"forward and turn: turn strafes", axes(1, 1, 0), 8.774f},
      {"half forward", axes(0.5f, 0, 0), 4.1f},
      {"still", axes(0, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stepper s(DRY_X, DRY_Z);
    s.step(c.controls);
    EXPECT_NEAR(std::hypot(s.w.avatar_vx, s.w.avatar_vz), c.speed, 1e-3f);
    // The distance must agree with the velocity: 8.2 over 0.05 s is 0.41.
    EXPECT_NEAR(std::hypot(s.w.avatar_x - DRY_X, s.w.avatar_z - DRY_Z), c.speed * 0.05f, 1e-3f);
  }
}

TEST(AvatarWalking, TurnAxisTurnsInPlaceOnlyWithoutForward) {
  const ScopedWorldTime t(HIGH_TIDE);
  struct Case {
    const char* what;
    MovementControls controls;
    f32 yaw_change;
    bool moves;
  };
  MovementControls slow = axes(0, 1, 0);
  slow.turn_keys_held = true;
  MovementControls steering = axes(0, 1, 0);
  steering.pointer_steering = true;
  const Case cases[] = {
      {"turn alone", axes(0, 1, 0), 1.55f * 0.1f, false},
      {"turn left alone", axes(0, -1, 0), -1.55f * 0.1f, false},
      {"shift-turn", slow, 0.18f * 1.55f * 0.1f, false},
      {"turn with forward strafes", axes(1, 1, 0), 0.0f, true},
      {"pointer steering: the turn axis strafes", steering, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stepper s(DRY_X, DRY_Z, 1.0f);
    s.step(c.controls, 0.1f);
    EXPECT_NEAR(s.w.avatar_yaw, 1.0f + c.yaw_change, 1e-5f);
    // Exact comparison: an avatar turning in place must not shift at all.
    EXPECT_EQ(s.w.avatar_x != DRY_X, c.moves);
  }
}

// The old velocity is dropped within a single step, without any glide.
TEST(AvatarWalking, StandingStillClearsTheVelocity) {
  const ScopedWorldTime t(HIGH_TIDE);
  Stepper s(DRY_X, DRY_Z);
  s.w.avatar_vx = 3.0f;
  s.w.avatar_vz = -2.0f;
  s.step(axes(0, 0, 0));
  EXPECT_EQ(s.w.avatar_vx, 0.0f);
  EXPECT_EQ(s.w.avatar_vz, 0.0f);
  EXPECT_EQ(s.w.avatar_x, DRY_X);
  EXPECT_EQ(s.w.avatar_z, DRY_Z);
  EXPECT_FALSE(s.w.moving);
}

TEST(StepAccepted, RiseAndSlope) {
  struct Case {
    const char* what;
    StepTerrain step;
    bool accepted;
  };
  // g0, g1, h, feet, z, canyon wall, outside corridor, grounded
  const Case cases[] = {
      {"rise 0.45 on any slope", {0, 0.45f, 0.1f, 0, 0, 0, false, true}, true},
      {"rise 0.46, slope 0.9", {0, 0.46f, 0.46f / 0.9f, 0, 0, 0, false, true}, true},
      {"rise 0.5 over 0.5 grounded", {0, 0.5f, 0.5f, 0, 0, 0, false, true}, false},
      {"rise 0.5 over 0.5 airborne, ground within 1.05 of the feet", {0, 0.5f, 0.5f, 0, 0, 0, false, false}, true},
      {"airborne but ground 1.1 above the feet", {0, 0.5f, 0.5f, -0.6f, 0, 0, false, false}, false},
      {"airborne, rise 2.5", {0, 2.5f, 0.5f, 2.0f, 0, 0, false, false}, false},
      {"airborne, rise 2.4", {0, 2.4f, 0.5f, 2.0f, 0, 0, false, false}, true},
      {"no plane move", {0, 5.0f, 0.001f, 0, 0, 0, false, true}, true},
      {"pass: airborne inside the corridor", {0, 0.5f, 0.5f, 0, 1600, 2.0f, false, false}, true},
      {"pass: canyon wall above 2.2", {0, 0.5f, 0.5f, 0, 1600, 2.3f, false, false}, false},
      {"pass: outside the corridor", {0, 0.5f, 0.5f, 0, 1600, 0, true, false}, false},
      {"pass: grounded", {0, 0.5f, 0.5f, 0, 1600, 0, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(step_accepted(c.step), c.accepted);
  }
}

// A smooth slope walks the same at every frame rate: a frame's move of h
// over slope s rises s*h, and a move shorter than the step span is judged
// by the rise over the span. A kerb is still one step.
TEST(StepAccepted, TheSameSlopesWalkAtEveryFrameRate) {
  const auto slope_step = [](f32 slope, f32 h) {
    StepTerrain t{0, slope * h, h, 0, 0, 0, false, true};
    // Short moves need the rise over the whole span. At 240 frames a second a slope of 3.2 rises
    // only 0.11 per frame, which would pass as a small step if judged by itself, and the avatar
    // could climb it frame by frame.
    if (h < STEP_SPAN) t.span_rise = slope * STEP_SPAN;
    return t;
  };
  // 0.89 and 0.91 lie close on either side of the slope of 0.9 accepted above.
  for (const f32 slope : {0.5f, 0.85f, 0.89f, 0.91f, 0.95f, 1.2f, 2.0f, 3.2f}) {
    const bool walkable = slope <= STEP_SLOPE;
    for (const f32 fps : {10.0f, 30.0f, 60.0f, 144.0f, 240.0f}) {
      SCOPED_TRACE(testing::Message() << "slope " << slope << " at " << fps << " fps");
      EXPECT_EQ(step_accepted(slope_step(slope, WALK_SPEED / fps)), walkable);
    }
  }
  // A kerb of 0.45 under a short move climbs; one of 0.5 does not.
  StepTerrain kerb{0, 0.45f, 0.1f, 0, 0, 0, false, true};
  // A kerb rises once and is then flat, so the rise over the span is no more than the kerb itself.
  // Both fields have to change together when the kerb grows to 0.5.
  kerb.span_rise = 0.45f;
  EXPECT_TRUE(step_accepted(kerb));
  kerb.g1 = 0.5f;
  kerb.span_rise = 0.5f;
  EXPECT_FALSE(step_accepted(kerb));
}

// A fall starts only from the ground and only for a drop above 0.3; smaller drops are walked down.
// Under the pier and over deep water the same 0.31 does not start one.
TEST(StepsOffLedge, DropOverThreeTenths) {
  struct Case {
    const char* what;
    f32 drop;
    bool grounded, under_pier, deep_water;
    bool falls;
  };
  const Case cases[] = {
      {"0.31 drop", 0.31f, true, false, false, true},
      {"0.29 drop", 0.29f, true, false, false, false},
      {"already airborne", 0.31f, false, false, false, false},
      {"under the pier", 0.31f, true, true, false, false},
      {"into deep water", 0.31f, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(steps_off_ledge(1.0f, 1.0f - c.drop, c.grounded, c.under_pier, c.deep_water), c.falls);
  }
}

TEST(WaterSpeedFactor, BySkillAndDepth) {
  struct Case {
    const char* what;
    f32 immersion;
    u32 skill;
    bool ducking;
    f32 factor;
  };
  // Swimming speeds are given as shares of the walking speed of 8.2: the novice gets 0.88 / 8.2 =
  // 0.107, and skill 200 gets 4.55 / 8.2 = 0.555.
  const f32 novice = 0.88f / 8.2f;
  const f32 master = (2.52f + 0.88f + 1.15f) / 8.2f;
  const Case cases[] = {
      {"dry", 0.0f, 0, false, 1.0f},
      {"dry, ducking", 0.0f, 0, true, 0.55f},
      {"ankle deep", 0.31f, 0, false, 1.0f},
      {"wading starts at 0.72", 0.32f, 0, false, 0.72f},
      {"wading waist deep, novice floor 0.38", 0.71f, 0, false, 0.72f + (0.38f - 0.72f) * 0.5f},
      {"swimming novice", 1.1f, 0, false, novice},
      {"swimming, ducking does not slow", 1.5f, 0, true, novice},
      {"swimming skill 200", 1.5f, 200, false, master},
      {"skill above 200 counts as 200", 1.5f, 900, false, master},
  };
  // Between 0.32 and 1.1 the factor slides from 0.72 down to 0.38. At 0.71, halfway, it is 0.72 -
  // 0.17 = 0.55. From 1.1 on, swimming takes over and skill decides.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(water_speed_factor(c.immersion, c.skill, c.ducking), c.factor, 1e-5f);
  }
}

// A point of open sea deeper than 1.65 at high tide, far from the pier and
// the sheltered channels.
constexpr f32 SEA_X = 0.0f;
constexpr f32 SEA_Z = 3000.0f;

TEST(SeaCurrent, DriftsSwimmersNorth) {
  const ScopedWorldTime t(HIGH_TIDE);
  // Preconditions, not results: if the terrain or the tide changed so that this point was shallow,
  // the drift expected below would mean nothing.
  ASSERT_GT(water_surface(SEA_X, SEA_Z, HIGH_TIDE).depth, 1.65f);
  Stepper s(SEA_X, SEA_Z);
  ASSERT_GE(immersion_depth(SEA_X, SEA_Z, avatar_height(s.w)), SWIM_IMMERSION);
  // With no input, whatever motion follows comes from the current. One rounding of 2.4e-4 over 0.1
  // s is 2.4e-3 of speed, which the tolerance of 3e-3 just covers.
  s.step(axes(0, 0, 0), 0.1f);
  // Positions near z 3000 carry about 2.4e-4 of rounding per step.
  EXPECT_NEAR(s.w.avatar_vz, 1.3f, 3e-3f);
  EXPECT_LE(std::fabs(s.w.avatar_vx), 0.22f * 1.3f + 1e-4f);
  // 1.3 north for 0.1 s is 0.13.
  EXPECT_NEAR(s.w.avatar_z, SEA_Z + 0.13f, 1e-3f);
}

TEST(SeaCurrent, NoneInShelterOrOutOfTheSea) {
  const ScopedWorldTime t(HIGH_TIDE);
  struct Case {
    const char* what;
    f32 x, z;
  };
  const Case cases[] = {
      {"inside the channel at x 315", 315.0f, 2895.0f},
      {"beside the pier", 440.0f + 3.2f + 3.0f, 2700.0f},
      {"south of the coast", DRY_X, DRY_Z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stepper s(c.x, c.z);
    // Asked directly rather than through a step, so exact zeros can be expected with no rounding
    // of positions in the way.
    const PlaneVector v = sea_current(s.w, 12.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
  }
}

// Jump height is measured from the ground, so a swimmer's jump has to start at the water's height
// above the sea bed, less 0.3. Starting from 0 would launch the avatar from the bottom.
TEST(AvatarJump, FromDeepWaterStartsJustUnderTheSurface) {
  const ScopedWorldTime t(HIGH_TIDE);
  Stepper s(SEA_X, SEA_Z);
  const WaterSample water = water_surface(SEA_X, SEA_Z, HIGH_TIDE);
  const f32 ground = ground_height(SEA_X, SEA_Z);
  s.w.endurance = 5.0f;
  MovementControls jump;
  jump.jump_pressed = true;
  // A very short step, so the height still shows the starting point: the rise adds only 6.8 *
  // 0.001 = 0.0068.
  const f32 dt = 0.001f;
  s.step(jump, dt);
  EXPECT_FALSE(s.w.grounded);
  EXPECT_EQ(s.w.swim_depth, 0.0f);
  EXPECT_NEAR(s.w.jump_height, water.surface - 0.3f - ground + 6.8f * dt, 1e-3f);
  EXPECT_NEAR(s.w.jump_velocity, 6.8f - 18.0f * dt, 1e-4f);
  EXPECT_EQ(s.w.endurance, 0.0f);  // a jump needs no endurance left
  EXPECT_TRUE(s.w.board_request);
}

TEST(AvatarJump, OnDryGroundRisesAndLands) {
  const ScopedWorldTime t(HIGH_TIDE);
  Stepper s(DRY_X, DRY_Z);
  s.w.endurance = 50.0f;
  s.w.ducking = true;
  MovementControls jump;
  jump.jump_pressed = true;
  s.step(jump, 0.05f);
  EXPECT_FALSE(s.w.ducking);
  // A jump costs 12 endurance. The swimmer above had only 5 and ended at 0, so the cost is held
  // there and does not go negative.
  EXPECT_EQ(s.w.endurance, 38.0f);
  // The step moves with the full 6.8 before gravity is taken off; the other way round would give
  // 5.9 * 0.05 = 0.295.
  EXPECT_NEAR(s.w.jump_height, 6.8f * 0.05f, 1e-5f);
  // The press itself was the first step. Each step takes 0.9 off the speed, so the height is still
  // 0.04 after 16 steps and would be negative after 17, the upper bound below. The limit of 100
  // ends the loop if the avatar never lands.
  int frames = 1;
  while (!s.w.grounded && frames < 100) {
    s.step(MovementControls{}, 0.05f);
    ++frames;
  }
  // 6.8 up against 18 down: back on the ground after about 0.76 s.
  EXPECT_TRUE(s.w.grounded);
  EXPECT_GE(frames, 15);
  EXPECT_LE(frames, 17);
  EXPECT_EQ(s.w.jump_height, 0.0f);
  EXPECT_FALSE(s.w.board_request);  // landed without a skiff in reach
}

TEST(SectorLine, LogsOfflineOnlyAndOncePerCrossing) {
  const ScopedWorldTime t(HIGH_TIDE);
  for (const bool relay : {false, true}) {
    SCOPED_TRACE(relay ? "online" : "offline");
    Stepper s(DRY_X, DRY_Z);
    s.w.relay_mode = relay;
    // Contradicts the position on purpose, undoing what the constructor set, so the first step
    // sees a crossing. That step corrects the flag, which keeps the second one silent.
    s.w.in_shoals_sector = true;  // it was north of the line
    s.step(MovementControls{});
    s.step(MovementControls{});
    EXPECT_FALSE(s.w.in_shoals_sector);
    const std::vector<std::string> expected =
        relay ? std::vector<std::string>{} : std::vector<std::string>{"Entering Sector ALOS-04 // Oasis of Alos"};
    EXPECT_EQ(lines(s.events), expected);
  }
}

TEST(AutoFollow, ForwardAxisByDistance) {
  const ScopedWorldTime t(HIGH_TIDE);
  // night_owl stands still at (-8.9, 4.9) in the offline sandbox.
  struct Case {
    const char* what;
    f32 distance;
    f32 speed;  // 8.2 x the forward axis the follow gives
  };
  const Case cases[] = {
      {"2.79: input left alone", 2.79f, 0.0f},
      {"3.1: half", 3.1f, 4.1f},
      {"4.0: full", 4.0f, 8.2f},
      {"tiny gap still creeps at 0.35", 2.92f, 0.35f * 8.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Placed due west of the operator and facing elsewhere, so the follow has to turn the avatar
    // to pi / 2.
    Stepper s(-8.9f - c.distance, 4.9f, 3.0f);
    // The party name differs from the followed alias by a leading @, capitals and a trailing
    // space, and must still match.
    add_party_member(s.w, "op-owl", "@Night_Owl ");
    s.w.auto_follow_alias = "night_owl";
    // The controls are empty, so any speed comes from the follow. The heading changes by about
    // 1.43 in this one step, far more than the 0.155 that the turn keys allow, so it is set
    // outright.
    s.step(MovementControls{}, 0.1f);
    EXPECT_NEAR(s.w.avatar_yaw, std::numbers::pi_v<f32> / 2.0f, 1e-4f);  // facing east, at it
    EXPECT_NEAR(std::hypot(s.w.avatar_vx, s.w.avatar_vz), c.speed, 1e-3f);
    EXPECT_TRUE(s.w.auto_follow_alias.has_value());
    EXPECT_TRUE(lines(s.events).empty());
  }
}

// Distance, party and own input each end the follow alone. In the last case the operator is near
// and in the party, so the strafe is the only cause.
TEST(AutoFollow, StopsWithOneLine) {
  const ScopedWorldTime t(HIGH_TIDE);
  struct Case {
    const char* what;
    f32 distance;
    bool in_party;
    MovementControls controls;
  };
  const Case cases[] = {
      {"just past 120", 120.01f, true, MovementControls{}},
      {"not in the party", 5.0f, false, MovementControls{}},
      {"own input", 5.0f, true, axes(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stepper s(-8.9f - c.distance, 4.9f);
    if (c.in_party) add_party_member(s.w, "op-owl", "night_owl");
    s.w.auto_follow_alias = "night_owl";
    s.step(c.controls, 0.1f);
    // A second step with the same cause must add no second line, because the alias is already
    // cleared.
    s.step(c.controls, 0.1f);
    EXPECT_FALSE(s.w.auto_follow_alias.has_value());
    EXPECT_EQ(lines(s.events), std::vector<std::string>{"You are no longer auto-following."});
  }
}

TEST(Sitting, SitKeyTogglesAndEndsAutoAttack) {
  const ScopedWorldTime t(HIGH_TIDE);
  Stepper s(DRY_X, DRY_Z);
  s.w.auto_attack = true;
  s.w.auto_run_mode = 1;
  MovementControls sit;
  sit.sit_pressed = true;
  // 0.275 s brings the sitting pose to half. The blend is a matter of time, while the sitting flag
  // is set at once.
  s.step(sit, 0.275f);
  EXPECT_TRUE(s.w.sitting);
  EXPECT_FALSE(s.w.auto_attack);
  EXPECT_EQ(s.w.auto_run_mode, 0);
  EXPECT_NEAR(s.w.sit_blend, 0.5f, 1e-5f);
  EXPECT_EQ(lines(s.events), std::vector<std::string>{"Auto-attack OFF (sitting)."});
  s.step(axes(1, 0, 0), 0.1f);  // moving stands it up
  EXPECT_FALSE(s.w.sitting);
}

TEST(WaterCues, WadingStepsByDistance) {
  const ScopedWorldTime t(HIGH_TIDE);
  Stepper s(DRY_X, DRY_Z);
  // Leftovers of an earlier wade, planted so that the reset on dry ground can be seen.
  s.w.last_water_depth = 0.5f;
  s.w.stroke_accumulator = 1.6f;
  // Dry ground: the stride resets and nothing sounds.
  s.step(axes(1, 0, 0));
  EXPECT_EQ(s.w.stroke_accumulator, 0.0f);
  EXPECT_EQ(s.w.last_water_depth, 0.0f);
  EXPECT_TRUE(s.w.frame_effects.empty());
}

TEST(WaterCues, SplashOnEnteringDeepWater) {
  const ScopedWorldTime t(HIGH_TIDE);
  Stepper s(SEA_X, SEA_Z);
  // Falling fast from just above the surface into deep water.
  s.w.grounded = false;
  const f32 ground = ground_height(SEA_X, SEA_Z);
  const WaterSample water = water_surface(SEA_X, SEA_Z, HIGH_TIDE);
  // Height is counted from the sea bed, so this is 0.05 above the surface. One step at -20 for
  // 0.05 s falls 1.0, which carries the avatar through the surface within the frame.
  s.w.jump_height = water.surface - ground + 0.05f;
  s.w.jump_velocity = -20.0f;
  s.step(MovementControls{}, 0.05f);
  // Stops the test here if no cue was made, since the next line reads the first one.
  ASSERT_EQ(s.w.frame_effects.size(), 1u);
  const WorldEffect& e = s.w.frame_effects[0];
  EXPECT_EQ(e.sound_kind, static_cast<u8>(WaterSound::Splash));
  EXPECT_FALSE(e.position.has_value());  // at the listener
  EXPECT_FLOAT_EQ(e.intensity, 1.0f);    // a fall lands at full strength
}

}  // namespace
}  // namespace talvo
