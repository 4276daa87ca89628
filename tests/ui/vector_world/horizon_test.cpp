// The horizon ring and the far ridge.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/vector_world/display_list_dump.hpp"
#include "ui/vector_world/horizon.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

constexpr f32 kSouth = std::numbers::pi_v<f32>;  // yaw facing -z

// Draws the ridge into a line list whose depths tell its layers apart: 12000 for the black spans,
// 11997 for the creases and 11996 for the crest.
class FarRidgeTest : public ::testing::Test {
 protected:
  ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 800, 600});
  ViewportLineList list{256};

  void draw(Vec3f eye, f32 yaw, f32 brightness, bool under_water = false,
            ViewportPalette palette = ViewportPalette::Tactical) {
    // Starting a pass drops the previous drawing, so the loops below can redraw and test for an
    // empty list.
    list.begin_pass(256);
    const ViewportCamera camera(eye, yaw, 0.0f);
    draw_far_ridge(under_water, list, screen, eye, palette, brightness, camera);
  }
  // Exact comparison works because the layer depths are whole numbers that a float holds without
  // rounding.
  std::size_t at_depth(f32 depth) const {
    return std::count_if(list.items().begin(), list.items().end(), [&](const ViewportLine& l) { return l.depth == depth; });
  }
};

TEST_F(FarRidgeTest, WhenItIsDrawn) {
  struct Case {
    const char* name;
    f32 eye_z, brightness;
    bool under_water;
    bool drawn;
  };
  // The first case is the one to beat; the others change a single condition. Eye z 1950 still
  // draws and 1951 does not.
  const Case cases[] = {
      {"bright", 0, 1.0f, false, true},       {"brightness 0.02", 0, 0.02f, false, false},
      {"under water", 0, 1.0f, true, false}, {"eye z 1950", 1950, 1.0f, false, true},
      {"eye z 1951", 1951, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    draw({0, 1, c.eye_z}, kSouth, c.brightness, c.under_water);
    EXPECT_EQ(!list.empty(), c.drawn) << c.name;
  }
}

TEST_F(FarRidgeTest, DimOnlyPushesTheBlackSpans) {
  // Just above the 0.02 that draws nothing. The coloured lines are gone, but the black shapes
  // remain and can still cover what lies behind the ridge.
  draw({0, 1, 0}, kSouth, 0.03f);
  ASSERT_FALSE(list.empty());
  for (const ViewportLine& l : list.items()) {
    const auto& p = std::get<shape::Polygon>(l.shape);
    EXPECT_EQ(p.fill_colour, kBlack);
    EXPECT_EQ(l.depth, 12000.0f);
  }
}

TEST_F(FarRidgeTest, CrestAndCreasesLookingSouth) {
  draw({0, 1, 0}, kSouth, 1.0f);
  EXPECT_EQ(at_depth(11996.0f), 12u);  // crest spans
  EXPECT_EQ(at_depth(11997.0f), 6u);   // creases at points 1, 3, 4, 6, 8, 10
  EXPECT_GT(at_depth(12000.0f), 0u);
  // Crest of TACTICAL at full brightness: 56 % of (155, 28, 38).
  // Profile point 6 (azimuth 0.04, elevation 0.079) seen due south from the
  // ridge's own height reference: x = cx + f tan(a), y = cy - f tan(e) / cos(a).
  const PaintPoint want{400.0f + 448.0f * std::tan(0.04f), 300.0f - 448.0f * std::tan(0.079f) / std::cos(0.04f)};
  bool found = false;
  for (const ViewportLine& l : list.items()) {
    if (l.depth != 11996.0f) continue;
    const auto& s = std::get<shape::Segment>(l.shape);
    // The products are cut, not rounded: 0.56 x 155 = 86.8 is stored as 86.
    EXPECT_EQ(s.colour, (Rgba{86, 15, 21, 255}));
    EXPECT_FLOAT_EQ(s.width, 1.05f);
    // Crest spans share their end points, so finding the point as the start of one span is enough.
    if (std::fabs(s.p0.x - want.x) < 0.01f && std::fabs(s.p0.y - want.y) < 0.01f) found = true;
  }
  EXPECT_TRUE(found);
  // Paint order: the black spans, then the creases, then the crest.
  const std::string dump = dump_display_list(list);
  // The last black span is compared with the first crease, and the last crease with the first
  // crest span, so whole layers are ordered and not just single lines.
  EXPECT_LT(dump.rfind("d=12000.00"), dump.find("d=11997.00"));
  EXPECT_LT(dump.rfind("d=11997.00"), dump.find("d=11996.00"));
}

TEST_F(FarRidgeTest, LookingNorthNothingReachesTheScreen) {
  draw({0, 1, 0}, 0.0f, 1.0f);
  EXPECT_TRUE(list.empty());
}

TEST(Horizon, RingHeightFollowsTheCoast) {
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 800, 600});
  // Eye height is 0 in each call, so a change in the returned y can come from the eye's z alone.
  auto first_y = [&](f32 eye_z) {
    const Vec3f eye{0, 0, eye_z};
    RecordingPainter p;
    draw_horizon(p, screen, eye, ViewportPalette::Tactical, 1.0f, ViewportCamera(eye, 0.0f, 0.0f));
    EXPECT_GT(p.lines.size(), 0u);
    EXPECT_LT(p.lines.size(), 96u);  // the half behind the eye is clipped away
    EXPECT_EQ(p.lines[0].colour, (Rgba{74, 8, 12, 255}));
    EXPECT_FLOAT_EQ(p.lines[0].width, 1.0f);
    return p.lines[0].a.y;  // the ring point straight ahead
  };
  const f32 inland = first_y(1960.0f);
  const f32 coast = first_y(2180.0f);
  // The shift is about 0.062 pixels, which is why the tolerance is as small as a thousandth.
  EXPECT_NEAR(coast - inland, 448.0f * 11.5384617f * 0.72f / 60000.0f, 1e-3f);
  // Past the coast the ring no longer moves.
  EXPECT_EQ(first_y(2180.0f), first_y(2500.0f));
}

TEST(Horizon, DimmedByBrightnessInThePalette) {
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 800, 600});
  const Vec3f eye{0, 50, 0};
  RecordingPainter p;
  // Eye height and pitch differ from the test above. The colour is again cut to whole numbers:
  // 0.44 x 92 = 40.48 gives 40.
  draw_horizon(p, screen, eye, ViewportPalette::Oasis, 0.5f, ViewportCamera(eye, 0.0f, -0.2f));
  // 0.44 of (92, 69, 24).
  ASSERT_FALSE(p.lines.empty());
  EXPECT_EQ(p.lines[0].colour, (Rgba{40, 30, 10, 255}));
}

}  // namespace
}  // namespace talvo
