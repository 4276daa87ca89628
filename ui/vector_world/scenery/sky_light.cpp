// The sky's light stage: the black disc with its halo rings, rim glints and
// outline, the pillar under the light, the halo ellipse at its top, the rays
// fanning out from there and the ribbons across them. Fixed depths in a list
// of the sky's own decide how they cover each other and the direct stage.
//
// Index:
//   [SECTION] Tables
//   [SECTION] Disc
//   [SECTION] Pillar, halo, rays and ribbons
//   [SECTION] draw_sky_light
#include <cmath>
#include <optional>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/sky_shared.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

using namespace sky;

// [SECTION] Tables

struct DiscColours {
  // deep colours the two outer halo rings, mid the third, bright the innermost ring and the
  // glints; hot is used by the outline.
  Rgba mid;     // D1
  Rgba hot;     // D2
  Rgba deep;    // D3
  Rgba bright;  // D4
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<DiscColours, 4> kDiscColours = {{
    {{0x8e, 0x12, 0x1c, 255}, {0xf8, 0x2c, 0x38, 255}, {0x3e, 0x08, 0x0d, 255}, {0xba, 0x18, 0x24, 255}},
    {{0x9a, 0x0e, 0x18, 255}, {0xff, 0x26, 0x32, 255}, {0x44, 0x06, 0x0b, 255}, {0xc4, 0x14, 0x20, 255}},
    {{0x76, 0x1c, 0x6a, 255}, {0x76, 0xf5, 0xff, 255}, {0x2a, 0x10, 0x3c, 255}, {0x4c, 0xa8, 0xc4, 255}},
    {{0x80, 0x52, 0x20, 255}, {0xf4, 0xc6, 0x6e, 255}, {0x36, 0x20, 0x0d, 255}, {0xa8, 0x70, 0x2e, 255}},
}};

// Room for the whole stage: 240 halo ring pieces, 36 glint pieces, the disc, 64 outline pieces, 26
// pillar lines, 12 ellipse pieces, 108 ray pieces and 48 ribbon pieces make at most 535 entries.
constexpr std::size_t kSkyListRoom = 640;

// Depths in the sky list, far to near.
constexpr f32 kHaloRingDepth = 62000.0f;
constexpr f32 kGlintDepth = 61990.0f;
// The disc has to sort nearer than the rings and glints, whose inner parts it hides, and farther
// than the outline, which runs exactly along its edge.
constexpr f32 kDiscDepth = 60000.0f;
constexpr f32 kOutlineDepth = 59980.0f;
constexpr f32 kPillarRungDepth = 58003.0f;
constexpr f32 kPillarEdgeDepth = 58002.0f;
constexpr f32 kPillarCoreDepth = 58000.0f;
constexpr f32 kHaloEllipseDepth = 57988.0f;
constexpr f32 kRayDepth = 57975.0f;
constexpr f32 kRibbonDepth = 57965.0f;

// Ranges place points in the world while the depths above only sort them, so the two may differ:
// the disc is projected from 62000 units away but sorts at 60000.
constexpr f32 kDiscRange = 62000.0f;
constexpr f32 kPillarRange = 58000.0f;
constexpr f32 kRayRange = 57975.0f;
constexpr f32 kHaloHalfWidth = 480.57144f;
// Equals the pillar's last step, 0.024 + 0.18357143, so the ellipse and the rays start where the
// pillar ends. Change both together.
constexpr f32 kPillarTopElevation = 0.20757143f;

// The factor multiplies the disc radius. The colour is a member pointer, so one table serves all
// four palettes.
struct HaloRing {
  f32 factor;
  Rgba DiscColours::*colour;
  f32 strength;
};
constexpr std::array<HaloRing, 4> kHaloRings = {{{1.44f, &DiscColours::deep, 0.48f},
                                                 {1.29f, &DiscColours::deep, 0.66f},
                                                 {1.16f, &DiscColours::mid, 0.82f},
                                                 {1.065f, &DiscColours::bright, 0.95f}}};

// Angles are radians around the disc, the bulge a fraction of its radius. The first glint spans
// 0.24 ± 0.26, from -0.02 to 0.50, and peaks at 0.96 + 0.24 = 1.20 radii.
struct Glint {
  f32 centre, half_span, bulge;
};
constexpr std::array<Glint, 3> kGlints = {{{0.24f, 0.26f, 0.24f}, {-0.96f, 0.21f, 0.19f}, {2.18f, 0.19f, 0.16f}}};

// lateral is the angle at which a ray leaves the pillar top, 0 being straight up; bend pushes it
// further sideways and weight scales its strength. The largest lateral, 1.24, is also the divisor
// in the ray colour blend.
struct Ray {
  f32 lateral, bend, weight;
};
constexpr std::array<Ray, 6> kRays = {{{-1.24f, -0.052f, 0.84f},
                                       {-0.8f, -0.038f, 0.94f},
                                       {-0.38f, -0.022f, 1.0f},
                                       {0.38f, 0.022f, 1.0f},
                                       {0.8f, 0.038f, 0.94f},
                                       {1.24f, 0.052f, 0.84f}}};
constexpr std::array<f32, 3> kRibbonReach = {0.048f, 0.098f, 0.162f};

// The sky list with its projection: no fog, no tint, fixed depths.
struct SkyList {
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;

