// The sky's shared quantities and its direct stage: arcs, light rings and
// flares, painted as they are projected.
//
// Index:
//   [SECTION] Shared quantities
//   [SECTION] Arcs
//   [SECTION] Light rings
//   [SECTION] Flares
//   [SECTION] draw_sky
#include "ui/vector_world/scenery/sky.hpp"

#include <cmath>

#include "client/world/world_heights.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_view.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/sky_shared.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace sky {

// [SECTION] Shared quantities

f32 SkyFrame::sweep_gain(f32 angle, f32 y) const {
  // The negated comparison also turns away a NaN height, so callers get 0 rather than a NaN
  // brightness.
  if (!sweeping || !(y > 0.15f) || !std::isfinite(angle)) return 0.0f;
  // The band peaks where `angle` equals the sweep angle and reaches zero 0.24 rad to either side.
  // The next line weakens it towards the horizon: nothing at height 0.15, full strength at 1.
  const f32 band = smoothstep(1.0f - std::fmin(std::fabs(angle - sweep_angle) / 0.24f, 1.0f));
  return unit_clamp(band * sweep_envelope * std::pow(unit_clamp((y - 0.15f) / 0.85f), 1.25f));
}

SkyFrame sky_frame(const VectorWorld& world, ViewportPalette palette, f32 brightness, Vec3f eye) {
  SkyFrame f;
  f.colours = kSkyColours[palette_index(palette)];
  f.t = view_of(world).world_clock;
  f.brightness = brightness;
  // The light sits due south, 0.22 rad up: the offset of a point 280 units
  // out, normalised.
  const f32 azimuth = kPi, elevation = 0.22f;
  // The eye is added here and subtracted again below, so apart from rounding the light is a pure
  // direction, about (0, 0.22, -0.98), wherever the viewer stands.
  const Vec3f out = eye + 280.0f * Vec3f{std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                                          std::cos(azimuth) * std::cos(elevation)};
  const Vec3f offset = out - eye;
  f.light = (1.0f / std::fmax(length(offset), 1.0f)) * offset;
  const f32 g = sky_glow_strength(world);
  // Faint glow is cut to exactly zero here, but the pulse below is still computed from the uncut
  // value.
  f.glow = g > 0.01f ? g : 0.0f;
  f.pulse = oasis_pulse(g, f.t);
  f.wobble = -0.58f + 0.08f * std::sin(0.07f * f.t);
  // One sweep per 14 clock units, running for the first 55 percent (7.7 units). At t = 3.85, u is
  // 0.275: the sweep angle is 0.77, half way from 0.08 to 1.46, and the envelope is at its peak of
  // 1.
  const f32 u = fract(f.t / 14.0f);
  f.sweeping = u < 0.55f && std::isfinite(f.t);
  f.sweep_angle = 0.08f + 1.38f * (u / 0.55f);
  // Past u = 0.55 this turns negative and the angle runs on, so both values mean something only
  // while `sweeping` is set; sweep_gain tests that first.
  f.sweep_envelope = std::sin(kPi * u / 0.55f);
  return f;
}

TangentBasis::TangentBasis(Vec3f v_, f32 limit) : v(v_) {
  // The helper axis must not be nearly parallel to `v`, or the cross product shrinks to nothing.
  // Up serves until `v.y` reaches the limit, then +x takes over; only steep upward directions are
  // tested for.
  const Vec3f h = std::fabs(v.y) >= limit ? Vec3f{1.0f, 0.0f, 0.0f} : Vec3f{0.0f, 1.0f, 0.0f};
  e1 = normalized(cross(h, v));
  // Needs no normalising as long as `v` is a unit vector, because `e1` is already unit length and
  // perpendicular to it.
  e2 = cross(v, e1);
}

Vec3f TangentBasis::rotated(f32 a, f32 b) const {
  // `a` is the angle away from `v` and `b` the bearing around it, from `e1` towards `e2`. With `a`
  // at 0 the result is `v` for any bearing.
  const f32 cb = std::cos(b), sb = std::sin(b);
  return normalized(std::cos(a) * v + std::sin(a) * Vec3f{cb * e1.x + sb * e2.x, cb * e1.y + sb * e2.y,
                                                          cb * e1.z + sb * e2.z});
}

