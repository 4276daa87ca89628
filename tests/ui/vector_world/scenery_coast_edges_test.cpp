// The coast's sections at the edges where they start or stop drawing: the
// islands' facets and spires, the surf strips, the pier and the shore camp.
// Each case paints through a recording painter and looks for the world
// segments it names, projected by the same camera.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/scenery/coast.hpp"
#include "ui/vector_world/scenery/coast_frame.hpp"
#include "ui/vector_world/scenery/islands.hpp"

#include "scenery_scene.hpp"
#include "screen_720.hpp"

namespace talvo {
namespace {

using namespace scenery_test;

// Pins down the distances, tides, heights and colours at which coast scenery switches on or off,
// mostly with cases just on either side of a limit. A case aims the camera with look(), draws into
// the fixture's line list, and has sort_viewport_lines() replay that list into the recording
// painter. The checks then read the painter, never the list, so nothing can be found before the
// sort. Expected world points go through the same camera and projection as the scenery, which lets
// the cases state geometry in world units.
constexpr f32 kHalfCircle = std::numbers::pi_v<f32>;

// Colours of the coast's roles, each pure enough to be told apart after the
// fog has dimmed it.
constexpr Rgba kCyan{0, 0, 250, 255}, kViolet{0, 250, 0, 255}, kWet{250, 0, 0, 255};
constexpr Rgba kTone1{200, 200, 0, 255}, kTone2{0, 200, 200, 255}, kTone3{200, 0, 200, 255};

// The hue of a colour: which channels are lit.
bool same_hue(Rgba seen, Rgba want) {
  // Brightness is ignored: {60, 0, 0} still matches kWet's {250, 0, 0}. A lit channel dimmed all
  // the way to 0 would stop matching.
  return (seen.r > 0) == (want.r > 0) && (seen.g > 0) == (want.g > 0) && (seen.b > 0) == (want.b > 0);
}

// Call look() before anything else, since the camera is empty until then and the drawing and query
// helpers dereference it. A loop over cases calls it again for each case, so that no lines from
// the previous view are counted.
class CoastEdges : public ::testing::Test {
 protected:
  ScopedWorldTime at{kHighTide};
  VectorWorld world = make_fixture_world(false);
  ViewportLineList list;
  RecordingPainter painter;
  std::optional<ViewportCamera> camera;

  void look(Vec3f eye, f32 yaw, f32 pitch = 0.0f) {
    camera.emplace(eye, yaw, pitch);
    world.camera_eye = {eye.x, eye.y, eye.z};
    const WaterSample water = water_surface(eye.x, eye.z, world_time_now());
    // Three conditions make the eye submerged: water is present, it is deeper than 0.05, and the
    // eye is more than 0.02 below its surface. With the surface at 1.00, an eye at 0.99 still
    // counts as above and one at 0.97 as below.
    world.camera_under_water = water.present && water.depth > 0.05f && water.surface - 0.02f > eye.y;
    list.begin_pass(kOutdoorLineRoom);
    painter.clear();
  }

  // One coast section at tide level `tide` and world clock `t`.
  void section(void (*draw)(const coast::Frame&), f32 tide, f32 t = 0.0f, bool submerged = false) {
    coast::WaterlineTable waterline(WaterlineLookup::Direct);
    world.world_clock = t;
    // The initialisers are positional, so their order must follow coast::Frame. The tide and the
    // submerged flag come straight from the arguments, not from the world time or
    // world.camera_under_water, so a case can ask for low water while the clock stays at high
    // tide.
    const coast::Frame f{world,  list,   kScreen, *camera, ViewportPalette::Tactical,
                         camera->eye(), t, world_time_now(), tide, 1.0f, 1.0f, kCyan, kViolet, kCyan, kViolet,
                         kTone1, kTone2, kTone3, kTone1, kWet, submerged, waterline};
    draw(f);
    sort_viewport_lines(list, painter);
  }
  void whole_coast() {
    // Goes through the coast's entry point, so its distance and submersion gates apply; section()
    // calls one draw function directly and bypasses them.
    draw_pass_and_shoals(world, list, kScreen, ViewportPalette::Tactical, *camera);
    sort_viewport_lines(list, painter);
  }

  PaintPoint on_screen(Vec3f p) const { return perspective(kScreen, camera->to_view(p)); }

