// The coast: the canyon mouth's waterline table, the entry gate, the
// submerged view, and the shoreline lookups remembered within a frame.
#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/display_list_dump.hpp"
#include "ui/vector_world/scenery/coast.hpp"

#include "scenery_scene.hpp"
#include "screen_720.hpp"

namespace talvo {
namespace {

using namespace scenery_test;

TEST(FloodedMouth, WaterlineFromTheTideTable) {
  struct Case {
    f32 tide;
    std::optional<f32> z;
  };
  const Case cases[] = {
      {1.65f, 2021.0f},                                      // entry 24 (1.6319726 <= 1.645)
      {std::nextafter(kMouthFloodLevel, 2.0f), 2115.875f},   // entry 47
      {kMouthFloodLevel, std::nullopt},                      // not flooded at the level itself
      {0.5f, std::nullopt},
      {1.6369726f + 1e-4f, 2021.0f},                         // entry 24 just qualifies
      {1.6369726f - 1e-4f, 2025.125f},                       // entry 25
  };
  for (const Case& c : cases) EXPECT_EQ(flooded_mouth_waterline_z(c.tide), c.z) << c.tide;
}

class CoastTest : public ::testing::Test {
 protected:
  ScopedWorldTime at{kHighTide};
  VectorWorld world = make_fixture_world(false);
  ViewportLineList list;

  void draw(Vec3f eye, f32 yaw, WaterlineLookup lookup = WaterlineLookup::Memoised) {
    world.camera_eye = {eye.x, eye.y, eye.z};
    const WaterSample water = water_surface(eye.x, eye.z, world_time_now());
    world.camera_under_water = water.present && water.depth > 0.05f && water.surface - 0.02f > eye.y;
    list.begin_pass(kOutdoorLineRoom);
    draw_pass_and_shoals(world, list, kScreen, ViewportPalette::Tactical, ViewportCamera(eye, yaw, 0.0f), lookup);
  }
  std::size_t polygons() const {
    std::size_t n = 0;
    for (const ViewportLine& l : list.items()) n += std::holds_alternative<shape::Polygon>(l.shape);
    return n;
  }
};

TEST_F(CoastTest, NothingSouthOfTheGate) {
  draw({150.0f, 5.0f, 1879.9f}, 0.0f);
  EXPECT_TRUE(list.empty());
  draw({150.0f, 5.0f, 1880.0f}, 0.0f);
  EXPECT_FALSE(list.empty());
}

TEST_F(CoastTest, SubmergedNearThePierOnlyRipplesAndPier) {
  draw({445.0f, -1.0f, 2700.0f}, 0.0f);  // under the high-tide sea beside the pier
  ASSERT_TRUE(world.camera_under_water);
  EXPECT_GT(list.size(), 20u);  // what the water does not darken away
  EXPECT_EQ(polygons(), 0u);  // no occluder bands, no island facets
  // Above the water at the same place the bands and islands are back.
  draw({445.0f, 4.0f, 2700.0f}, 0.0f);
  EXPECT_GT(polygons(), 0u);
}

// The shoreline of a frame depends only on (x, level): remembering it
// changes nothing drawn.
TEST_F(CoastTest, MemoisedShorelineDrawsTheSame) {
  for (const auto& [eye, yaw] : {std::pair{Vec3f{398.0f, 4.0f, 2551.0f}, 0.45f}, std::pair{Vec3f{-600.0f, 6.0f, 2300.0f}, 0.2f},
                                 std::pair{Vec3f{900.0f, 8.0f, 2200.0f}, -0.4f}}) {
    draw(eye, yaw, WaterlineLookup::Direct);
    const std::string direct = dump_display_list(list);
    draw(eye, yaw, WaterlineLookup::Memoised);
    EXPECT_EQ(dump_display_list(list), direct) << eye.x;
    EXPECT_GT(list.size(), 100u) << eye.x;
  }
}

}  // namespace
}  // namespace talvo
