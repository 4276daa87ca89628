/*
 * Draws one large sandworm as line segments and returns its click target. The phase picks the
 * path: phase 1 draws a ground tremor and yields no pick, phases 2 to 4 draw the body, and other
 * values draw nothing. For the body, an exposure between 0 and 1 places a twelve-point spine with
 * the head at index 0 and the tail at index 11, and the rings, mouth and name tag are then built
 * on that spine. Terrain height is sampled anew under the ring points, so the figure follows
 * uneven ground.
 */
#include "ui/vector_world/figures/sandworm.hpp"

#include <cmath>

#include "client/world/avatar_state.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kSandwormFog = 0.008f;
constexpr f32 kTremorReach = 45.0f;
constexpr Rgba kTooth{248, 240, 214, 255};

Vec3f on_ground(f32 x, f32 z, f32 lift) { return {x, ground_height(x, z) + lift, z}; }

// The length floor turns a zero vector into a zero result instead of a division by zero.
Vec3f normalised(Vec3f v) { return (1.0f / nan_max(length(v), 1e-6f)) * v; }

void draw_tremor(const FigureScene& scene, const BodyFrame& fr, const SandwormPose& worm) {
  const VectorWorld& w = scene.world;
  const f32 eye_d = std::hypot(worm.x - scene.eye_x, worm.z - scene.eye_z);
  const f32 avatar_d = std::hypot(worm.x - avatar_of(w).avatar_x, worm.z - avatar_of(w).avatar_z);
  // The nearer of eye and avatar decides, so the tremor shows if either is close. When the avatar
  // distance is NaN the eye decides alone.
  const f32 d = std::isnan(avatar_d) ? eye_d : nan_min(eye_d, avatar_d);
  if (!(d <= kTremorReach)) return;
  const f32 p = clamp01(worm.progress);
  // Full brightness up to 31 units, then a linear fall: at 38 units (45 - 38) / 14 gives 0.5. The
  // 0.22 floor takes over near 41.9.
  const f32 fade = clamp((kTremorReach - d) / 14.0f, 0.22f, 1.0f);
  const f32 mix = clamp01(0.3f * p);
  const Rgba c0 = scale_colour(lighten_colour(palette_colour(kPaletteAccent, fr.palette), mix), fade);
  const Rgba c1 = scale_colour(palette_colour(kPaletteLine, fr.palette), fade);
  const Rgba c2 = scale_colour(scale_colour(palette_colour(kPaletteShade, fr.palette), 0.88f), fade);
  const f32 t = fr.t;
  const f32 clock = (1.45f * p + 1.85f) * t;

  // Four rings a quarter cycle apart grow from radius 1.6 to 8.8 and dim on the way, each starting
  // again at the centre once its fraction wraps.
  for (int i = 0; i < 4; ++i) {
    const f32 f = fract(0.25f * static_cast<f32>(i) + clock);
    const f32 r = 1.6f + 7.2f * f;
    const Rgba colour = scale_colour(i == 0 ? c0 : c1, clamp(1.0f - 0.72f * f, 0.2f, 1.0f));
    for (int j = 0; j < 14; ++j) {
      const f32 a0 = 2.0f * kPi * static_cast<f32>(j) / 14.0f, a1 = 2.0f * kPi * static_cast<f32>(j + 1) / 14.0f;
      // A chord starts at plus wobble and ends at minus wobble, so neighbouring chords shake apart
      // slightly. The peak of 0.06 stays below the 0.08 lift, which keeps chord ends above the
      // ground.
      const f32 wobble = 0.06f * (0.65f * p + 0.35f) * std::sin(1.7f * static_cast<f32>(j) + 22.0f * t);
      fr.segment(on_ground(worm.x + r * std::cos(a0), worm.z + r * std::sin(a0), 0.08f + wobble),
                 on_ground(worm.x + r * std::cos(a1), worm.z + r * std::sin(a1), 0.08f - wobble), colour, kSandwormFog, 1.25f);
    }
  }
  const Vec3f centre{worm.x, ground_height(worm.x, worm.z) + 0.12f, worm.z};
  const f32 inner_r = 2.6f + 1.2f * p, outer_r = 5.4f + 2.4f * p;
  for (int i = 0; i < 8; ++i) {
    const f32 fi = static_cast<f32>(i);
    const f32 a = 2.0f * kPi * fi / 8.0f + 0.5f * worm.yaw;
    // The outer end alone swings, by up to 0.14 radians, so each crack bends at its inner point.
    const f32 at = a + 0.14f * std::sin(2.1f * fi + 11.0f * t);
    const Vec3f inner = on_ground(worm.x + inner_r * std::cos(a), worm.z + inner_r * std::sin(a), 0.18f + 0.16f * p);
    const Vec3f outer = on_ground(worm.x + outer_r * std::cos(at), worm.z + outer_r * std::sin(at), 0.06f);
    fr.segment(centre, inner, c0, kSandwormFog, 1.2f);
    fr.segment(inner, outer, c2, kSandwormFog, 1.05f);
  }
}

