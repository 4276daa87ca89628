// The ground grid: which pieces of which cells are drawn, solid cells only
// outdoors, the under-water radius and tint, and the coast's tide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/scenery/ground.hpp"

#include "scenery_scene.hpp"

namespace talvo {
namespace {

TEST(GroundCellPieces, AroundTheHallFloor) {
  struct Case {
    const char* name;
    f32 x0, z0;
    std::vector<GroundPiece> pieces;
  };
  const Case cases[] = {
      {"away from the Hall", 0, 0, {{0, 4, 0, 4}}},
      {"wholly inside", 48, 140, {}},
      {"south-west corner", 40, 136, {{40, 44, 136, 137}, {40, 42, 137, 140}}},
      {"north-east corner", 60, 172, {{60, 64, 173, 176}, {62, 64, 172, 173}}},
      {"west edge", 40, 148, {{40, 42, 148, 152}}},
      {"south edge", 48, 136, {{48, 52, 136, 137}}},
      {"touching the west edge from outside", 38, 148, {{38, 42, 148, 152}}},
  };
  for (const Case& c : cases) {
    std::array<GroundPiece, 4> out;
    const std::size_t n = ground_cell_pieces(c.x0, c.z0, out);
    ASSERT_EQ(n, c.pieces.size()) << c.name;
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], c.pieces[i]) << c.name << " piece " << i;
  }
}

TEST(GroundPieces, LeftToOtherDrawers) {
  struct Case {
    const char* name;
    f32 mx, mz;
    bool left_out;
  };
  const Case cases[] = {
      {"9 from the origin: the lagoon", 9.0f, 0.0f, true},
      {"9.2 from the origin", 0.0f, 9.2f, false},
      {"cave mouth", -95.0f, 117.0f, true},
      {"beside the cave ramp", -80.0f, 115.0f, false},
      {"grotto pool", -104.0f, 1740.0f, true},
      {"grotto tunnel", -150.0f, 1723.0f, true},
      {"beyond z 3570", 0.0f, 3571.0f, true},
      {"open desert", 300.0f, 300.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ground_piece_left_out(c.mx, c.mz), c.left_out) << c.name;
}

TEST(GroundPieces, CutToThePassCorridor) {
  // At z ~1602 the corridor runs about -221 +- 44.
  const CorridorShape at = pass_corridor_at(1602.0f);
  const f32 right_edge = at.centre + at.half_width, left_edge = at.centre - at.half_width;
  const f32 cell_right = 4.0f * std::floor(right_edge / 4.0f);
  const f32 cell_left = 4.0f * std::floor(left_edge / 4.0f);

  const std::optional<GroundPiece> right = cut_to_pass_corridor({cell_right, cell_right + 4, 1600, 1604});
  ASSERT_TRUE(right);
  EXPECT_LT(right->x1, cell_right + 4);
  const GroundColumns rc = ground_column_lines(cell_right, *right);
  EXPECT_TRUE(rc.west);
  EXPECT_TRUE(rc.east) << "a cell cut by the corridor's right side draws its right column";

  const std::optional<GroundPiece> left = cut_to_pass_corridor({cell_left, cell_left + 4, 1600, 1604});
  ASSERT_TRUE(left);
  EXPECT_GT(left->x0, cell_left);
  const GroundColumns lc = ground_column_lines(cell_left, *left);
  EXPECT_FALSE(lc.west) << "a cell cut by the left side draws no left column";
  EXPECT_FALSE(lc.east);

  // Inside the canyon wall nothing is left; outside the pass nothing is cut.
  EXPECT_FALSE(cut_to_pass_corridor({0, 4, 1600, 1604}));
  const GroundPiece open{0, 4, 100, 104};
  EXPECT_EQ(cut_to_pass_corridor(open), open);
  // The grotto ring inside the pass is the grotto's, not the corridor's.
  const GroundPiece grotto{-108, -104, 1700, 1704};
  EXPECT_EQ(cut_to_pass_corridor(grotto), grotto);
}

TEST(PassCorridorHeight, Values) {
  EXPECT_FLOAT_EQ(pass_corridor_height(-222.0f, 1600.0f), 0.9f);
  EXPECT_FLOAT_EQ(pass_corridor_height(0.0f, 1600.0f), 12.0f);
  for (f32 x : {-300.0f, 0.0f, 190.0f, 500.0f}) EXPECT_EQ(pass_corridor_height(x, 2140.0f), coast_height(x, 2140.0f));
}

class GroundDraw : public ::testing::Test {
 protected:
  ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 1280, 720});
  ViewportLineList list{kOutdoorLineRoom};
  VectorWorld world = make_fixture_world(false);

  void draw(Vec3f eye, f32 yaw, f32 pitch, GroundPass pass, ViewportPalette palette = ViewportPalette::Tactical) {
    world.avatar_yaw = yaw;
    list.begin_pass(kOutdoorLineRoom);
    draw_ground(world, list, screen, pass, palette, ViewportCamera(eye, yaw, pitch));
  }
  std::size_t count(std::size_t kind) const {
    return std::count_if(list.items().begin(), list.items().end(),
                         [&](const ViewportLine& l) { return l.shape.index() == kind; });
  }
};

constexpr std::size_t kSegmentKind = 0, kQuadKind = 4;

