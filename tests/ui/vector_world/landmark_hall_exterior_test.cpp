// The Hall seen from outside: the faces turned to the eye, the panels'
// fade with depth, the doorway, the glimpse of the portal and the sign.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "ui/vector_world/landmarks/hall_exterior.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "screen_720.hpp"

namespace talvo {
namespace {

TEST(HallExterior, PanelBrightnessByDepth) {
  struct Case {
    f32 q, want;
  } cases[] = {
      {-5.0f, 1.0f},      // behind: no fog
      {0.0f, 1.0f},
      {100.0f, 1.0f / 3.0f},  // 1 / (1 + 1.15 + 0.85)
      {200.0f, 0.22f},    // the floor: fog times the fade is below it
      {250.0f, 0.22f},
      {270.0f, 0.11f},    // half way out of the floor
      {290.0f, 0.0f},
      {400.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(hall_panel_brightness(c.q), c.want, 1e-5f) << c.q;
}

TEST(HallExterior, FacesTurnedToTheEye) {
  using F = HallFacesInView;
  struct Case {
    Vec3f eye;
    F want;
  } cases[] = {
      // South of the entrance, below the lintel.
      {{52.0f, 10.0f, 100.0f}, F{true, true, true, true, false, false, false, false}},
      // West of the west jamb's inner face: only the east jamb shows.
      {{48.7f, 10.0f, 100.0f}, F{true, false, true, true, false, false, false, false}},
      {{55.3f, 10.0f, 100.0f}, F{true, true, false, true, false, false, false, false}},
      // Above the lintel.
      {{52.0f, 28.6f, 100.0f}, F{true, true, true, false, false, false, false, false}},
      // West and above the roof; east; north.
      {{30.0f, 40.0f, 155.0f}, F{false, false, false, false, true, false, false, true}},
      {{80.0f, 20.0f, 155.0f}, F{false, false, false, false, false, true, false, false}},
      {{52.0f, 20.0f, 200.0f}, F{false, false, false, false, false, false, true, false}},
      // In the door's plane the south face still shows.
      {{52.0f, 23.0f, 137.4f}, F{true, true, true, true, false, false, false, false}},
      {{52.0f, 23.0f, 137.45f}, F{}},
  };
  for (const Case& c : cases) EXPECT_EQ(hall_faces_in_view(c.eye), c.want) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
}

class HallExteriorDraw : public ::testing::Test {
 protected:
  VectorWorld world = make_fixture_world(false);
  ViewportLineList list{1024};

  void draw(Vec3f eye, f32 yaw, f32 pitch, ViewportPalette palette = ViewportPalette::Tactical) {
    list.begin_pass(1024);
    draw_hall_exterior(world, list, kScreen, palette, ViewportCamera(eye, yaw, pitch));
  }
  template <class Shape>
  std::vector<const Shape*> shapes() const {
    std::vector<const Shape*> out;
    for (const ViewportLine& l : list.items())
      if (const auto* s = std::get_if<Shape>(&l.shape)) out.push_back(s);
    return out;
  }
};

TEST_F(HallExteriorDraw, FromTheSouthBelowTheLintel) {
  world.world_clock = 0.0f;
  draw({52.0f, 10.0f, 100.0f}, 0.0f, 0.32f);
  std::size_t walls = 0, doorway = 0, trims = 0;
  for (const shape::Polygon* p : shapes<shape::Polygon>()) {
    EXPECT_EQ(p->fill_colour, kBlack);
    if (p->outline_width == 0.5f) {
      ++doorway;
      EXPECT_EQ(p->outline_colour, kBlack);
    } else if (p->outline_width == 1.1f) {
      ++trims;  // jambs and soffit
    } else {
      ++walls;
    }
  }
  EXPECT_EQ(walls, 20u);
  EXPECT_EQ(doorway, 4u);
  EXPECT_EQ(trims, 6u);
  // The diamond's four edges, clipped to the doorway's screen rectangle.
  const auto edges = shapes<shape::ClippedSegment>();
  ASSERT_EQ(edges.size(), 4u);
  for (const shape::ClippedSegment* e : edges) {
    EXPECT_NEAR(e->clip_min.x, 640.0f - kScreen.focal * 3.2f / (37.0f * std::cos(0.32f) + 12.0f * std::sin(0.32f)), 20.0f);
    EXPECT_LT(e->clip_min.x, 640.0f);
    EXPECT_GT(e->clip_max.x, 640.0f);
    EXPECT_FLOAT_EQ(e->width, 1.15f);
  }
  // 41.8 units from the sign: trim colour x (1 - D / 96).
  const auto texts = shapes<shape::TextLabel>();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(list.text(texts[0]->text), "HALL OF MORROWGALE");
  const f32 d = std::hypot(19.5f, 37.0f);
  EXPECT_EQ(texts[0]->colour, scale_colour({225, 28, 40, 255}, 1.0f - d / 96.0f));
  EXPECT_EQ(texts[0]->horizontal, TextAlign::Centre);
  EXPECT_EQ(texts[0]->vertical, TextAlign::Centre);
  EXPECT_FLOAT_EQ(texts[0]->size, 11.0f);
}

TEST_F(HallExteriorDraw, SignOnlyWithin44Units) {
  // Straight south of the sign's point at its height, looking at it.
  for (auto [back, shown] : {std::pair{40.0f, true}, std::pair{44.5f, false}}) {
    draw({52.0f, 29.5f, 137.0f - back}, 0.0f, 0.0f);
    const auto texts = shapes<shape::TextLabel>();
    ASSERT_EQ(texts.size(), shown ? 1u : 0u) << back;
    if (shown) {
      EXPECT_EQ(texts[0]->colour, scale_colour({225, 28, 40, 255}, 1.0f - 40.0f / 96.0f));
    }
  }
}

TEST_F(HallExteriorDraw, OtherFacesAndTheGate) {
  struct Case {
    const char* name;
    Vec3f eye;
    f32 yaw, pitch;
    std::size_t polygons;
  } cases[] = {
      // West face (36 cells) and the roof (54) from high above the west side.
      {"west and roof", {20.0f, 80.0f, 155.0f}, 1.5707963f, -0.9f, 36 + 54},
      // North face: 24 cells, no opening.
      {"north", {52.0f, 27.0f, 230.0f}, 3.1415927f, 0.0f, 24},
      // Near the gate, south: the wall is there but small.
      {"inside the gate", {52.0f, 28.0f, 155.0f - 289.0f}, 0.0f, 0.0f, 24},
      {"beyond the gate", {52.0f, 28.0f, 155.0f - 290.1f}, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    draw(c.eye, c.yaw, c.pitch);
    EXPECT_EQ(shapes<shape::Polygon>().size(), c.polygons) << c.name;
  }
}

TEST_F(HallExteriorDraw, DoorwayStaysBlackWallsFade) {
  for (ViewportPalette palette : {ViewportPalette::Tactical, ViewportPalette::PureRed, ViewportPalette::Electric,
                                  ViewportPalette::Oasis}) {
    draw({52.0f, 25.0f, 137.0f - 260.0f}, 0.0f, 0.0f, palette);
    std::size_t doorway = 0;
    for (const ViewportLine& l : list.items()) {
      const auto* p = std::get_if<shape::Polygon>(&l.shape);
      if (!p) continue;
      EXPECT_EQ(p->fill_colour, kBlack);
      if (p->outline_width == 0.5f) {
        ++doorway;
        EXPECT_EQ(p->outline_colour, kBlack);
      } else {
        // Far out the floor dims toward nothing: never brighter than 0.22.
        EXPECT_LE(p->outline_colour.r, 0.22f * 255.0f) << static_cast<int>(palette);
        EXPECT_GT(p->outline_colour.r + p->outline_colour.g + p->outline_colour.b, 0) << static_cast<int>(palette);
      }
    }
    EXPECT_EQ(doorway, 4u);
  }
}

TEST_F(HallExteriorDraw, GlimpseBobsAndPulses) {
  // Looking straight through the door at the diamond's height.
  struct Case {
    f32 t;
    f32 centre_y;  // of the diamond
    f32 pulse;
  } cases[] = {
      {0.0f, 26.35f, 0.68f},
      {3.1415927f / 1.9f, 25.85f, 0.68f + 0.32f * std::fabs(std::sin(2.3f * 3.1415927f / 1.9f))},
  };
  for (const Case& c : cases) {
    world.world_clock = c.t;
    const Vec3f eye{52.0f, 26.0f, 120.0f};
    draw(eye, 0.0f, 0.0f);
    const auto edges = shapes<shape::ClippedSegment>();
    ASSERT_EQ(edges.size(), 4u);
    // P1 (53.5, y0) is the right corner: the first edge ends there.
    const f32 depth = 169.5f - eye.z;
    EXPECT_NEAR(edges[0]->p1.x, 640.0f + kScreen.focal * 1.5f / depth, 1e-3f) << c.t;
    EXPECT_NEAR(edges[0]->p1.y, 360.0f - kScreen.focal * (c.centre_y - eye.y) / depth, 2e-3f) << c.t;
    const f32 d = std::hypot(0.8f, 17.3f);
    const f32 fog = 1.0f / (1.0f + 0.0115f * d + 0.000085f * d * d);
    EXPECT_EQ(edges[0]->colour, scale_colour({225, 28, 40, 255}, std::fmin(1.0f, fog * c.pulse))) << c.t;
  }
}

TEST_F(HallExteriorDraw, GlimpseShowsOnlyThroughTheDoorway) {
  // Painted through the recorder, the diamond's edges carry the doorway's
  // rectangle as their clip: level with the door they fall inside it; from
  // low down the sight line passes under the sill and nothing of it shows.
  struct Case {
    const char* name;
    Vec3f eye;
    f32 pitch;
    std::size_t visible_edges;
  } cases[] = {
      {"level with the door", {52.0f, 26.0f, 120.0f}, 0.0f, 4},
      {"from low down", {52.0f, 10.0f, 100.0f}, 0.32f, 0},
  };
  for (const Case& c : cases) {
    draw(c.eye, 0.0f, c.pitch);
    RecordingPainter painter;
    sort_viewport_lines(list, painter);
    std::size_t clipped = 0, visible = 0;
    for (const RecordingPainter::Line& l : painter.lines) {
      if (!l.clip) continue;
      ++clipped;
      const bool inside_x = std::fmax(l.a.x, l.b.x) >= l.clip->min.x && std::fmin(l.a.x, l.b.x) <= l.clip->max.x;
      const bool inside_y = std::fmax(l.a.y, l.b.y) >= l.clip->min.y && std::fmin(l.a.y, l.b.y) <= l.clip->max.y;
      visible += inside_x && inside_y;
    }
    EXPECT_EQ(clipped, 4u) << c.name;
    EXPECT_EQ(visible, c.visible_edges) << c.name;
  }
}

}  // namespace
}  // namespace talvo
