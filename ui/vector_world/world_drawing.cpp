/*
 * Draws the world for one camera and records what can be clicked. The avatar's position chooses
 * between a Hall pass and an outdoor pass. Each paints the sky and horizon directly when they are
 * visible, gathers the scene's lines in a list, then sorts and paints that list, so whatever is
 * painted later lies on top. Both passes store the camera's eye and under-water state in the world
 * before they hand it to the drawing functions. Picks, boxes and flags collect in the
 * WorldDrawing, which is cleared at the start.
 */
#include "ui/vector_world/world_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/first_person_overlay.hpp"
#include "ui/vector_world/figures/corpses.hpp"
#include "ui/vector_world/figures/ground_items.hpp"
#include "ui/vector_world/figures/merchant.hpp"
#include "ui/vector_world/figures/mobs.hpp"
#include "ui/vector_world/figures/sandbox_creatures.hpp"
#include "ui/vector_world/figures/sidewinders.hpp"
#include "ui/vector_world/hall_figures.hpp"
#include "ui/vector_world/hall_interior.hpp"
#include "ui/vector_world/horizon.hpp"
#include "ui/vector_world/landmarks/abyss_cavern.hpp"
#include "ui/vector_world/landmarks/hall_exterior.hpp"
#include "ui/vector_world/landmarks/hall_npcs.hpp"
#include "ui/vector_world/landmarks/nomad_npcs.hpp"
#include "ui/vector_world/landmarks/oasis_grotto.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/coast.hpp"
#include "ui/vector_world/scenery/fishing_line.hpp"
#include "ui/vector_world/scenery/ground.hpp"
#include "ui/vector_world/scenery/hall_path.hpp"
#include "ui/vector_world/scenery/mountain_ranges.hpp"
#include "ui/vector_world/scenery/oasis.hpp"
#include "ui/vector_world/scenery/shelter.hpp"
#include "ui/vector_world/scenery/sky.hpp"
#include "ui/vector_world/scenery/titan_wreck.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// Under water the view is washed blue and framed.
constexpr Rgba kWaterWash{6, 30, 46, 54};
// The fourth value is opacity out of 255, about 36% here and 21% for the wash, so the scene still
// shows through.
constexpr Rgba kWaterFrame{48, 198, 232, 92};

// The streak's two colours by palette: the accent and the Hall accent.
constexpr std::array<Rgba, 4> kStreakAccent = {{{16, 190, 108}, {225, 28, 40}, {0, 240, 255}, {46, 158, 91}}};
// Both tables are indexed by palette_index, so their rows must stay in palette order.
constexpr std::array<Rgba, 4> kStreakHall = {{{225, 28, 40}, {225, 28, 40}, {255, 42, 133}, {208, 162, 64}}};

// A place on the ground plane; the distance tests built on it ignore height.
struct PlanePoint {
  f32 x, z;
};
// Two centres per site, each with its own circle, so the site stays in view range along its
// length.
constexpr PlanePoint kAbyssCentres[] = {{-95.0f, 115.0f}, {-105.0f, 148.0f}};
constexpr PlanePoint kGrottoCentres[] = {{-180.0f, 1720.0f}, {-104.0f, 1722.0f}};
constexpr PlanePoint kHallCentre{52.0f, 155.0f};
constexpr PlanePoint kKaelZir{401.5f, 2575.5f};
constexpr PlanePoint kSuraVel{414.5f, 2580.0f};

// Squared plane distances, so the bound itself counts as inside.
bool within(Vec3f eye, PlanePoint p, f32 radius) {
  // For example, an eye 3 away in x and 4 in z is inside a radius of 5, since 9 + 16 equals 25.
  const f32 dx = eye.x - p.x, dz = eye.z - p.z;
  return dx * dx + dz * dz <= radius * radius;
}
bool within_any(Vec3f eye, std::span<const PlanePoint> points, f32 radius) {
  return std::any_of(points.begin(), points.end(), [&](PlanePoint p) { return within(eye, p, radius); });
}

