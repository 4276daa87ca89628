/*
 * Draws a rock cleft, the tunnel behind it and a domed cave with a pool, as outlined polygons and
 * fogged line segments. The entry function culls by distance, then gathers the pass's line list,
 * polygon context, rock colours, glow and clock into one Grotto value that every drawing step
 * reads. The cleft rocks are drawn whenever that cull passes; the interior follows only if the eye
 * stands where it counts as in view. All motion is computed from the clock value, so no animation
 * state is stored between frames.
 */
#include "ui/vector_world/landmarks/oasis_grotto.hpp"

#include "base/clock.hpp"
#include "client/world/world_view.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/landmarks/landmark_lines.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

using landmark::on_circle;

constexpr f32 kGrottoFog = 0.011f;
constexpr f32 kGrottoCullRadius = 195.0f;
constexpr f32 kCleftX = -180.0f, kCleftZ = 1720.0f;
constexpr f32 kDomeX = GROTTO_CENTRE_X, kDomeZ = GROTTO_CENTRE_Z;
constexpr f32 kPoolX = POOL_CENTRE_X, kPoolZ = POOL_CENTRE_Z;

struct RockColours {
  Rgba line_a, line_b;
};
// Indexed by palette_index, so there must be one entry for each index it can return.
constexpr std::array<RockColours, 4> kRock = {{
    {{176, 38, 44, 255}, {145, 28, 36, 255}},
    {{168, 24, 34, 255}, {145, 28, 36, 255}},
    {{206, 48, 158, 255}, {255, 42, 133, 255}},
    {{178, 132, 58, 255}, {200, 155, 60, 255}},
}};

// The first three triangles end at z 1717.68 and the last three begin at 1722.32. The gap between
// them, centred on z 1720, is the mouth where the tunnel starts.
constexpr std::array<std::array<Vec3f, 3>, 6> kCleftRocks = {{
    {{{-178.6f, 1.0f, 1706.5f}, {-183.6f, 1.0f, 1712.8f}, {-181.8f, 20.0f, 1714.6f}}},
    {{{-183.6f, 1.0f, 1712.8f}, {-179.5f, 1.0f, 1717.68f}, {-177.2f, 12.7f, 1717.6f}}},
    {{{-183.6f, 1.0f, 1712.8f}, {-177.2f, 12.7f, 1717.6f}, {-181.8f, 20.0f, 1714.6f}}},
    {{{-177.8f, 1.0f, 1722.32f}, {-181.9f, 1.0f, 1728.4f}, {-175.6f, 14.9f, 1722.45f}}},
    {{{-181.9f, 1.0f, 1728.4f}, {-178.8f, 23.0f, 1726.8f}, {-175.6f, 14.9f, 1722.45f}}},
    {{{-181.9f, 1.0f, 1728.4f}, {-177.6f, 1.0f, 1733.5f}, {-178.8f, 23.0f, 1726.8f}}},
}};

struct GrottoCrystal {
  f32 x, z;
  Vec3f axis;
  f32 radius, height;
  u8 kind;
};
// The axes are only roughly unit length; Lines::crystal normalises them, so an edited axis changes
// the lean and not the size. The last number selects the colour pair in draw_crystals_and_flowers.
constexpr std::array<GrottoCrystal, 9> kGrottoCrystals = {{
    {-119.5f, 1708.5f, {0.18f, 0.96f, 0.21f}, 0.95f, 5.8f, 0},
    {-121.2f, 1710.2f, {0.34f, 0.91f, 0.22f}, 0.56f, 3.6f, 1},
    {-90.8f, 1706.6f, {-0.22f, 0.95f, 0.22f}, 1.05f, 6.4f, 2},
    {-89.2f, 1708.2f, {-0.36f, 0.90f, 0.24f}, 0.62f, 4.1f, 0},
    {-87.6f, 1734.6f, {-0.25f, 0.94f, -0.22f}, 1.12f, 6.8f, 1},
    {-89.4f, 1736.2f, {-0.15f, 0.96f, -0.24f}, 0.68f, 4.4f, 2},
    {-117.8f, 1737.6f, {0.24f, 0.94f, -0.24f}, 0.98f, 5.9f, 2},
    {-86.6f, 1719.6f, {-0.28f, 0.94f, 0.16f}, 0.64f, 3.9f, 0},
    {-119.6f, 1728.4f, {0.30f, 0.93f, -0.18f}, 0.58f, 3.5f, 1},
}};