// A positive exposure from the pose wins, capped at 1. Zero, negative or NaN falls back to the
// phase: 2 rises with progress, 3 is fully out, and 4 sinks by the mirrored curve.
f32 exposure_of(const SandwormPose& worm) {
  f32 e = worm.exposure;
  if (!(e > 0.0f)) {
    const f32 p = clamp01(worm.progress);
    e = worm.phase == 2 ? smoothstep(p) : (worm.phase == 3 ? 1.0f : 1.0f - smoothstep(p));
    e = nan_max(e, 0.0f);
  }
  return nan_min(e, 1.0f);
}

}  // namespace

std::optional<FigurePick> draw_sandworm(const FigureScene& scene, const SandwormPose& worm, WorldTarget target,
                                        bool targeted, Rgba tag_colour) {
  if (worm.phase == 0 || worm.phase > 4) return std::nullopt;
  const BodyFrame fr = body_frame(scene);
  if (worm.phase == 1) {
    draw_tremor(scene, fr, worm);
    return std::nullopt;
  }
  const f32 t = fr.t;
  const Rgba accent = palette_colour(kPaletteAccent, fr.palette);
  const f32 h = clamp01(worm.hit_flash / 0.24f);
  // A fresh hit outranks the aggro colour and lightens the accent even on a calm worm. The 0.05
  // threshold ends the flash once hit_flash drops to 0.012.
  const Rgba body = h > 0.05f ? lighten_colour(accent, nan_min(1.0f, 0.45f * h)) : (worm.aggro ? accent : tag_colour);
  const Rgba light = lighten_colour(body, 0.28f);
  const f32 e = exposure_of(worm);
  if (!(e > 0.01f)) return std::nullopt;
  // The lunge is complete at a strike of 0.25 and holds there for larger values.
  const f32 strike = clamp01(4.0f * worm.strike);
  const f32 sway = 2.35f * t;
  const f32 sy = std::sin(worm.yaw), cy = std::cos(worm.yaw);
  const Vec3f forward{sy, 0.0f, cy}, lateral{cy, 0.0f, -sy};
  const f32 g = ground_height(worm.x, worm.z);

  std::array<Vec3f, 12> spine;
  std::array<f32, 12> radius;
  for (int i = 0; i < 12; ++i) {
    // u runs from 1 at the head to 0 at the tail, so terms scaled by u move the head most.
    const f32 u = 1.0f - static_cast<f32>(i) / 11.0f;
    const f32 side = std::sin(2.6f * u - sway) * (1.45f * u + 0.75f) * e;
    // Without a strike both branches agree at u = 1. The strike term pushes the head alone, up to
    // 2.4 units further.
    const f32 ahead = i == 0 ? 5.2f * e + 2.4f * strike * e : 5.2f * u * u * e;
    // Exposure slides the whole spine vertically. Fully out, the head is 28 above the ground and
    // the tail level with it; at 0.5 the head is at 28 - 14 - 2 = 12 and the tail at -16.
    spine[i] = {worm.x + ahead * forward.x + side * lateral.x, g + 28.0f * u - 28.0f * (1.0f - e) - 4.0f * (1.0f - e),
                worm.z + ahead * forward.z + side * lateral.z};
    radius[i] = 4.5f * (0.78f + 0.22f * std::sin(0.82f * kPi * u));
  }

  // Base ring where the body leaves the ground.
  const Rgba line = palette_colour(kPaletteLine, fr.palette);
  for (int j = 0; j < 12; ++j) {
    const f32 a0 = 2.0f * kPi * static_cast<f32>(j) / 12.0f + 0.66f * t;
    const f32 a1 = 2.0f * kPi * static_cast<f32>(j + 1) / 12.0f + 0.66f * t;
    fr.segment(on_ground(worm.x + 6.0f * std::cos(a0), worm.z + 6.0f * std::sin(a0), 0.12f),
               on_ground(worm.x + 6.0f * std::cos(a1), worm.z + 6.0f * std::sin(a1), 0.12f), line, kSandwormFog, 1.25f);
  }

  // Body rings from the tail to the head; a buried ring breaks the long lines.
  std::array<Vec3f, 10> ring, previous;
  bool previous_drawn = false;
  for (int k = 11; k >= 0; --k) {
    const Vec3f pk = spine[k];
    const f32 gk = ground_height(pk.x, pk.z);
    // The ring is skipped when its top lies more than 0.8 under the terrain. Clearing the flag
    // stops the next visible ring from joining to points that were never drawn.
    if (gk - 0.8f > pk.y + radius[k]) {
      previous_drawn = false;
      continue;
    }
    Vec3f d = spine[k == 0 ? 0 : k - 1] - spine[k == 11 ? 11 : k + 1];
    // The direction comes from both neighbours, or from one at either end. Forcing it to point
    // upward keeps it from lining up with the horizontal lateral, where the cross product below
    // would vanish.
    d.y = nan_max(d.y, 0.25f);
    d = normalised(d);
    const Vec3f v = normalised(cross(d, lateral));
    for (int j = 0; j < 10; ++j) {
      // Each ring is turned 0.24 radians against its neighbour, which makes the long lines spiral
      // round the body.
      const f32 a = 2.0f * kPi * static_cast<f32>(j) / 10.0f + 0.24f * static_cast<f32>(k) + 1.65f * t;
      Vec3f q = pk + radius[k] * (std::cos(a) * lateral + std::sin(a) * v);
      const f32 qg = ground_height(q.x, q.z);
      // Points below the terrain are lifted just above it, so a half-buried ring lies flat along
      // the ground.
      if (q.y < qg) q.y = qg + 0.04f;
      ring[j] = q;
    }
    for (int j = 0; j < 10; ++j) fr.segment(ring[j], ring[(j + 1) % 10], body, kSandwormFog, 1.45f);
    if (previous_drawn)
      for (int j = 0; j < 10; ++j) fr.segment(previous[j], ring[j], light, kSandwormFog, 1.35f);
    // The mouth needs the head centre more than 1 unit above ground. Its throat sits 3.4 back
    // inside the neck, and each tooth covers 44 percent of the way from a lip point to it.
    if (k == 0 && pk.y > gk + 1.0f) {
      Vec3f throat = pk - 3.4f * d;
      throat.y = nan_max(throat.y, gk + 0.2f);
      for (int m = 0; m < 3; ++m) {
        const f32 a = 2.0f * kPi * static_cast<f32>(m) / 3.0f + 0.825f * t;
        const Vec3f fang = pk + 1.08f * radius[0] * (std::cos(a) * lateral + std::sin(a) * v) + 1.2f * d;
        fr.segment(fang, throat, light, kSandwormFog, 1.65f);
      }
      for (const Vec3f& q : ring) fr.segment(q, q + 0.44f * (throat - q), kTooth, kSandwormFog, 1.5f);
    }
    previous = ring;
    previous_drawn = true;
  }

  const ProjectedPoint anchor = project_point(fr.screen, fr.camera, spine[0] + Vec3f{0.0f, 5.2f, 0.0f});
  // Outside this depth range, or with a NaN depth, the body already drawn stays but gets neither
  // tag nor pick.
  if (!(anchor.view.z > 0.5f && anchor.view.z < 210.0f)) return std::nullopt;
  const ProjectedPoint foot = project_point(fr.screen, fr.camera, {worm.x, g, worm.z});
  std::optional<FigurePick> pick =
      anchor_pick(fr.screen, anchor, foot, AnchorPickRule{4.5f, 28.0f, 165.0f, 16.0f, 14.0f}, std::move(target));
  if (inside(fr.screen, anchor.screen))
    push_name_tag(fr.lines, "an_ancient_sandworm \u00b7 LV60", targeted, anchor.screen, 10.0f, tag_colour,
                  anchor.distance, 0.08f);
  return pick;
}

}  // namespace talvo