Vec3f TangentBasis::offset(f32 ox, f32 oy) const {
  // The length of the offset is used as an angle in radians, and its direction as the bearing. For
  // (0.03, 0.04) the result lies 0.05 rad from `v`, with cosine 0.6 and sine 0.8 taken by division
  // instead of trigonometry.
  const f32 a = std::hypot(ox, oy);
  // Guards the division below: a zero offset has no bearing.
  if (a < 0.00001f) return v;
  const f32 cb = ox / a, sb = oy / a;
  return normalized(std::cos(a) * v + std::sin(a) * Vec3f{cb * e1.x + sb * e2.x, cb * e1.y + sb * e2.y,
                                                          cb * e1.z + sb * e2.z});
}

}  // namespace sky

namespace {

using namespace sky;

constexpr f32 kSkyRange = 60000.0f;

// Segments of the direct stage go to the painter as they are projected.
struct DirectPainter {
  // Holds references, so it must not outlive the painter, screen and camera it was built from.
  Painter& painter;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  Vec3f eye;

  // Two directions out from the eye at the sky's range; the sky has no fog.
  void segment(Vec3f d0, Vec3f d1, Rgba colour, f32 width) const {
    // Fades work by scaling colours towards black, so a fully faded segment ends here before any
    // projection.
    if (too_dark_to_draw(colour)) return;
    project_segment_overlay(painter, screen, camera, eye + kSkyRange * d0, eye + kSkyRange * d1, colour, 0.0f, width);
  }
};

Vec3f mid_direction(Vec3f a, Vec3f b) { return normalized(0.5f * (a + b), 0.000001f); }

// [SECTION] Arcs

void paint_arcs(const SkyFrame& f, Rgba c1, Rgba c2, f32 gain, const DirectPainter& out) {
  // Each arc climbs from one side of the sky over the top to the other, so six at 30 degree steps
  // cover the full circle. The whole set turns slowly with the clock.
  for (int i = 0; i < 6; ++i) {
    const f32 fi = static_cast<f32>(i);
    const f32 azimuth = kPi + 0.011f * f.t + fi * kPi / 6.0f;
    // Odd arcs lean the other way; the size of the lean stays between 0.08 and 0.18.
    const f32 lean = (0.13f + 0.05f * std::cos(1.37f * fi)) * (i % 2 == 1 ? -1.0f : 1.0f);
    const f32 ca = std::cos(azimuth), sa = std::sin(azimuth);
    Vec3f previous{};
    for (int j = 0; j <= 24; ++j) {
      // Runs from 0.18 to pi - 0.18, so both ends stop equally far above the horizon.
      const f32 u = 0.18f + 2.78159285f * static_cast<f32>(j) / 24.0f;
      const f32 q = lean * std::sin(u) + 0.02f * std::sin(3.0f * u - 0.17f * f.t + 1.13f * fi);
      // A half circle in the y-z plane, pushed sideways by `q`; the next line turns it about the
      // vertical to its azimuth.
      const Vec3f l{std::sin(q), std::sin(u) * std::cos(q), std::cos(u) * std::cos(q)};
      const Vec3f d = normalized({l.x * ca + l.z * sa, l.y, -l.x * sa + l.z * ca});
      if (j > 0) {
        const Vec3f m = mid_direction(previous, d);
        const f32 from_light = angle_between(m, f.light);
        // `fade` rises from 0 at height 0.16 to full at 0.34. `gap` keeps the arcs clear of the
        // light: nothing within 0.05 rad, full from 0.095.
        const f32 fade = smoothstep((m.y - 0.16f) / 0.18f);
        const f32 gap = smoothstep((from_light - 0.05f) / 0.045f);
        const f32 sweep = f.sweep_gain(from_light, m.y);
        const Rgba m1 = blend_colour(c1, f.colours.base, unit_clamp(0.42f + 0.48f * sweep));
        const Rgba m2 = blend_colour(c2, f.colours.base, unit_clamp(0.18f * sweep));
        const f32 w = fade * f.brightness * gap;
        // Brightness at the start and at the end of the arc. Without a sweep the start gets 0.94
        // of the gain and the end 0.16, so arcs dim along their length; `s` is the position of the
        // segment's middle.
        const f32 i1 = unit_clamp((0.48f * sweep + 0.94f * gain) * w);
        const f32 i2 = unit_clamp((0.24f * sweep + 0.16f * gain) * w);
        const f32 s = unit_clamp((static_cast<f32>(j) - 0.5f) / 24.0f);
        out.segment(previous, d, scale_colour(blend_colour(m1, m2, s), unit_clamp(i1 + (i2 - i1) * s)), 1.0f);
      }
      previous = d;
    }
  }
}

// [SECTION] Light rings

void paint_light_rings(const SkyFrame& f, Rgba c1, f32 gain, const DirectPainter& out) {
  const TangentBasis basis(f.light, 0.92f);
  for (int k = 0; k < 4; ++k) {
    const f32 fk = static_cast<f32>(k);
    // The four rings are a quarter cycle apart, and each takes about 29 clock units to grow from
    // 0.088 to 0.708 rad around the light.
    const f32 p = fract(0.25f * fk + 0.034f * f.t);
    const f32 rho = 0.088f + 0.62f * p;
    // Zero at both ends of the cycle, which hides the ring's jump from its largest radius back to
    // its smallest.
    const f32 ring_fade = smoothstep(p / 0.15f) * std::pow(1.0f - p, 1.65f);
    if (ring_fade <= 0.02f) continue;
    Vec3f previous{};
    f32 previous_r = 0.0f, previous_theta = 0.0f;
    for (int m = 0; m <= 40; ++m) {
      const f32 theta = 2.0f * kPi * static_cast<f32>(m) / 40.0f;
      // Whole multiples of theta make the radius at 2 pi equal to that at 0, so the ring closes.
      // The two waves together bend it by at most 5.5 percent.
      const f32 r = rho * (1.0f + 0.034f * std::sin(3.0f * theta + 0.11f * f.t + 1.47f * fk) +
                           0.021f * std::cos(5.0f * theta - 0.0825f * f.t + 1.029f * fk));
      const Vec3f d = basis.rotated(r, theta);
      if (m > 0) {
        const f32 mean_y = 0.5f * (previous.y + d.y);
        if (mean_y > 0.16f) {
          const f32 rm = 0.5f * (previous_r + r), tm = 0.5f * (previous_theta + theta);
          // Two bright lobes on opposite sides of the ring, since the cosine runs twice per turn.
          // Shifting it into 0 to 1 keeps the base of the power from going negative.
          const f32 lobe = std::pow((std::cos(2.0f * tm - f.wobble + 1.47f * fk) + 1.0f) / 2.0f, 1.65f);
          const f32 c = std::pow(unit_clamp(std::cos(rm) / 2.0f + 0.5f), 2.0f);
          const f32 sweep = f.sweep_gain(rm, mean_y);
          const Rgba colour = blend_colour(c1, f.colours.base, unit_clamp(0.65f * sweep));
          const f32 b = clamp(0.45f * sweep + gain * c, 0.0f, 1.25f);
          const f32 i = unit_clamp(smoothstep((mean_y - 0.16f) / 0.16f) * f.brightness * ring_fade *
                                   (0.16f + 0.84f * lobe) * b);
          out.segment(previous, d, scale_colour(colour, i), 1.0f);
        }
      }
      // Updated even when the segment was skipped, so the next one starts from its true neighbour.
      previous = d;
      previous_r = r;
      previous_theta = theta;
    }
  }
}

// [SECTION] Flares

// A flare as drawn. The world keeps it as a SkyStreak: its `start_angle` is
// the heading, `spin` the heading rate, `angle` the phase, and `with_flare`
// marks a great flare.
struct Flare {
  Vec3f direction;
  // `heading_rate` is applied per unit of a ripple's own progress, not per unit of time.
  f32 age, life, size, heading, heading_rate, phase;
  bool great;
};

Flare flare_of(const SkyStreak& s) {
  // Filled by position: the floats share a type, so a changed field order in Flare would still
  // compile and mix them up.
  return {{s.dir_x, s.dir_y, s.dir_z}, s.age, s.life, s.size, s.start_angle, s.spin, s.angle, s.with_flare};
}

// Fade of sky samples near the horizon and next to the light.
f32 sky_sample_fade(const SkyFrame& f, f32 mean_y, Vec3f mid) {
  return smoothstep((mean_y - 0.16f) / 0.15f) * smoothstep((angle_between(mid, f.light) - 0.052f) / 0.04f);
}

void paint_starburst(const SkyFrame& f, const Flare& fl, f32 s, const TangentBasis& basis, f32 flare_gain,
                     const DirectPainter& out) {
  // Great flares only, for the first 1.35 units of age whatever their life; paint_flare stops
  // sooner if the flare ends first.
  if (!fl.great || !(fl.age < 1.35f) || !(fl.direction.y > 0.16f)) return;
  const f32 q = fl.age / 1.35f;
  const f32 vb = smoothstep(q / 0.06f) * std::pow(1.0f - q, 1.55f);
  if (vb <= 0.02f) return;
  const Rgba colour = scale_colour(f.colours.base, unit_clamp(1.28f * vb * flare_gain));
  // The bitwise OR is below 4 only if each channel is: 2, 1, 3 gives 3 and is skipped, while a
  // single 4 is drawn.
  if ((colour.r | colour.g | colour.b) < 4) return;
  const f32 reach = (0.045f + 0.3f * std::pow(q, 0.62f)) * s;
  for (int n = 0; n < 12; ++n) {
    const f32 b = 2.0f * kPi * static_cast<f32>(n) / 12.0f + fl.phase;
    // Ray lengths vary from 0.68 to 1.06 of the reach by a fixed pattern in `n`, so they don't
    // flicker between frames. The inner ends creep outwards as `q` grows.
    const Vec3f outer = basis.rotated((0.68f + 0.38f * std::fabs(std::sin(5.0f * static_cast<f32>(n)))) * reach, b);
    if (outer.y <= 0.16f) continue;
    out.segment(basis.rotated(0.12f * q * reach, b), outer, colour, 1.15f);
  }
}

void paint_lattice(const SkyFrame& f, const Flare& fl, f32 p, f32 s, f32 envelope, Rgba x_colour,
                   const TangentBasis& basis, f32 flare_gain, const DirectPainter& out) {
  const int n = fl.great ? 7 : 3;
  // The extra quarter cell keeps the outermost nodes inside the radius: 7 / 7.25 is about 0.97 of
  // `s`.
  const f32 cell = s / (static_cast<f32>(n) + 0.25f);
  const f32 turn = 0.65f * fl.phase, ct = std::cos(turn), st = std::sin(turn);
  const f32 g = fl.great ? 0.68f : 0.8f;
  const f32 c = fl.great ? 0.92f : 0.76f;
  // A bright front travels from 0.1 to 1.06 of the radius over the flare's life, so it leaves
  // through the rim.
  const f32 front_radius = (0.1f + 0.96f * std::pow(p, g)) * s;
  // The three limits cut a hexagon out of the skewed a-b grid: 169 nodes for n = 7, 37 for n = 3.
  auto exists = [n](int a, int b) { return std::abs(a) <= n && std::abs(b) <= n && std::abs(a + b) <= n; };
  auto node = [&](int a, int b) {
    const f32 ox = (static_cast<f32>(a) + 0.5f * static_cast<f32>(b)) * cell;
    // 0.8660254 is half the square root of 3, the row spacing that makes the triangles equilateral
    // with sides of one cell.
    const f32 oy = 0.8660254f * static_cast<f32>(b) * cell;
    return std::pair{ox * ct - oy * st, ox * st + oy * ct};
  };
  for (int a = -n; a <= n; ++a)
    for (int b = -n; b <= n; ++b) {
      if (!exists(a, b)) continue;
      const auto [ax, ay] = node(a, b);
      // Only three of a node's six neighbours are visited; the other three edges are drawn from
      // their far ends, so none is painted twice.
      for (auto [na, nb] : {std::pair{a + 1, b}, std::pair{a, b + 1}, std::pair{a - 1, b + 1}}) {
        if (!exists(na, nb)) continue;
        const auto [bx, by] = node(na, nb);
        const f32 rm = std::hypot(0.5f * (ax + bx), 0.5f * (ay + by));
        if (rm >= s) continue;
        const f32 edge_fade = std::pow(smoothstep(1.0f - rm / s), 1.55f);
        if (edge_fade <= 0.02f) continue;
        const Vec3f d0 = basis.offset(ax, ay), d1 = basis.offset(bx, by);
        const f32 mean_y = 0.5f * (d0.y + d1.y);
        if (mean_y <= 0.16f) continue;
        // Distance from the front in units of 0.28 of the radius: on the front the boost is 1, one
        // unit away about 0.37.
        const f32 e = (rm - front_radius) / (0.28f * s);
        const f32 front = std::exp(-(e * e));
        const Rgba colour = blend_colour(x_colour, f.colours.base, std::fmin(1.0f, 0.32f * front));
        const f32 i = std::fmin(1.0f, edge_fade * envelope * flare_gain *
                                          sky_sample_fade(f, mean_y, mid_direction(d0, d1)) *
                                          (0.26f + 0.54f * front) * c);
        out.segment(d0, d1, scale_colour(colour, i), 1.0f);
      }
    }
}

struct RippleConstants {
  int rings, segments;
  // Ring n starts at n times `delay_step` of the flare's life; `growth_a` makes later rings wider,
  // and `reach` is the distance, in flare sizes, at which ripples have faded out.
  f32 delay_step, decay, reach, growth_a, growth_b, growth_exponent, gain;
};
constexpr RippleConstants kSmallRipples{3, 28, 0.13f, 1.45f, 1.42f, 0.12f, 0.76f, 0.82f, 0.94f};
constexpr RippleConstants kGreatRipples{7, 52, 0.085f, 1.05f, 2.15f, 0.14f, 1.15f, 0.74f, 1.18f};

void paint_ripples(const SkyFrame& f, Rgba c1, const Flare& fl, f32 p, f32 s, const TangentBasis& basis,
                   f32 flare_gain, const DirectPainter& out) {
  const RippleConstants& k = fl.great ? kGreatRipples : kSmallRipples;
  for (int n = 0; n < k.rings; ++n) {
    const f32 fn = static_cast<f32>(n);
    const f32 delay = fn * k.delay_step;
    if (p <= delay) continue;
    // Delayed rings run somewhat faster, but not enough to finish. Ring 6 of a great flare starts
    // at p = 0.51 and gets to q = 0.49 / 0.684, about 0.72, at p = 1.
    const f32 q = unit_clamp((p - delay) / (1.0f - 0.62f * delay));
    const f32 vr = smoothstep(q / 0.11f) * std::pow(1.0f - q, k.decay);
    if (vr <= 0.018f) continue;
    const f32 ph = 1.19f * fn + fl.phase;
    const f32 hd = fl.heading + fl.heading_rate * q + 0.58f * fn;
    // Ring centres drift away from the flare along the heading, later rings further, so the
    // ripples are not concentric.
    const f32 shift = (0.2f + 0.09f * fn) * s * std::pow(q, 1.08f);
    const f32 cx = shift * std::cos(hd), cy = shift * std::sin(hd);
    const f32 base_radius = ((k.growth_a * fn + k.growth_b) * std::pow(q, k.growth_exponent) + 0.06f) * s;
    const Rgba colour = blend_colour(c1, f.colours.base, unit_clamp((1.0f - q) * (n == 0 ? 0.72f : 0.42f)));
    const f32 width = fl.great && n == 0 ? 1.15f : 1.0f;
    f32 prev_ox = 0.0f, prev_oy = 0.0f, prev_theta = 0.0f;
    Vec3f previous{};
    for (int m = 0; m <= k.segments; ++m) {
      const f32 theta = 2.0f * kPi * static_cast<f32>(m) / static_cast<f32>(k.segments);
      // The wobble stays under 18 percent, so the radius can't turn negative, and whole multiples
      // of theta close the ring.
      const f32 rad = base_radius * (1.0f + 0.088f * std::sin(2.0f * theta + 4.4f * q + ph) +
                                     0.056f * std::cos(3.0f * theta - 3.2f * q + 1.35f * ph) +
                                     0.032f * std::sin(5.0f * theta + 0.75f * ph));
      const f32 ox = cx + rad * std::cos(theta), oy = cy + rad * std::sin(theta);
      const Vec3f d = basis.offset(ox, oy);
      if (m > 0) {
        const f32 mean_y = 0.5f * (previous.y + d.y);
        if (mean_y > 0.16f) {
          // Measured from the flare's centre, not the ring's; the cap at 1 makes anything beyond
          // the reach fade to nothing.
          const f32 u = std::fmin(1.0f, std::hypot(0.5f * (prev_ox + ox), 0.5f * (prev_oy + oy)) / (k.reach * s));
          const f32 tm = 0.5f * (prev_theta + theta);
          // Weights 0.58 and 0.42 add up to 1, so the result lies between 0.18 and 1. The first
          // term favours the side facing the heading; the second adds two lobes that turn as `q`
          // grows.
          const f32 wr = std::pow((std::cos(tm - hd) / 2.0f + 0.5f) * 0.58f +
                                      (std::cos(2.0f * tm + 3.1f * q - ph) / 2.0f + 0.5f) * 0.42f,
                                  1.35f) *
                             0.82f +
                         0.18f;
          const f32 i = std::fmin(1.0f, smoothstep(1.0f - u) * wr * sky_sample_fade(f, mean_y, mid_direction(previous, d)) *
                                            vr * flare_gain * k.gain);
          out.segment(previous, d, scale_colour(colour, i), width);
        }
      }
      previous = d;
      prev_ox = ox;
      prev_oy = oy;
      prev_theta = theta;
    }
  }
}

void paint_flare(const SkyFrame& f, Rgba c1, Rgba c2, const Flare& fl, f32 flare_gain, const DirectPainter& out) {
  // The floor on life avoids a division by zero for a flare with no life; the one on size below
  // does the same for the lattice and ripples.
  const f32 p = unit_clamp(fl.age / std::fmax(fl.life, 0.08f));
  if (p >= 1.0f) return;
  const f32 s = std::fmax(fl.size, 0.08f);
  const f32 fade_in = fl.great ? 0.045f : 0.11f, decay = fl.great ? 0.92f : 1.38f;
  const f32 envelope = smoothstep(p / fade_in) * std::pow(1.0f - p, decay);
  // Gates all three parts, though only the lattice is scaled by the envelope; starburst and
  // ripples have fades of their own.
  if (envelope <= 0.012f) return;
  const TangentBasis basis(fl.direction, 0.9f);
  const Rgba x_colour = blend_colour(c1, c2, fl.great ? 0.54f : 0.65f);
  paint_starburst(f, fl, s, basis, flare_gain, out);
  paint_lattice(f, fl, p, s, envelope, x_colour, basis, flare_gain, out);
  paint_ripples(f, c1, fl, p, s, basis, flare_gain, out);
}

}  // namespace