struct Drip {
  f32 dx, dz, rate, phase;
};
constexpr std::array<Drip, 3> kDrips = {{{-3.4f, -1.9f, 0.34f, 0.0f}, {3.8f, 1.6f, 0.29f, 0.37f}, {-0.7f, 3.1f, 0.25f, 0.71f}}};

// The grotto's light: cyan, green and violet pulse; mint follows green.
struct GrottoGlow {
  Rgba cyan, green, violet, mint;
};
// The absolute sine makes two pulses per sine period. Cyan and violet share p1, from 0.78 to 1;
// green uses p2, from 0.76 to 1. Mint takes a damped copy of p2 and so never falls below about
// 0.93.
GrottoGlow glow_at(f32 t) {
  const f32 p1 = std::fmin(1.0f, 0.78f + 0.22f * std::fabs(std::sin(1.9f * t)));
  const f32 p2 = std::fmin(1.0f, 0.76f + 0.24f * std::fabs(std::sin(2.4f * t + 1.3f)));
  return {scale_colour({60, 240, 255, 255}, p1), scale_colour({56, 248, 194, 255}, p2),
          scale_colour({184, 107, 255, 255}, p1), scale_colour({152, 255, 196, 255}, std::fmin(1.0f, 0.72f + 0.28f * p2))};
}

// Its Lines member holds references to the caller's list, screen and camera, so a Grotto must not
// outlive the draw call that built it.
struct Grotto {
  landmark::Lines l;
  FilledPolygonContext faces;
  RockColours rock;
  GrottoGlow glow;
  f32 t;

  void face(std::span<const Vec3f> points, Rgba outline) const { draw_filled_polygon(faces, l.list, points, outline); }
  // n chords of the ellipse (rx, rz) around (x, z) at height y.
  void ellipse(f32 x, f32 z, f32 rx, f32 rz, f32 y, int n, Rgba colour, f32 width) const {
    // The last chord ends at a full turn, which closes the ellipse on its starting point.
    for (int k = 0; k < n; ++k) {
      const f32 a0 = kTurn * static_cast<f32>(k) / static_cast<f32>(n), a1 = kTurn * static_cast<f32>(k + 1) / static_cast<f32>(n);
      l.segment({x + rx * std::cos(a0), y, z + rz * std::sin(a0)}, {x + rx * std::cos(a1), y, z + rz * std::sin(a1)},
                colour, kGrottoFog, width);
    }
  }
};

// Sweeps a five-point arch through ten stations and joins each to the one before it with four
// quads. The arch is open below; the floor shows only as one cross line per station.
void draw_tunnel(const Grotto& g) {
  std::array<Vec3f, 5> prev{};
  for (int i = 0; i < 10; ++i) {
    const f32 u = static_cast<f32>(i) / 9.0f;
    const f32 x = -180.0f + 48.0f * u;
    // A smoothstep descent, level at both ends: the floor is 1.5 at u = 0, -2.25 at u = 0.5 and -6
    // at u = 1. The flat ends let the tunnel meet the entrance and the cave floor without a kink.
    const f32 f = 1.5f - 7.5f * u * u * (3.0f - 2.0f * u);
    // The arch grows from 4.8 to 7.6 high. The sideways shift e moves only the three upper points
    // and fades to nothing at the inner end.
    const f32 h = 4.8f + 2.8f * u, e = 0.32f * (1.0f - u);
    g.l.segment({x, f + 0.03f, 1717.67f}, {x, f + 0.03f, 1722.33f}, scale_colour(g.rock.line_b, 0.72f), kGrottoFog, 1.0f);
    const std::array<Vec3f, 5> section = {{{x, f - 0.15f, 1717.55f},
                                           {x, f + 0.58f * h, 1717.893f + e},
                                           {x, f + h, 1720.0f + e},
                                           {x, f + 0.56f * h, 1722.107f + e},
                                           {x, f - 0.15f, 1722.45f}}};
    // The first station has no predecessor, so it only fills prev.
    if (i > 0)
      for (int j = 0; j < 4; ++j) {
        const std::array<Vec3f, 4> quad = {prev[j], prev[j + 1], section[j + 1], section[j]};
        g.face(quad, g.rock.line_b);
      }
    prev = section;
  }
}

