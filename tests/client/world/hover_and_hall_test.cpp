/*
 * Tests two pieces of movement arithmetic against numbers worked out by hand. step_skiff_hover
 * moves the skiff's height by a damped spring near the ground, by free fall higher up and with a
 * floor below, splitting each frame into short steps. resolve_hall_collision takes the start and
 * end of a move and returns where the hall's walls and pillars let it finish. The hover tests pin
 * the world clock and use a spot without water, so clearance is measured from bare ground.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/skiff_hover.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

using test::DRY_SPOT_X;
using test::DRY_SPOT_Z;

VectorWorld skiff_over_dry_ground(f32 clearance) {
  VectorWorld w = make_fixture_world(false);
  w.piloted_skiff.x = DRY_SPOT_X;
  w.piloted_skiff.z = DRY_SPOT_Z;
  w.piloted_skiff.height = skiff_ground_level(DRY_SPOT_X, DRY_SPOT_Z) + clearance;
  w.piloted_skiff.vertical_velocity = 0.0f;
  return w;
}

// The starts are the floor, the rest height and a point above it but within the spring's reach.
// Ten seconds of frames let the swing die out.
TEST(SkiffHover, SettlesAtItsClearance) {
  const ScopedWorldTime pinned(0.0);
  ASSERT_FALSE(water_surface(DRY_SPOT_X, DRY_SPOT_Z, 0.0).present);
  const f32 g = skiff_ground_level(DRY_SPOT_X, DRY_SPOT_Z);
  for (f32 start : {0.18f, 0.6f, 1.2f}) {
    VectorWorld w = skiff_over_dry_ground(start);
    for (int i = 0; i < 600; ++i) step_skiff_hover(w, g, 0.0f, 1.0f / 60.0f);
    EXPECT_NEAR(w.piloted_skiff.height - g, 0.6f, 1e-3) << start;
    EXPECT_NEAR(w.piloted_skiff.vertical_velocity, 0.0f, 1e-3);
  }
}

TEST(SkiffHover, FreeFallAboveTheSpringAndAFloorBelow) {
  const ScopedWorldTime pinned(0.0);
  const f32 g = skiff_ground_level(DRY_SPOT_X, DRY_SPOT_Z);
  VectorWorld w = skiff_over_dry_ground(3.0f);
  step_skiff_hover(w, g, 0.0f, 0.1f);  // 8 steps of 0.0125, all above 1.45
  // Free fall gains 15.5 per second each second, so 0.1 seconds gives -1.55. The skiff has sunk
  // less than 0.1 by then, far above the spring's reach.
  EXPECT_NEAR(w.piloted_skiff.vertical_velocity, -1.55f, 1e-5);
  f32 lowest = 10.0f;
  for (int i = 0; i < 300; ++i) {
    step_skiff_hover(w, g, 0.0f, 1.0f / 60.0f);
    lowest = std::min(lowest, w.piloted_skiff.height - g);
  }
  EXPECT_GE(lowest, 0.18f - 1e-5f);
  EXPECT_NEAR(w.piloted_skiff.height - g, 0.6f, 1e-2);
}

// A frame is cut into steps of at most 0.0125, rounded up: 0.0126 needs two. The count stops at
// 10, so 0.2 gets ten steps of 0.02 where sixteen would be needed. Zero, negative and NaN times
// give no step at all.
TEST(SkiffHover, LongFramesTakeTenLongerSteps) {
  EXPECT_EQ(hover_substeps(0.2f), 10u);
  EXPECT_EQ(hover_substeps(0.0125f), 1u);
  EXPECT_EQ(hover_substeps(0.0126f), 2u);
  EXPECT_EQ(hover_substeps(0.001f), 1u);
  EXPECT_EQ(hover_substeps(0.0f), 0u);
  EXPECT_EQ(hover_substeps(-1.0f), 0u);
  EXPECT_EQ(hover_substeps(std::nanf("")), 0u);

  // dt 0.2 integrates as ten steps of 0.02 (written out here), not sixteen of 0.0125.
  const ScopedWorldTime pinned(0.0);
  const f32 g = skiff_ground_level(DRY_SPOT_X, DRY_SPOT_Z);
  VectorWorld w = skiff_over_dry_ground(1.2f);
  step_skiff_hover(w, g, 0.0f, 0.2f);
  // Velocity is updated first and the height then uses the new velocity; swapping the two would
  // change the result. With n = 10 the first step gives v = -0.6 * 34 * 0.02 = -0.408 and lowers h
  // by 0.00816.
  auto integrate = [&](int n) {
    f32 h = g + 1.2f;
    f32 v = 0.0f;
    const f32 step = 0.2f / static_cast<f32>(n);
    for (int i = 0; i < n; ++i) {
      v += ((0.6f - (h - g)) * 34.0f - 5.8f * v) * step;
      h += v * step;
    }
    return h;
  };
  EXPECT_FLOAT_EQ(w.piloted_skiff.height, integrate(10));
  // Shows that the two step counts give different heights, so the match with ten means something.
  EXPECT_NE(w.piloted_skiff.height, integrate(16));

  const PilotedSkiff before = w.piloted_skiff;
  step_skiff_hover(w, g, 0.0f, 0.0f);
  EXPECT_EQ(w.piloted_skiff.height, before.height);
  EXPECT_EQ(w.piloted_skiff.pitch, before.pitch);
}

// Over the lagoon the level does not sink to the bed, while on dry ground it equals the terrain
// height exactly.
TEST(SkiffHover, RidesTheLagoonSurfaceNearTheOrigin) {
  EXPECT_GE(skiff_ground_level(0.0f, 0.0f), -0.14f);
  EXPECT_EQ(skiff_ground_level(DRY_SPOT_X, DRY_SPOT_Z), ground_height(DRY_SPOT_X, DRY_SPOT_Z));
}

TEST(HallCollision, DoorWallsAndPillars) {
  struct Case {
    const char* what;
    f32 x0, z0, x1, z1;
    f32 want_x, want_z;
  };
  // Walls hold the body 0.58 from their line, on the side the move began. For the south wall at z
  // = 137 that is 136.42 from outside and 137.58 from inside, even when the move ends beyond the
  // line. Pillars push out along the line from their centre, to 1.05 for the small one and 1.25
  // for the large. At the exact centre there is no direction to push in, so the point comes back
  // unchanged.
  const Case cases[] = {
      {"in through the door", 52, 136, 52.5f, 138, 52.5f, 138},
      {"into the south wall beside the door", 47, 136, 47, 138, 47, 136.42f},
      {"out through the door", 52, 140, 52, 136.5f, 52, 136.5f},
      {"stopped by the south wall inside", 45, 140, 45, 136.5f, 45, 137.58f},
      {"door jamb inside", 52, 140, 54.75f, 137.2f, 54.68f, 137.2f},
      {"beside the door lane inside", 52, 140, 55.5f, 137.2f, 55.5f, 137.58f},
      {"north wall inside", 50, 170, 50, 180, 50, 172.42f},
      {"west wall from outside", 41, 150, 42, 150, 41.42f, 150},
      {"east wall from outside", 63, 150, 62, 150, 62.58f, 150},
      {"north wall from outside", 50, 174, 50, 173, 50, 173.58f},
      {"into a pillar", 45.2f, 140.5f, 45.2f, 141.5f, 45.2f, 142.0f - 1.05f},
      {"into a large pillar", 48.8f, 159.0f, 48.8f, 160.8f, 48.8f, 161.8f - 1.25f},
      {"onto a pillar's centre", 45.2f, 140.5f, 45.2f, 142.0f, 45.2f, 142.0f},
      {"far away", 0, 0, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlanarPosition p = resolve_hall_collision(c.x0, c.z0, c.x1, c.z1);
    EXPECT_NEAR(p.x, c.want_x, 1e-4);
    EXPECT_NEAR(p.z, c.want_z, 1e-4);
  }
}

}  // namespace
}  // namespace talvo
