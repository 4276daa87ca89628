/*
 * Draws the spring and its palms as projected line segments, with all motion taken from the world
 * clock, so nothing is kept between frames. draw_palm has two modes: the mirrored trunk alone,
 * which returns early, or the whole standing palm. draw_oasis_spring runs the mirrored mode for
 * the whole palm table first, then lays its own rim, chords and ripples; it draws no standing
 * palm. Both pick a colour row by palette and send their segments through OasisLines.
 */
#include "ui/vector_world/scenery/oasis.hpp"

#include <cmath>

#include "client/world/world_heights.hpp"
#include "client/world/world_view.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// One row per palette, picked with palette_index, so the rows must keep that order. glow_tint is
// not drawn by itself; shade_color works it into the fronds and the spring while the glow shows.
struct OasisColours {
  Rgba trunk, frond, glow_tint;
  Rgba ripple;  // ripples and the inner rim (SA)
  Rgba chord;   // spokes and chords (SB)
  Rgba rim;     // the outer rim (SC)
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<OasisColours, 4> kOasisColours = {{
    {{0xa8, 0x3e, 0x22, 255}, {0xda, 0x2a, 0x30, 255}, {0xf0, 0x9b, 0x00, 255}, {0x1e, 0x8a, 0x4c, 255},
     {0x0d, 0x40, 0x22, 255}, {0x91, 0x1c, 0x24, 255}},
    {{0x96, 0x1a, 0x22, 255}, {0xe1, 0x1c, 0x28, 255}, {0xaf, 0x16, 0x20, 255}, {0xe1, 0x1c, 0x28, 255},
     {0x7d, 0x0e, 0x16, 255}, {0x91, 0x1c, 0x24, 255}},
    {{0xbc, 0x2e, 0x9e, 255}, {0xff, 0x2a, 0x85, 255}, {0x00, 0xf0, 0xff, 255}, {0x00, 0xf0, 0xff, 255},
     {0x00, 0x87, 0xa5, 255}, {0xff, 0x2a, 0x85, 255}},
    {{0x8b, 0x5a, 0x2b, 255}, {0x2e, 0x9e, 0x5b, 255}, {0x30, 0x84, 0xee, 255}, {0x1e, 0x64, 0xd8, 255},
     {0x18, 0x4c, 0xac, 255}, {0xc8, 0x9b, 0x3c, 255}},
}};

constexpr f32 kRimRadius = 9.5f;
// The chord loop of draw_oasis_spring holds the square of this as 74.822495, so the two change
// together.
constexpr f32 kInnerRadius = 8.65f;
// The reflected trunk uses twice this level, written out as -0.28.
constexpr f32 kWaterY = -0.14f;

// The oasis glow G at the avatar (0 when at most 0.01) and its pulse P.
struct OasisGlow {
  f32 g = 0.0f, pulse = 0.0f;
  bool shading() const { return g > 0.01f; }
};
// The negated test also turns a NaN strength into the zero glow, which keeps callers on the plain
// palette colours.
OasisGlow glow_of(const VectorWorld& world) {
  const f32 g = sky_glow_strength(world);
  if (!(g > 0.01f)) return {};
  return {g, oasis_pulse(g, view_of(world).world_clock)};
}

struct OasisLines {
  const VectorWorld& world;
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  void operator()(Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) const {
    project_segment(view_of(world).camera_under_water, list, screen, camera, a, b, colour, fog, width);
  }
};

}  // namespace

