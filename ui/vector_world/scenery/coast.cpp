// The coast drawer's frame and its water sections.
//
//   [SECTION] Shoreline table     find_waterline_z remembered per call
//   [SECTION] Ripple grid         the surface seen from below
//   [SECTION] Sea occluder bands  black fills over what lies under the sea
//   [SECTION] Flooded mouth       the canyon mouth at high tide
//   [SECTION] Frame               shared values, section order and culling
#include "ui/vector_world/scenery/coast.hpp"

#include <bit>
#include <cmath>
#include <numbers>

#include "base/clock.hpp"
#include "client/world/world_view.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/scenery/coast_frame.hpp"
#include "ui/vector_world/scenery/islands.hpp"

namespace talvo {

namespace coast {

// [SECTION] Shoreline table

f32 WaterlineTable::operator()(f32 x, f32 level) {
  if (lookup_ == WaterlineLookup::Direct) return find_waterline_z(x, level);
  // The key joins the exact bits of both floats, so only bit-identical arguments share a slot.
  const u64 key = (static_cast<u64>(std::bit_cast<u32>(x)) << 32) | std::bit_cast<u32>(level);
  // The shift keeps the top ten bits of the product; the mask works as a wrap only while kSlots is
  // a power of two.
  std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 54) & (kSlots - 1);
  // The probe ends only at an equal key or an unused slot, so kMaxFilled has to stay below kSlots.
  for (; slots_[i].used; i = (i + 1) & (kSlots - 1))
    if (slots_[i].key == key) return slots_[i].z;
  const f32 z = find_waterline_z(x, level);
  // At the cap, new values are still computed and returned but no longer remembered. Otherwise i
  // is the free slot where the probe ended.
  if (filled_ < kMaxFilled) {
    slots_[i] = {key, z, true};
    ++filled_;
  }
  return z;
}

Rgba foam(f32 c) { return scale_colour({198, 250, 255, 255}, c); }

}  // namespace coast