// The eye's x and z are passed apart from the camera because they can differ: outdoors the figures
// get the placed eye while the camera carries the shake.
FigureScene figure_scene(const VectorWorld& w, ViewportLineList& list, const ViewportScreen& screen, Vec3f eye,
                         const WorldDrawingInput& in, const ViewportCamera& camera) {
  return FigureScene{w, list, screen, eye.x, eye.z, in.operator_level, in.palette, camera};
}

// Appends without clearing, so the caller empties the scratch list first. The remainder keeps the
// slot below SKIFF_COUNT.
void append_skiff_boxes(std::span<const SkiffPick> picks, std::vector<PickBox>& boxes) {
  for (const SkiffPick& p : picks)
    boxes.push_back(PickBox{static_cast<u8>(p.slot % SKIFF_COUNT), p.left, p.top, p.right, p.bottom, p.depth});
}

void draw_palms(const VectorWorld& w, ViewportLineList& list, const ViewportScreen& screen, ViewportPalette palette,
                const ViewportCamera& camera) {
  for (const PalmPlacement& palm : kPalmTable) draw_palm(w, list, screen, palette, palm, PalmMode::Standing, camera);
}

// Relay creatures while a session is live, else the sandbox's in their
// fixed order.
void draw_creatures(const FigureScene& scene, FigurePicks& picks) {
  // The early return keeps relay creatures and sandbox creatures from being drawn in the same
  // frame.
  if (scene.world.relay_mode) {
    draw_mobs(scene, picks);
    return;
  }
  draw_sidewinders(scene, picks);
  draw_sandbox_snakes(scene, picks);
  draw_sandbox_scorpions(scene, picks);
  draw_sandbox_creatures(scene, picks);
  // The sandworm is a single optional figure, so a pick is added only when one is returned.
  if (auto worm = draw_sandbox_sandworm(scene)) picks.push_back(std::move(*worm));
}

void draw_things_and_guards(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                            FigurePicks& picks) {
  draw_corpses(scene, picks);
  draw_ground_items(scene, picks);
  draw_sentinels(scene, layout, speech, picks);
  if (auto merchant = draw_merchant(scene)) picks.push_back(std::move(*merchant));
}

bool fishing_active(const VectorWorld& w) { return w.fishing_state != FishingState::Idle; }

// The wash and frame of an under-water view, over the flushed scene.
void paint_under_water_tint(Painter& painter, const ViewportRect& v) {
  // The frame is inset by 1 so that its line stays within the viewport's clip rectangle.
  painter.rect_filled({v.left, v.top}, {v.right, v.bottom}, kWaterWash);
  painter.rect({v.left + 1.0f, v.top + 1.0f}, {v.right - 1.0f, v.bottom - 1.0f}, kWaterFrame, 1.0f);
}

}  // namespace

// The abyss is tested from the placed eye and the other groups from the shaken one, so only the
// latter can change through the shake alone.
LandmarkGroups landmark_groups(Vec3f placed_eye, Vec3f eye) {
  return {within_any(placed_eye, kAbyssCentres, kAbyssCull), within_any(eye, kGrottoCentres, kGrottoCull),
          within(eye, kKaelZir, kCoastNpcCull), within(eye, kSuraVel, kCoastNpcCull),
          within(eye, kHallCentre, kHallExteriorCull)};
}

// Empties the lists instead of replacing them, so that their storage can be reused in the next
// frame.
void WorldDrawing::clear() {
  pass = DrawingPass::Outdoor;
  area = InteriorArea::outdoors;
  in_cavern_area = camera_under_water = deep_underground = sky_drawn = false;
  sky_brightness = 1.0f;
  tremor = {};
  landmarks = {};
  screen_picks.clear();
  operator_picks.clear();
  skiff_boxes.clear();
  monument_boxes.clear();
  nearest_monument.reset();
}

// Three lists, because each is sorted and painted as a layer of its own. scene_ starts with the
// outdoor room and also serves the Hall pass.
WorldDrawer::WorldDrawer() : scene_(kOutdoorLineRoom), figures_(kHallFiguresRoom), local_(kLocalBodyRoom) {}

