/*
 * Checks where place_camera puts the eye and the camera for an avatar in the Hall, in the hut,
 * under water, on and under the pier, and on open ground. Each test pins the world time, sets up
 * an avatar, places the camera and compares the view with the limits of that place. The pinned
 * time matters most for water, whose surface is sampled again in the test and has to match the one
 * the camera was placed against.
 */
#include "client/world/camera_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {
namespace {

constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;

// Fixes the angles and the sit blend, so a test's result depends only on the fields it changes
// afterwards.
VectorWorld standing_at(f32 x, f32 z) {
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = x;
  w.avatar_z = z;
  w.avatar_yaw = 0.0f;
  w.camera_yaw_offset = 0.0f;
  w.camera_pitch = 0.2f;
  w.sit_blend = 0.0f;
  return w;
}

// Leaves height out, because camera_distance is checked as a distance over the ground.
f32 plane_distance(WorldPoint a, WorldPoint b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The avatars stand within 0.65 of the limits, so an orbit of 6 or 12 would go through a wall at
// many headings. The pitch of -0.65 raises the camera and so tests the height limit as well.
TEST(CameraPlacement, TheHallKeepsTheOrbitInsideItsBox) {
  ScopedWorldTime pinned(0.0);
  for (f32 ax : {43.0f, 52.0f, 61.0f}) {
    for (f32 az : {138.0f, 160.0f, 172.0f}) {
      for (f32 yaw = 0.0f; yaw < kTwoPi; yaw += 0.4f) {
        for (f32 d : {1.2f, 6.0f, 12.0f}) {
          VectorWorld w = standing_at(ax, az);
          w.avatar_yaw = yaw;
          w.camera_distance = d;
          w.camera_pitch = -0.65f;
          const CameraView v = place_camera(w, true);
          EXPECT_GE(v.camera.x, 42.55f);
          EXPECT_LE(v.camera.x, 61.45f);
          EXPECT_GE(v.camera.z, 137.35f);
          EXPECT_LE(v.camera.z, 172.45f);
          EXPECT_LE(v.camera.y, 32.65f);
        }
      }
    }
  }
}

TEST(CameraPlacement, TheHutKeepsTheOrbitUnderItsRoof) {
  ScopedWorldTime pinned(0.0);
  for (f32 yaw = 0.0f; yaw < kTwoPi; yaw += 0.3f) {
    VectorWorld w = standing_at(235.0f, -195.0f);
    w.avatar_yaw = yaw;
    w.camera_distance = 12.0f;
    const CameraView v = place_camera(w, false);
    ASSERT_TRUE(v.eye_in_hut);
    // The hut's centre is (235, -195), hence the + 195. An orbit of 12 has to be pulled in to 3.25
    // from the centre at each heading.
    EXPECT_LE(std::hypot(v.camera.x - 235.0f, v.camera.z + 195.0f), 3.25f + 1e-4f) << yaw;
    EXPECT_GE(v.camera.y, 3.25f);
    EXPECT_LE(v.camera.y, 5.51f);
  }
  // Through the door and outside, the hut no longer holds the camera.
  EXPECT_TRUE(eye_in_hut({235.0f, 1.6f, -195.0f + 5.0f}, 0.0f));
  // The same 5 units out from the centre, but 1.5 to the side of the door's line, is already
  // outside. The next check is above the centre, at height 10.
  EXPECT_FALSE(eye_in_hut({236.5f, 1.6f, -195.0f + 5.0f}, 0.0f));
  EXPECT_FALSE(eye_in_hut({235.0f, 10.0f, -195.0f}, 0.0f));
}

TEST(CameraPlacement, UnderWaterTheCameraStaysBelowTheSurface) {
  ScopedWorldTime pinned(0.0);
  VectorWorld w = standing_at(300.0f, 3000.0f);
  w.swim_depth = 2.5f;
  w.camera_distance = 12.0f;
  w.camera_pitch = -0.65f;  // looking up: the orbit would rise above the eye
  const CameraView v = place_camera(w, false);
  // Sampled at the eye and at the pinned time. The two assertions make sure the avatar really is
  // submerged; otherwise the limits below would not test the underwater rule.
  const WaterSample water = water_surface(v.eye.x, v.eye.z, world_time_now());
  ASSERT_TRUE(water.present);
  ASSERT_GT(water.surface, v.eye.y) << "the head must be under water";
  // The bed is measured under the camera, not under the avatar, since the orbit can reach ground
  // of another height.
  const f32 floor = coast_height(v.camera.x, v.camera.z);
  EXPECT_LE(v.camera.y, water.surface - 0.08f + 1e-4f);
  EXPECT_GE(v.camera.y, floor + 0.32f - 1e-4f);
}

TEST(CameraPlacement, ThePierDeckIsTheFloorOnlyFromAbove) {
  ScopedWorldTime pinned(0.0);
  VectorWorld deck = standing_at(440.0f, 2700.0f);
  deck.camera_distance = 12.0f;
  const CameraView above = place_camera(deck, false);
  ASSERT_GE(above.eye.y, 1.93f);
  // The deck is at 2.18 and the camera keeps 0.75 above it, so it is at least at 2.93.
  EXPECT_GE(above.camera.y, 2.18f + 0.75f);

  VectorWorld under = standing_at(440.0f, 2700.0f);
  // The same spot as above; the flag and the swim depth put the eye below 1.93, so the deck no
  // longer lifts the camera.
  under.under_pier_floor = true;
  under.swim_depth = 3.0f;
  under.camera_distance = 3.0f;
  const CameraView below = place_camera(under, false);
  ASSERT_LT(below.eye.y, 1.93f);
  EXPECT_LT(below.camera.y, 2.18f);  // the sea bed, not the deck, is the floor
  EXPECT_GE(below.camera.y, coast_height(below.camera.x, below.camera.z) + 0.32f - 1e-4f);
}

TEST(CameraPlacement, FirstPersonSitsAtTheEyeAndBobsWithASwing) {
  ScopedWorldTime pinned(0.0);
  VectorWorld w = standing_at(30.0f, 30.0f);
  w.camera_distance = 0.0f;
  CameraView v = place_camera(w, false);
  EXPECT_FLOAT_EQ(v.camera.x, v.eye.x);
  EXPECT_FLOAT_EQ(v.camera.y, v.eye.y);
  EXPECT_FLOAT_EQ(v.camera.z, v.eye.z);
  EXPECT_FLOAT_EQ(v.pitch, 0.2f);

  w.swing_flash = 0.5f;  // mid-swing: the full bob
  v = place_camera(w, false);
  EXPECT_NEAR(v.camera.z - v.eye.z, 0.16f, 1e-5f);   // forward is +z at yaw 0
  EXPECT_NEAR(v.camera.x - v.eye.x, -0.025f, 1e-5f);  // right is +x
  EXPECT_NEAR(v.camera.y - v.eye.y, 0.042f, 1e-5f);
  EXPECT_NEAR(v.pitch, 0.2f + 0.032f, 1e-5f);
}

// First person passes the pitch through, but the orbit view turns 0.3 into 0.25. The distance over
// the ground is still the full 12.
TEST(CameraPlacement, OrbitPitchAndSeatedDistance) {
  ScopedWorldTime pinned(0.0);
  VectorWorld w = standing_at(30.0f, 30.0f);
  w.camera_distance = 12.0f;
  w.camera_pitch = 0.3f;
  CameraView v = place_camera(w, false);
  EXPECT_NEAR(v.pitch, 0.25f, 1e-6f);
  EXPECT_NEAR(plane_distance(v.eye, v.camera), 12.0f, 1e-3f);
  EXPECT_LT(v.camera.z, v.eye.z);  // behind a north-facing avatar

  w.camera_distance = 4.0f;
  w.camera_yaw_offset = std::numbers::pi_v<f32> / 2.0f;
  v = place_camera(w, false);
  EXPECT_NEAR(v.yaw, std::numbers::pi_v<f32> / 2.0f, 1e-6f);
  EXPECT_LT(v.camera.x, v.eye.x);  // the view faces east, so the camera is west

  VectorWorld seated = standing_at(30.0f, 30.0f);
  seated.piloting = true;
  seated.seat_skiff = 0;
  seated.piloted_skiff.x = 30.0f;
  seated.piloted_skiff.z = 30.0f;
  seated.piloted_skiff.height = ground_height(30.0f, 30.0f) + 0.6f;
  seated.camera_distance = 4.0f;
  v = place_camera(seated, false);
  // Seated on a skiff, the orbit is 1.35 longer: 4.0 becomes 5.35.
  EXPECT_NEAR(plane_distance(v.eye, v.camera), 5.35f, 1e-3f);
}

}  // namespace
}  // namespace talvo
