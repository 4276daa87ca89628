// The spring and palms, the Hall path and the fishing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/fishing_line.hpp"
#include "ui/vector_world/scenery/hall_path.hpp"
#include "ui/vector_world/scenery/oasis.hpp"

#include "scenery_scene.hpp"

namespace talvo {
namespace {

constexpr f32 kQuarterTurn = 1.5707963f;

class LandmarkTest : public ::testing::Test {
 protected:
  ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 1280, 720});
  ViewportLineList list{kOutdoorLineRoom};
  VectorWorld world = make_fixture_world(false);

  std::vector<Rgba> colours() const {
    std::vector<Rgba> out;
    for (const ViewportLine& l : list.items()) out.push_back(std::get<shape::Segment>(l.shape).colour);
    return out;
  }
};

// Straight down onto the spring from 12 units up.
const ViewportCamera kAboveSpring({0.0f, 12.0f, -0.01f}, 0.0f, -kQuarterTurn + 0.001f);

TEST_F(LandmarkTest, SpringDrawsItsParts) {
  draw_oasis_spring(world, list, screen, ViewportPalette::Tactical, kAboveSpring);
  // Six reflections of 6, 16 x (outer, inner, spoke), 14 chords, 4 ripples of 20.
  EXPECT_EQ(list.size(), 36u + 48u + 14u + 80u);
}

TEST_F(LandmarkTest, SpringShadesWithTheGlowOnlyNearTheSpring) {
  auto spring_at = [&](f32 clock) {
    world.world_clock = clock;
    list.begin_pass(256);
    draw_oasis_spring(world, list, screen, ViewportPalette::Oasis, kAboveSpring);
    std::vector<Rgba> c = colours();
    c.resize(36 + 48);  // the reflections and the rim: no ripples
    return c;
  };
  world.avatar_x = 0.0f;
  world.avatar_z = -12.0f;
  EXPECT_NE(spring_at(kQuarterTurn / 1.65f), spring_at(3.0f * kQuarterTurn / 1.65f));
  for (auto [x, z] : {std::pair{52.0f, 150.0f}, std::pair{300.0f, 0.0f}}) {  // in the Hall; far away
    world.avatar_x = x;
    world.avatar_z = z;
    EXPECT_EQ(spring_at(kQuarterTurn / 1.65f), spring_at(3.0f * kQuarterTurn / 1.65f)) << x;
  }
}

TEST_F(LandmarkTest, RippleAtPhaseZeroIsSmallButNotDark) {
  world.world_clock = 0.0f;  // ripple 0 at phase 0
  draw_oasis_spring(world, list, screen, ViewportPalette::Electric, kAboveSpring);
  ASSERT_EQ(list.size(), 178u);
  const ViewportLine& first = list.items()[36 + 48 + 14];
  const auto& s = std::get<shape::Segment>(first.shape);
  // A chord of the 0.75 circle seen from 12.13 above: about f 0.75 / 12.13 px from the centre.
  const f32 r = std::hypot(s.p0.x - screen.centre_x(), s.p0.y - screen.centre_y);
  EXPECT_NEAR(r, screen.focal * 0.75f / 12.13f, 1.0f);
  // 12 % of the ripple colour (00 f0 ff), then the fog at depth ~12.13.
  const Rgba faint = scale_colour(Rgba{0x00, 0xf0, 0xff, 255}, 0.12f);
  const Rgba fogged = scale_colour(faint, 1.0f / (12.13f * 0.026f + 1.0f));
  EXPECT_LE(std::abs(s.colour.g - fogged.g), 1);
  EXPECT_LE(std::abs(s.colour.b - fogged.b), 1);
}

