/*
 * Draws one crocodilian as fogged line segments and returns its click target, if it gets one. The
 * kind sets size and colours, while gait, speed and strike set the sway, lunge and jaw opening.
 * The spine loop must run first, because it fixes the centre, left and right points from which
 * hull, ridge, head, eyes, legs, tag and pick are built. Water is sampled at the body's position
 * and again at each spine point, so one end can float while the other rests on the bank.
 */
#include <cmath>

#include "base/clock.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kCrocodilianFog = 0.011f;
constexpr f32 kSwimDepth = 0.42f;

struct KindLook {
  f32 size;
  Rgba body, light;
};
KindLook look_of(MobKind kind) {
  switch (kind) {
    case MobKind::DeepwaterCrocodile: return {1.28f, {48, 176, 168, 255}, {132, 226, 186, 255}};
    case MobKind::LockjawMatriarch: return {1.56f, {168, 118, 255, 255}, {88, 238, 255, 255}};
    default: return {1.0f, {76, 198, 152, 255}, {132, 226, 186, 255}};
  }
}

// Spine, head first: forward, height, half width (times the size).
constexpr f32 kSpine[8][3] = {{0.86f, 0.20f, 0.22f},  {0.52f, 0.25f, 0.30f},  {0.14f, 0.27f, 0.34f},
                              {-0.26f, 0.25f, 0.31f}, {-0.68f, 0.20f, 0.22f}, {-1.10f, 0.16f, 0.14f},
                              {-1.52f, 0.12f, 0.08f}, {-1.94f, 0.08f, 0.03f}};
// Indexed by spine point, times the size; the ridge runs over points 1 to 5.
constexpr f32 kRidge[6] = {0.0f, 0.095f, 0.084f, 0.073f, 0.062f, 0.051f};

struct Leg {
  int spine;
  f32 side;  // -1 left, +1 right
  f32 phase;
};
// Diagonal legs share a phase: front left moves with hind right, and the other two half a cycle
// later.
constexpr Leg kCrocodilianLegs[4] = {{1, -1.0f, 0.0f}, {1, 1.0f, kPi}, {3, -1.0f, kPi}, {3, 1.0f, 0.0f}};

bool deep_water(const WaterSample& w) { return w.present && w.depth >= kSwimDepth; }

Vec3f plane(Vec3f p, f32 y) { return {p.x, y, p.z}; }

}  // namespace