  void screen_segment(f32 depth, PaintPoint a, PaintPoint b, Rgba colour, f32 width) {
    if (!too_dark_to_draw(colour)) list.push_segment(depth, a, b, width, colour);
  }
  // project_sky_segment.
  void world_segment(f32 depth, Vec3f a, Vec3f b, Rgba colour, f32 width) {
    if (too_dark_to_draw(colour)) return;
    // Clipping comes before the projection, so that an end behind the near plane is never passed
    // to perspective.
    const std::optional<ViewSegment> s = clip_segment_near(camera.to_view(a), camera.to_view(b));
    if (!s) return;
    list.push_segment(depth, perspective(screen, s->a), perspective(screen, s->b), width, colour);
  }
};

// [SECTION] Disc

void push_disc(const SkyFrame& f, const DiscColours& dc, f32 gain, const ViewportRect& viewport, SkyList& out) {
  const Vec3f eye = out.camera.eye();
  const ViewPoint c = out.camera.to_view(eye + kDiscRange * f.light);
  // Everything here is built in screen space around this one centre, so a centre behind the near
  // plane drops the disc, halo and glints together.
  if (c.z <= kNearDepth) return;
  const PaintPoint centre = perspective(out.screen, c);
  // The margin must exceed the halo's widest reach, or the halo would pop at the screen edge. With
  // r0 at 96, the outer ring can reach 96 * 1.44 * 1.281, about 177, which 220 covers.
  const ViewportRect reach = viewport.grown(220.0f);
  if (!(centre.x >= reach.left && centre.x <= reach.right && centre.y >= reach.top && centre.y <= reach.bottom))
    return;
  // Apparent radius of a body 3210.7 units across its half width. Straight ahead c.z is 62000, so
  // a focal length of 1000 gives about 51.8; the clamp holds narrow and wide views within 12 to
  // 96.
  const f32 r0 = clamp(3210.71436f * out.screen.focal / c.z, 12.0f, 96.0f);
  auto at = [&](f32 angle, f32 radius) {
    return PaintPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
  };

  // Halo rings.
  for (std::size_t k = 0; k < kHaloRings.size(); ++k) {
    const HaloRing& ring = kHaloRings[k];
    const f32 fk = static_cast<f32>(k);
    const Rgba colour = shade_color(dc.*ring.colour, f.colours.glow_tint, 0.35f * f.glow * f.pulse);
    auto radius = [&](f32 th) {
      // Angles enter as whole multiples of th, here and in the terms below, so the radius at 2 pi
      // meets the one at 0 and the ring closes. Cubing the wave narrows its peaks; the last term
      // swells only the half facing f.wobble.
      const f32 wave = std::sin(3.0f * th - 0.253f * f.t + 1.42f * fk);
      return ring.factor * r0 *
             (1.0f + 0.068f * std::sin(2.0f * th + 0.22f * f.t + 1.42f * fk) +
              0.048f * std::cos(5.0f * th - 0.187f * f.t + 1.846f * fk) + 0.032f * std::sin(7.0f * th + 1.1f + 1.42f * fk) +
              0.085f * wave * wave * wave + 0.048f * std::fmax(0.0f, std::cos(th - f.wobble)));
    };
    for (int m = 0; m < 60; ++m) {
      const f32 t0 = 2.0f * kPi * static_cast<f32>(m) / 60.0f, t1 = 2.0f * kPi * static_cast<f32>(m + 1) / 60.0f;
      // Brightest toward f.wobble and never below 28 percent of the ring's strength. A quarter
      // turn away, side is 0.5^1.45 = 0.37 and the factor 0.54.
      const f32 side = std::pow((std::cos(t0 - f.wobble) + 1.0f) / 2.0f, 1.45f);
      const f32 i = unit_clamp((side * 0.72f + 0.28f) * ring.strength * f.brightness * gain);
      out.screen_segment(kHaloRingDepth, at(t0, radius(t0)), at(t1, radius(t1)), scale_colour(colour, i), 1.0f);
    }
  }

  // Rim glints.
  for (const Glint& g : kGlints) {
    const f32 middle = g.centre + f.wobble + 0.05f * std::sin(0.198f * f.t);
    // Both ends lie at 0.96 of the radius, just inside the disc that covers them, so a glint seems
    // to rise from behind the rim and sink back.
    auto point = [&](int i) {
      const f32 fi = static_cast<f32>(i);
      return at(middle + (fi / 12.0f - 0.5f) * 2.0f * g.half_span,
                (0.96f + g.bulge * std::sin(kPi * fi / 12.0f)) * r0);
    };
    for (int i = 1; i <= 12; ++i) {
      const f32 k = unit_clamp((0.24f + 0.62f * std::sin(kPi * static_cast<f32>(i) / 12.0f)) * f.brightness);
      out.screen_segment(kGlintDepth, point(i - 1), point(i), scale_colour(dc.bright, k), 1.05f);
    }
  }

  // The body covers the inner parts of the halo and glints.
  out.list.push_disc(kDiscDepth, centre, r0, kBlack);

  // Outline.
  for (int m = 0; m < 64; ++m) {
    const f32 t0 = 2.0f * kPi * static_cast<f32>(m) / 64.0f, t1 = 2.0f * kPi * static_cast<f32>(m + 1) / 64.0f;
    // The higher power makes the lit arc tighter than the halo's: a quarter turn away the factor
    // has already fallen to about 0.28.
    const f32 side = std::pow((std::cos(0.5f * (t0 + t1) - f.wobble) + 1.0f) / 2.0f, 2.8f);
    const f32 k = unit_clamp((side * 0.84f + 0.16f) * f.brightness);
    out.screen_segment(kOutlineDepth, at(t0, r0), at(t1, r0), scale_colour(dc.hot, k), 1.0f);
  }
}

// [SECTION] Pillar, halo, rays and ribbons

Vec3f on_light_meridian(f32 elevation) {
  // A unit vector at azimuth pi: x is practically 0 and z is -cos(elevation). The pillar therefore
  // stands in the plane x = 0 and can be widened along x alone.
  return {std::sin(kPi) * std::cos(elevation), std::sin(elevation), std::cos(kPi) * std::cos(elevation)};
}

struct PillarColours {
  Rgba q1, q2, core, edge, halo;
};

// The ray point R(a, c, q) with the direction it heads along.
struct RayPoint {
  Vec3f point, direction;
};

struct RayFan {
  Vec3f eye, top, top_direction;
  // Turning by th gives an elevation sine of se * cos(th) + up * sin(th). This solves for the turn
  // at which that sine has come back down to 0.035 beyond the highest point. For laterals up to
  // 1.24 the result is at least 2.47, so the upper limit of 0.88 decides the reach of every ray
  // and ribbon here.
  f32 reach_angle(f32 a) const {
    const f32 se = std::sin(kPillarTopElevation), ce = std::cos(kPillarTopElevation);
    const f32 up = std::cos(a) * ce;
    return clamp(std::atan2(up, se) + std::acos(std::fmin(1.0f, 0.035f / std::fmax(std::hypot(se, up), 0.0001f))),
                 0.42f, 0.88f);
  }
  RayPoint at(f32 a, f32 c, f32 q) const {
    const f32 se = std::sin(kPillarTopElevation), ce = std::cos(kPillarTopElevation);
    // Unit tangent at the pillar top, perpendicular to top_direction; a = 0 points straight up and
    // a positive a leans toward -x.
    const Vec3f u{-std::sin(a), std::cos(a) * ce, std::cos(a) * se};
    const f32 th = reach_angle(a);
    const Vec3f root = top + Vec3f{-0.85f * kHaloHalfWidth * std::sin(a), 0.0f, 0.0f};
    // Bend reaches its full pull by q = 0.25 at the latest and fades to nothing at the tip, so
    // neither the root nor the end direction shifts.
    const f32 bend = std::fmin(4.0f * q, 1.0f) * std::pow(1.0f - q, 1.5f);
    const f32 turn = th * std::pow(q, 1.16f);
    const Vec3f dr = normalized(std::cos(turn) * top_direction + std::sin(turn) * u + bend * Vec3f{-c, 0.01f, 0.0f});
    // At q = 0 the point is the root on the ellipse's long axis; from q = 0.12 on it lies wholly
    // on the sphere of radius kRayRange. The blend hides the step between the two.
    return {root + smoothstep(q / 0.12f) * (eye + kRayRange * dr - root), dr};
  }
};

void push_pillar_and_rays(const SkyFrame& f, SkyList& out) {
  const Vec3f eye = out.camera.eye();
  const f32 shading = (0.45f * f.glow + 0.35f) * f.pulse;
  PillarColours pc;
  pc.q2 = shade_color(f.colours.arc_deep, f.colours.glow_tint, shading);
  pc.q1 = shade_color(f.colours.arc_dark, f.colours.glow_tint, 1.05f * shading);
  pc.core = blend_colour(pc.q1, f.colours.base, 0.38f);
  pc.edge = blend_colour(pc.q1, pc.q2, 0.52f);
  pc.halo = blend_colour(pc.q1, f.colours.base, 0.56f);
  const f32 throb = 0.88f + 0.12f * std::fabs(std::sin(0.95f * f.t));
  const f32 glow_gain = clamp(1.0f + 0.08f * f.glow + 0.1f * f.pulse, 0.9f, 1.18f);
  const f32 pillar_gain = throb * f.brightness * glow_gain;

  // Pillar: eight steps up the light's meridian.
  auto elevation = [](int i) { return 0.024f + 0.18357143f * static_cast<f32>(i) / 8.0f; };
  auto centre = [&](int i) { return eye + kPillarRange * on_light_meridian(elevation(i)); };
  // Narrows upward, from 139.2 units at the foot to about 64.5 at the top.
  auto half_width = [](int i) {
    const f32 s = static_cast<f32>(i) / 8.0f;
    return 14500.0f * (0.0008f * s * s * s + 0.0096f * (1.0f - 0.62f * std::pow(s, 0.85f)));
  };
  for (int i = 1; i <= 8; ++i) {
    const Vec3f c0 = centre(i - 1), c1 = centre(i);
    const Vec3f w0{half_width(i - 1), 0.0f, 0.0f}, w1{half_width(i), 0.0f, 0.0f};
    const f32 s = static_cast<f32>(i) / 8.0f;
    // Fades the pillar out toward the horizon. The first step's middle, 0.035, lies below 0.042,
    // so its rise is 0 and it comes out black; from elevation 0.16 the rise is full.
    const f32 rise = std::pow(smoothstep((0.5f * (elevation(i - 1) + elevation(i)) - 0.042f) / 0.118f), 1.3f);
    // The cap matters only near the top: at i = 8 the base is 0.226, and with a pillar gain of
    // 1.18 the product 0.266 is cut to 0.255.
    const f32 k = std::fmin(0.255f, std::fmax(0.0f, (0.145f + 0.095f * std::fmax(s - 0.15f, 0.0f)) * rise * pillar_gain));
    const f32 ke = std::fmin(0.21f, 0.76f * k);
    out.world_segment(kPillarCoreDepth, c0, c1, scale_colour(pc.core, k), 0.85f);
    out.world_segment(kPillarEdgeDepth, c0 - w0, c1 - w1, scale_colour(pc.edge, ke), 0.72f);
    out.world_segment(kPillarEdgeDepth, c0 + w0, c1 + w1, scale_colour(pc.edge, ke), 0.72f);
    if (i == 3 || i == 6)
      out.world_segment(kPillarRungDepth, c1 - w1, c1 + w1, scale_colour(pc.edge, std::fmin(0.16f, 0.68f * ke)), 0.68f);
  }

  // Halo ellipse at the pillar top.
  const Vec3f top_direction = on_light_meridian(kPillarTopElevation);
  const Vec3f top = eye + kPillarRange * top_direction;
  // Direction of the ellipse's short axis, raised 0.42 radians from the horizontal so that the
  // ring is not seen edge on.
  const Vec3f tilt{0.0f, std::sin(0.42f), std::cos(0.42f)};
  const Rgba halo = scale_colour(pc.halo, std::fmin(0.28f, (0.2f + 0.06f * throb) * f.brightness * glow_gain));
  auto ellipse = [&](int m) {
    const f32 th = 2.0f * kPi * static_cast<f32>(m) / 12.0f;
    return top - (kHaloHalfWidth * std::cos(th)) * Vec3f{1.0f, 0.0f, 0.0f} + (0.48f * kHaloHalfWidth * std::sin(th)) * tilt;
  };
  for (int m = 1; m <= 12; ++m) out.world_segment(kHaloEllipseDepth, ellipse(m - 1), ellipse(m), halo, 0.8f);

  // Rays, each carrying a pulse outward.
  const RayFan fan{eye, top, top_direction};
  for (std::size_t r = 0; r < kRays.size(); ++r) {
    const Ray& ray = kRays[r];
    const f32 th = fan.reach_angle(ray.lateral);
    const Rgba base = blend_colour(pc.q1, pc.q2, std::fmin(1.0f, std::fabs(ray.lateral) / 1.24f));
    // The end of each piece is carried over as the start of the next, so the pieces join without
    // evaluating a point twice.
    RayPoint previous = fan.at(ray.lateral, ray.bend, 0.0f);
    for (int n = 1; n <= 18; ++n) {
      const RayPoint p = fan.at(ray.lateral, ray.bend, static_cast<f32>(n) / 18.0f);
      const f32 s = (static_cast<f32>(n) - 0.5f) / 18.0f;
      const f32 mean_y = 0.5f * (previous.direction.y + p.direction.y);
      const f32 sweep = f.sweep_gain(th * std::pow(static_cast<f32>(n) / 18.0f, 1.16f), mean_y);
      // The pulse sits where w is a whole number, which moves outward with f.t and crosses the ray
      // once per 1 / 0.11, about 9.1 units of time. Each further ray trails the one before by 0.17
      // of its length.
      const f32 w = fract(s - fract(0.11f * f.t) + 0.17f * static_cast<f32>(r));
      // Distance to the nearest whole number, so a pulse leaving the tip enters again at the root
      // without a jump.
      const f32 m = std::fabs(w - std::round(w));
      const f32 pulse = std::exp(-(m / 0.14f) * (m / 0.14f));
      const Rgba root = blend_colour(base, f.colours.base, clamp(0.38f + 0.34f * sweep + 0.16f * pulse, 0.0f, 0.78f));
      const Rgba tip = blend_colour(pc.q2, f.colours.base, clamp(0.18f * sweep + 0.08f * pulse, 0.0f, 0.42f));
      // Pieces vanish below an elevation sine of 0.045 and are full from 0.175. The fade along the
      // ray stands outside the cap, so even a capped ray still thins out toward its tip.
      const f32 strength = std::fmin(0.315f, (0.27f + 0.04f * sweep + 0.03f * pulse) *
                                                 smoothstep((mean_y - 0.045f) / 0.13f) * ray.weight * f.brightness *
                                                 glow_gain) *
                           (1.0f - s);
      out.world_segment(kRayDepth, previous.point, p.point, scale_colour(blend_colour(root, tip, s), strength), 0.82f);
      previous = p;
    }
  }

  // Ribbons across the fan.
  for (int j = 0; j < 3; ++j) {
    const f32 fj = static_cast<f32>(j);
    const f32 h = clamp(kRibbonReach[j] + 0.018f * std::sin(1.7f * fj + 0.24f * f.t), 0.03f, 0.22f);
    const f32 strength = std::fmin(0.31f, (0.29f - 0.045f * fj) * f.brightness * glow_gain * throb);
    const Rgba colour = scale_colour(pc.core, strength);
    auto point = [&](int n) {
      // x runs from -1 to 1 across the fan. At the ends the lateral is 1.22, just inside the outer
      // rays, and the reach drops to 0.76 h, so the ribbon arches over the pillar top.
      const f32 x = 2.0f * static_cast<f32>(n) / 16.0f - 1.0f;
      return fan.at(1.22f * x, 0.05f * x, h * (1.0f - 0.24f * x * x)).point;
    };
    for (int n = 1; n <= 16; ++n) out.world_segment(kRibbonDepth, point(n - 1), point(n), colour, 0.8f);
  }
}

}  // namespace

// [SECTION] draw_sky_light

void draw_sky_light(const SkyFrame& frame, Painter& painter, const ViewportScreen& screen, ViewportPalette palette,
                    const ViewportCamera& camera) {
  // The list is emptied by each flush and kept for the next frame, so a warm
  // frame allocates nothing.
  thread_local ViewportLineList scratch{kSkyListRoom};
  scratch.begin_pass(kSkyListRoom);
  SkyList out{.list = scratch, .screen = screen, .camera = camera};
  const f32 gain = clamp(1.0f + 0.08f * frame.glow + 0.12f * frame.pulse, 0.88f, 1.26f);
  push_disc(frame, kDiscColours[palette_index(palette)], gain, screen.rect(), out);
  // The order of the two pushes does not decide what covers what; the fixed depths do, once the
  // sort below paints the list.
  push_pillar_and_rays(frame, out);
  sort_viewport_lines(out.list, painter);
}

}  // namespace talvo