void draw_palm(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen, ViewportPalette palette,
               const PalmPlacement& palm, PalmMode mode, const ViewportCamera& camera) {
  const OasisLines line{world, list, screen, camera};
  const OasisColours& colours = kOasisColours[palette_index(palette)];
  const f32 t = view_of(world).world_clock;
  const f32 g = ground_height(palm.x, palm.z);
  // The sway adds at most 0.084 to either side of the fixed lean; the phase keeps the palms out of
  // step.
  const f32 bend = palm.lean + 0.6f * 0.14f * std::sin(1.1f * t + palm.phase);
  // trunk_at scales this direction by s * s * bend, so the foot stays put and the trunk curves:
  // halfway up it has moved only a quarter of the bend.
  const f32 lean_x = std::cos(palm.yaw), lean_z = std::sin(palm.yaw);
  // The trunk's centre line at s = 0..1 from the foot.
  auto trunk_at = [&](f32 s, f32 y) { return Vec3f{palm.x + s * s * bend * lean_x, y, palm.z + s * s * bend * lean_z}; };

  if (mode == PalmMode::Reflection) {
    // Mirrored about y = -0.14, dimmed.
    const Rgba colour = scale_colour(colours.trunk, 0.28f);
    // A height y mirrors to 2 * -0.14 - y, so a foot at 0.1 lands at -0.38. The sideways offset is
    // unchanged, and the image sways with the trunk.
    Vec3f previous = trunk_at(0.0f, -0.28f - g);
    for (int k = 1; k <= 6; ++k) {
      const f32 s = static_cast<f32>(k) / 6.0f;
      const Vec3f p = trunk_at(s, -0.28f - (g + s * palm.height));
      line(previous, p, colour, 0.03f, 1.0f);
      previous = p;
    }
    return;
  }

  // Trunk: square rings joined by uprights.
  std::array<Vec3f, 4> previous{};
  for (int i = 0; i <= 6; ++i) {
    const f32 s = static_cast<f32>(i) / 6.0f;
    const Vec3f c = trunk_at(s, g + s * palm.height);
    // Half the ring's diagonal, from 0.34 at the foot down to 0.143 under the crown.
    const f32 w = 0.34f * (1.0f - 0.58f * s);
    const std::array<Vec3f, 4> ring = {c + Vec3f{w, 0, 0}, c + Vec3f{0, 0, w}, c - Vec3f{w, 0, 0}, c - Vec3f{0, 0, w}};
    for (std::size_t k = 0; k < 4; ++k) {
      line(ring[k], ring[(k + 1) % 4], colours.trunk, 0.025f, 1.0f);
      if (i > 0) line(previous[k], ring[k], colours.trunk, 0.024f, 1.0f);
    }
    previous = ring;
  }

  // Crown.
  const OasisGlow glow = glow_of(world);
  const Rgba frond = glow.shading() ? shade_color(colours.frond, colours.glow_tint, glow.pulse) : colours.frond;
  // The same point as trunk_at(1, g + height), so the fronds stay fixed to the swaying top.
  const Vec3f crown{palm.x + bend * lean_x, g + palm.height, palm.z + bend * lean_z};
  for (u64 j = 0; j < palm.frond_count; ++j) {
    const f32 fj = static_cast<f32>(j);
    const f32 a = 2.0f * kPi * fj / static_cast<f32>(palm.frond_count) + palm.yaw + 0.04f * std::sin(1.3f * t + fj);
    const f32 droop = 0.12f * std::sin(1.15f * t + palm.phase + 0.9f * fj);
    const f32 ca = std::cos(a), sa = std::sin(a);
    // Height along a frond for J from 0 to 1: without droop it rises to about 0.14 near J = 0.245,
    // then falls to -1.2 at the tip.
    auto lift = [droop](f32 J) { return 1.15f * J - 2.35f * J * J + droop * J; };
    auto spine = [&](int k) {
      const f32 J = static_cast<f32>(k) / 5.0f;
      return crown + Vec3f{3.35f * J * ca, lift(J), 3.35f * J * sa};
    };
    // Leaflets hang from joints 1 to 4 only; the fifth piece of the spine is drawn bare after the
    // loop.
    for (int k = 1; k <= 4; ++k) {
      line(spine(k - 1), spine(k), frond, 0.022f, 1.1f);
      const f32 J = static_cast<f32>(k) / 5.0f;
      const f32 p = 0.52f * (1.0f - 0.45f * J);
      // A leaflet ends 0.22 nearer the crown than its joint, p to either side at right angles to
      // the frond, and 0.33 to 0.42 lower. p shrinks from 0.473 at J = 0.2 to 0.333 at J = 0.8.
      const f32 reach = 3.35f * J - 0.22f;
      const f32 y = lift(J) - (0.15f * J + 0.3f);
      line(spine(k), crown + Vec3f{reach * ca + p * sa, y, reach * sa - p * ca}, frond, 0.026f, 1.0f);
      line(spine(k), crown + Vec3f{reach * ca - p * sa, y, reach * sa + p * ca}, frond, 0.026f, 1.0f);
    }
    line(spine(4), spine(5), frond, 0.022f, 1.1f);
  }
}