void draw_dome(const Grotto& g) {
  const Vec3f apex{kDomeX, 4.8f, kDomeZ};
  auto at = [](f32 a, f32 r, f32 y) { return on_circle(kDomeX, kDomeZ, r, a, y); };
  // Each of the 16 sectors stacks a roof triangle, a sloping skirt and a wall. Neighbouring pieces
  // reuse the same radius and height, 18.2 at 2.8 and 26.78 at -0.2, and those pairs must change
  // together or gaps appear.
  for (int k = 0; k < 16; ++k) {
    const f32 a0 = kTurn * static_cast<f32>(k) / 16.0f, a1 = kTurn * static_cast<f32>(k + 1) / 16.0f;
    const std::array<Vec3f, 3> cone = {at(a0, 18.2f, 2.8f), at(a1, 18.2f, 2.8f), apex};
    g.face(cone, g.rock.line_a);
    const std::array<Vec3f, 4> skirt = {at(a0, 26.78f, -0.2f), at(a1, 26.78f, -0.2f), at(a1, 18.2f, 2.8f),
                                        at(a0, 18.2f, 2.8f)};
    g.face(skirt, g.rock.line_b);
    // The one sector facing the tunnel stays open.
    if (std::fabs(landmark::wrap_angle(a0 + 3.070285f)) > 0.28f) {
      const std::array<Vec3f, 4> wall = {at(a0, 26.0f, -6.15f), at(a1, 26.0f, -6.15f), at(a1, 26.78f, -0.2f),
                                         at(a0, 26.78f, -0.2f)};
      g.face(wall, g.rock.line_a);
    }
    // Even sectors carry a stalactite: 0, 4, 8 and 12 on the inner circle in glowing cyan, 2, 6,
    // 10 and 14 on the outer one in rock colour.
    if (k % 2 == 0) {
      const bool inner = k % 4 == 0;
      g.l.stalactite(at(a0, inner ? 8.5f : 15.2f, 3.4f), 0.48f, 2.35f, inner ? g.glow.cyan : g.rock.line_a);
    }
  }
}

void draw_floor_and_pool(const Grotto& g) {
  const Rgba contour = scale_colour(g.rock.line_b, 0.58f);
  for (f32 r : {17.2f, 21.0f, 24.6f})
    for (int k = 0; k < 16; ++k) {
      const Vec3f a = on_circle(kDomeX, kDomeZ, r, kTurn * static_cast<f32>(k) / 16.0f, -5.97f);
      const Vec3f b = on_circle(kDomeX, kDomeZ, r, kTurn * static_cast<f32>(k + 1) / 16.0f, -5.97f);
      // A floor chord is dropped when either end lies over the pool, so the contour rings break
      // off at the water.
      if (grotto_pool_depth(a.x, a.z) <= 0.02f && grotto_pool_depth(b.x, b.z) <= 0.02f)
        g.l.segment(a, b, contour, kGrottoFog, 0.95f);
    }

  // The three ellipses keep the pool's 15 by 14 proportions: full size at the rim, 0.98 of it at
  // the surface and 0.32 near the bottom.
  g.ellipse(kPoolX, kPoolZ, 15.0f, 14.0f, -5.98f, 20, g.glow.green, 1.25f);
  g.ellipse(kPoolX, kPoolZ, 14.7f, 13.72f, POOL_SURFACE, 20, g.glow.cyan, 1.15f);
  g.ellipse(kPoolX, kPoolZ, 4.8f, 4.48f, -8.24f, 20, scale_colour(g.glow.cyan, 0.46f), 0.95f);
  // Uses every second angle of the 20-chord ellipses, so the ten slope lines start and end exactly
  // on their vertices.
  for (int k = 0; k < 20; k += 2) {
    const f32 a = kTurn * static_cast<f32>(k) / 20.0f;
    g.l.segment({kPoolX + 14.7f * std::cos(a), POOL_SURFACE, kPoolZ + 13.72f * std::sin(a)},
                {kPoolX + 4.8f * std::cos(a), -8.24f, kPoolZ + 4.48f * std::sin(a)}, scale_colour(g.glow.green, 0.42f),
                kGrottoFog, 0.9f);
  }
}