namespace {

using coast::Frame;

constexpr f32 kEntryZ = 1880.0f;
// With the reach below, this admits eye z between 1652 and 3572; the entry test has already cut
// off everything under 1880.
constexpr f32 kWaterBandCentreZ = 2612.0f;
constexpr f32 kWaterBandReach = 960.0f;
constexpr f32 kPierReach = 620.0f;
constexpr f32 kPierCentreZ = 2707.0f;
constexpr f32 kCampReach = 480.0f;
constexpr f32 kMouthWaterZ = 2580.0f;

// The colours of one palette. The table below is read through palette_index, so its row order has
// to follow ViewportPalette.
struct CoastTones {
  Rgba tone1, tone2, tone3;
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<CoastTones, 4> kCoastTones = {{
    {{145, 28, 36, 255}, {85, 10, 14, 255}, {176, 38, 44, 255}},
    {{145, 28, 36, 255}, {85, 10, 14, 255}, {168, 24, 34, 255}},
    {{255, 42, 133, 255}, {110, 17, 57, 255}, {206, 48, 158, 255}},
    {{200, 155, 60, 255}, {92, 69, 24, 255}, {178, 132, 58, 255}},
}};

// Tone 3 washed toward the sea's blue, then darkened.
Rgba wet_tone(Rgba tone3) {
  auto channel = [](u8 c, f32 o) {
    // Rounded here, then truncated after the darkening: a red of 176 gives 113.9, stored as 114,
    // and ends as 59.
    const f32 v = clamp(std::round(0.55f * static_cast<f32>(c) + o), 0.0f, 255.0f);
    return static_cast<u8>(static_cast<f32>(static_cast<u8>(v)) * 0.52f);
  };
  return {channel(tone3.r, 17.1f), channel(tone3.g, 48.6f), channel(tone3.b, 56.7f), 255};
}

// The tide level below which each 4.125-unit step of the canyon mouth, from
// z 1922 northward, stays dry.
constexpr std::array<f32, 48> kMouthThresholds = {
    2.326895f,  2.3118477f, 2.2949927f, 2.2764113f, 2.2561853f, 2.2343962f, 2.2111259f, 2.1864555f,
    2.1604669f, 2.1332419f, 2.1048617f, 2.0754082f, 2.0449631f, 2.0136077f, 1.9814241f, 1.9484932f,
    1.9148972f, 1.8807175f, 1.8460357f, 1.8109336f, 1.7754925f, 1.7397944f, 1.7039206f, 1.6679528f,
    1.6319726f, 1.5960617f, 1.5603015f, 1.5247741f, 1.4895606f, 1.4547429f, 1.4204024f, 1.386621f,
    1.3534799f, 1.3210613f, 1.2894461f, 1.2587166f, 1.228954f,  1.20024f,   1.1726563f, 1.1462845f,
    1.1212062f, 1.0975027f, 1.0752561f, 1.0545479f, 1.0354595f, 1.0180727f, 1.0024691f, 0.9887302f,
};

// Height is left out, so an eye high above a place still counts as near it.
f32 horizontal_distance(Vec3f eye, f32 x, f32 z) { return std::hypot(eye.x - x, eye.z - z); }

// [SECTION] Ripple grid

void draw_ripple_grid(const Frame& f) {
  // The wave depends only on world position and time, so neighbouring cells agree on the height of
  // a shared corner, at most 0.05 from the tide.
  auto surface = [&](f32 x, f32 z) { return f.tide + 0.05f * std::sin(0.22f * x + 0.18f * z + 1.4f * f.t); };
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) {
      // The grid follows the eye and reaches from 18 units before it to 22.5 beyond it on both
      // axes.
      const f32 x0 = f.eye.x + 4.5f * static_cast<f32>(i), z0 = f.eye.z + 4.5f * static_cast<f32>(j);
      // One sample at the cell's middle decides for the whole cell; the negated comparison also
      // skips a NaN depth.
      if (!(water_surface(x0 + 2.25f, z0 + 2.25f, f.time).depth > 0.25f)) continue;
      const Vec3f corner{x0, surface(x0, z0), z0};
      // A cell draws only the two edges leaving its low corner; its neighbours add the others, so
      // no edge is drawn twice.
      f.line(corner, {x0 + 4.5f, surface(x0 + 4.5f, z0), z0}, f.cyan, 0.04f, 0.95f);
      f.line(corner, {x0, surface(x0, z0 + 4.5f), z0 + 4.5f}, f.violet, 0.04f, 0.95f);
    }
}

// [SECTION] Sea occluder bands

struct OccluderContext {
  // Held by reference, so the camera and the screen must outlive the context.
  const ViewportCamera& camera;
  const ViewportScreen& screen;
  ViewportRect clip;  // the viewport grown by 32 px
};

// Projects one world triangle and pushes what is left after clipping as black screen triangles
// that all share one depth.
void fill_occluder_triangle(const OccluderContext& c, ViewportLineList& list, Vec3f a, Vec3f b, Vec3f d) {
  const std::array<ViewPoint, 3> view = {c.camera.to_view(a), c.camera.to_view(b), c.camera.to_view(d)};
  // Five places, because clip_polygon_near asks for room for two points more than its input.
  std::array<ViewPoint, 5> clipped{};
  std::size_t n = 3;
  // A triangle wholly at or before the near plane is dropped and one wholly beyond it is copied;
  // only the remaining cases pay for the clip.
  if (view[0].z <= kNearDepth && view[1].z <= kNearDepth && view[2].z <= kNearDepth) return;
  if (view[0].z > kNearDepth && view[1].z > kNearDepth && view[2].z > kNearDepth) {
    std::copy(view.begin(), view.end(), clipped.begin());
  } else {
    n = clip_polygon_near(view, clipped);
    if (n < 3) return;
  }
  std::array<PaintPoint, 5> screen_points{};
  f32 farthest = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const ViewPoint v = clipped[i];
    const f32 z = std::fmax(v.z, kNearDepth);
    screen_points[i] = {c.screen.centre_x() + c.screen.focal * v.x / z, c.screen.centre_y - c.screen.focal * v.y / z};
    // One corner that is not finite drops the whole triangle, before anything has been pushed.
    if (!std::isfinite(screen_points[i].x) || !std::isfinite(screen_points[i].y)) return;
    farthest = std::fmax(farthest, length(v));
  }
  // Sorted by its farthest corner: the water seen behind a line above the
  // surface lies farther than the line, and so no farther than that corner.
  // By their mean distance these long triangles painted over a third of
  // the swell lines lying on top of them.
  const f32 depth = std::fmax(farthest, kNearDepth) + 0.95f;
  // A fan around corner 0: four corners give the triangles 0, 1, 2 and 0, 2, 3. A rejected
  // triangle is skipped without ending the fan.
  for (std::size_t i = 2; i < n; ++i) {
    const std::optional<ScreenTriangle> tri = clip_screen_triangle(screen_points[0], screen_points[i - 1], screen_points[i], c.clip);
    if (!tri) continue;
    const std::array<PaintPoint, 3> corners = {tri->p0, tri->p1, tri->p2};
    list.push_polygon(depth, corners, 1.0f, kBlack, kBlack);
  }
}

