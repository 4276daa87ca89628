#include "proto/terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "proto/landscape_tables.hpp"

namespace talvo {
namespace {

struct PointCase {
  f32 x;
  f32 z;
};

TEST(Smoothstep, EasesAndClamps) {
  EXPECT_EQ(smoothstep(-1.0f), 0.0f);
  EXPECT_EQ(smoothstep(0.0f), 0.0f);
  EXPECT_EQ(smoothstep(0.5f), 0.5f);
  EXPECT_EQ(smoothstep(1.0f), 1.0f);
  EXPECT_EQ(smoothstep(7.0f), 1.0f);
  EXPECT_EQ(smoothstep(std::numeric_limits<f32>::quiet_NaN()), 0.0f);
}

TEST(GroundHeight, LagoonBasinAndFlatRim) {
  EXPECT_EQ(ground_height(0.0f, 0.0f), -0.48f);
  EXPECT_FLOAT_EQ(ground_height(4.75f, 0.0f), -0.48f * 0.75f);
  // Every point 9.5 < d <= 14.2 from the origin is exactly level.
  for (const PointCase p : {PointCase{9.51f, 0.0f}, {0.0f, -9.6f}, {10.0f, 10.0f}, {0.0f, 14.2f}, {-14.2f, 0.0f},
                            {-8.0f, 11.0f}}) {
    EXPECT_EQ(ground_height(p.x, p.z), 0.0f) << p.x << ", " << p.z;
  }
  EXPECT_NE(ground_height(0.0f, 14.3f), 0.0f);
}

TEST(GroundHeight, HallMesaTopIsExactly22) {
  for (const PointCase p : {PointCase{38.0f, 131.0f}, {66.0f, 131.0f}, {38.0f, 174.2f}, {66.0f, 174.2f},
                            {52.0f, 150.0f}, {40.5f, 160.0f}}) {
    EXPECT_EQ(ground_height(p.x, p.z), 22.0f) << p.x << ", " << p.z;
  }
  EXPECT_LT(ground_height(37.5f, 150.0f), 22.0f);
  EXPECT_GT(ground_height(37.5f, 150.0f), 20.0f);  // the flank falls away from the top
}

TEST(GroundHeight, PierDeckAndRamp) {
  EXPECT_EQ(ground_height(440.0f, 2700.0f), 2.18f);
  EXPECT_EQ(ground_height(440.0f, 2650.0f), 2.18f);
  EXPECT_EQ(ground_height(440.0f, 2764.0f), 2.18f);
  // 443.2 - 440 rounds to 3.2000122 in single precision, just past the edge,
  // so the edge is checked on either side of it.
  EXPECT_EQ(ground_height(443.19f, 2700.0f), 2.18f);
  EXPECT_EQ(ground_height(436.81f, 2700.0f), 2.18f);
  EXPECT_EQ(ground_height(443.21f, 2700.0f), coast_height(443.21f, 2700.0f));
  EXPECT_EQ(ground_height(443.3f, 2700.0f), coast_height(443.3f, 2700.0f));
  EXPECT_EQ(ground_height(440.0f, 2764.5f), coast_height(440.0f, 2764.5f));
  // The ramp starts on the coast and eases up to the deck.
  EXPECT_EQ(ground_height(440.0f, 2636.0f), coast_height(440.0f, 2636.0f));
  const f32 c = coast_height(440.0f, 2643.0f);
  EXPECT_FLOAT_EQ(ground_height(440.0f, 2643.0f), c + (2.18f - c) * 0.5f);
}

TEST(GroundHeight, GrottoPoolRingAndTunnel) {
  EXPECT_FLOAT_EQ(ground_height(-103.0f, 1722.0f), -8.24f);
  // In the ring, outside the pool's ellipse.
  EXPECT_EQ(ground_height(-104.0f + 25.0f, 1722.0f), -6.0f);
  // In the tunnel band, outside the ring: the tunnel floor.
  EXPECT_EQ(ground_height(-150.0f, 1720.0f), 1.5f - 7.5f * smoothstep((-150.0f + 180.0f) / 48.0f));
  EXPECT_EQ(ground_height(-181.0f, 1721.0f), 1.5f);
  // West of x -132 but within 24.5 of the centre still takes the pool rules.
  EXPECT_EQ(ground_height(-127.0f, 1727.0f), -6.0f);
}

TEST(GroundHeight, CoastTakesOverAtZ2140) {
  EXPECT_EQ(ground_height(190.0f, 2140.0f), coast_height(190.0f, 2140.0f));
  EXPECT_EQ(canyon_wall_height(190.0f, 2139.99f), 0.0f);
  // Inside the corridor the pass rules give the floor profile itself.
  EXPECT_EQ(ground_height(190.0f, 2139.99f), pass_floor_profile(2139.99f));
  EXPECT_EQ(ground_height(-500.0f, 3000.0f), coast_height(-500.0f, 3000.0f));
}

TEST(GroundHeight, CanyonWallsRiseBesideThePass) {
  // At z 1850 the end fade is 1 and the corridor is about -103.6 +- 19.5.
  const CorridorShape corridor = pass_corridor_at(1850.0f);
  const f32 edge = corridor.centre + corridor.half_width;
  EXPECT_NEAR(canyon_wall_height(edge + 1.0f, 1850.0f), 1.732f, 1e-3f);  // the slope limit
  EXPECT_EQ(canyon_wall_height(edge - 1.0f, 1850.0f), 0.0f);
  EXPECT_GT(canyon_wall_height(-600.0f, 1850.0f), 300.0f);
  EXPECT_GT(ground_height(-600.0f, 1850.0f), canyon_wall_height(-600.0f, 1850.0f));
  for (const PointCase p : {PointCase{1920.0f, 1850.0f}, {-1920.0f, 1850.0f}, {500.0f, 1559.9f}, {500.0f, 2140.0f}}) {
    EXPECT_EQ(canyon_wall_height(p.x, p.z), 0.0f) << p.x << ", " << p.z;
  }
}

TEST(GroundHeight, FiniteAndBoundedOverTheWholeWorld) {
  f32 highest = -1e9f;
  f32 lowest = 1e9f;
  for (f32 x = WORLD_MIN_X; x <= WORLD_MAX_X; x += 7.3f) {
    for (f32 z = WORLD_MIN_Z; z <= WORLD_MAX_Z; z += 7.9f) {
      const f32 h = ground_height(x, z);
      ASSERT_TRUE(std::isfinite(h)) << x << ", " << z;
      highest = std::max(highest, h);
      lowest = std::min(lowest, h);
      ASSERT_LE(canyon_wall_height(x, z), 485.0f);
    }
  }
  EXPECT_LE(highest, 490.0f);
  EXPECT_GE(lowest, -11.5f);
}

TEST(PassCorridor, TableEdgesMeet) {
  struct Case {
    f32 z;
    f32 centre;
    f32 half_width;
  };
  const Case cases[] = {
      {1000.0f, -222.0f, 46.0f}, {1560.0f, -222.0f, 46.0f}, {1760.0f, -198.0f, 19.0f}, {2030.0f, 166.0f, 21.0f},
      {2140.0f, 190.0f, 68.0f},  {2160.0f, 196.0f, 86.0f},  {2160.5f, 0.0f, 1050.0f},
  };
  for (const Case& c : cases) {
    const CorridorShape shape = pass_corridor_at(c.z);
    EXPECT_FLOAT_EQ(shape.centre, c.centre) << c.z;
    EXPECT_FLOAT_EQ(shape.half_width, c.half_width) << c.z;
  }
  // Just past a band edge the next band starts where the last one ended.
  for (const f32 z : {1760.0f, 2030.0f, 2140.0f}) {
    const CorridorShape before = pass_corridor_at(z);
    const CorridorShape after = pass_corridor_at(std::nextafter(z, 1e9f));
    EXPECT_NEAR(before.centre, after.centre, 1e-3f) << z;
    EXPECT_NEAR(before.half_width, after.half_width, 1e-3f) << z;
  }
}

TEST(PassCorridor, FloorProfile) {
  EXPECT_FLOAT_EQ(pass_floor_profile(1000.0f), 0.7f);
  EXPECT_FLOAT_EQ(pass_floor_profile(1560.0f), 0.7f);
  EXPECT_FLOAT_EQ(pass_floor_profile(1895.0f), 2.375f);
  EXPECT_FLOAT_EQ(pass_floor_profile(2140.0f), 0.95f);
  EXPECT_FLOAT_EQ(pass_floor_profile(3000.0f), 0.95f);
}

TEST(PassCorridor, TestAnswersOutsideByMoreThanAQuarter) {
  const CorridorShape c = pass_corridor_at(1850.0f);
  struct Case {
    f32 x;
    f32 z;
    bool outside;
  };
  const Case cases[] = {
      {500.0f, 1559.9f, false},                        // south of the pass
      {500.0f, 2160.1f, false},                        // north of it
      {-104.0f, 1722.0f, false},                       // grotto ring, far from the corridor
      {-150.0f, 1720.0f, false},                       // tunnel band
      {500.0f, 1850.0f, true},
      {c.centre, 1850.0f, false},
      {c.centre + c.half_width + 0.2f, 1850.0f, false},
      {c.centre + c.half_width + 0.3f, 1850.0f, true},
      {c.centre - c.half_width - 0.3f, 1850.0f, true},
  };
  for (const Case& k : cases) EXPECT_EQ(pass_corridor_test(k.x, k.z), k.outside) << k.x << ", " << k.z;
}

TEST(PassCorridor, HeightAsTheSceneryDrawsIt) {
  EXPECT_EQ(pass_corridor_height(0.0f, 2500.0f), coast_height(0.0f, 2500.0f));
  EXPECT_EQ(pass_corridor_height(500.0f, 1850.0f), 12.0f);
  const CorridorShape c = pass_corridor_at(1850.0f);
  EXPECT_EQ(pass_corridor_height(c.centre + c.half_width + 0.4f, 1850.0f), pass_floor_profile(1850.0f));
  EXPECT_EQ(pass_corridor_height(c.centre, 1850.0f), pass_floor_profile(1850.0f));
}

TEST(Grotto, BasinFloor) {
  EXPECT_FLOAT_EQ(*oasis_basin_floor(-103.0f, 1722.0f), -8.24f);
  EXPECT_FALSE(oasis_basin_floor(-103.0f + 15.0f, 1722.0f).has_value());  // on the ellipse
  EXPECT_FALSE(oasis_basin_floor(-103.0f, 1722.0f + 14.5f).has_value());
  EXPECT_FALSE(oasis_basin_floor(std::numeric_limits<f32>::quiet_NaN(), 1722.0f).has_value());
  // Near the rim the floor is barely below -6; it deepens toward the centre.
  const f32 rim = *oasis_basin_floor(-103.0f + 14.9f, 1722.0f);
  EXPECT_LT(rim, -6.0f);
  EXPECT_GT(rim, -6.01f);
  EXPECT_LT(*oasis_basin_floor(-103.0f + 5.0f, 1722.0f), *oasis_basin_floor(-103.0f + 10.0f, 1722.0f));
}

TEST(Grotto, TunnelSample) {
  const TunnelSample mid = grotto_tunnel_sample(-150.0f, 1721.0f);
  EXPECT_EQ(mid.t, 0.625f);
  EXPECT_FLOAT_EQ(mid.distance, 1.0f);
  EXPECT_EQ(mid.floor, 1.5f - 7.5f * smoothstep(0.625f));
  const TunnelSample west = grotto_tunnel_sample(-200.0f, 1725.0f);
  EXPECT_EQ(west.t, 0.0f);
  EXPECT_FLOAT_EQ(west.distance, std::hypot(20.0f, 5.0f));
  EXPECT_EQ(west.floor, 1.5f);
  EXPECT_EQ(grotto_tunnel_sample(-100.0f, 1720.0f).floor, -6.0f);
}

TEST(Coast, ShorelineLandmarks) {
  struct Case {
    f32 x;
    f32 z;
  };
  for (const Case c : {Case{-1000.0f, 2493.0f}, {-460.0f, 2447.0f}, {0.0f, 2541.0f}, {1000.0f, 2718.0f}}) {
    EXPECT_NEAR(shoreline_z(c.x), c.z, 1.0f) << c.x;
  }
}

TEST(Coast, SeaBedRidgesTrenchAndIslands) {
  // Far offshore the sea bed is -4.1.
  EXPECT_FLOAT_EQ(coast_height(0.0f, 3000.0f), -4.1f);
  // The ridge toward island 0 stands above the sea bed beside it.
  EXPECT_GT(coast_height(312.0f, 2800.0f), -1.6f);
  EXPECT_LT(coast_height(360.0f, 2800.0f), -3.5f);
  // The trench under the pier bottoms out at -4.85 and ends by z 2814.
  EXPECT_FLOAT_EQ(coast_height(440.0f, 2764.0f), -4.85f);
  EXPECT_FLOAT_EQ(coast_height(440.0f, 2814.0f), -4.1f);
  // Island 2's centre sits in the saddle below both summits.
  const Island& island = ISLANDS[2];
  EXPECT_NEAR(coast_height(island.centre_x, island.centre_z), 2.84f, 0.01f);
  const f32 ca = std::cos(0.488f);
  const f32 sa = std::sin(0.488f);
  auto at = [&](f32 u, f32 v) {  // rotated frame back to the world
    return coast_height(island.centre_x + u * ca + v * sa, island.centre_z - u * sa + v * ca);
  };
  EXPECT_GT(at(-8.5f, -2.0f), 11.0f);
  EXPECT_GT(at(9.5f, 2.5f), 7.0f);
  // Islands 0 and 1 rise out of the water.
  EXPECT_GT(coast_height(315.0f, 2905.0f), 2.0f);
  EXPECT_GT(coast_height(-145.0f, 3095.0f), 4.0f);
  // The beach above the shoreline is dry land.
  EXPECT_GT(coast_height(0.0f, 2300.0f), 0.5f);
}

TEST(Waterline, FindsTheCrossingOrTheSouthEnd) {
  EXPECT_EQ(find_waterline_z(0.0f, 100.0f), 1922.0f);
  EXPECT_EQ(find_waterline_z(-700.0f, 50.0f), 1922.0f);
  struct Case {
    f32 x;
    f32 level;
  };
  for (const Case c : {Case{0.0f, 0.0f}, {190.0f, 0.0f}, {190.0f, 1.65f}, {-300.0f, -1.65f}}) {
    const f32 z = find_waterline_z(c.x, c.level);
    EXPECT_GT(z, 1922.0f) << c.x;
    EXPECT_LT(z, shoreline_z(c.x) + 125.0f) << c.x;
    // Ten halvings of a step of about 10 m leave the crossing within 2 cm.
    EXPECT_GT(pass_corridor_height(c.x, z - 0.05f), c.level) << c.x;
    EXPECT_LE(pass_corridor_height(c.x, z + 0.05f), c.level) << c.x;
  }
}

}  // namespace
}  // namespace talvo
