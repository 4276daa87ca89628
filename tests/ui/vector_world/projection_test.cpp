// The segment projections, their fog, fade and tint, and the colour shading.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/vector_world/projection.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {
namespace {

constexpr Rgba kSegmentWhite{255, 255, 255, 255};

// Eye at the origin looking along +z: view space is world space.
class ProjectionTest : public ::testing::Test {
 protected:
  ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 800, 600});  // f 448, centre (400, 300)
  ViewportCamera camera{{0, 0, 0}, 0.0f, 0.0f};
  ViewportLineList list{16};

  void project(Vec3f a, Vec3f b, Rgba c = kSegmentWhite, f32 fog = 0.0f, bool under_water = false) {
    project_segment(under_water, list, screen, camera, a, b, c, fog, 1.2f);
  }
  const shape::Segment& only_segment() const {
    EXPECT_EQ(list.size(), 1u);
    return std::get<shape::Segment>(list.items()[0].shape);
  }
};

TEST_F(ProjectionTest, ScreenFromTheViewportRectangle) {
  EXPECT_FLOAT_EQ(screen.focal, 448.0f);
  EXPECT_FLOAT_EQ(screen.centre_y, 300.0f);
  EXPECT_FLOAT_EQ(screen.centre_x(), 400.0f);
  EXPECT_FLOAT_EQ(ViewportScreen::for_viewport({10, 20, 110, 60}).focal, 180.0f);
}

TEST_F(ProjectionTest, ViewTransformFollowsYawAndPitch) {
  const f32 half_pi = std::numbers::pi_v<f32> / 2;
  // Yaw a quarter turn: forward is +x, right is -z.
  const ViewPoint turned = ViewportCamera({1, 2, 3}, half_pi, 0.0f).to_view({11, 2, 3});
  EXPECT_NEAR(turned.z, 10.0f, 1e-5f);
  EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
  // Pitch up a quarter turn: straight up is ahead.
  const ViewPoint up = ViewportCamera({0, 0, 0}, 0.0f, half_pi).to_view({0, 5, 0});
  EXPECT_NEAR(up.z, 5.0f, 1e-5f);
  EXPECT_NEAR(up.y, 0.0f, 1e-5f);
}

TEST_F(ProjectionTest, NearClip) {
  // Both ends at depth 0.25 or nearer: nothing.
  project({0, 0, 0.25f}, {1, 0, 0.1f});
  project({0, 0, -3}, {1, 0, 0.25f});
  EXPECT_TRUE(list.empty());
  // One end behind the eye: cut at 0.25; depth is the cut segment's midpoint distance.
  project({1, 0, -1}, {1, 0, 3});
  const shape::Segment& s = only_segment();
  EXPECT_FLOAT_EQ(s.p0.x, 400.0f + 448.0f * 1.0f / 0.25f);
  EXPECT_FLOAT_EQ(s.p1.x, 400.0f + 448.0f / 3.0f);
  EXPECT_FLOAT_EQ(s.p0.y, 300.0f);
  EXPECT_NEAR(list.items()[0].depth, std::sqrt(1.0f + 1.625f * 1.625f), 1e-5f);
  EXPECT_EQ(list.items()[0].sequence, 0u);
  // A crossing with no depth gap to speak of is dropped.
  EXPECT_FALSE(clip_segment_near({0, 0, 0.2f}, {0, 0, 0.2000005f}));
}

TEST_F(ProjectionTest, AlphaIgnoredAndOpaqueResult) {
  project({-1, 0, 10}, {1, 0, 10}, Rgba{255, 255, 255, 0});
  EXPECT_EQ(only_segment().colour, kSegmentWhite);
  EXPECT_FLOAT_EQ(only_segment().width, 1.2f);
}

TEST_F(ProjectionTest, FogByViewDepth) {
  struct Case {
    f32 fog;
    std::optional<u8> channel;  // none: not pushed
  };
  const Case cases[] = {{0.0f, 255}, {0.011f, 59}, {0.03f, 25}, {0.4f, std::nullopt}};
  for (const Case& c : cases) {
    list.begin_pass(16);
    project({-1, 0, 300}, {1, 0, 300}, kSegmentWhite, c.fog);
    if (!c.channel) {
      EXPECT_TRUE(list.empty()) << c.fog;
      continue;
    }
    ASSERT_EQ(list.size(), 1u) << c.fog;
    EXPECT_EQ(only_segment().colour, (Rgba{*c.channel, *c.channel, *c.channel, 255})) << c.fog;
  }
}

TEST_F(ProjectionTest, UnderWaterTintsAndHidesFarLines) {
  project({-1, 0, 20}, {1, 0, 20}, kSegmentWhite, 0.0f, true);
  project({-1, 0, 30}, {1, 0, 30}, kSegmentWhite, 0.0f, true);
  EXPECT_TRUE(list.empty());
  project({-1, 0, 5}, {1, 0, 5}, Rgba{200, 40, 40, 255}, 0.0f, true);
  const Rgba c = only_segment().colour;
  EXPECT_EQ(c, water_depth_tint(Rgba{200, 40, 40, 255}, list.items()[0].depth));
  EXPECT_LT(c.r, 200);
  EXPECT_GT(c.b, 40);
}