TEST_F(LandmarkTest, PalmAndItsReflectionSway) {
  const PalmPlacement& palm = kPalmTable[0];
  const ViewportCamera camera({palm.x - 12.0f, 4.0f, palm.z}, kQuarterTurn, 0.0f);
  draw_palm(world, list, screen, ViewportPalette::Tactical, palm, PalmMode::Standing, camera);
  // 7 rings of 4 edges, 6 x 4 uprights; 7 fronds of 5 spine segments and 8 leaflets.
  EXPECT_EQ(list.size(), 28u + 24u + 7u * 13u);
  list.begin_pass(64);
  draw_palm(world, list, screen, ViewportPalette::Tactical, palm, PalmMode::Reflection, camera);
  ASSERT_EQ(list.size(), 6u);
  // The trunk's colour at 28 %, then fogged.
  const Rgba dim = std::get<shape::Segment>(list.items()[0].shape).colour;
  EXPECT_LE(dim.r, 47);
  EXPECT_GT(dim.r, dim.b);
  // The mirrored trunk's top moves with the sway exactly as the trunk does:
  // compare the reflection's last point over two clocks.
  auto reflection_tip = [&](f32 clock) {
    world.world_clock = clock;
    list.begin_pass(64);
    draw_palm(world, list, screen, ViewportPalette::Tactical, palm, PalmMode::Reflection, camera);
    return std::get<shape::Segment>(list.items().back().shape).p1;
  };
  auto trunk_top = [&](f32 clock) {
    world.world_clock = clock;
    list.begin_pass(128);
    draw_palm(world, list, screen, ViewportPalette::Tactical, palm, PalmMode::Standing, camera);
    // The last ring's E corner is pushed as the start of its first edge.
    return std::get<shape::Segment>(list.items()[24 + 3].shape).p0;
  };
  const f32 dx_reflection = reflection_tip(0.0f).x - reflection_tip(1.4f).x;
  const f32 dx_trunk = trunk_top(0.0f).x - trunk_top(1.4f).x;
  EXPECT_NE(dx_reflection, 0.0f);
  EXPECT_GT(dx_reflection * dx_trunk, 0.0f) << "both sway the same way";
}

TEST(HallPath, PointsAndPosts) {
  const HallPathPoint end = hall_path_centre(36);
  EXPECT_FLOAT_EQ(end.z, 136.6f);
  EXPECT_NEAR(end.x, 51.68f, 0.005f);
  EXPECT_FLOAT_EQ(hall_path_centre(0).z, 78.0f);
  struct Case {
    int station;
    bool left, right;
  };
  const Case cases[] = {{0, true, true},  {1, true, false}, {2, false, true}, {3, true, false},
                        {4, false, true}, {5, true, false}, {6, true, true}};
  int posts = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(hall_path_lamp_post(c.station, -1), c.left) << c.station;
    EXPECT_EQ(hall_path_lamp_post(c.station, 1), c.right) << c.station;
    posts += (c.left ? 1 : 0) + (c.right ? 1 : 0);
  }
  EXPECT_EQ(posts, 9);
}

TEST_F(LandmarkTest, HallPathDrawsWithin285UnitsOfItsEnd) {
  auto draw_from = [&](f32 distance) {
    list.begin_pass(1024);
    // Level with the lamps by the door, at full flicker.
    const Vec3f eye{52.0f + distance, ground_height(55.0f, 136.6f) + 2.0f, 135.0f};
    draw_hall_path(0.357f, false, list, screen, ViewportPalette::Tactical,
                   ViewportCamera(eye, -kQuarterTurn, -0.01f));
    return list.size();
  };
  // Near: 37 rungs, 72 rails, 9 posts of 13.
  EXPECT_EQ(draw_from(20.0f), 37u + 72u + 9u * 13u);
  EXPECT_GT(draw_from(285.0f), 0u) << "the lamps by the door keep their floor";
  EXPECT_EQ(draw_from(285.01f), 0u);
}

