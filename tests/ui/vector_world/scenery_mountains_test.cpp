// The mountain ranges: the distance fade of their edges, one line per shared
// edge, the black fills, and the reach of the drawer.
#include <gtest/gtest.h>

#include <vector>

#include "ui/vector_world/scenery/mountain_ranges.hpp"
#include "screen_720.hpp"

namespace talvo {
namespace {

TEST(RangeEdgeFade, KeepsCreasesAndFadesInteriorEdges) {
  struct Case {
    f32 distance;
    f32 strong, interior, tolerance;
  };
  const Case cases[] = {
      {300.0f, 1.0f, 1.0f, 0.0f},     {450.0f, 1.0f, 1.0f, 0.0f},     {800.0f, 0.83f, 0.42f, 0.005f},
      {1000.0f, 0.64f, 0.08f, 0.006f}, {1150.0f, 0.498f, 0.0f, 0.001f},  {1600.0f, 0.24f, 0.0f, 1e-6f},
      {3000.0f, 0.23f, 0.0f, 0.002f},  {9000.0f, 0.22f, 0.0f, 1e-6f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(range_edge_fade(c.distance, EdgeKind::Strong), c.strong, c.tolerance) << c.distance;
    EXPECT_NEAR(range_edge_fade(c.distance, EdgeKind::Interior), c.interior, c.tolerance) << c.distance;
  }
  // An interior edge is gone from 1150 on; a strong one never below 0.22.
  for (f32 d = 1150.0f; d < 20000.0f; d *= 1.3f) {
    EXPECT_EQ(range_edge_fade(d, EdgeKind::Interior), 0.0f) << d;
    EXPECT_GE(range_edge_fade(d, EdgeKind::Strong), 0.22f) << d;
  }
}

class RangeFaces : public ::testing::Test {
 protected:
  ViewportCamera camera{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
  std::vector<RangeFace> faces;
  RangeFaceContext context{camera, kScreen, kScreen.rect().grown(36.0f), faces};
  ViewportLineList list{256};

  std::vector<shape::Segment> segments() const {
    std::vector<shape::Segment> out;
    for (const ViewportLine& l : list.items())
      if (const auto* s = std::get_if<shape::Segment>(&l.shape)) out.push_back(*s);
    return out;
  }
};

TEST_F(RangeFaces, SharedEdgeIsDrawnOnceInTheFirstFacesStyle) {
  const Vec3f a{-10, 0, 100}, b{10, 0, 100}, c{0, 15, 100}, d{0, -15, 100};
  const EdgeStyle first{{200, 40, 40, 255}, 1.24f, true}, second{{40, 200, 40, 255}, 1.0f, false};
  draw_range_face(context, list, a, b, c, {first, first, first});
  // The same edge a-b, recorded the other way round and a hair off (< 1/32).
  draw_range_face(context, list, d, {b.x + 0.01f, b.y, b.z}, {a.x, a.y - 0.01f, a.z}, {second, second, second});
  ASSERT_EQ(faces.size(), 2u);
  draw_range_edges(faces, list, kScreen);
  const std::vector<shape::Segment> lines = segments();
  ASSERT_EQ(lines.size(), 5u);
  std::size_t in_first = 0;
  for (const shape::Segment& s : lines) in_first += s.colour == first.colour && s.width == first.width;
  EXPECT_EQ(in_first, 3u);  // a-b kept the first face's style
}

TEST_F(RangeFaces, FillIsBlackBehindItsFarthestCornerAndItsEdgesInFront) {
  const Vec3f a{-10, 0, 100}, b{10, 0, 100}, c{0, 15, 120};
  draw_range_face(context, list, a, b, c, {EdgeStyle{{150, 30, 30, 255}, 1.0f, false}, {}, {}});
  ASSERT_EQ(list.size(), 1u);
  const ViewportLine fill = list.items()[0];
  const auto& polygon = std::get<shape::Polygon>(fill.shape);
  EXPECT_EQ(polygon.fill_colour, kBlack);
  EXPECT_EQ(polygon.outline_colour, kBlack);
  EXPECT_EQ(polygon.outline_width, 1.0f);
  EXPECT_NEAR(fill.depth, length(c) + 4.0f, 1e-3f);
  draw_range_edges(faces, list, kScreen);
  for (const ViewportLine& l : list.items()) {
    if (std::holds_alternative<shape::Segment>(l.shape)) {
      EXPECT_LT(l.depth, fill.depth);
    }
  }
}

TEST_F(RangeFaces, FaceBehindTheEyeIsNotRecorded) {
  draw_range_face(context, list, {-10, 0, -100}, {10, 0, -100}, {0, 15, -100}, {});
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(faces.empty());
  // Straddling the near plane: filled from the part in front only.
  draw_range_face(context, list, {-10, -3, -5}, {10, -3, -5}, {0, -3, 30}, {});
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(faces.size(), 1u);
}

TEST(MountainRanges, ReachAndWhatEachSideSees) {
  auto items = [](Vec3f eye, f32 yaw) {
    ViewportLineList list;
    draw_mountain_ranges(list, kScreen, ViewportPalette::Tactical, ViewportCamera(eye, yaw, 0.05f));
    return list.size();
  };
  EXPECT_EQ(items({0.0f, 5.0f, 6200.0f}, 3.14159f), 0u);  // more than 4250 from z 1850
  EXPECT_GT(items({0.0f, 5.0f, 6050.0f}, 3.14159f), 0u);
  EXPECT_GT(items({0.0f, 5.0f, 200.0f}, 0.0f), 100u);    // from the desert
  EXPECT_GT(items({0.0f, 5.0f, 2600.0f}, 3.14159f), 100u);  // from the coast
}

// From inside the grotto tunnel the cleft is open; from the canyon it is closed.
TEST(MountainRanges, GrottoCleftClosesFromTheCanyonOnly) {
  auto items = [](f32 eye_x) {
    ViewportLineList list;
    // Looking east along the tunnel at the cleft from the same distance.
    draw_mountain_ranges(list, kScreen, ViewportPalette::Tactical, ViewportCamera({eye_x, 4.0f, 1720.0f}, 1.5708f, 0.0f));
    return list.size();
  };
  EXPECT_GT(items(-200.0f), 0u);
  std::size_t with_cleft = 0, without = 0;
  {
    ViewportLineList list;
    draw_mountain_ranges(list, kScreen, ViewportPalette::Tactical, ViewportCamera({-128.01f, 4.0f, 1720.0f}, -1.5708f, 0.0f));
    with_cleft = list.size();
  }
  {
    ViewportLineList list;
    draw_mountain_ranges(list, kScreen, ViewportPalette::Tactical, ViewportCamera({-128.0f, 4.0f, 1720.0f}, -1.5708f, 0.0f));
    without = list.size();
  }
  EXPECT_GT(with_cleft, without);
}

}  // namespace
}  // namespace talvo
