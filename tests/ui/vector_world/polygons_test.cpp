// Occluding polygons and the small shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

// Checks how polygons are cut at the near plane, which screen triangles are kept, and the shapes
// drawn from them. The fixture puts the eye at the origin looking along +z, so view space equals
// world space and a point lands at x = 400 + 448 x / z, y = 300 - 448 y / z. Most shapes go into
// the fixture's line list, which the tests read back by index in the order of drawing; a test that
// draws twice starts a new pass in between. The badge goes to a recording painter instead.
constexpr Rgba kFillGreen{20, 200, 60, 255};
constexpr Rgba kWhiteish{230, 230, 255, 255};

// Cutting a convex polygon with one plane adds at most one vertex, so two spare slots are enough.
std::size_t clipped_count(std::vector<ViewPoint> in) {
  std::vector<ViewPoint> out(in.size() + 2);
  return clip_polygon_near(in, out);
}

TEST(ClipPolygonNear, CountsByVerticesBehind) {
  // One corner behind is replaced by two crossings: 2 kept + 2 = 4. With two behind it is 1 + 2 =
  // 3. The plane lies at depth 0.25, not at the eye, so the corner at 0.2 in the third case is
  // behind as well and nothing is left. Two points are no polygon and give 0.
  EXPECT_EQ(clipped_count({{0, 0, 1}, {1, 0, 1}, {0, 1, -1}}), 4u);
  EXPECT_EQ(clipped_count({{0, 0, 1}, {1, 0, -1}, {0, 1, -1}}), 3u);
  EXPECT_EQ(clipped_count({{0, 0, -1}, {1, 0, -1}, {0, 1, 0.2f}}), 0u);
  EXPECT_EQ(clipped_count({{0, 0, 1}, {1, 0, 1}}), 0u);
  EXPECT_EQ(clipped_count({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}), 4u);
}

TEST(ClipPolygonNear, CrossingsLieOnThePlane) {
  const std::vector<ViewPoint> in = {{0, 0, 1}, {2, 0, -0.5f}, {0, 2, 1}};
  std::vector<ViewPoint> out(5);
  ASSERT_EQ(clip_polygon_near(in, out), 4u);
  // Edge 0->1 leaves the half-space at t = 0.5: (1, 0, 0.25).
  EXPECT_EQ(out[0], (ViewPoint{1, 0, 0.25f}));
  // Edge 1->2 crosses at t = (0.25 + 0.5) / 1.5 = 0.5. Each edge puts out its crossing and then
  // its end if that is in front, so corner 0 comes last. The numbers are exact in binary, which
  // lets plain equality hold.
  EXPECT_EQ(out[1], (ViewPoint{1, 1, 0.25f}));
  EXPECT_EQ(out[2], in[2]);
  EXPECT_EQ(out[3], in[0]);
}

TEST(ClipScreenTriangle, AcceptsWindsAndRejects) {
  const ViewportRect clip{0, 0, 100, 100};
  const PaintPoint a{0, 0}, b{0, 10}, c{10, 0};
  // Negative twice-area: the last two corners swapped.
  EXPECT_EQ(clip_screen_triangle(a, b, c, clip), (ScreenTriangle{a, c, b}));
  EXPECT_EQ(clip_screen_triangle(a, c, b, clip), (ScreenTriangle{a, c, b}));
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    const char* name;
    PaintPoint p0, p1, p2;
    bool accepted;
  };
  // The finite rows are already wound positively, so only size and position decide. Twice the area
  // is 30 in the first row and 40 in the second, over the same 100 px edge. A triangle whose
  // nearest corner lies exactly on the clip's edge is still accepted.
  const Case cases[] = {
      {"100 x 0.3 sliver", {0, 0}, {100, 0}, {0, 0.3f}, false},
      {"100 x 0.4", {0, 0}, {100, 0}, {0, 0.4f}, true},
      {"twice-area 1", {0, 0}, {1, 0}, {0, 1}, false},
      {"not finite", {0, 0}, {nan, 0}, {0, 10}, false},
      {"left of the clip", {-30, 0}, {-20, 0}, {-30, 10}, false},
      {"below the clip", {0, 130}, {10, 130}, {0, 140}, false},
      {"touching the left edge", {-30, 0}, {0, 0}, {-30, 10}, true},
  };
  for (const Case& k : cases) EXPECT_EQ(clip_screen_triangle(k.p0, k.p1, k.p2, clip).has_value(), k.accepted) << k.name;
}

class ShapesTest : public ::testing::Test {
 protected:
  ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 800, 600});
  ViewportCamera camera{{0, 0, 0}, 0.0f, 0.0f};
  ViewportLineList list{64};

  PaintPoint at(Vec3f p) const { return perspective(screen, camera.to_view(p)); }
  // The kind is an index into the shape variant, so the numbers passed in depend on the order of
  // its alternatives.
  std::size_t count_of(std::size_t kind) const {
    return std::count_if(list.items().begin(), list.items().end(),
                         [&](const ViewportLine& l) { return l.shape.index() == kind; });
  }
};