std::optional<FigurePick> draw_crocodilian(const BodyFrame& fr, const BodyState& body, MobKind kind) {
  const KindLook look = look_of(kind);
  const f32 s = look.size;
  // Read once, so that the water samples in this call all belong to the same moment.
  const f64 now = world_time_now();
  const bool swimming = deep_water(water_surface(body.x, body.z, now));
  // The lower bound keeps a slight sway in a creature standing still; full motion is reached at a
  // ground speed of 1.4.
  const f32 m = clamp(body.ground_speed / 1.4f, 0.22f, 1.0f);
  const f32 amp = (swimming ? 0.24f : 0.13f) * s * m;
  // The seed shifts the phase, so creatures with equal gaits need not move in step.
  const f32 phi = body.gait + 0.77f * body.seed;
  const f32 bite = clamp01(4.0f * body.strike);
  // The sine is zero at bite 0 and 1, so the lunge swells and fades while strike lies between 0
  // and 0.25. At strike 0.125 it peaks at 0.56 times the size. The jaw follows the same curve but
  // stays slightly open at rest.
  const f32 lunge = 0.56f * s * std::sin(kPi * bite);
  const f32 jaw = (0.24f * std::sin(kPi * bite) + 0.035f) * s;

  const ModelFrame frame({body.x, 0.0f, body.z}, body.yaw);
  const Vec3f F = frame.forward(), R = frame.right();
  const Vec3f up{0.0f, 1.0f, 0.0f};

  Rgba body_c = look.body, light = look.light;
  // Tested first, so a hit flash overrides the aggressive accent.
  if (body.hit_flash > 0.0f) {
    body_c = {255, 248, 236, 255};
    light = palette_colour(kPaletteSignal, fr.palette);
  } else if (body.aggro) {
    light = palette_colour(kPaletteAccent, fr.palette);
  }

  std::array<Vec3f, 8> c, l, r;
  for (int i = 0; i < 8; ++i) {
    const f32 u = static_cast<f32>(i) / 7.0f;
    // Each point lags the one before by 0.72 radians, which sends a wave along the body. Its
    // amplitude grows from 18% at the head to 100% at the tail.
    const f32 side = std::sin(phi - 0.72f * static_cast<f32>(i)) * amp * nan_min(1.0f, 0.18f + 0.82f * u * u);
    // The head takes the full lunge and the tail 35% of it, so the body stretches as it strikes.
    const f32 ahead = kSpine[i][0] * s + (1.0f - 0.65f * u) * lunge;
    const Vec3f p{body.x + side * R.x + ahead * F.x, 0.0f, body.z + side * R.z + ahead * F.z};
    const f32 ground = ground_height(p.x, p.z);
    const WaterSample water = water_surface(p.x, p.z, now);
    // In deep water the point floats just under the surface, but no lower than 0.02 above the bed.
    // This is decided per point, whereas swimming, taken at the body's position, governs sway,
    // legs and wake.
    const f32 base = deep_water(water) ? nan_max(ground + 0.02f, water.surface - 0.11f * s) : ground + 0.03f;
    c[i] = plane(p, base + kSpine[i][1] * s);
    l[i] = plane(p - kSpine[i][2] * s * R, base + 0.52f * kSpine[i][1] * s);
    r[i] = plane(p + kSpine[i][2] * s * R, base + 0.52f * kSpine[i][1] * s);
  }
  auto seg = [&](Vec3f a, Vec3f b, Rgba col, f32 w, f32 fog = kCrocodilianFog) { fr.segment(a, b, col, fog, w); };

  for (int i = 0; i < 7; ++i) {
    seg(c[i], c[i + 1], body_c, 1.35f);
    seg(l[i], l[i + 1], body_c, 1.15f);
    seg(r[i], r[i + 1], body_c, 1.15f);
    seg(l[i], c[i], light, 1.05f);
    seg(c[i], r[i], light, 1.05f);
  }
  // The loop stops at point 6 because it links to i + 1, so the last cross section is closed here.
  seg(l[7], c[7], light, 1.05f);
  seg(c[7], r[7], light, 1.05f);

  auto ridge = [&](int i, const std::array<Vec3f, 8>& flank) {
    return plane(0.65f * c[i] + 0.35f * flank[i], c[i].y + kRidge[i] * s);
  };
  for (int i = 1; i <= 5; ++i) {
    seg(c[i], ridge(i, l), light, 1.2f);
    seg(c[i], ridge(i, r), light, 1.2f);
    if (i <= 4) {
      seg(ridge(i, l), ridge(i + 1, l), light, 1.05f);
      seg(ridge(i, r), ridge(i + 1, r), light, 1.05f);
    }
  }

  // Head: offsets from the first spine point along (right, up, forward).
  auto head = [&](f32 rr, f32 uu, f32 ff) { return c[0] + rr * R + uu * up + ff * F; };
  const Vec3f jl = head(-0.17f * s, 0.25f * jaw - 0.04f * s, 0.3536f * s);
  const Vec3f jr = head(0.17f * s, 0.25f * jaw - 0.04f * s, 0.3536f * s);
  // Opening raises the upper jaw and lowers the lower one. Between tip and chin the gap is jaw +
  // 0.09 * s, so at size 1 it goes from 0.125 at rest to 0.365 at full bite.
  const Vec3f tip = head(0.0f, 0.45f * jaw - 0.02f * s, 0.68f * s);
  const Vec3f kl = head(-0.1462f * s, -0.1f * s - 0.35f * jaw, 0.3536f * s);
  const Vec3f kr = head(0.1462f * s, -0.1f * s - 0.35f * jaw, 0.3536f * s);
  const Vec3f chin = head(0.0f, -0.11f * s - 0.55f * jaw, 0.63f * s);
  constexpr Rgba kTeeth{238, 236, 214, 255};
  seg(c[0], jl, body_c, 1.25f);
  seg(c[0], jr, body_c, 1.25f);
  seg(jl, tip, body_c, 1.3f);
  seg(jr, tip, body_c, 1.3f);
  seg(c[0], tip, light, 1.2f);
  seg(l[0], kl, body_c, 1.15f);
  seg(r[0], kr, body_c, 1.15f);
  seg(kl, chin, body_c, 1.2f);
  seg(kr, chin, body_c, 1.2f);
  seg(jl, kl, kTeeth, 1.1f);
  seg(jr, kr, kTeeth, 1.1f);
  seg(tip, chin, kTeeth, 1.15f);

  for (const Vec3f& flank : {l[0], r[0]}) {
    // Each eye starts 42% of the way from the first spine point to its flank and is a short stroke
    // towards the snout.
    const Vec3f e = c[0] + 0.42f * (flank - c[0]);
    seg(e + Vec3f{0.0f, 0.04f * s, 0.0f}, e + 0.16f * (tip - e) + Vec3f{0.0f, 0.03f * s, 0.0f},
        {255, 194, 52, 255}, 1.6f, 0.008f);
  }

  for (const Leg& leg : kCrocodilianLegs) {
    const Vec3f hip = leg.side < 0.0f ? l[leg.spine] : r[leg.spine];
    const f32 psi = phi + leg.phase;
    const f32 w = std::sin(psi) * m;
    Vec3f knee, foot;
    if (swimming) {
      knee = plane(hip + 0.16f * s * leg.side * R - 0.14f * s * F, hip.y - 0.08f * s);
      foot = plane(knee + 0.06f * s * leg.side * R - (0.24f + 0.08f * w) * s * F, knee.y - 0.06f * s);
    } else {
      const f32 stride = 0.22f * s * w;
      // The foot lifts only while the cosine is positive, which is when the stride moves forward
      // as the phase grows; otherwise it stays on the ground.
      const f32 lift = 0.07f * s * m * nan_max(0.0f, std::cos(psi));
      knee = plane(hip + 0.26f * s * leg.side * R + 0.5f * stride * F, hip.y + 0.03f * s + 0.5f * lift);
      foot = hip + 0.36f * s * leg.side * R + stride * F;
      // The ground is sampled under the foot itself, after the stride, so feet meet uneven
      // terrain.
      foot.y = ground_height(foot.x, foot.z) + 0.02f + lift;
    }
    seg(hip, knee, body_c, 1.25f);
    seg(knee, foot, light, 1.2f);
  }

  if (swimming) {
    const WaterSample water = water_surface(body.x, body.z, now);
    if (water.present) {
      const Vec3f origin{body.x, water.surface + 0.025f, body.z};
      const Vec3f apex = origin + 1.25f * s * F;
      constexpr Rgba kWake{72, 232, 248, 255};
      seg(apex, origin - 0.62f * s * R - 0.45f * s * F, kWake, 1.1f, 0.016f);
      seg(apex, origin + 0.62f * s * R - 0.45f * s * F, kWake, 1.1f, 0.016f);
    }
  }

  push_creature_tag(fr, body, c[1] + Vec3f{0.0f, 0.42f * s, 0.0f}, mob_kind_name(kind),
                    {.size = 9.1f, .near_limit = 0.5f, .window = body.targeted ? 92.0f : 44.0f, .fog = 0.014f},
                    body.targeted ? palette_colour(kPaletteSignal, fr.palette) : body.tag_colour);

  // Snout, middle of the spine, tail end and both flanks spread the click target over the whole
  // body.
  const Vec3f named[5] = {tip, c[3], c[7], l[2], r[2]};
  return body_pick(fr, named, BodyPickRule{135.0f, 0.44f, 12.0f, 46.0f}, PickDepthFrom::NearestPoint, body.target);
}

}  // namespace talvo