void WorldDrawer::draw(VectorWorld& w, Painter& painter, const WorldDrawingInput& in, WorldDrawing& out) {
  out.clear();
  const ViewportRect& v = in.viewport;
  // Must be matched by the pop at the end, so an early return in between would leave the clip
  // rectangle in place.
  painter.push_clip_rect({v.left, v.top}, {v.right, v.bottom});
  // This black remains as the backdrop wherever the sky is not drawn, as in a cavern.
  painter.rect_filled({v.left, v.top}, {v.right, v.bottom}, kBlack);
  out.area = avatar_interior_area(w);
  out.in_cavern_area = out.area == InteriorArea::cave;
  // Both parts must hold: ground at -6 counts at z 120 but not at z 1720, where the grotto lies.
  out.deep_underground = ground_height(w.avatar_x, w.avatar_z) <= -5.5f && w.avatar_z < 500.0f;
  const ViewportScreen screen = ViewportScreen::for_viewport(v);
  // The pass follows the avatar, not the camera.
  if (in_hall_rect(w.avatar_x, w.avatar_z))
    hall_pass(w, painter, in, screen, out);
  else
    outdoor_pass(w, painter, in, screen, out);
  painter.pop_clip_rect();
}

void WorldDrawer::hall_pass(VectorWorld& w, Painter& painter, const WorldDrawingInput& in,
                            const ViewportScreen& screen, WorldDrawing& out) {
  out.pass = DrawingPass::Hall;
  const Vec3f eye = in.eye;
  w.camera_eye = {eye.x, eye.y, eye.z};
  // Reset here because an earlier outdoor frame may have left it set.
  w.camera_under_water = false;
  out.camera_under_water = false;
  out.sky_brightness = 1.0f;
  out.sky_drawn = true;
  const ViewportCamera camera(eye, in.yaw, in.pitch);
  const ViewportPalette palette = in.palette;

  // Painted straight away, while the lines wait in scene_ until they are sorted, so the sky stays
  // behind them.
  draw_sky(w, painter, screen, palette, 1.0f, camera);
  draw_horizon(painter, screen, eye, palette, 1.0f, camera);

  scene_.begin_pass(kHallLineRoom);
  const FigureScene scene = figure_scene(w, scene_, screen, eye, in, camera);
  draw_far_ridge(false, scene_, screen, eye, palette, 1.0f, camera);
  draw_ground(w, scene_, screen, GroundPass::Hall, palette, camera);
  draw_hall_path(w.world_clock, false, scene_, screen, palette, camera);
  draw_oasis_spring(w, scene_, screen, palette, camera);
  // The scratch list is a member kept between frames; without this the last frame's skiffs would
  // be appended again.
  skiff_scratch_.clear();
  draw_skiffs(scene, skiff_scratch_);
  append_skiff_boxes(skiff_scratch_, out.skiff_boxes);
  draw_palms(w, scene_, screen, palette, camera);
  draw_creatures(scene, out.screen_picks);
  draw_things_and_guards(scene, painter, in.speech, out.screen_picks);
  draw_titan_wreck(w, scene_, screen, palette, camera);
  draw_shelter(w, scene_, screen, palette, camera);
  draw_mountain_ranges(scene_, screen, palette, camera);
  draw_pass_and_shoals(w, scene_, screen, palette, camera);
  draw_operators(scene, painter, in.speech, false, in.gear, out.operator_picks);
  // Ends the outside layer. Lines added to scene_ after this point would not be painted in this
  // pass.
  sort_viewport_lines(scene_, painter);

  const HallInteriorInput hall{screen, camera, palette, w.world_clock, w.avatar_x, w.avatar_z, in.ledger_rows};
  paint_hall_interior(painter, hall, out.monument_boxes, out.nearest_monument);

  // The figures inside the Hall, painted over the interior.
  figures_.begin_pass(kHallFiguresRoom);
  const FigureScene inside = figure_scene(w, figures_, screen, eye, in, camera);
  draw_hall_npcs(inside, out.screen_picks);
  draw_hall_operators(inside, painter, in.speech, out.operator_picks);
  draw_arena_roster(inside, painter, in.speech, out.operator_picks);
  sort_viewport_lines(figures_, painter);

  // At distance 3 outside the arena the avatar's own body is drawn as the last layer. At 0.5, or
  // at any distance in the arena, the first-person overlay is used instead, unless the avatar is
  // piloting or riding aft.
  if (w.camera_distance >= 1.0f && !w.in_arena) {
    local_.begin_pass(kLocalBodyRoom);
    const FigureScene own = figure_scene(w, local_, screen, eye, in, camera);
    draw_local_hall_body(own, painter, in.speech, in.gear, out.operator_picks);
    sort_viewport_lines(local_, painter);
  } else if (!w.piloting && !w.riding_aft) {
    paint_first_person_overlay(w, painter, in.viewport, static_cast<u8>(palette));
  }
}

