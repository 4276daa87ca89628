/*
 * Checks the camera shake caused by a nearby worm: how strong it is at a distance, how it turns
 * into offsets from the world clock, and where it is silent. The table test calls tremor_amplitude
 * directly. The others place a stalking worm beside the avatar and read camera_tremor, which
 * reports the offsets and the wish to repaint separately.
 */
#include "client/world/camera_tremor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"

namespace talvo {
namespace {

// Past the boost the strength follows f^2 with f = 1 - d / 45: 18 gives 0.36 and 30 gives 0.111, a
// ratio of 3.24, the same as 0.045533 to 0.014053. A NaN distance must give 0, since one NaN
// offset would spoil the camera position.
TEST(TremorAmplitude, GrowsTowardTheRingAndIsCapped) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    f32 distance, radius;
    bool active;
    f32 expected;
  };
  const Case cases[] = {
      {0.0f, 15.2f, false, 0.24225f},   // full near boost: 2.55 x 0.095
      {-3.0f, 15.2f, false, 0.24225f},  // a negative distance counts as 0
      {6.0f, 15.2f, false, 0.24225f},
      {6.0f, 17.48f, true, 0.3f},       // 0.336 before the cap
      {6.0f, 0.0f, false, 0.55f * 0.24225f},
      {18.0f, 15.2f, false, 0.045533f},  // the boost has faded: f^2 alone
      {30.0f, 15.2f, false, 0.014053f},
      {45.0f, 15.2f, true, 0.0f},
      {45.01f, 15.2f, true, 0.0f},
      {nan, 15.2f, true, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(tremor_amplitude(c.distance, c.radius, c.active), c.expected, 2e-6f) << "d " << c.distance;
}

// A stalking sandbox worm east of a dry avatar.
class CameraTremorTest : public ::testing::Test {
 protected:
  // Declared before the world, so the clock is already pinned when the world is made.
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);

  void place(f32 avatar_x, f32 avatar_z, f32 distance) {
    w.avatar_x = avatar_x;
    w.avatar_z = avatar_z;
    // The eye is read after the avatar has moved. The worm goes due east of it at the same z, so
    // the gap is exactly the given distance.
    const WorldPoint eye = avatar_eye_position(w);
    w.worm_hp = 100;
    w.worm_phase = WormPhase::Stalking;
    w.worm_speed = 15.2f;
    w.worm_strike_timer = 0.0f;
    w.worm_x = eye.x + distance;
    w.worm_z = eye.z;
  }
};

// The reach includes 45.0, where the strength is 0: a repaint is still wanted there although
// nothing moves.
TEST_F(CameraTremorTest, RepaintsWithinReachEvenWithoutVisibleShake) {
  struct Case {
    f32 distance;
    bool repaint, shakes;
  };
  for (const Case c : {Case{3.0f, true, true}, Case{45.0f, true, false}, Case{45.01f, false, false}}) {
    place(120.0f, -60.0f, c.distance);
    const CameraTremor t = camera_tremor(w);
    EXPECT_EQ(t.wants_repaint, c.repaint) << c.distance;
    EXPECT_EQ(t.dx != 0.0f || t.dy != 0.0f || t.dz != 0.0f, c.shakes) << c.distance;
  }
}

TEST_F(CameraTremorTest, OffsetsFollowTheWorldClock) {
  place(120.0f, -60.0f, 3.0f);
  w.world_clock = 0.0f;
  const CameraTremor t = camera_tremor(w);
  // With the clock at 0 only the fixed phases are left in the waves, so dx is 0.24225 * 0.38 *
  // cos(0.9), about 0.057.
  const f32 a = 0.24225f;
  EXPECT_NEAR(t.dx, a * 0.38f * std::cos(0.9f), 1e-5f);
  EXPECT_NEAR(t.dy, 1.18f * a * 0.7f * std::sin(0.4f), 1e-5f);
  EXPECT_NEAR(t.dz, 0.85f * a * 0.58f * std::cos(1.7f), 1e-5f);
  w.world_clock = 1.3f;
  const CameraTremor later = camera_tremor(w);
  EXPECT_NE(later.dx, t.dx);
  EXPECT_LE(std::fabs(later.dx), a);
}

TEST_F(CameraTremorTest, NothingInsideAnEnclosedAreaOrWithoutAWorm) {
  place(52.0f, 150.0f, 2.0f);  // inside the Hall
  ASSERT_NE(avatar_interior_area(w), InteriorArea::outdoors);
  CameraTremor t = camera_tremor(w);
  EXPECT_FALSE(t.wants_repaint);
  EXPECT_EQ(t.dx, 0.0f);
  place(-98.0f, 150.2f, 2.0f);  // in the cave
  ASSERT_EQ(avatar_interior_area(w), InteriorArea::cave);
  EXPECT_FALSE(camera_tremor(w).wants_repaint);
  place(120.0f, -60.0f, 2.0f);
  // Set after place(), which makes the worm stalk again on each call.
  w.worm_phase = WormPhase::Roaming;  // travelling buried: no threat
  EXPECT_FALSE(camera_tremor(w).wants_repaint);
}

}  // namespace
}  // namespace talvo