TEST_F(LandmarkTest, FishingLineByState) {
  world.avatar_x = 0.0f;
  world.avatar_z = -20.0f;
  world.avatar_yaw = kQuarterTurn;
  world.bobber_x = 6.0f;
  world.bobber_z = -20.0f;
  const ViewportCamera camera({-4.0f, 3.0f, -20.0f}, kQuarterTurn, -0.2f);
  struct Case {
    FishingState state;
    std::size_t segments;
  };
  // Rod 2, line 8, bobber 8; three rings of 12 while biting.
  for (const Case& c : {Case{FishingState::Idle, 0}, Case{FishingState::LineOut, 18}, Case{FishingState::Bite, 54}}) {
    world.fishing_state = c.state;
    list.begin_pass(128);
    draw_fishing_line(world, list, screen, ViewportPalette::Tactical, camera);
    EXPECT_EQ(list.size(), c.segments) << static_cast<int>(c.state);
  }
  // While biting the line takes the biting colour (green in TACTICAL), and
  // hangs nearly straight.
  world.fishing_state = FishingState::Bite;
  list.begin_pass(128);
  draw_fishing_line(world, list, screen, ViewportPalette::Tactical, camera);
  const shape::Segment mid_line = std::get<shape::Segment>(list.items()[5].shape);
  EXPECT_GT(mid_line.colour.g, mid_line.colour.r);
  world.fishing_state = FishingState::LineOut;
  list.begin_pass(128);
  draw_fishing_line(world, list, screen, ViewportPalette::Tactical, camera);
  const shape::Segment slack_line = std::get<shape::Segment>(list.items()[5].shape);
  EXPECT_GT(slack_line.colour.r, slack_line.colour.g);
  EXPECT_GT(slack_line.p1.y, mid_line.p1.y) << "the slack line sags lower on screen";
}

TEST_F(LandmarkTest, BobberUnderTheGripStaysFinite) {
  world.avatar_x = 0.0f;
  world.avatar_z = -20.0f;
  world.avatar_yaw = 0.0f;
  world.fishing_state = FishingState::LineOut;
  world.bobber_x = 0.34f;  // the grip's own plane point
  world.bobber_z = -19.78f;
  draw_fishing_line(world, list, screen, ViewportPalette::Tactical, ViewportCamera({0.0f, 3.0f, -26.0f}, 0.0f, -0.2f));
  ASSERT_FALSE(list.empty());
  for (const ViewportLine& l : list.items()) {
    const auto& s = std::get<shape::Segment>(l.shape);
    EXPECT_TRUE(std::isfinite(s.p0.x) && std::isfinite(s.p0.y) && std::isfinite(s.p1.x) && std::isfinite(s.p1.y));
    EXPECT_TRUE(std::isfinite(l.depth));
  }
}

TEST(BobberWaterLevel, ByPlace) {
  const ScopedWorldTime high(scenery_test::kHighTide);
  const f32 sea_z = shoreline_z(0.0f) + 60.0f;
  ASSERT_GE(water_surface(0.0f, sea_z, scenery_test::kHighTide).depth, 0.35f);
  struct Case {
    const char* name;
    f32 x, z, level;
  };
  const Case cases[] = {
      {"the Hall", 52.0f, 150.0f, -0.14f},
      {"deep in the grotto pool", -103.0f, 1722.0f, -6.04f},
      {"the grotto pool's shallow rim", -103.0f + 14.9f, 1722.0f, -0.14f},
      {"south of z 1920, outside the pool", 300.0f, 500.0f, -0.14f},
      {"the spawn lagoon", 2.0f, 1.0f, -0.14f},
      {"the sea at high tide", 0.0f, sea_z, 1.65f},
  };
  for (const Case& c : cases) EXPECT_NEAR(bobber_water_level(c.x, c.z), c.level, 1e-4f) << c.name;
  const ScopedWorldTime low(scenery_test::kLowTide);
  EXPECT_NEAR(bobber_water_level(0.0f, sea_z), -1.65f, 1e-4f) << "the sea follows the tide";
}

}  // namespace
}  // namespace talvo