void draw_sea_bands(const Frame& f) {
  const OccluderContext context{f.camera, f.screen, f.screen.rect().grown(32.0f)};
  // The span reaches 480 units to either side of the eye, cut at 1130: an eye at x 900 gives 420
  // to 1130, in five columns of 142.
  const f32 xmin = std::fmax(f.eye.x - 480.0f, -1130.0f), xmax = std::fmin(f.eye.x + 480.0f, 1130.0f);
  const f32 step = (xmax - xmin) / 5.0f;
  // Where the water is first 2.5 deep, walking seaward from the shoreline.
  auto open_water = [&](f32 x) {
    // The walk starts no nearer than 2120 and moves in steps of 4, so it can overshoot the wanted
    // depth by up to one step. From 2920 on it stops even where the water is still shallow.
    f32 z = std::fmax(f.waterline(x, f.tide), 2120.0f);
    while (z < 2920.0f && f.tide - coast_height(x, z) < 2.5f) z += 4.0f;
    return z;
  };
  // Offsets seaward from the open water point. Each band ends where the next begins, which leaves
  // no gap between them, and the narrow bands near the shore keep their farthest corner, and so
  // their sort depth, close by.
  constexpr std::array<std::array<f32, 2>, 4> kBands = {{{0.0f, 48.0f}, {48.0f, 165.0f}, {165.0f, 440.0f}, {440.0f, 960.0f}}};
  const f32 y = f.tide - 0.02f;
  for (int k = 0; k < 5; ++k) {
    const f32 x = xmin + static_cast<f32>(k) * step, x2 = x + step;
    const f32 za = open_water(x), zb = open_water(x2);
    for (const auto& [o1, o2] : kBands) {
      // Two triangles per band and column, split along the same diagonal, make 40 calls in all.
      fill_occluder_triangle(context, f.list, {x, y, za + o1}, {x2, y, zb + o1}, {x2, y, zb + o2});
      fill_occluder_triangle(context, f.list, {x, y, za + o1}, {x2, y, zb + o2}, {x, y, za + o2});
    }
  }
}

// [SECTION] Flooded mouth

CorridorShape mouth_profile(f32 z) { return pass_corridor_at(std::fmin(z, 2160.0f)); }

void draw_flooded_mouth(const Frame& f) {
  const std::optional<f32> waterline = flooded_mouth_waterline_z(f.tide);
  if (!waterline) return;
  // The waterline lies between 1922 and 2115.875, the ends of the threshold table, so the span
  // stays between 49.125 and 243 and is never zero.
  const f32 zw = *waterline, span = 2165.0f - zw;
  const f32 t = f.t, level = f.tide;
  auto wave = [&](f32 z) { return 0.03f * std::sin(0.14f * z + 1.6f * t); };
  constexpr f32 kFog = 0.0022f;
  const Rgba cross = scale_colour(f.cyan, 0.78f), along = scale_colour(f.violet, 0.48f);
  for (int i = 0; i < 8; ++i) {
    const f32 z0 = zw + span * static_cast<f32>(i) / 8.0f, z1 = zw + span * static_cast<f32>(i + 1) / 8.0f;
    const CorridorShape p0 = mouth_profile(z0), p1 = mouth_profile(z1);
    // The first row is the water's edge: it has a fixed half width of 5.5 and its own pale,
    // thicker line. Later rows follow the corridor, 1.2 inside its walls but at least 8 wide to
    // each side.
    const f32 w0 = i == 0 ? 5.5f : std::fmax(p0.half_width - 1.2f, 8.0f);
    const f32 w1 = std::fmax(p1.half_width - 1.2f, 8.0f);
    const f32 ya = level + 0.025f + wave(z0);
    if (i == 0) {
      f.line({p0.centre - w0, ya, z0}, {p0.centre + w0, ya, z0}, {154, 195, 198, 255}, kFog, 1.25f);
    } else {
      f.line({p0.centre - w0, ya, z0}, {p0.centre + w0, ya, z0}, cross, kFog, 1.05f);
    }
    for (f32 s : {-0.85f, -0.42f, 0.0f, 0.42f, 0.85f})
      f.line({p0.centre + s * w0, level + 0.022f + wave(z0), z0}, {p1.centre + s * w1, level + 0.022f + wave(z1), z1},
             along, kFog, 0.95f);
  }
  for (int i = 0; i < 4; ++i) {
    // Four foam lines a quarter of a cycle apart. As p grows from 0 to 1, a line runs from z 2165
    // inward to the waterline, then starts again.
    const f32 p = fract(0.25f * static_cast<f32>(i) + 0.11f * t);
    const f32 z = 2165.0f - span * p;
    const CorridorShape c = mouth_profile(z);
    const f32 half = std::fmax(c.half_width - 1.8f, 6.0f);
    // Strongest halfway along; the lower bound keeps a line faintly visible at both ends, where
    // the sine is zero. The same value also lifts the line, by up to 0.06.
    const f32 b = clamp(std::sin(std::numbers::pi_v<f32> * p), 0.25f, 1.0f);
    const f32 y = level + 0.06f * b;
    f.line({c.centre - half, y, z}, {c.centre + half, y, z}, coast::foam(clamp(0.68f * b, 0.0f, 1.0f)), kFog, 1.15f);
  }
}

}  // namespace