TEST_F(ShapesTest, ProjectQuadWindsAndClips) {
  const std::array<Vec3f, 4> wall = {Vec3f{-1, -1, 5}, Vec3f{1, -1, 5}, Vec3f{1, 1, 5}, Vec3f{-1, 1, 5}};
  const std::array<Vec3f, 4> reversed = {wall[3], wall[2], wall[1], wall[0]};
  // Both corner orders must come out with a positive area, since the winding is settled on the
  // screen and not by the caller.
  for (const auto& quad : {wall, reversed}) {
    const std::optional<ProjectedQuad> q = project_quad(quad, screen, camera);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->count, 4);
    EXPECT_GT(twice_area(q->points()), 0.0f);
    // Depth is the distance to the quad's centre (0, 0, 5). The mean of the corner distances would
    // be sqrt(27), about 5.196.
    EXPECT_FLOAT_EQ(q->depth, 5.0f);
  }
  // Edge-on: the plane x = 0 through the eye.
  EXPECT_FALSE(project_quad({Vec3f{0, -1, 5}, Vec3f{0, -1, 10}, Vec3f{0, 1, 10}, Vec3f{0, 1, 5}}, screen, camera));
  // Behind the eye, and off to the side.
  EXPECT_FALSE(project_quad({Vec3f{-1, -1, -5}, Vec3f{1, -1, -5}, Vec3f{1, 1, -5}, Vec3f{-1, 1, -5}}, screen, camera));
  // All corners are in front of the eye here, but even x = 99 lands near pixel 9270 of 800.
  EXPECT_FALSE(project_quad({Vec3f{99, -1, 5}, Vec3f{101, -1, 5}, Vec3f{101, 1, 5}, Vec3f{99, 1, 5}}, screen, camera));
  // A floor straddling the eye's plane: only the part in front.
  const std::optional<ProjectedQuad> floor =
      project_quad({Vec3f{-1, -1, -5}, Vec3f{1, -1, -5}, Vec3f{1, -1, 5}, Vec3f{-1, -1, 5}}, screen, camera);
  ASSERT_TRUE(floor);
  // Two corners in front and two crossings at z = 0.25. The far edge is highest on the screen, at
  // y = 389.6, while the near one falls to 300 + 448 * 4 = 2092. The centre of what remains is (0,
  // -1, 2.625), hence the depth below.
  EXPECT_EQ(floor->count, 4);
  for (PaintPoint p : floor->points()) EXPECT_GE(p.y, 300.0f + 448.0f / 5.0f - 1e-3f);
  EXPECT_NEAR(floor->depth, std::hypot(1.0f, 2.625f), 1e-5f);
}