void WorldDrawer::outdoor_pass(VectorWorld& w, Painter& painter, const WorldDrawingInput& in,
                               const ViewportScreen& screen, WorldDrawing& out) {
  out.pass = DrawingPass::Outdoor;
  const ViewportPalette palette = in.palette;
  // The shake moves the view only; the horizon and the culls of the figures
  // and the abyss keep the placed eye.
  const Vec3f placed = in.eye;
  out.tremor = camera_tremor(w);
  const Vec3f eye{placed.x + out.tremor.dx, placed.y + out.tremor.dy, placed.z + out.tremor.dz};
  // The shaken eye is stored, so functions that read it from the world agree with the camera.
  w.camera_eye = {eye.x, eye.y, eye.z};
  const ViewportCamera camera(eye, in.yaw, in.pitch);

  const WaterSample water = water_surface(eye.x, eye.z, world_time_now());
  // The depth bound leaves out very shallow water, and the eye must be more than 0.02 below the
  // surface: with the surface at 1.0, an eye at 0.97 is under and one at 0.99 is not.
  const bool under = water.present && water.depth > 0.05f && water.surface - 0.02f > eye.y;
  w.camera_under_water = under;
  out.camera_under_water = under;

  const bool cavern = out.in_cavern_area;
  f32 b = 0.0f;
  if (!cavern && !under) {
    // Brightness rises with the placed eye's height, from 0 at -2.5 to 1 at 1.0; -0.75 gives 0.5.
    // The placed eye keeps the shake from making it flicker.
    b = std::clamp((placed.y + 2.5f) / 3.5f, 0.0f, 1.0f);
    if (b > 0.04f) {
      out.sky_drawn = true;
      draw_sky(w, painter, screen, palette, b, camera);
      draw_horizon(painter, screen, placed, palette, b, camera);
    }
  }
  out.sky_brightness = b;

  scene_.begin_pass(kOutdoorLineRoom);
  const FigureScene scene = figure_scene(w, scene_, screen, placed, in, camera);
  // Deep underground the terrain is left out unless the camera is under water; in a cavern it is
  // left out in either case.
  const bool terrain = !cavern && (under || !out.deep_underground);
  if (terrain) {
    if (out.sky_drawn) draw_far_ridge(under, scene_, screen, eye, palette, b, camera);
    draw_ground(w, scene_, screen, GroundPass::Outdoor, palette, camera);
    if (!under) draw_mountain_ranges(scene_, screen, palette, camera);
  }
  const LandmarkGroups groups = landmark_groups(placed, eye);
  out.landmarks = groups;
  const bool near_grotto = groups.grotto;
  if (groups.abyss) draw_abyss_cavern(w, scene_, screen, placed.x, placed.z, palette, camera);
  if (near_grotto) draw_oasis_grotto(w, scene_, screen, palette, camera);

  // Under water b is 0 as well, but then neither branch below runs and the figures stay on.
  bool figures = true;
  // This bound is lower than the sky's 0.04, so at a placed height of -2.4, where b is about
  // 0.029, the open world is drawn without a sky.
  if (b > 0.02f) {
    if (!under) {
      // The path and the spring give way to the grotto near it.
      if (!near_grotto) {
        draw_hall_path(w.world_clock, false, scene_, screen, palette, camera);
        draw_oasis_spring(w, scene_, screen, palette, camera);
      }
      if (fishing_active(w)) draw_fishing_line(w, scene_, screen, palette, camera);
    }
  } else if (!under) {
    // Too dark for the open world: in a cavern only what lies in it.
    figures = false;
    // Only the reported flags are cleared, to match what is left undrawn. The abyss and grotto
    // flags stay, since those were handled above.
    out.landmarks.kael_zir = out.landmarks.sura_vel = out.landmarks.hall_exterior = false;
    if (cavern) {
      if (fishing_active(w)) draw_fishing_line(w, scene_, screen, palette, camera);
      if (w.relay_mode)
        draw_mobs(scene, out.screen_picks);
      else
        draw_sandbox_creatures(scene, out.screen_picks);
      draw_corpses(scene, out.screen_picks);
      draw_ground_items(scene, out.screen_picks);
    }
  }

  if (figures) {
    skiff_scratch_.clear();
    draw_skiffs(scene, skiff_scratch_);
    append_skiff_boxes(skiff_scratch_, out.skiff_boxes);
    if (!under) draw_palms(w, scene_, screen, palette, camera);
    draw_creatures(scene, out.screen_picks);
    draw_things_and_guards(scene, painter, in.speech, out.screen_picks);
    // One call serves both figures, so either of them being near is enough.
    if (groups.kael_zir || groups.sura_vel) draw_nomad_npcs(scene, out.screen_picks);
    draw_titan_wreck(w, scene_, screen, palette, camera);
    draw_shelter(w, scene_, screen, palette, camera);
    draw_pass_and_shoals(w, scene_, screen, palette, camera);
    if (groups.hall_exterior) draw_hall_exterior(w, scene_, screen, palette, camera);
  }
  // Outside the figures test, so operators are drawn in the dark as well.
  draw_operators(scene, painter, in.speech, true, in.gear, out.operator_picks);
  sort_viewport_lines(scene_, painter);

  // Has to follow the sorted lines to tint them, and comes before the first-person overlay, which
  // therefore stays untinted.
  if (under) paint_under_water_tint(painter, in.viewport);
  if (w.camera_distance < 1.0f && !w.piloting && !w.riding_aft) {
    paint_swing_streak(painter, in.viewport, w.swing_flash, palette);
    paint_first_person_overlay(w, painter, in.viewport, static_cast<u8>(palette));
  }
}