std::optional<f32> flooded_mouth_waterline_z(f32 tide) {
  // Written as a negation so that a NaN tide gives no waterline as well.
  if (!(tide > kMouthFloodLevel)) return std::nullopt;
  // The thresholds fall along the table, so the first one at or below v marks the lowest flooded
  // z. With v at 2.285 that is entry 3, giving 1922 + 12.375 = 1934.375.
  const f32 v = tide - 0.005f;
  for (std::size_t i = 0; i < kMouthThresholds.size(); ++i)
    if (kMouthThresholds[i] <= v) return 1922.0f + 4.125f * static_cast<f32>(i);
  // Reached when the level lies under even the last threshold.
  return std::nullopt;
}

// [SECTION] Frame

void draw_pass_and_shoals(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                          ViewportPalette palette, const ViewportCamera& camera, WaterlineLookup lookup) {
  const Vec3f eye = camera.eye();
  if (eye.z < kEntryZ) return;

  const f32 t = view_of(world).world_clock;
  // Read once and used for both the tide and the water samples, so they refer to the same moment;
  // the waves and pulses run on t instead.
  const f64 now = world_time_now();
  const f32 tide = tide_level(now);
  // Pulses between 0.44 and 1, while k2 runs between 0.4 and 1 at another rate, so the two colour
  // pairs do not brighten together.
  const f32 k1 = clamp(0.72f + 0.28f * std::sin(1.15f * t), 0.0f, 1.0f);
  const f32 k2 = clamp(0.7f + 0.3f * std::sin(0.92f * t + 1.9f), 0.0f, 1.0f);
  const CoastTones& tones = kCoastTones[palette_index(palette)];
  const WaterSample at_eye = water_surface(eye.x, eye.z, now);
  // Starts empty on each call, so no remembered waterline outlives the tide it was found for.
  coast::WaterlineTable waterline(lookup);
  // The values are matched by position. Several neighbours share a type, so a swapped pair would
  // still compile.
  const Frame f{world,
                list,
                screen,
                camera,
                palette,
                eye,
                t,
                now,
                tide,
                k1,
                k2,
                scale_colour({56, 234, 255, 255}, k1),
                scale_colour({186, 102, 255, 255}, k2),
                scale_colour({68, 244, 198, 255}, k1),
                scale_colour({232, 86, 224, 255}, k2),
                tones.tone1,
                tones.tone2,
                tones.tone3,
                lighten_colour(tones.tone1, 0.22f),
                wet_tone(tones.tone3),
                at_eye.present && at_eye.depth > 0.05f && at_eye.surface - 0.02f > eye.y,
                waterline};

  const bool near_pier = horizontal_distance(eye, PIER_X, kPierCentreZ) < kPierReach;
  // Under water only the ripple grid and a near pier are drawn; the return skips the sea bands,
  // whose black fills belong to the view from above.
  if (f.submerged) {
    draw_ripple_grid(f);
    if (near_pier) coast::draw_pier(f);
    return;
  }
  if (std::fabs(eye.z - kWaterBandCentreZ) < kWaterBandReach) {
    draw_sea_bands(f);
    // Two conditions apart from the band: the eye must be south of z 2580 and the tide above the
    // flood level.
    if (eye.z < kMouthWaterZ && tide > kMouthFloodLevel) draw_flooded_mouth(f);
    coast::draw_surf_strips(f);
    coast::draw_swell_rows(f);
  }
  if (near_pier) coast::draw_pier(f);
  if (horizontal_distance(eye, SHORE_CAMP_X, SHORE_CAMP_Z) < kCampReach) coast::draw_shore_camp(f);
  // No distance test is made here: above water, the islands are handed on for every eye that
  // passed the entry test.
  draw_offshore_islands(world, list, screen, camera, {f.tone3, f.cyan, f.green, f.magenta});
}

}  // namespace talvo