TEST_F(ShapesTest, FilledPolygonOccluderAndOutline) {
  const FilledPolygonContext ctx = FilledPolygonContext::for_pass(camera, screen, false, 0.011f);
  // The clip is the viewport grown by 16 px on each side.
  EXPECT_EQ(ctx.clip, (ViewportRect{-16, -16, 816, 616}));
  const std::vector<Vec3f> quad = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
  // With no fill colour the quad becomes two black triangles and no edge segments.
  draw_filled_polygon(ctx, list, quad, std::nullopt);
  ASSERT_EQ(list.size(), 2u);
  for (const ViewportLine& l : list.items()) {
    const auto& p = std::get<shape::Polygon>(l.shape);
    EXPECT_EQ(p.fill_colour, kBlack);
    EXPECT_EQ(p.outline_colour, kBlack);
    EXPECT_FLOAT_EQ(p.outline_width, 1.0f);
    EXPECT_GT(twice_area(list.points(p.points)), 0.0f);
  }
  // Mean distance of the corners, a little behind.
  EXPECT_NEAR(list.items()[0].depth, std::sqrt(27.0f) + 0.15f, 1e-4f);

  // The new pass empties the list, so the indexes below start from 0: two triangles first, then
  // four edges at 2 to 5.
  list.begin_pass(64);
  draw_filled_polygon(ctx, list, quad, kFillGreen);
  EXPECT_EQ(count_of(2), 2u);
  ASSERT_EQ(count_of(0), 4u);
  // The closing edge comes last.
  const auto& closing = std::get<shape::Segment>(list.items()[5].shape);
  EXPECT_EQ(closing.p0, at(quad[3]));
  EXPECT_EQ(closing.p1, at(quad[0]));
  EXPECT_FLOAT_EQ(closing.width, 1.05f);

  // Wholly behind: nothing but the outline's visible part (none here).
  list.begin_pass(64);
  draw_filled_polygon(ctx, list, std::vector<Vec3f>{{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}, kFillGreen);
  EXPECT_TRUE(list.empty());
}

TEST_F(ShapesTest, FilledPolygonStraddlingTheEyeIsClipped) {
  const FilledPolygonContext ctx = FilledPolygonContext::for_pass(camera, screen, false, 0.011f);
  // The corner at z = -5 has to be cut off before the perspective divide. Both cut edges end at z
  // = 0.25, so the divisor stays positive.
  draw_filled_polygon(ctx, list, std::vector<Vec3f>{{-1, -1, -5}, {1, -1, 5}, {-1, -1, 5}}, std::nullopt);
  ASSERT_GE(list.size(), 1u);
  for (const ViewportLine& l : list.items())
    for (PaintPoint p : list.points(std::get<shape::Polygon>(l.shape).points)) EXPECT_TRUE(std::isfinite(p.y));
}

TEST_F(ShapesTest, MarkerCrossAxes) {
  struct Case {
    Vec3f axis;
    Vec3f u;  // the first base corner's direction
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, -1, 0}},  // crossed with (0, 0, 1)
      {{0, 1, 0}, {0, 0, -1}},  // crossed with (1, 0, 0)
  };
  for (const Case& c : cases) {
    list.begin_pass(64);
    const Vec3f base{0, -1, 10};
    draw_marker(false, list, screen, base, c.axis, 1.0f, 3.0f, kFillGreen, kWhiteish, camera);
    // Six sides with three segments each.
    ASSERT_EQ(list.size(), 18u);
    const auto& rib = std::get<shape::Segment>(list.items()[0].shape);
    EXPECT_NEAR(rib.p0.x, at(base + c.u).x, 1e-3f);
    EXPECT_NEAR(rib.p0.y, at(base + c.u).y, 1e-3f);
    // Rib, ring edge, spoke, in turn.
    EXPECT_FLOAT_EQ(rib.width, 1.15f);
    const auto& ring = std::get<shape::Segment>(list.items()[1].shape);
    EXPECT_FLOAT_EQ(ring.width, 1.0f);
    EXPECT_GT(ring.colour.b, rib.colour.b);
    const auto& spoke = std::get<shape::Segment>(list.items()[2].shape);
    EXPECT_FLOAT_EQ(spoke.width, 1.2f);
    EXPECT_NEAR(spoke.p1.x, at(base + 3.0f * c.axis).x, 1e-3f);
  }
}

TEST_F(ShapesTest, BoxOutlineIsEightSegments) {
  // Four pairs: an edge of the square, then a line down to the apex at y = 1 - 1.85 = -0.85. The
  // result is a pyramid standing on its point.
  draw_box_outline(false, list, screen, {0, 1, 10}, 0.42f, 1.85f, kFillGreen, camera);
  ASSERT_EQ(list.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_FLOAT_EQ(std::get<shape::Segment>(list.items()[i].shape).width, i % 2 ? 1.1f : 1.0f);
  // The second edge of each pair runs down to the apex.
  EXPECT_EQ(std::get<shape::Segment>(list.items()[1].shape).p1, at({0, 1 - 1.85f, 10}));
}

TEST(OctagonBadge, SmallRectangleStillRadius3Point5) {
  RecordingPainter p;
  // The rectangle is 4 px wide, yet the radius stays 3.5 about its centre (12, 12). Eight octagon
  // sides come first, starting at 22.5 degrees, then the diamond's four from index 8.
  paint_octagon_badge(p, {10, 10}, {14, 14}, 1.0f);
  ASSERT_EQ(p.lines.size(), 12u);
  const f32 a = std::numbers::pi_v<f32> / 8.0f;
  EXPECT_NEAR(p.lines[0].a.x, 12.0f + 3.5f * std::cos(a), 1e-4f);
  EXPECT_NEAR(p.lines[0].a.y, 12.0f + 3.5f * std::sin(a), 1e-4f);
  EXPECT_EQ(p.lines[0].colour, (Rgba{52, 245, 197, 255}));
  // The inner diamond: 0.52 s tall, 0.85 of that wide, at least 0.9 px.
  EXPECT_EQ(p.lines[8].a, (PaintPoint{12.0f, 12.0f - 0.52f * 3.5f}));
  EXPECT_EQ(p.lines[8].colour, (Rgba{45, 215, 173, 255}));
  EXPECT_FLOAT_EQ(p.lines[8].width, 0.9f);
}

TEST(PortalScreenRect, InViewAndLookingAway) {
  const ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 800, 600});
  const ViewportCamera toward({52, 25, 140}, 0.0f, 0.0f);
  const std::optional<ViewportRect> r = portal_screen_rect(screen, toward);
  ASSERT_TRUE(r);
  EXPECT_LT(r->left, 400.0f);
  EXPECT_GT(r->right, 400.0f);
  EXPECT_LT(r->top, r->bottom);
  // Same eye turned by half a circle, so the portal is behind it and there is no rectangle.
  const ViewportCamera away({52, 25, 140}, std::numbers::pi_v<f32>, 0.0f);
  EXPECT_FALSE(portal_screen_rect(screen, away));
}

}  // namespace
}  // namespace talvo