  // Whether the world segment a-b was painted (either way round).
  bool painted(Vec3f a, Vec3f b) const {
    const PaintPoint pa = on_screen(a), pb = on_screen(b);
    // Both endpoints must agree within 0.02 on each screen axis. A segment that was cut short has
    // another endpoint and does not match, so views must keep the named segments whole. Depth is
    // not compared.
    auto near = [](PaintPoint p, PaintPoint q) { return std::fabs(p.x - q.x) < 0.02f && std::fabs(p.y - q.y) < 0.02f; };
    for (const RecordingPainter::Line& l : painter.lines)
      if ((near(l.a, pa) && near(l.b, pb)) || (near(l.a, pb) && near(l.b, pa))) return true;
    return false;
  }
  std::size_t lines_like(Rgba hue, f32 width) const {
    std::size_t n = 0;
    // The width is compared exactly, so callers must pass the same float value the scenery draws
    // with. The condition adds 0 or 1 per line.
    for (const RecordingPainter::Line& l : painter.lines) n += l.width == width && same_hue(l.colour, hue);
    return n;
  }
  std::size_t polygons() const {
    std::size_t n = 0;
    for (const RecordingPainter::Call& c : painter.calls) n += std::holds_alternative<RecordingPainter::Polygon>(c);
    return n;
  }
};

// [SECTION] Islands

TEST_F(CoastEdges, AFacetIsFilledOnlyWithinTheFarPlaneAndWithAColouredRidge) {
  struct Case {
    const char* what;
    f32 near_z, apex_z;  // the rim's depth and the apex's
    Rgba ridge;
    bool filled;
  };
  const Case cases[] = {
      {"wholly beyond 2400", 2500.0f, 2600.0f, {200, 200, 200, 255}, false},
      {"straddling 2400", 2300.0f, 2500.0f, {200, 200, 200, 255}, true},
      {"ridge at most 2 everywhere", 100.0f, 100.0f, {2, 2, 2, 255}, false},
      {"ridge with one channel at 3", 100.0f, 100.0f, {3, 2, 2, 255}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    look({0.0f, 0.0f, 0.0f}, 0.0f);
    const IslandFacetContext context = IslandFacetContext::for_pass(*camera, kScreen, false);
    // The facet is centred on the view axis, because yaw 0 looks along +z from the origin. It
    // therefore stays in view at all the depths tried.
    const Vec3f a{-10.0f, -5.0f, c.near_z}, b{10.0f, -5.0f, c.near_z}, apex{0.0f, 5.0f, c.apex_z};
    draw_island_facet(context, list, a, b, apex, c.ridge, {0, 200, 0, 255});
    sort_viewport_lines(list, painter);
    EXPECT_EQ(polygons() > 0, c.filled);
    EXPECT_TRUE(painted(a, b)) << "the rim is drawn whatever the fill";
  }
}

TEST_F(CoastEdges, AFacetAcrossTheNearPlaneIsFilledByItsCutPartOnly) {
  look({0.0f, 0.0f, 0.0f}, 0.0f);
  const IslandFacetContext context = IslandFacetContext::for_pass(*camera, kScreen, false);
  // Cut at depth 0.25 inside the view cone: a quadrilateral.
  draw_island_facet(context, list, {0.0f, 0.0f, -1.0f}, {0.5f, -0.3f, 5.0f}, {-0.5f, -0.3f, 5.0f},
                    {200, 200, 200, 255}, {0, 200, 0, 255});
  sort_viewport_lines(list, painter);
  // One vertex lies behind the eye at z -1 and two lie at z 5. Each cut edge meets depth 0.25
  // after 1.25 / 6 of its length, at x 0.104 or -0.104 and y -0.0625. The two cuts and two kept
  // vertices may be painted as one quadrilateral or as two triangles.
  EXPECT_GE(polygons(), 1u);
  EXPECT_LE(polygons(), 2u);
  for (const RecordingPainter::Call& call : painter.calls) {
    if (const auto* p = std::get_if<RecordingPainter::Polygon>(&call)) {
      // Projecting a vertex at or near depth 0 would give infinite or undefined coordinates, which
      // this would catch.
      for (PaintPoint q : p->points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    }
  }
}

TEST_F(CoastEdges, ASpireHasAHaloFromHeight12UnbrokenAndWiderParts45Up) {
  // Out at sea, where the sea bed lies far under 0.18.
  constexpr f32 kX = 0.0f, kZ = 5000.0f;
  // Stops the test early if the ground is too high, because the foot and halo heights below are
  // computed from 0.18 and not from coast_height().
  ASSERT_LT(coast_height(kX, kZ), 0.18f);
  struct Case {
    f32 height;
    bool broken;
    int buttresses;
    bool halo;
    f32 upright_width, halo_factor;
  };
  // A height of exactly 45 keeps the narrow width and halo; 45.01 takes the wider ones. The last
  // row shows that buttresses alone widen nothing, and the 30 row that a broken spire has no halo
  // despite its height.
  const Case cases[] = {
      {11.99f, false, 0, false, 1.12f, 2.25f}, {12.0f, false, 0, true, 1.12f, 2.25f},
      {30.0f, true, 0, false, 1.12f, 2.25f},   {45.0f, false, 0, true, 1.12f, 2.25f},
      {45.01f, false, 6, true, 1.25f, 2.85f},  {20.0f, false, 3, true, 1.12f, 2.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    look({kX, 20.0f, kZ - 150.0f}, 0.0f);
    const IslandSpire spire{c.height, 1.0f, 0.0f, 0.0f, 0.0f, c.broken, {200, 0, 0, 255}, {0, 200, 0, 255},
                            {0, 0, 200, 255}, c.buttresses};
    draw_island_spire({world, kScreen, *camera}, list, kX, kZ, spire);
    sort_viewport_lines(list, painter);
    // For the 45.01 row this is 48 + 12 + 5 + 4 = 69 lines; for the broken one it is 48 + 4 = 52.
    EXPECT_EQ(painter.lines.size(), 48u + 2u * static_cast<std::size_t>(c.buttresses) + (c.halo ? 5u : 0u) + 4u);
    EXPECT_EQ(lines_like({0, 200, 0, 255}, 1.15f), c.halo ? 5u : 0u);
    EXPECT_EQ(lines_like({200, 0, 0, 255}, c.upright_width), 30u);
    // The foot stands at 0.18 and the first root ends at 0.18.
    EXPECT_TRUE(painted({kX, 0.26f, kZ}, {kX + 2.9f, 0.18f, kZ}));
    if (c.halo) {
      // At world clock 0 and x 0 the first dash starts on the +x axis.
      const f32 r = c.halo_factor, y = 0.18f + 0.88f * c.height, a = 2.0f * kHalfCircle / 10.0f;
      // The dash spans a tenth of the circle, 36 degrees. At height 12 it lies at y 0.18 + 10.56 =
      // 10.74.
      EXPECT_TRUE(painted({kX + r, y, kZ}, {kX + r * std::cos(a), y, kZ + r * std::sin(a)}));
    }
  }
}

TEST_F(CoastEdges, AnIslandIsDrawnUpTo2350Away) {
  const Island& first = ISLANDS[0];
  for (const auto& [away, drawn] : {std::pair{2350.0f, true}, std::pair{2350.5f, false}}) {
    SCOPED_TRACE(away);
    look({first.centre_x, 30.0f, first.centre_z - away}, 0.0f);
    draw_offshore_islands(world, list, kScreen, *camera, {kTone3, kCyan, kViolet, kViolet});
    sort_viewport_lines(list, painter);
    // The far case needs an entirely empty painter, so the other islands must draw nothing from
    // this eye either. Moving an entry of ISLANDS can upset it.
    EXPECT_EQ(!painter.lines.empty(), drawn);
  }
}

// [SECTION] Surf strips

TEST_F(CoastEdges, SurfStripsAndTheDashedHighWaterMark) {
  struct Case {
    f32 eye_x, tide;
    std::size_t strips, marks;
  };
  // The strips reach 360 to either side of the eye. From x 900 that is 540 up to the stop at 1050:
  // 56 full strips cover 504 and a 57th the last 6. Even indices 0 to 56 give 29 marks.
  const Case cases[] = {
      {0.0f, 1.42f, 80, 40},   // 720 units in strips of 9; a dash on every even strip
      {0.0f, 1.43f, 80, 0},    // no mark from 1.43 up
      {900.0f, 0.0f, 57, 29},  // stops at x 1050: 510 units, the last strip 6 wide
      {-900.0f, -1.0f, 57, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye_x);
    SCOPED_TRACE(c.tide);
    look({c.eye_x, 60.0f, 1700.0f}, 0.0f, -0.1f);  // south of every waterline, the canyon mouth's too
    section(coast::draw_surf_strips, c.tide, 3.0f);
    EXPECT_EQ(lines_like(kCyan, 1.15f), c.strips) << "one waterline per strip";
    EXPECT_EQ(lines_like(kWet, 1.15f), c.marks);
  }
}

// [SECTION] Pier

TEST_F(CoastEdges, PileDiamondsBelowTide026AtNoLessThan032) {
  constexpr f32 kZ0 = PIER_DECK_START_Z, kPile = 436.98f;
  struct Case {
    f32 tide;
    bool submerged;
    std::optional<f32> height;
  };
  // The height is the tide plus 0.08, but at least 0.32: 0.25 gives 0.33, while 0.239 would give
  // 0.319 and is raised to 0.32.
  const Case cases[] = {{0.26f, false, std::nullopt}, {0.25f, false, 0.33f}, {0.239f, false, 0.32f},
                        {-1.65f, false, 0.32f},      {-1.65f, true, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tide);
    // Standing about 10.6 from the pile and facing it keeps heights 0.319 and 0.32 apart on screen
    // by more than the tolerance in painted().
    look({430.0f, 3.0f, kZ0 - 8.0f}, 0.7f, -0.2f);
    section(coast::draw_pier, c.tide, 0.0f, c.submerged);
    for (f32 y : {0.32f, 0.33f, c.tide + 0.08f})
      EXPECT_EQ(painted({kPile + 0.24f, y, kZ0}, {kPile, y, kZ0 + 0.24f}), c.height && std::fabs(*c.height - y) < 1e-4f)
          << y;
  }
}

TEST_F(CoastEdges, PileRipplesWhileTheWaterStandsAboveThePileFoot) {
  constexpr f32 kZ0 = PIER_DECK_START_Z, kPile = 436.98f;
  // The ground is sampled at the deck's edge, x 436.8, not at the pile's own x of 436.98. Testing
  // 0.01 to either side avoids depending on rounding at the limit itself.
  const f32 edge = coast_height(436.8f, kZ0) - 0.27f;
  for (const auto& [tide, rippled] : {std::pair{edge + 0.01f, true}, std::pair{edge - 0.01f, false}}) {
    SCOPED_TRACE(tide);
    look({430.0f, 3.0f, kZ0 - 8.0f}, 0.7f, -0.2f);
    section(coast::draw_pier, tide);  // world clock 0: radius 0.42 at bent 0
    const f32 y = tide + 0.03f, r = 0.42f;
    EXPECT_EQ(painted({kPile + r, y, kZ0}, {kPile + r * 0.5f, y, kZ0 + r * std::sqrt(3.0f) / 2.0f}), rippled);
  }
}

TEST_F(CoastEdges, TheLastBentHasNoBracingOnwardButItsBeamAndLanterns) {
  constexpr f32 kEnd = PIER_DECK_END_Z, kPrev = PIER_DECK_END_Z - 14.25f;
  look({432.0f, 4.0f, kEnd - 25.0f}, 0.3f, -0.1f);
  section(coast::draw_pier, 0.5f);
  const f32 g_prev = coast_height(436.8f, kPrev) - 0.35f;
  EXPECT_TRUE(painted({436.98f, g_prev, kPrev}, {436.98f, 0.38f, kEnd})) << "bracing from bent 7 to 8";
  // This is the slant checked just above, moved on by one bent spacing of 14.25, so the positive
  // check vouches for the shape being looked for.
  EXPECT_FALSE(painted({436.98f, coast_height(436.8f, kEnd) - 0.35f, kEnd}, {436.98f, 0.38f, kEnd + 14.25f}));
  EXPECT_TRUE(painted({436.98f, 0.38f, kEnd}, {443.02f, 0.38f, kEnd})) << "cap beam";
  EXPECT_TRUE(painted({436.98f, 0.38f, kEnd}, {443.02f, 2.14f, kEnd})) << "cross bracing";
  EXPECT_TRUE(painted({436.98f, 3.03f, kEnd}, {436.98f, 3.58f, kEnd + 0.35f})) << "lantern arm";
  // The ramp's last plank lies at the deck's 2.18, the deck planks at 2.19.
  look({440.0f, 5.0f, PIER_RAMP_START_Z - 10.0f}, 0.0f, -0.2f);
  section(coast::draw_pier, 0.5f);
  EXPECT_TRUE(painted({436.8f, 2.18f, 2650.0f}, {443.2f, 2.18f, 2650.0f}));
  EXPECT_TRUE(painted({436.8f, 2.19f, 2650.0f}, {443.2f, 2.19f, 2650.0f}));
}

TEST_F(CoastEdges, ThePierFrom620AndTheCampFrom480) {
  // The east pile of the pier's fourth bent, and the first stone of the
  // fire's ring.
  constexpr f32 kBent3 = 2692.75f;
  // Bents stand 14.25 apart from z 2650, so the fourth is at 2650 + 3 * 14.25 = 2692.75.
  const Vec3f pile_a{443.02f, coast_height(443.2f, kBent3) - 0.35f, kBent3}, pile_b{443.02f, 2.5f, kBent3};
  const f32 h = coast_height(SHORE_CAMP_X, SHORE_CAMP_Z);
  const Vec3f stone_a{SHORE_CAMP_X + 1.18f, h + 0.1f, SHORE_CAMP_Z};
  const Vec3f stone_b{SHORE_CAMP_X + 1.18f * std::cos(kHalfCircle / 5.0f), h + 0.1f,
                      SHORE_CAMP_Z + 1.18f * std::sin(kHalfCircle / 5.0f)};
  struct Case {
    const char* what;
    Vec3f eye;
    f32 yaw;
    bool pier, camp;
  };
  // Both limits are exclusive. The pier's distance is taken to z 2707, the middle of its deck. The
  // last eye looks back along -z at the bent 7.25 away, and being submerged hides the camp but not
  // the pier.
  const Case cases[] = {
      {"620 from the pier", {PIER_X, 6.0f, 2707.0f - 620.0f}, 0.0f, false, false},
      {"just inside 620", {PIER_X, 6.0f, 2707.0f - 619.9f}, 0.0f, true, false},
      {"480 from the camp", {SHORE_CAMP_X, 8.0f, SHORE_CAMP_Z - 480.0f}, 0.0f, true, false},
      {"just inside 480", {SHORE_CAMP_X, 8.0f, SHORE_CAMP_Z - 479.9f}, 0.0f, true, true},
      {"under the sea beside the pier", {445.0f, -1.0f, 2700.0f}, kHalfCircle, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    look(c.eye, c.yaw);
    ASSERT_EQ(world.camera_under_water, c.eye.y < 0.0f);
    whole_coast();
    EXPECT_EQ(painted(pile_a, pile_b), c.pier);
    EXPECT_EQ(painted(stone_a, stone_b), c.camp);
  }
}

// [SECTION] Shore camp

TEST_F(CoastEdges, AtClockZeroTheLanternsHangStraightAndTheFlamesStartTheirFlicker) {
  const f32 h = coast_height(SHORE_CAMP_X, SHORE_CAMP_Z);
  look({SHORE_CAMP_X - 2.0f, h + 6.0f, SHORE_CAMP_Z - 14.0f}, 0.1f, -0.25f);
  section(coast::draw_shore_camp, 0.0f, 0.0f);
  // The first canopy's cord, hanging straight down at (u 0, v 1.8).
  const f32 cx = 400.7f, cz = 2574.3f, turn = 0.36f, base = coast_height(cx, cz);
  // Turns the canopy's local (0, 1.8) by 0.36 radians, an offset of about 0.634 in x and 1.685 in
  // z.
  const Vec3f top{cx + 1.8f * std::sin(turn), base + 3.35f, cz + 1.8f * std::cos(turn)};
  const Vec3f bottom{top.x, base + 2.68f, top.z};
  EXPECT_TRUE(painted(top, bottom));
  // Flame k rises to h + 0.65 + 0.55 sin(pi frac(0.37 k)).
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const f32 a = static_cast<f32>(k) * kHalfCircle / 3.0f, kf = static_cast<f32>(k);
    // For k = 3, 1.11 leaves 0.11, and the tip stands at about h + 0.836; for k = 0 it is at h +
    // 0.65.
    const f32 frac = 0.37f * kf - std::floor(0.37f * kf);
    const Vec3f flame_base{SHORE_CAMP_X + 0.32f * std::cos(a), h + 0.18f, SHORE_CAMP_Z + 0.32f * std::sin(a)};
    const Vec3f tip{SHORE_CAMP_X + 0.16f * std::sin(kf), h + 0.65f + 0.55f * std::sin(kHalfCircle * frac),
                    SHORE_CAMP_Z + 0.14f * std::cos(kf)};
    EXPECT_TRUE(painted(flame_base, tip));
  }
}

}  // namespace
}  // namespace talvo