void draw_ripple_net(const Grotto& g) {
  // Height depends only on position and time, so neighbouring cells compute the same value at a
  // shared corner and the net has no cracks.
  auto height = [&](f32 x, f32 z) { return POOL_SURFACE + 0.03f * std::sin(0.4f * x + 1.7f * g.t + 0.3f * z); };
  for (int ix = -3; ix <= 3; ++ix)
    for (int iz = -3; iz <= 3; ++iz) {
      // A cell draws only the two edges leaving its low corner; the other two belong to its
      // neighbours, which avoids drawing an edge twice. Whether the cell appears is decided at its
      // centre.
      const f32 x0 = kPoolX + 2.4f * static_cast<f32>(ix), z0 = kPoolZ + 2.1f * static_cast<f32>(iz);
      const f32 cx = x0 + 1.2f, cz = z0 + 1.05f;
      const f32 q = ((cx - kPoolX) / 15.0f) * ((cx - kPoolX) / 15.0f) + ((cz - kPoolZ) / 14.0f) * ((cz - kPoolZ) / 14.0f);
      if (!(q < 1.0f) || !(grotto_pool_depth(cx, cz) > 0.15f)) continue;
      const Vec3f corner{x0, height(x0, z0), z0};
      g.l.segment(corner, {x0 + 2.4f, height(x0 + 2.4f, z0), z0}, g.glow.cyan, kGrottoFog, 0.95f);
      g.l.segment(corner, {x0, height(x0, z0 + 2.1f), z0 + 2.1f}, g.glow.green, kGrottoFog, 0.95f);
    }
}