TEST(WaterDepthTint, AtDistanceZeroTheColourIsUnchangedButOpaque) {
  EXPECT_EQ(water_depth_tint(Rgba{12, 34, 56, 7}, 0.0f), (Rgba{12, 34, 56, 255}));
  EXPECT_EQ(water_depth_tint(Rgba{12, 34, 56, 7}, -4.0f), (Rgba{12, 34, 56, 255}));
  EXPECT_EQ(water_depth_tint(kSegmentWhite, 20.0f), kBlack);
  // At 11 units the shift toward water blue is 68 %, then the darkening.
  const f32 v = std::exp(-11.0f / 8.5f);
  EXPECT_EQ(water_depth_tint(Rgba{0, 0, 0, 255}, 11.0f).b, static_cast<u8>(std::round(202 * 0.68f) * v));
}

TEST_F(ProjectionTest, FadedProjection) {
  // Gone from 285 units, whatever the floor.
  project_segment_faded(false, list, screen, camera, {-1, 0, 285}, {1, 0, 285}, kSegmentWhite, 1.0f, -0.6f, 1.0f);
  project_segment_faded(false, list, screen, camera, {-1, 0, 400}, {1, 0, 400}, kSegmentWhite, 1.0f, -0.6f, 1.0f);
  EXPECT_TRUE(list.empty());
  // At 200 with floor 0.2 the factor is at least 0.2; the bias moves the depth.
  project_segment_faded(false, list, screen, camera, {-1, 0, 200}, {1, 0, 200}, kSegmentWhite, 0.2f, -0.6f, 1.0f);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_GE(only_segment().colour.r, 51);
  EXPECT_NEAR(list.items()[0].depth, std::sqrt(200.0f * 200.0f) - 0.6f, 1e-3f);
  // Near: unfaded but for the distance term; depth at least 0.1.
  list.begin_pass(16);
  project_segment_faded(false, list, screen, camera, {0, 0, 0.3f}, {0, 0, 0.3f}, kSegmentWhite, 0.0f, -0.6f, 1.0f);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FLOAT_EQ(list.items()[0].depth, 0.1f);
  EXPECT_EQ(only_segment().colour.r, 254);
}

TEST_F(ProjectionTest, OverlayPaintsAtOnce) {
  RecordingPainter p;
  project_segment_overlay(p, screen, camera, {-1, 0, 10}, {1, 0, 10}, Rgba{100, 50, 25, 0}, 0.01f, 1.3f);
  project_segment_overlay(p, screen, camera, {-1, 0, -10}, {1, 0, -10}, kSegmentWhite, 0.01f, 1.3f);
  project_segment_overlay(p, screen, camera, {-1, 0, 10}, {1, 0, 10}, Rgba{3, 3, 3, 255}, 0.01f, 1.3f);
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0].colour, (Rgba{90, 45, 22, 255}));
  EXPECT_FLOAT_EQ(p.lines[0].a.x, 400.0f - 44.8f);
  EXPECT_TRUE(list.empty());
}

TEST(ShadeColor, Table) {
  const Rgba grey{100, 100, 100, 40};
  const Rgba red{255, 0, 0, 255};
  struct Case {
    f32 f;
    Rgba want;
  };
  const Case cases[] = {
      {0.00005f, grey},            // unchanged, own alpha
      {-1.0f, Rgba{0, 0, 0, 255}},  // black
      {-2.0f, Rgba{0, 0, 0, 255}},
      {-0.5f, Rgba{50, 50, 50, 255}},
      {0.5f, Rgba{178, 132, 132, 255}},  // tint capped at 12 %
      {0.2f, Rgba{133, 112, 112, 255}},  // tint 7 %
      {3.0f, Rgba{255, 255, 255, 255}},  // clamped
  };
  for (const Case& c : cases) EXPECT_EQ(shade_color(grey, red, c.f), c.want) << c.f;
}

TEST(ColourArithmetic, ScaleTruncatesLightenRounds) {
  EXPECT_EQ(scale_colour(Rgba{155, 28, 38, 9}, 0.0168f), (Rgba{2, 0, 0, 255}));
  EXPECT_EQ(scale_colour(Rgba{10, 10, 10, 255}, 30.0f), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(scale_colour(Rgba{10, 10, 10, 255}, -1.0f), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(lighten_colour(Rgba{155, 28, 38, 255}, 0.12f), (Rgba{167, 55, 64, 255}));
  EXPECT_TRUE(too_dark_to_draw(Rgba{2, 2, 2, 255}));
  EXPECT_FALSE(too_dark_to_draw(Rgba{2, 3, 2, 255}));
}

}  // namespace
}  // namespace talvo