// [SECTION] draw_sky

void draw_sky(const VectorWorld& world, Painter& painter, const ViewportScreen& screen, ViewportPalette palette,
              f32 brightness, const ViewportCamera& camera) {
  // Written as a negation so that a NaN brightness also draws nothing.
  if (!(brightness > 0.01f)) return;
  const SkyFrame f = sky_frame(world, palette, brightness, camera.eye());
  const f32 shading = (0.55f * f.glow + 0.45f) * f.pulse;
  const Rgba c2 = shade_color(f.colours.arc_deep, f.colours.glow_tint, shading);
  const Rgba c1 = shade_color(f.colours.arc_dark, f.colours.glow_tint, 1.15f * shading);
  // 1 with no glow or pulse, 1.36 when both are 1.
  const f32 gain = clamp(1.0f + 0.16f * f.glow + 0.2f * f.pulse, 0.78f, 1.42f);
  // Brightness is multiplied in here because the flare painters don't read `f.brightness`. Arcs
  // and rings do, so they must get the plain `gain` or they would be dimmed twice.
  const f32 flare_gain = clamp(gain, 0.85f, 1.25f) * brightness;

  const DirectPainter out{painter, screen, camera, camera.eye()};
  // Segments reach the painter at once, so the order of these calls is the paint order: arcs,
  // rings, flares in list order, then the light.
  paint_arcs(f, c1, c2, gain, out);
  paint_light_rings(f, c1, gain, out);
  for (const SkyStreak& s : lists_of(world).sky_streaks) paint_flare(f, c1, c2, flare_of(s), flare_gain, out);
  draw_sky_light(f, painter, screen, palette, camera);
}

}  // namespace talvo