void draw_water_life(const Grotto& g) {
  // Drips: a falling drop, then one or two rings spreading from where it fell.
  for (std::size_t i = 0; i < kDrips.size(); ++i) {
    const Drip& d = kDrips[i];
    const f32 x = kPoolX + d.dx, z = kPoolZ + d.dz;
    const bool odd = i % 2 == 1;
    const f32 phase = fract(d.rate * g.t + d.phase);
    // The first 12 percent of a cycle is the fall. Squaring the progress makes the drop accelerate
    // from 1.2 down to -6.04, just below the height of the rings that follow.
    if (phase < 0.12f) {
      const f32 fall = phase / 0.12f;
      const f32 y = 1.2f - 7.24f * fall * fall;
      g.l.segment({x, y + 0.18f, z}, {x, y, z}, scale_colour(odd ? g.glow.green : g.glow.cyan, 0.72f), kGrottoFog, 1.05f);
      continue;
    }
    // Rescales the rest of the cycle to 0..1. At phase 0.56, v is 0.5: the first ring has radius
    // 1.24 and brightness about 0.23, while the second, which started at v = 0.16, has reached
    // about 1.02.
    const f32 v = (phase - 0.12f) / 0.88f;
    auto ring = [&](f32 s, f32 brightness, Rgba colour) {
      // Rings too dim to matter are dropped before their 16 chords are built.
      if (brightness <= 0.015f) return;
      const f32 r = 0.08f + 2.32f * s;
      g.ellipse(x, z, r, r, -6.022f, 16, scale_colour(colour, brightness), 0.95f);
    };
    ring(v, 0.55f * std::pow(1.0f - v, 1.25f), odd ? g.glow.green : g.glow.cyan);
    if (v >= 0.16f) {
      const f32 w = (v - 0.16f) / 0.84f;
      ring(w, 0.55f * 0.68f * std::pow(1.0f - w, 1.25f), odd ? g.glow.cyan : g.glow.green);
    }
  }

  // Rings over the whole pool.
  constexpr f32 kOffsets[3] = {0.0f, 0.33f, 0.66f};
  for (int i = 0; i < 3; ++i) {
    const f32 phase = fract(0.22f * g.t + kOffsets[i]);
    // Each ring grows from 0.18 to 0.94 of the pool's size and so stays inside the rim. At phase
    // 0.5 it measures 8.4 by 7.84 and is at its brightest; the lower clamp keeps it faintly lit at
    // both ends.
    const f32 s = 0.18f + 0.76f * phase;
    const f32 brightness = clamp(std::sin(kPi * phase), 0.18f, 0.95f);
    g.ellipse(kPoolX, kPoolZ, 15.0f * s, 14.0f * s, -6.02f, 16, scale_colour(i == 1 ? g.glow.green : g.glow.cyan, brightness),
              1.0f);
  }

  // Steam rising off the warm water.
  for (int i = 0; i < 5; ++i) {
    const f32 fi = static_cast<f32>(i);
    // Five wisps stand at fixed places and rise 2.2 units per cycle, each 0.21 of a cycle ahead of
    // the previous one. Brightness reaches zero at the top, which hides the jump back down.
    const f32 phase = fract(0.31f * g.t + 0.21f * fi);
    const Vec3f base{kPoolX + 3.8f * std::cos(1.25f * fi), -5.92f + 2.2f * phase, kPoolZ + 3.1f * std::sin(1.25f * fi)};
    const f32 sway = 0.22f * std::sin(1.8f * g.t + fi);
    g.l.segment(base, base + Vec3f{sway, 0.65f, -0.5f * sway},
                scale_colour(g.glow.green, std::fmin(1.0f, 0.52f * (1.0f - phase))), kGrottoFog, 0.95f);
  }
}

void draw_crystals_and_flowers(const Grotto& g) {
  for (const GrottoCrystal& c : kGrottoCrystals) {
    const Rgba first = c.kind == 0 ? g.glow.cyan : c.kind == 1 ? g.glow.green : g.glow.violet;
    const Rgba second = c.kind == 1 ? g.glow.cyan : c.kind == 0 ? g.glow.green : g.glow.cyan;
    g.l.crystal({c.x, -6.0f, c.z}, c.axis, c.radius, c.height, first, second);
  }

  for (int c = 0; c < 16; ++c) {
    const f32 fc = static_cast<f32>(c);
    const f32 theta = kTurn * fc / 16.0f + 0.19f;
    // Odd clumps lie on an outer band around 22.8 and even ones on an inner band around 17.4. The
    // scatter comes from the index alone, so each clump keeps its place from frame to frame.
    const f32 r = c % 2 == 1 ? 22.8f + 1.1f * std::cos(2.3f * fc) : 17.4f + 0.9f * std::sin(1.7f * fc);
    const f32 cx = kDomeX + r * std::cos(theta), cz = kDomeZ + r * std::sin(theta);
    // Clumps that would stand in the water are left out.
    if (grotto_pool_depth(cx, cz) > 0.02f) continue;
    for (int j = 0; j < 3; ++j) {
      const f32 fj = static_cast<f32>(j);
      const f32 toward = theta + (fj - 1.0f) * 0.28f;
      const Vec3f base{cx + 0.24f * fj * std::cos(toward), -5.98f, cz + 0.24f * fj * std::sin(toward)};
      // Stem height and colour both follow (c + j) % 3, so each clump has stems of 0.28, 0.42 and
      // 0.56, and its shortest flower is the violet one.
      const f32 stem = 0.28f + 0.14f * static_cast<f32>((c + j) % 3);
      // Only the top moves; the base stays rooted, and the three blossom points are built from the
      // moved top.
      const f32 sway = 0.03f * std::sin(1.7f * g.t + fc + fj);
      const Vec3f top = base + Vec3f{sway, stem, 0.7f * sway};
      const Rgba colour = (c + j) % 3 == 0 ? g.glow.violet : g.glow.mint;
      const f32 half = 0.085f + 0.025f * fj;
      const Vec3f left = top + Vec3f{-half, -0.03f, 0.0f}, right = top + Vec3f{half, -0.03f, 0.0f};
      const Vec3f tip = top + Vec3f{0.0f, 0.055f, 0.0f};
      g.l.segment(base, top, colour, kGrottoFog, 1.05f);
      g.l.segment(left, tip, colour, kGrottoFog, 1.0f);
      g.l.segment(right, tip, colour, kGrottoFog, 1.0f);
      g.l.segment(left, right, colour, kGrottoFog, 0.95f);
    }
  }
}

}  // namespace