TEST_F(GroundDraw, SolidCellsBesideTheHallOnlyOutdoors) {
  // Below the Hall's mesa, looking north up its flank.
  world.avatar_x = 52.0f;
  world.avatar_z = 110.0f;
  const Vec3f eye{52.0f, ground_height(52.0f, 104.0f) + 3.0f, 104.0f};
  draw(eye, 0.0f, 0.1f, GroundPass::Outdoor);
  EXPECT_GT(count(kQuadKind), 10u);
  for (const ViewportLine& l : list.items())
    if (const auto* q = std::get_if<shape::FilledQuad>(&l.shape)) {
      EXPECT_GE(q->edge_count, 1u);
      EXPECT_LE(q->edge_count, 4u);
    }
  draw(eye, 0.0f, 0.1f, GroundPass::Hall);
  EXPECT_EQ(count(kQuadKind), 0u);
  EXPECT_GT(count(kSegmentKind), 100u);
}

TEST_F(GroundDraw, LinesStopAt220UnitsAndLieBehindWhatStandsOnThem) {
  world.avatar_x = 400.0f;
  world.avatar_z = 600.0f;
  const Vec3f eye{400.0f, ground_height(400.0f, 600.0f) + 1.6f, 600.0f};
  draw(eye, 1.0f, -0.05f, GroundPass::Outdoor);
  ASSERT_GT(list.size(), 200u);
  for (const ViewportLine& l : list.items()) {
    ASSERT_EQ(l.shape.index(), kSegmentKind);
    EXPECT_GE(l.depth, 0.25f + 1.8f);
    // The fade reaches 0 at 215; a cell centred within 220 can reach a bit farther.
    EXPECT_LT(l.depth, 230.0f);
    EXPECT_FLOAT_EQ(std::get<shape::Segment>(l.shape).width, 1.0f);
  }
}

TEST_F(GroundDraw, UnderWaterOnlyNearCellsAndTheyAreTinted) {
  const ScopedWorldTime high(scenery_test::kHighTide);
  // Out at sea, the eye a metre under the surface.
  const f32 x = 0.0f, z = 2620.0f;
  const WaterSample w = water_surface(x, z, scenery_test::kHighTide);
  ASSERT_TRUE(w.present);
  ASSERT_GT(w.depth, 3.0f);
  world.avatar_x = x;
  world.avatar_z = z;
  draw({x, w.surface - 1.0f, z}, 0.0f, -0.3f, GroundPass::Outdoor);
  ASSERT_GT(list.size(), 10u);
  for (const ViewportLine& l : list.items()) {
    EXPECT_LT(l.depth, 24.0f + 6.0f + 1.8f);
    const Rgba c = std::get<shape::Segment>(l.shape).colour;
    // Toward water blue: more blue than either grid colour has (at most a quarter of red).
    EXPECT_GT(4 * c.b, c.r);
  }
  // Above the water the same spot draws far more, and no deep-sea pieces.
  draw({x, w.surface + 2.0f, z}, 0.0f, -0.3f, GroundPass::Outdoor);
  EXPECT_LT(list.size(), 40u) << "sea pieces deeper than 2.5 are left to the sea";
}

TEST_F(GroundDraw, WetSandFollowsTheTide) {
  // The beach by the shoreline: at high tide the sand is wet (tinted toward
  // green-blue), at low tide the same cells are drier.
  const f32 z = shoreline_z(0.0f) - 30.0f;
  world.avatar_x = 0.0f;
  world.avatar_z = z;
  const Vec3f eye{0.0f, coast_height(0.0f, z) + 1.6f, z};
  auto mean_green_share = [&](f64 time) {
    const ScopedWorldTime at(time);
    draw(eye, 0.0f, -0.2f, GroundPass::Outdoor);
    double share = 0;
    for (const ViewportLine& l : list.items()) {
      const Rgba c = std::get<shape::Segment>(l.shape).colour;
      share += static_cast<double>(c.g) / std::max(1, c.r + c.g + c.b);
    }
    return share / static_cast<double>(std::max<std::size_t>(list.size(), 1));
  };
  const double high = mean_green_share(scenery_test::kHighTide);
  const double low = mean_green_share(scenery_test::kLowTide);
  EXPECT_GT(high, low + 0.01);
}

TEST_F(GroundDraw, PulsesWithTheOasisGlowNearTheSpring) {
  world.avatar_x = 0.0f;
  world.avatar_z = -12.0f;
  const Vec3f eye{0.0f, 2.0f, -16.0f};
  auto first_colours = [&](f32 clock) {
    world.world_clock = clock;
    draw(eye, 0.0f, -0.2f, GroundPass::Outdoor);
    std::vector<u32> out;
    for (const ViewportLine& l : list.items())
      if (const auto* seg = std::get_if<shape::Segment>(&l.shape))
        out.push_back(seg->colour.r | (seg->colour.g << 8) | (seg->colour.b << 16));
    return out;
  };
  // sin(1.65 t) at +1 and -1: brighter and darker lines near the spring.
  const f32 half_pi = 1.5707963f;
  EXPECT_NE(first_colours(half_pi / 1.65f), first_colours(3.0f * half_pi / 1.65f));
  // Far from the spring the clock changes nothing.
  world.avatar_x = 300.0f;
  world.avatar_z = 300.0f;
  const Vec3f far_eye{300.0f, ground_height(300.0f, 300.0f) + 1.6f, 300.0f};
  auto far_colours = [&](f32 clock) {
    world.world_clock = clock;
    draw(far_eye, 0.0f, -0.2f, GroundPass::Outdoor);
    return list.size();
  };
  EXPECT_EQ(far_colours(1.0f), far_colours(2.0f));
}

}  // namespace
}  // namespace talvo