void draw_oasis_spring(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                       ViewportPalette palette, const ViewportCamera& camera) {
  for (const PalmPlacement& palm : kPalmTable) draw_palm(world, list, screen, palette, palm, PalmMode::Reflection, camera);

  const OasisLines line{world, list, screen, camera};
  const OasisColours& c = kOasisColours[palette_index(palette)];
  const OasisGlow glow = glow_of(world);
  Rgba rim = c.rim, chord = c.chord, ripple = c.ripple;
  if (glow.shading()) {
    rim = shade_color(c.rim, c.glow_tint, 0.65f * glow.pulse);
    chord = shade_color(c.chord, c.glow_tint, glow.pulse);
    ripple = shade_color(c.ripple, c.glow_tint, glow.pulse);
  }

  // Rim: outer ring, inner ring at the water, spokes between.
  for (int i = 0; i < 16; ++i) {
    // Steps of 22.5 degrees about the world origin; the last one ends at a full turn and closes
    // both rings.
    const f32 a0 = 2.0f * kPi * static_cast<f32>(i) / 16.0f, a1 = 2.0f * kPi * static_cast<f32>(i + 1) / 16.0f;
    const Vec3f outer0{kRimRadius * std::cos(a0), 0.02f, kRimRadius * std::sin(a0)};
    const Vec3f outer1{kRimRadius * std::cos(a1), 0.02f, kRimRadius * std::sin(a1)};
    const Vec3f inner0{kInnerRadius * std::cos(a0), kWaterY, kInnerRadius * std::sin(a0)};
    const Vec3f inner1{kInnerRadius * std::cos(a1), kWaterY, kInnerRadius * std::sin(a1)};
    line(outer0, outer1, rim, 0.028f, 1.1f);
    line(inner0, inner1, ripple, 0.028f, 1.0f);
    line(outer0, inner0, chord, 0.032f, 1.0f);
  }

  // Chords across the water inside the inner ring.
  for (int n = -3; n <= 3; ++n) {
    const f32 u = 2.15f * static_cast<f32>(n);
    // Half the chord's length at offset u, by Pythagoras: u = 6.45 gives 5.76. An offset beyond
    // the ring would give NaN, which the negated test below skips along with very short chords.
    const f32 h = std::sqrt(74.822495f - u * u);
    if (!(h > 0.5f)) continue;
    line({-h, kWaterY, u}, {h, kWaterY, u}, chord, 0.035f, 1.0f);
    line({u, kWaterY, -h}, {u, kWaterY, h}, chord, 0.035f, 1.0f);
  }

  // Ripples: each grows from the centre to the rim, never fainter than 12 %.
  for (int r = 0; r < 4; ++r) {
    // The ripples run a quarter cycle apart, and fract sends each back to the centre.
    const f32 q = fract(0.25f * static_cast<f32>(r) + 0.18f * view_of(world).world_clock);
    const f32 radius = 0.75f + 7.6f * q;
    // The sine is zero at both ends of the cycle, so the jump from radius 8.35 back to 0.75
    // happens at the dimmest point. At q = 0.25 the brightness is 0.8625 * 0.707 = 0.61.
    const f32 v = clamp((1.0f - 0.55f * q) * std::sin(kPi * q), 0.12f, 1.0f);
    const Rgba colour = scale_colour(ripple, v);
    for (int m = 0; m < 20; ++m) {
      const f32 a0 = 2.0f * kPi * static_cast<f32>(m) / 20.0f, a1 = 2.0f * kPi * static_cast<f32>(m + 1) / 20.0f;
      line({radius * std::cos(a0), -0.13f, radius * std::sin(a0)}, {radius * std::cos(a1), -0.13f, radius * std::sin(a1)},
           colour, 0.026f, 1.0f);
    }
  }
}

}  // namespace talvo