// Gives zero both where there is no basin floor and where the floor lies above the surface, so
// callers can compare against a small threshold without a separate test.
f32 grotto_pool_depth(f32 x, f32 z) {
  const std::optional<f32> floor = oasis_basin_floor(x, z);
  return floor ? std::fmax(0.0f, POOL_SURFACE - *floor) : 0.0f;
}

bool grotto_interior_in_view(Vec3f eye) {
  if (landmark::within(eye.x, eye.z, kDomeX, kDomeZ, 26.6f)) return true;
  // A plain box test comes first, so the tunnel is sampled only for eyes in its x range. The
  // sample then bounds the eye sideways and from 2 below to 6.4 above the local floor.
  if (eye.y >= -10.24f && eye.x >= -178.0f && eye.x <= -128.0f) {
    const TunnelSample s = grotto_tunnel_sample(eye.x, eye.z);
    if (s.t >= 0.05f && s.t <= 1.0f && s.distance <= 2.9f && eye.y >= s.floor - 2.0f && eye.y <= s.floor + 6.4f)
      return true;
  }
  return eye.x >= -198.0f && std::fabs(eye.z - kCleftZ) <= 4.2f;
}

void draw_oasis_grotto(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                       ViewportPalette palette, const ViewportCamera& camera) {
  const Vec3f eye = camera.eye();
  // Skipped only when the eye is outside both circles, so being near either the cleft or the dome
  // is enough.
  if (!landmark::within(eye.x, eye.z, kCleftX, kCleftZ, kGrottoCullRadius) &&
      !landmark::within(eye.x, eye.z, kDomeX, kDomeZ, kGrottoCullRadius))
    return;
  const bool uw = view_of(world).camera_under_water;
  // The clock value feeds both the glow and t, which keeps light and motion in step for the whole
  // pass.
  const Grotto g{{uw, list, screen, camera},
                 FilledPolygonContext::for_pass(camera, screen, uw, kGrottoFog),
                 kRock[palette_index(palette)],
                 glow_at(view_of(world).world_clock),
                 view_of(world).world_clock};
  for (const auto& rock : kCleftRocks) g.face(rock, g.rock.line_a);
  if (!grotto_interior_in_view(eye)) return;

  draw_tunnel(g);
  draw_dome(g);
  draw_floor_and_pool(g);
  // The ripple net is drawn only for an eye more than 0.02 below the surface, in water deeper than
  // 0.05. The water sample uses the world time, separately from the clock that drives the
  // animation.
  const WaterSample water = water_surface(eye.x, eye.z, world_time_now());
  if (water.present && water.depth > 0.05f && eye.y < water.surface - 0.02f) draw_ripple_net(g);
  draw_water_life(g);
  draw_crystals_and_flowers(g);
}

}  // namespace talvo
