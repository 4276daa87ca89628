/*
 * Checks how drawn positions, headings and walk phases follow the samples received for moving
 * figures. Each call to smooth_entity_motion moves the shown pose a fraction k = 1 - exp(-14 * dt)
 * towards the sample, led ahead by its velocity, and returns whether the figure still counts as
 * moving. The wrappers tested at the end apply the same fraction to mobs, skiffs and sentinels,
 * each with its own field names.
 */
#include "client/world/motion_smoothing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace talvo {
namespace {

MotionSmoother at_rest(f32 x, f32 z) {
  MotionSmoother m;
  m.shown_x = m.sample_x = x;
  m.shown_z = m.sample_z = z;
  return m;
}

TEST(SmoothEntityMotion, LeadTimeIsCappedAndNeverNegative) {
  struct Case {
    const char* what;
    Instant sample_instant;
    Instant now;
    f32 expected_target_x;  // sample x 10 moving at 5 per second
  };
  // The lead is now minus the sample time, held between 0 and 0.1 seconds: 0.04 * 5 adds 0.2,
  // while an age of 2 seconds adds 0.5 rather than 10.
  const Case cases[] = {
      {"fresh sample", 1.0, 1.0, 10.0f},
      {"0.04 s old", 1.0, 1.04, 10.2f},
      {"older than 0.1 s: exactly 0.1 s ahead", 1.0, 3.0, 10.5f},
      {"sample stamped after now", 2.0, 1.0, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionSmoother m = at_rest(0.0f, 0.0f);
    m.sample_x = 10.0f;
    m.velocity_x = 5.0f;
    m.sample_instant = c.sample_instant;
    const f32 dt = 0.05f;
    const f32 k = 1.0f - std::exp(-14.0f * dt);
    smooth_entity_motion(m, dt, c.now, 2.5f);
    EXPECT_NEAR(m.shown_x, k * c.expected_target_x, 1e-4f);
  }
}

TEST(SmoothEntityMotion, ZeroStepMovesNothing) {
  MotionSmoother m = at_rest(0.0f, 0.0f);
  m.sample_x = 4.0f;
  m.sample_yaw = 1.0f;
  m.walk_phase = 0.5f;
  smooth_entity_motion(m, 0.0f, 0.0, 2.5f);
  EXPECT_EQ(m.shown_x, 0.0f);
  EXPECT_EQ(m.shown_yaw, 0.0f);
  EXPECT_EQ(m.walk_phase, 0.5f);
  EXPECT_EQ(m.smoothed_speed, 0.0f);
}

TEST(SmoothEntityMotion, HeadingTurnsTheShortWayAcrossZero) {
  MotionSmoother m = at_rest(0.0f, 0.0f);
  m.shown_yaw = 6.2f;
  m.sample_yaw = 0.1f;
  const f32 dt = 0.02f;
  const f32 k = 1.0f - std::exp(-14.0f * dt);
  // Going down instead would be a turn of about 6.1. With k near 0.244 the heading ends near
  // 6.245, still short of the wrap at 2 pi.
  const f32 w = 0.1f + 2.0f * std::numbers::pi_v<f32> - 6.2f;  // about 0.183
  smooth_entity_motion(m, dt, 0.0, 2.5f);
  EXPECT_NEAR(m.shown_yaw, std::fmod(6.2f + k * w, 2.0f * std::numbers::pi_v<f32>), 1e-4f);
  EXPECT_GT(m.shown_yaw, 6.2f);
}

TEST(SmoothEntityMotion, StoppedFigureReportsMovingUntilItsSpeedDecays) {
  MotionSmoother m = at_rest(3.0f, 3.0f);
  m.smoothed_speed = 4.0f;
  int frames = 0;
  while (smooth_entity_motion(m, 1.0f / 60.0f, 0.0, 2.5f)) {
    ++frames;
    // Ends the loop if the speed fails to decay.
    ASSERT_LT(frames, 100);
  }
  // 4 * 0.68^n <= 0.12 first holds at n = 10: nine frames still report moving.
  EXPECT_EQ(frames, 9);
  EXPECT_LE(m.smoothed_speed, 0.12f);
}

TEST(SmoothEntityMotion, WalkPhaseRateIsClamped) {
  struct Case {
    const char* what;
    f32 speed;   // reported speed, held for the frame
    f32 stride;
    f32 rate;    // expected phase radians per second
  };
  const Case cases[] = {
      {"slow walk: at least 2.2", 0.5f, 1.0f, 2.2f},
      {"fast run: at most 16", 20.0f, 5.4f, 16.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionSmoother m = at_rest(0.0f, 0.0f);
    // Velocity and smoothed speed start equal, so smoothing leaves the speed unchanged for this
    // frame and the phase can be worked out: 2.2 * 0.05 gives 0.11.
    m.velocity_x = c.speed;
    m.smoothed_speed = c.speed;
    const f32 dt = 0.05f;
    smooth_entity_motion(m, dt, 0.0, c.stride);
    EXPECT_NEAR(m.walk_phase, c.rate * dt, 1e-5f);
  }
}

TEST(SmoothEntityMotion, SlowFigureKeepsItsPhase) {
  MotionSmoother m = at_rest(0.0f, 0.0f);
  // At this speed the minimum rate of 2.2 must not apply, or the phase would grow by 0.11 here.
  m.walk_phase = 1.0f;
  m.velocity_x = 0.1f;
  m.smoothed_speed = 0.1f;
  smooth_entity_motion(m, 0.05f, 0.0, 2.5f);
  EXPECT_EQ(m.walk_phase, 1.0f);
}

TEST(MobStride, ByKind) {
  EXPECT_FLOAT_EQ(mob_stride(MobKind::DesertSnake), 3.2f);
  EXPECT_FLOAT_EQ(mob_stride(MobKind::DesertScorpion), 5.4f);
  EXPECT_FLOAT_EQ(mob_stride(MobKind::AncientSandworm), 2.6f);
  EXPECT_FLOAT_EQ(mob_stride(MobKind::LockjawMatriarch), 2.7f);
}

TEST(SmoothRecords, DrawnPoseFollowsTheSampleFields) {
  RelayMob mob;
  mob.server_x = 10.0f;
  mob.server_y = 2.0f;
  mob.server_z = -4.0f;
  mob.updated = 0.0;
  smooth_relay_mob(mob, 0.1f, 0.0);
  // The exponent is 14 * 0.1 = 1.4, so k is about 0.753 and the mob is drawn near x 7.53 after one
  // step from 0.
  const f32 k = 1.0f - std::exp(-1.4f);
  EXPECT_NEAR(mob.x, 10.0f * k, 1e-4f);
  EXPECT_NEAR(mob.y, 2.0f * k, 1e-4f);
  EXPECT_NEAR(mob.z, -4.0f * k, 1e-4f);

  SkiffSlot slot;
  slot.server_height = 1.0f;
  smooth_skiff_slot(slot, 0.1f, 0.0);
  EXPECT_NEAR(slot.height, k, 1e-4f);
  EXPECT_EQ(slot.hover_height, 0.0f);  // the hover is the skiff step's own

  Sentinel s;
  s.target_x = 3.0f;
  smooth_sentinel(s, 0.1f, 0.0);
  EXPECT_NEAR(s.x, 3.0f * k, 1e-4f);
}

}  // namespace
}  // namespace talvo