void paint_swing_streak(Painter& painter, const ViewportRect& v, f32 swing, ViewportPalette palette) {
  // Written as a negation so that a NaN also returns here, as it does in the range test below.
  if (!(swing > 0.0f)) return;
  const f32 p = std::clamp(1.0f - swing, 0.0f, 1.0f);
  // Progress runs opposite to swing, so the streak shows only while swing is between 0.22 and 0.9.
  if (!(p >= 0.1f && p <= 0.78f)) return;
  // Stretches the visible part to 0..1: progress 0.44 gives 0.34 / 0.68 = 0.5.
  const f32 s = std::clamp((p - 0.1f) / 0.68f, 0.0f, 1.0f);
  const f32 W = v.width(), H = v.height(), R = v.right, B = v.bottom;
  // The points are measured from the bottom right corner as shares of the viewport. At s = 0.5 in
  // a 1000 by 800 view this one is 115 left and 44 up.
  const PaintPoint q{R - W * (0.09f + 0.05f * s), B - H * (0.01f + 0.09f * s)};
  // The exponent below 1 makes the rise quicker at the start: s = 0.5 counts as about 0.57.
  const PaintPoint p1{R - W * (0.16f + 0.17f * s), B - H * (0.08f + 0.36f * std::pow(s, 0.82f))};
  const PaintPoint p2{R - W * (0.13f + 0.11f * s), B - H * (0.03f + 0.23f * s)};
  // Zero at both ends and 1 halfway, so the first line brightens from 0.35 to 1 and back, and the
  // second from 0 to 0.55 and back.
  const f32 arc = std::sin(kPi * s);
  const f32 k1 = std::clamp(0.35f + 0.65f * arc, 0.0f, 1.0f);
  const f32 k2 = std::clamp(0.55f * arc, 0.0f, 1.0f);
  painter.line(q, p1, scale_colour(kStreakAccent[palette_index(palette)], k1), 1.4f);
  painter.line(p1, {p2.x + 14.0f, p2.y + 10.0f}, scale_colour(kStreakHall[palette_index(palette)], k2), 1.0f);
}

}  // namespace talvo
