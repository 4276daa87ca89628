// The shelter, the titan wreck and the desert scatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/desert_scatter.hpp"
#include "ui/vector_world/scenery/shelter.hpp"
#include "ui/vector_world/scenery/titan_wreck.hpp"
#include "screen_720.hpp"

namespace talvo {
namespace {

struct Counts {
  std::size_t segments = 0, polygons = 0, texts = 0;
  std::optional<Rgba> text_colour;
};
Counts count(const ViewportLineList& list) {
  Counts c;
  for (const ViewportLine& l : list.items()) {
    c.segments += std::holds_alternative<shape::Segment>(l.shape);
    c.polygons += std::holds_alternative<shape::Polygon>(l.shape);
    if (const auto* t = std::get_if<shape::TextLabel>(&l.shape)) {
      ++c.texts;
      c.text_colour = t->colour;
    }
  }
  return c;
}

// Looking at a point from a place, level.
ViewportCamera looking_at(Vec3f eye, Vec3f target) {
  return ViewportCamera(eye, std::atan2(target.x - eye.x, target.z - eye.z), 0.0f);
}

// [SECTION] Desert scatter

// The cell hash written out again from its description, in 64-bit
// arithmetic masked to 32 bits.
u64 reference_hash(i64 i, i64 j) {
  constexpr u64 m = 0xFFFFFFFFull;
  u64 w = ((static_cast<u64>(i) * 0x9E3779B9ull) & m) ^ ((0x568D7713ull - static_cast<u64>(j + 7) * 0x7A143595ull) & m);
  w ^= w >> 16;
  w = (w * 0x7FEB352Dull) & m;
  w ^= w >> 15;
  w = (w * 0x846CA68Bull) & m;
  return w ^ (w >> 16);
}

TEST(DesertScatter, CellHashMatchesItsDescription) {
  // For i = 0 and j = -7 the inputs are hx = 0 and hz = 0x568D7713.
  u64 w = 0x568D7713ull;
  w ^= w >> 16;
  w = (w * 0x7FEB352Dull) & 0xFFFFFFFFull;
  w ^= w >> 15;
  w = (w * 0x846CA68Bull) & 0xFFFFFFFFull;
  w ^= w >> 16;
  EXPECT_EQ(scatter_cell_hash(0, -7), w);
  for (i32 i : {-40, -7, -1, 0, 1, 3, 12, 2147483647})
    for (i32 j : {-40, -8, -7, 0, 5, 7, -2147483647 - 1}) EXPECT_EQ(scatter_cell_hash(i, j), reference_hash(i, j)) << i << "," << j;
}

TEST(DesertScatter, KindAndHeightFromTheHash) {
  EXPECT_EQ(scatter_kind(13 * 1000), ScatterKind::Monolith);
  EXPECT_EQ(scatter_kind(13 * 1000 + 4), ScatterKind::Crystal);
  EXPECT_EQ(scatter_kind(13 * 1000 + 5), ScatterKind::Empty);
  EXPECT_EQ(monolith_height(0), 6.0f);
  EXPECT_NEAR(monolith_height(44u << 8), 11.28f, 1e-5f);
  EXPECT_EQ(monolith_height(45u << 8), 6.0f);
}

TEST(DesertScatter, FadeAndClearPlaces) {
  EXPECT_EQ(scatter_fade(95.0f), 1.0f);
  EXPECT_NEAR(scatter_fade(114.0f), 0.5f, 1e-6f);
  EXPECT_EQ(scatter_fade(133.0f), 0.0f);
  struct Case {
    f32 s, u;
    bool clear;
  };
  const Case cases[] = {
      {10, 10, true},     // the origin
      {50, 170, true},    // north of z 158, and the Hall plaza
      {-250, 170, true},  // north of z 158
      {-250, 150, false},
      {-50, 70, true},    // the titan wreck
      {230, -190, true},  // the shelter
      {210, -190, false},
      {-90, 110, true},   // the cave ramp
      {150, 30, false},
  };
  for (const Case& c : cases) EXPECT_EQ(scatter_cell_clear(c.s, c.u), c.clear) << c.s << "," << c.u;
}

// A hash near 4e9 taken as a float is 256 apart from its neighbours: added
// to 1.8 t it would swallow the bob. Taken modulo 2 pi first, it bobs.
TEST(DesertScatter, CrystalsBobWhateverTheirHash) {
  for (u32 w : {7u, 1000000007u, 4000000000u, 0xFFFFFFFFu}) {
    const f64 phase = std::fmod(static_cast<f64>(w), 2.0 * std::numbers::pi);
    f32 lo = 10.0f, hi = 0.0f;
    for (int i = 0; i < 400; ++i) {
      const f32 t = 0.01f * static_cast<f32>(i);
      const f32 hover = crystal_hover(w, t);
      EXPECT_NEAR(hover, 3.5 + 0.25 * std::sin(phase + 1.8 * t), 1e-4) << w << " at " << t;
      lo = std::fmin(lo, hover);
      hi = std::fmax(hi, hover);
    }
    EXPECT_GT(hi - lo, 0.45f) << w;  // a full swing of 0.5 within 4 s
  }
}

TEST(DesertScatter, ObjectsOnlyNearTheEye) {
  VectorWorld world = make_fixture_world(false);
  world.avatar_x = -150.0f;
  world.avatar_z = -60.0f;
  ViewportLineList list;
  // The fade goes by the eye's ground distance: 300 east of the avatar
  // every cell of its window is more than 133 away.
  draw_desert_scatter(world, list, kScreen, ViewportPalette::Tactical,
                      ViewportCamera({150.0f, 30.0f, -60.0f}, -1.5708f, -0.3f));
  EXPECT_EQ(list.size(), 0u);
  const ViewportCamera near({-150.0f, 30.0f, -60.0f}, 0.0f, -1.5707f);
  draw_desert_scatter(world, list, kScreen, ViewportPalette::Tactical, near);
  EXPECT_GT(list.size(), 0u);
}

// [SECTION] Titan wreck

TEST(TitanWreck, FlickerAndGlow) {
  const Rgba glow{240, 155, 0, 255};
  EXPECT_EQ(titan_flicker(0.0f), 0.24f);
  EXPECT_EQ(scale_colour(glow, titan_flicker(0.0f)), (Rgba{57, 37, 0, 255}));
  EXPECT_EQ(titan_flicker(0.85f), 0.95f);  // p = 0.7225
  EXPECT_EQ(scale_colour(glow, titan_flicker(0.85f)), (Rgba{228, 147, 0, 255}));
  for (f32 t = 0.0f; t < 20.0f; t += 0.013f) {
    const f32 g = titan_flicker(t);
    EXPECT_TRUE(g == 0.95f || (g >= 0.24f && g <= 0.38f)) << t;
  }
}

TEST(TitanWreck, AllItsLinesAndTheCaption) {
  VectorWorld world = make_fixture_world(false);
  world.avatar_x = 0.0f;
  world.avatar_z = 400.0f;  // the scatter window lies north of z 158: empty
  world.world_clock = 0.0f;
  ViewportLineList list;
  // About 100 units of view depth in front of the caption, looking at it.
  const Vec3f caption{-58.617f, -0.65f + 32.171135f, 62.605278f};
  const Vec3f eye{caption.x, caption.y, caption.z - 100.0f};
  draw_titan_wreck(world, list, kScreen, ViewportPalette::Tactical, ViewportCamera(eye, 0.0f, 0.0f));
  const Counts c = count(list);
  EXPECT_EQ(c.segments, 173u);
  ASSERT_EQ(c.texts, 1u);
  // 1 / (1 + 0.7) of the bright colour (176, 38, 44).
  EXPECT_EQ(*c.text_colour, scale_colour(Rgba{176, 38, 44, 255}, 1.0f / 1.7f));
  // Beyond 165 units of view depth there is no caption.
  list.begin_pass(kOutdoorLineRoom);
  draw_titan_wreck(world, list, kScreen, ViewportPalette::Tactical,
                   ViewportCamera({eye.x, eye.y, caption.z - 166.0f}, 0.0f, 0.0f));
  EXPECT_EQ(count(list).texts, 0u);
}

// [SECTION] Shelter

class ShelterTest : public ::testing::Test {
 protected:
  VectorWorld world = make_fixture_world(false);
  ViewportLineList list;
  ShelterTest() {
    world.avatar_x = 0.0f;  // far from the hut unless a case moves it
    world.avatar_z = 0.0f;
  }
  Counts draw(Vec3f eye, Vec3f target = {235.0f, 4.0f, -195.0f}) {
    list.begin_pass(kOutdoorLineRoom);
    draw_shelter(world, list, kScreen, ViewportPalette::Tactical, looking_at(eye, target));
    return count(list);
  }
};

TEST_F(ShelterTest, DrawnUpTo265Units) {
  draw({235.0f + 265.0f, 4.0f, -195.0f});
  EXPECT_GT(list.size(), 0u);
  draw({235.0f + 265.01f, 4.0f, -195.0f});
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(ShelterTest, InsideFromTheDoorwayTheWallsOrTheAvatar) {
  EXPECT_TRUE(shelter_seen_from_inside(world, 235.5f, -190.8f));   // the doorway
  EXPECT_TRUE(shelter_seen_from_inside(world, 237.0f, -197.0f));   // within the walls
  EXPECT_FALSE(shelter_seen_from_inside(world, 235.0f, -199.0f));  // just outside the back wall
  world.avatar_x = 235.0f;
  world.avatar_z = -195.5f;
  EXPECT_TRUE(shelter_seen_from_inside(world, 235.0f, -199.0f));  // the avatar stands in the hut
}

TEST_F(ShelterTest, SeeThroughKeepsOnlyTheFloorFilled) {
  const Counts outside = draw({235.0f, 5.0f, -175.0f});
  world.avatar_x = 235.0f;
  world.avatar_z = -195.5f;
  const Counts inside = draw({235.0f, 5.0f, -175.0f});
  EXPECT_GT(outside.polygons, inside.polygons);
  EXPECT_GT(inside.polygons, 0u);  // the floor
  EXPECT_EQ(inside.texts, 1u);
}

TEST_F(ShelterTest, CaptionFromTheDoorSideFadingWithDistance) {
  const Rgba accent{16, 190, 108, 255};
  const Vec3f anchor{235.0f, 4.60814f, -191.26198f};
  EXPECT_EQ(draw({235.0f, 4.60814f, -215.0f}, anchor).texts, 0u);  // behind the hut, outside
  struct Case {
    f32 distance;
    f32 k;
  };
  for (const Case& c : {Case{40.0f, 1.0f}, Case{130.0f, 0.5f}, Case{164.0f, 0.35f}}) {
    const Counts seen = draw({anchor.x, anchor.y, anchor.z + c.distance}, anchor);
    ASSERT_EQ(seen.texts, 1u) << c.distance;
    const Rgba want = scale_colour(accent, c.k);
    EXPECT_LE(std::abs(seen.text_colour->g - want.g), 1) << c.distance;
    EXPECT_LE(std::abs(seen.text_colour->b - want.b), 1) << c.distance;
  }
  EXPECT_EQ(draw({anchor.x, anchor.y, anchor.z + 165.5f}, anchor).texts, 0u);
}

// The sign hangs under the roof's edge: nothing of the hut that reaches above
// it on screen (the roof, the walls, the door posts) may sort in front of it,
// or its top half and its middle are cut away.
TEST_F(ShelterTest, TheSignSortsBeforeThePanelsAroundIt) {
  const Vec3f anchor{235.0f, 4.60814f, -191.26198f};
  for (const f32 distance : {8.0f, 30.0f, 60.0f, 120.0f}) {
    SCOPED_TRACE(distance);
    draw({anchor.x + 0.6f, anchor.y, anchor.z + distance}, anchor);
    std::optional<ViewportLine> sign;
    for (const ViewportLine& l : list.items())
      if (std::holds_alternative<shape::TextLabel>(l.shape)) sign = l;
    ASSERT_TRUE(sign.has_value());
    const f32 sign_y = std::get<shape::TextLabel>(sign->shape).anchor.y;
    EXPECT_LE(sign->depth, std::hypot(0.6f, distance) - 0.18f + 1e-3f) << "never behind its own distance";
    std::size_t above = 0;
    for (const ViewportLine& l : list.items()) {
      const auto* p = std::get_if<shape::Polygon>(&l.shape);
      if (p == nullptr) continue;
      const auto points = list.points(p->points);
      if (std::none_of(points.begin(), points.end(), [&](PaintPoint q) { return q.y < sign_y; })) continue;
      ++above;
      EXPECT_GT(l.depth, sign->depth);
    }
    EXPECT_GT(above, 10u);
  }
}

// From outside the sign is lifted before the hut only while nothing of the
// hut stands between the eye and its anchor. Seen from the east past the
// strut at the door's corner, or over the roof's edge, it keeps its own
// depth, and the panel over its anchor sorts in front of it (its pixels
// there are covered); from before the door nothing of the hut does.
TEST_F(ShelterTest, TheSignShowsWhereItsAnchorIsInSightAndNotThroughTheHut) {
  const Vec3f anchor{235.0f, 4.60814f, -191.26198f};
  struct Case {
    f32 degrees;  // off the door's axis, east positive
    f32 distance, height;
    bool in_sight;
  };
  const std::vector<Case> cases = {
      {0, 8, 0, true},     {0, 30, 1.4f, true},  {20, 20, 1.4f, true}, {45, 40, 3, true},
      {-60, 20, 0, true},  {55, 20, 0, false},   {65, 8, 0, false},    {75, 40, 3, false},
      {90, 20, 1.4f, false}, {85, 60, -1.5f, false}, {-90, 40, 3, false}, {-60, 30, 6, false},
  };
  const auto contains = [](std::span<const PaintPoint> t, PaintPoint p) {
    if (t.size() != 3) return false;
    const auto side = [&](PaintPoint a, PaintPoint b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    const f32 d0 = side(t[0], t[1]), d1 = side(t[1], t[2]), d2 = side(t[2], t[0]);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.degrees << " degrees, " << c.distance << " units, " << c.height << " up");
    const f32 a = c.degrees * 3.14159265f / 180.0f;
    const Vec3f eye{anchor.x + c.distance * std::sin(a), anchor.y + c.height, anchor.z + c.distance * std::cos(a)};
    draw(eye, anchor);
    std::optional<ViewportLine> sign;
    for (const ViewportLine& l : list.items())
      if (std::holds_alternative<shape::TextLabel>(l.shape)) sign = l;
    ASSERT_TRUE(sign.has_value());
    const PaintPoint at = std::get<shape::TextLabel>(sign->shape).anchor;
    std::size_t over = 0;
    for (const ViewportLine& l : list.items())
      if (const auto* p = std::get_if<shape::Polygon>(&l.shape); p && l.depth < sign->depth)
        over += contains(list.points(p->points), at);
    if (c.in_sight) {
      EXPECT_EQ(over, 0u) << "nothing of the hut covers the sign";
    } else {
      EXPECT_GT(over, 0u) << "the panel before the anchor covers it";
      EXPECT_NEAR(sign->depth, std::hypot(c.distance, c.height) - 0.18f, 1e-3f) << "its own depth";
    }
  }
}

}  // namespace
}  // namespace talvo
