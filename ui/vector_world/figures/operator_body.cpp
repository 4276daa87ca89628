// Index
//   [SECTION] Tables
//   [SECTION] Stance
//   [SECTION] Pose
//   [SECTION] Ground and wading figure
//   [SECTION] Swimming figure
//   [SECTION] Name plate, speech and click rectangle
#include "ui/vector_world/figures/operator_body.hpp"

#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "base/unicode.hpp"
#include "client/world/avatar_state.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/held_weapon.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// [SECTION] Tables

constexpr std::array<Rgba, 4> kCastStar = {{{240, 155, 0}, {175, 22, 32}, {0, 240, 255}, {48, 132, 238}}};
// Used for both the ground marker and the name of a targeted operator, so the two match within a
// palette.
constexpr std::array<Rgba, 4> kTargetMark = {{{16, 190, 108}, {225, 28, 40}, {0, 240, 255}, {46, 158, 91}}};
constexpr std::array<Rgba, 4> kLinkDeadName = {{{240, 155, 0}, {255, 55, 55}, {255, 150, 52}, {232, 172, 54}}};
constexpr std::array<Rgba, 4> kSpeechBorder = {{{76, 10, 15}, {76, 10, 15}, {110, 17, 57}, {92, 69, 24}}};
constexpr Rgba kRingTeal{52, 245, 197, 255};
constexpr Rgba kRipple{60, 240, 255, 255};
constexpr Rgba kWakeNear{46, 187, 198, 255}, kWakeFar{29, 119, 127, 255};
// Compared exactly with the worn chest key, in the standing and the swimming figure alike.
constexpr std::string_view kCuirassKey = "prismatic_carapace_cuirass";
constexpr f32 kPlateSize = 9.5f;
constexpr f32 kSpeechSize = 10.0f;

struct Plates {
  Rgba ice, teal, violet;
};
Plates plate_colours(f32 t) {
  // The shimmer runs between 0.82 and 1.0 and dims ice and violet together, while teal keeps a
  // fixed brightness.
  const f32 j = nan_min(1.0f, 0.82f + 0.18f * std::fabs(std::sin(2.4f * t)));
  return {scale_colour({92, 238, 255, 255}, j), {64, 198, 224, 255}, scale_colour({194, 124, 255, 255}, j)};
}

// A body point (a right, h up, b forward).
struct P3 {
  f32 a = 0.0f, h = 0.0f, b = 0.0f;
};
// The weight is not clamped: 0 gives p, 1 gives q, and callers pass weights already held to 0..1.
P3 lerp(P3 p, P3 q, f32 v) { return {p.a + (q.a - p.a) * v, p.h + (q.h - p.h) * v, p.b + (q.b - p.b) * v}; }

// [SECTION] Pose

// The torso twist of a melee swing at progress p.
f32 swing_twist(f32 p) {
  // The three pieces join without a jump: wind-up ends at -0.3, the strike runs from there to 0.62
  // - 0.3 = 0.32, and the recovery brings 0.32 back to 0. Halfway through the strike, at p =
  // 0.425, the twist is 0.31 - 0.3 = 0.01, so the torso is nearly square.
  if (p < 0.25f) return -0.3f * smoothstep(nan_min(4.0f * p, 1.0f));
  if (p < 0.6f) return 0.62f * smoothstep((p - 0.25f) / 0.35f) - 0.3f;
  return 0.32f * (1.0f - smoothstep((p - 0.6f) / 0.4f));
}

// Blend weights derived from pose and gear: s sitting, air jumping, k kicking, w casting. drop
// lowers the torso and head, lean shifts the upper torso forward or back, and bob moves the head.
// Joints, cuirass and name plate height read the same set, so they move together.
struct Weights {
  f32 s = 0.0f, air = 0.0f, k = 0.0f, w = 0.0f, drop = 0.0f, lean = 0.0f, bob = 0.0f;
  bool attack = false;
  f32 p = 0.0f;   // swing progress
  f32 cv = 1.0f, sv = 0.0f;  // cos and sin of the twist
};

// The sit weight comes first because the air, kick, drop and attack values below depend on it.
// Riding switches off jump, kick, duck and attack, but not sitting or casting.
Weights pose_weights(const OperatorPose& pose, const OperatorGear& gear, f32 t) {
  Weights w;
  w.s = smoothstep(clamp(pose.sit_blend, 0.0f, 1.0f));
  // A height of 1.1 gives the full jump pose when standing. Half seated at height 0.55 the weight
  // is 0.5 * 0.5 = 0.25.
  w.air = pose.riding ? 0.0f : clamp(pose.height_offset / 1.1f * (1.0f - w.s), 0.0f, 1.0f);
  // The timer counts down from 1, and the sine makes the leg go out and come back: 0 at timer 1,
  // full at 0.5, 0 again at the end. A timer above 1 is clamped and shows no kick yet.
  w.k = gear.kick_timer > 0.0f && w.s < 0.25f && !pose.riding
            ? std::sin(clamp(1.0f - gear.kick_timer, 0.0f, 1.0f) * kPi)
            : 0.0f;
  w.w = clamp(gear.cast_glow, 0.0f, 1.0f);
  // Ducking counts only below a sit weight of 0.15, so the two together stay under 0.102 + 0.56 =
  // 0.662, less than the 0.68 of a full sit.
  w.drop = 0.68f * w.s + (gear.ducking && !pose.riding && w.s < 0.15f ? 0.56f : 0.0f);
  w.lean = -0.16f * w.k;
  w.attack = !pose.riding && pose.attack > 0.0f && w.s < 0.25f && w.w < 0.1f;
  // The attack value counts down, so progress is its complement. With no attack progress reads 1,
  // which is why the attack flag has to be tested before progress is used.
  w.p = clamp(1.0f - pose.attack, 0.0f, 1.0f);
  const f32 v = w.attack ? swing_twist(w.p) : 0.0f;
  w.cv = std::cos(v);
  w.sv = std::sin(v);
  // Adding x to the phase keeps figures at different places from bobbing in unison.
  w.bob = 0.025f * std::sin(2.4f * t + pose.x);
  return w;
}

// Turned by the twist, then leaned.
P3 twisted(const Weights& w, P3 p) {
  // A positive twist brings the right shoulder forward: at 0.32 radians a point 0.30 to the right
  // moves about 0.09 ahead. The lean is added after the turn, so it stays along the body's forward
  // axis whatever the twist.
  return {p.a * w.cv - p.b * w.sv, p.h, p.a * w.sv + p.b * w.cv + w.lean};
}

struct Joints {
  P3 hip[2], knee[2], foot[2], hand[2];
  P3 pelvis, shoulder[2], neck, chest_front, chest_back;
  P3 head_bottom, head_top, head_front, head_back, head_side[2], visor[2];
};

// Builds the pose in layers: riding or walking legs first, the sit blend over them, then the hands
// with the cast blend on top. Later layers override earlier ones as their weight nears 1. The sit
// blend also reaches riding legs, so the astride pose needs a sit blend of 0.
Joints joints(const OperatorPose& pose, const Weights& w, f32 l) {
  Joints j;
  const f32 air = w.air;
  if (pose.riding) {
    j.hip[0] = {-0.14f, 0.86f, 0.0f};
    j.hip[1] = {0.14f, 0.86f, 0.0f};
    j.knee[0] = {-0.21f, 0.45f, 0.08f};
    j.foot[0] = {-0.21f, 0.03f, 0.06f};
    j.knee[1] = {0.21f, 0.45f, -0.06f};
    j.foot[1] = {0.21f, 0.03f, -0.08f};
  } else {
    j.hip[0] = {-0.14f, 0.86f, 0.0f};
    // The stride l puts the left foot ahead and the right foot equally far behind. The air weight
    // lifts the left foot by up to 0.24 and the right by up to 0.18, so the legs tuck unevenly in
    // a jump.
    j.knee[0] = {-0.15f, 0.45f + 0.20f * air, 0.55f * l + 0.22f * air};
    j.foot[0] = {-0.15f, 0.03f + 0.24f * air, l - 0.10f * air};
    // Only the right leg kicks. At full weight its stride and jump offsets are gone and the foot
    // is at hip height, 0.86 ahead.
    j.hip[1] = lerp({0.14f, 0.86f, 0.0f}, {0.14f, 0.86f, 0.06f}, w.k);
    j.knee[1] = lerp({0.15f, 0.45f + 0.16f * air, -0.55f * l + 0.14f * air}, {0.16f, 0.88f, 0.42f}, w.k);
    j.foot[1] = lerp({0.15f, 0.03f + 0.18f * air, -l - 0.14f * air}, {0.16f, 0.90f, 0.86f}, w.k);
  }
  // The hips fall from 0.86 to 0.18, the same 0.68 that a full sit takes off the torso, so legs
  // and pelvis arrive together. The seated feet swap sides, which crosses the legs.
  j.hip[0] = lerp(j.hip[0], {-0.16f, 0.18f, -0.02f}, w.s);
  j.knee[0] = lerp(j.knee[0], {-0.40f, 0.11f, 0.28f}, w.s);
  j.foot[0] = lerp(j.foot[0], {0.14f, 0.04f, 0.34f}, w.s);
  j.hip[1] = lerp(j.hip[1], {0.16f, 0.18f, -0.02f}, w.s);
  j.knee[1] = lerp(j.knee[1], {0.40f, 0.11f, 0.28f}, w.s);
  j.foot[1] = lerp(j.foot[1], {-0.14f, 0.03f, 0.24f}, w.s);

  if (pose.riding) {
    j.hand[0] = {-0.24f, 0.92f, 0.42f};
    j.hand[1] = {0.24f, 0.92f, 0.42f};
  } else {
    // Hands swing against the leg on their own side and turn with the torso, whereas the seated
    // and raised targets are not twisted.
    const P3 rest[2] = {twisted(w, {-0.36f - 0.08f * air, 0.96f + 0.14f * air, -0.45f * l}),
                        twisted(w, {0.36f + 0.08f * air, 0.96f + 0.14f * air, 0.45f * l})};
    const P3 sit[2] = {{-0.36f, 0.16f, 0.25f}, {0.36f, 0.16f, 0.25f}};
    for (int i = 0; i < 2; ++i) {
      const f32 side = i == 0 ? -1.0f : 1.0f;
      // The raised hand follows only half of the drop, so a fully seated caster holds it at 1.88 -
      // 0.34 = 1.54. The arm drawing in draw_standing repeats this point for its elbow, and the
      // two must change together.
      const P3 raised{0.58f * side, 1.88f - 0.5f * w.drop, 0.22f};
      j.hand[i] = lerp(lerp(rest[i], sit[i], w.s), raised, w.w);
    }
  }
  const f32 d = w.drop;
  j.pelvis = {0.0f, 0.84f - d, 0.0f};
  j.shoulder[0] = twisted(w, {-0.30f, 1.42f - d, 0.0f});
  j.shoulder[1] = twisted(w, {0.30f, 1.42f - d, 0.0f});
  // The neck lies on the turning axis, so the twist would not move it and only the lean applies.
  j.neck = {0.0f, 1.50f - d, w.lean};
  j.chest_front = twisted(w, {0.0f, 1.24f - d, 0.14f});
  j.chest_back = twisted(w, {0.0f, 1.24f - d, -0.13f});
  // The head takes the bob and the drop but neither twist nor lean, so it keeps facing along the
  // yaw during a swing.
  const f32 hb = w.bob - d;
  j.head_bottom = {0.0f, 1.56f + hb, 0.0f};
  j.head_top = {0.0f, 1.90f + hb, 0.0f};
  j.head_front = {0.0f, 1.73f + hb, 0.16f};
  j.head_back = {0.0f, 1.73f + hb, -0.15f};
  j.head_side[0] = {-0.14f, 1.73f + hb, 0.0f};
  j.head_side[1] = {0.14f, 1.73f + hb, 0.0f};
  j.visor[0] = {-0.11f, 1.75f + hb, 0.13f};
  j.visor[1] = {0.11f, 1.75f + hb, 0.13f};
  return j;
}

// The swinging right arm: elbow and hand, untwisted, and the phase weight.
struct Swing {
  P3 elbow, hand;
};
// Elbow and hand share the phase limits of swing_twist, and each piece starts where the last one
// ended: at p = 0.25 the hand is at (0.42, 0.80, -0.30), at p = 0.6 at (0.16, 1.50, 0.62). It
// begins and ends at the walking arm's rest position for the stride, so the arm returns without a
// jump. The caller applies the twist.
Swing swing_arm(f32 p, f32 l) {
  const f32 z0 = 0.45f * l;
  if (p < 0.25f) {
    const f32 a = smoothstep(nan_min(4.0f * p, 1.0f));
    return {{0.34f + 0.04f * a, 1.18f - 0.08f * a, 0.02f - 0.2f * a},
            {0.36f + 0.06f * a, 0.96f - 0.16f * a, z0 + (-z0 - 0.3f) * a}};
  }
  if (p < 0.6f) {
    const f32 b = smoothstep((p - 0.25f) / 0.35f);
    // Bows the hand's path and is zero at both ends. Halfway it lowers the hand from 1.15 to 0.97
    // and pushes it from 0.16 to 0.26 ahead.
    const f32 sb = std::sin(kPi * b);
    return {{0.38f - 0.1f * b, 1.1f + 0.14f * b, -0.18f + 0.48f * b},
            {0.42f - 0.26f * b, 0.8f + 0.7f * b - 0.18f * sb, 0.92f * b - 0.3f + 0.1f * sb}};
  }
  const f32 c = smoothstep((p - 0.6f) / 0.4f);
  return {{0.28f + 0.06f * c, 1.24f - 0.06f * c, 0.3f - 0.28f * c},
          {0.16f + 0.2f * c, 1.5f - 0.54f * c, 0.62f + (z0 - 0.62f) * c}};
}

// Model points of one figure.
struct Body {
  // Held by reference, so a Body must not outlive the frame it was made from.
  const BodyFrame& fr;
  ModelFrame m;
  Vec3f at(P3 p) const { return m.at(p.a, p.h, p.b); }
  void seg(P3 p, P3 q, Rgba c, f32 fog, f32 width) const { fr.segment(at(p), at(q), c, fog, width); }
};

// World-axis ring of n points around (x, z) at height y.
template <class Angle>
void world_ring(const BodyFrame& fr, f32 x, f32 z, f32 y, f32 radius, int n, Angle angle, Rgba c, f32 fog,
                f32 width) {
  auto point = [&](int k) {
    const f32 a = angle(k);
    return Vec3f{x + radius * std::cos(a), y, z + radius * std::sin(a)};
  };
  // The last segment ends at point n, so the ring closes only if angle(n) is a whole turn beyond
  // angle(0).
  for (int k = 0; k < n; ++k) fr.segment(point(k), point(k + 1), c, fog, width);
}

// [SECTION] Ground and wading figure

void draw_cast_ring(const BodyFrame& fr, f32 x, f32 z, f32 ground, f32 w) {
  const f32 t = fr.t;
  const f32 r = 0.92f + 0.06f * std::sin(5.2f * t);
  // Taking k modulo 8 lets the k + 1 and k + 3 lookups below wrap to exactly the same vertices.
  // The outer ring turns one way and the inner ring the other.
  auto outer = [&](int k) {
    const f32 a = 2.15f * t + static_cast<f32>(k % 8) * kPi / 4.0f;
    return Vec3f{x + r * std::cos(a), ground + 0.055f, z + r * std::sin(a)};
  };
  auto inner = [&](int k) {
    const f32 a = -3.1f * t + static_cast<f32>(k % 8) * kPi / 4.0f;
    return Vec3f{x + 0.56f * std::cos(a), ground + 0.065f, z + 0.56f * std::sin(a)};
  };
  const Rgba teal = scale_colour(kRingTeal, w);
  const Rgba star = scale_colour(palette_colour(kCastStar, fr.palette), nan_min(1.0f, 0.88f * w));
  for (int k = 0; k < 8; ++k) {
    fr.segment(outer(k), outer(k + 1), teal, 0.016f, 1.25f);
    // Joining each vertex to the third one along draws an eight-pointed star inside the ring.
    fr.segment(outer(k), outer(k + 3), star, 0.018f, 1.1f);
    fr.segment(inner(k), inner(k + 1), teal, 0.016f, 1.15f);
  }
}

void draw_heal_rings(const BodyFrame& fr, f32 x, f32 z, f32 base, f32 heal) {
  const f32 p = clamp(1.0f - heal / 0.85f, 0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) {
    const f32 fi = static_cast<f32>(i);
    const f32 q = clamp((p - 0.16f * fi) / (1.0f - 0.112f * fi), 0.0f, 1.0f);
    // Skips a ring that has not started or has finished, where its sine brightness would be near
    // zero anyway. Written as a negated range so that a NaN is skipped too.
    if (!(q > 0.001f && q < 0.999f)) continue;
    // The middle ring is a square between two octagons, and each higher index is narrower and
    // turns more slowly.
    const int n = i == 1 ? 4 : 8;
    const f32 radius = (0.85f + 0.25f * std::sin(kPi * q)) * (0.76f - 0.12f * fi);
    const f32 turn = q * 2.2f + (2.6f - 0.8f * fi) * fr.t;
    world_ring(fr, x, z, base + 0.05f + 1.9f * q, radius, n,
               [&](int k) { return turn + 2.0f * kPi * static_cast<f32>(k) / static_cast<f32>(n); },
               scale_colour(kRingTeal, clamp(std::sin(kPi * q), 0.0f, 1.0f)), 0.014f, 1.4f);
  }
}

// A turning octagon on the ground, with a tick pointing inward from every second corner to 0.68 of
// the radius.
void draw_target_marker(const BodyFrame& fr, f32 x, f32 z, f32 ground) {
  const f32 t = fr.t;
  const Rgba c = scale_colour(palette_colour(kTargetMark, fr.palette), pulse(0.78f, 0.22f, 4.2f, t));
  const f32 r = 0.78f + 0.05f * std::sin(3.4f * t);
  auto point = [&](int k, f32 radius) {
    const f32 a = static_cast<f32>(k % 8) * kPi / 4.0f + 1.35f * t;
    return Vec3f{x + radius * std::cos(a), ground + 0.045f, z + radius * std::sin(a)};
  };
  for (int k = 0; k < 8; ++k) {
    fr.segment(point(k, r), point(k + 1, r), c, 0.018f, 1.2f);
    if (k % 2 == 0) fr.segment(point(k, r), point(k, 0.68f * r), c, 0.018f, 1.1f);
  }
}

void draw_cuirass(const Body& body, const Weights& w, const Plates& c) {
  // Twists first and then lowers, in the same way as the shoulder and chest joints, so the plates
  // stay on the torso through swings, ducks and sitting. Index 0 of each pair is the left side.
  auto pt = [&](f32 a, f32 h, f32 b) {
    P3 p = twisted(w, {a, h, b});
    p.h -= w.drop;
    return p;
  };
  auto seg = [&](P3 p, P3 q, Rgba colour, f32 width) { body.seg(p, q, colour, 0.016f, width); };
  const P3 f1 = pt(0.0f, 1.44f, 0.14f), f4 = pt(0.0f, 0.94f, 0.16f), f5 = pt(0.0f, 1.24f, 0.22f);
  const P3 b1 = pt(0.0f, 1.46f, -0.13f), b3 = pt(0.0f, 0.98f, -0.15f), b4 = pt(0.0f, 1.28f, -0.21f);
  P3 f2[2], f3[2], b2[2], p1[2], p2[2], p3[2], p4[2];
  for (int i = 0; i < 2; ++i) {
    const f32 s = i == 0 ? -1.0f : 1.0f;
    f2[i] = pt(0.20f * s, 1.28f, 0.18f);
    f3[i] = pt(0.18f * s, 1.06f, 0.14f);
    b2[i] = pt(0.19f * s, 1.26f, -0.16f);
    p1[i] = pt(0.28f * s, 1.44f, 0.02f);
    p2[i] = pt(0.45f * s, 1.52f, 0.02f);
    p3[i] = pt(0.37f * s, 1.36f, 0.15f);
    p4[i] = pt(0.37f * s, 1.36f, -0.13f);
  }
  // A diamond around the front ridge point f5, its edges alternating violet and ice.
  const P3 e[4] = {pt(0.0f, 1.34f, 0.23f), pt(0.08f, 1.24f, 0.22f), pt(0.0f, 1.14f, 0.21f), pt(-0.08f, 1.24f, 0.22f)};
  for (int i = 0; i < 2; ++i) seg(f1, f2[i], c.ice, 1.35f);
  for (int i = 0; i < 2; ++i) seg(f2[i], f3[i], c.teal, 1.25f);
  for (int i = 0; i < 2; ++i) seg(f3[i], f4, c.violet, 1.25f);
  for (int i = 0; i < 2; ++i) seg(f2[i], f5, c.violet, 1.2f);
  seg(f1, f5, c.ice, 1.3f);
  seg(f5, f4, c.ice, 1.3f);
  for (int i = 0; i < 4; ++i) seg(e[i], e[(i + 1) % 4], i % 2 == 0 ? c.violet : c.ice, 1.35f);
  for (int i = 0; i < 2; ++i) seg(b1, b2[i], c.teal, 1.2f);
  for (int i = 0; i < 2; ++i) seg(b2[i], b3, c.violet, 1.15f);
  seg(b1, b4, c.ice, 1.25f);
  seg(b4, b3, c.ice, 1.25f);
  for (int i = 0; i < 2; ++i) seg(b2[i], b4, c.violet, 1.15f);
  for (int i = 0; i < 2; ++i) {
    seg(f2[i], p3[i], c.teal, 1.2f);
    seg(b2[i], p4[i], c.teal, 1.2f);
    seg(p1[i], p2[i], c.ice, 1.4f);
    seg(p2[i], p3[i], c.violet, 1.3f);
    seg(p2[i], p4[i], c.violet, 1.3f);
    seg(p3[i], p4[i], c.ice, 1.2f);
    seg(p1[i], p3[i], c.ice, 1.2f);
    seg(p1[i], p4[i], c.ice, 1.2f);
  }
}

// Joins the bottom and the top to the same four middle points, which gives two pyramids base to
// base without a line around the middle. Both figures use it with their own points.
void draw_head(const Body& body, const P3& bottom, const P3& top, const P3& front, const P3& back,
               const P3 (&side)[2], const P3 (&visor)[2], Rgba c, Rgba trim) {
  for (const P3& p : {front, back, side[0], side[1]}) {
    body.seg(bottom, p, c, 0.02f, 1.1f);
    body.seg(top, p, c, 0.02f, 1.1f);
  }
  body.seg(visor[0], visor[1], trim, 0.018f, 1.4f);
}

void draw_standing(const BodyFrame& fr, const OperatorPose& pose, const OperatorGear& gear, const StanceResult& st,
                   Rgba colour, bool targeted) {
  // A copy, because wading may replace the stride, and the legs, the resting arms and the swinging
  // arm must then all use the same value.
  f32 l = pose.stride;
  if (st.stance == BodyStance::Wading) {
    const WadingRipple ripple = wading_ripple(pose.x, fr.t);
    world_ring(fr, pose.x, pose.z, st.water.surface + 0.02f, ripple.radius, 10,
               [](int k) { return 2.0f * kPi * static_cast<f32>(k) / 10.0f; }, scale_colour(kRipple, ripple.brightness),
               0.018f, 1.05f);
    // A wader with almost no stride gets a slow sway of up to 0.22, so the legs keep moving while
    // the operator stands in water.
    if (std::fabs(l) < 0.05f) l = 0.22f * std::sin(0.5f * pose.x + 3.4f * fr.t);
  }
  const Weights w = pose_weights(pose, gear, fr.t);
  const Joints j = joints(pose, w, l);
  const Body body{fr, ModelFrame({pose.x, st.base, pose.z}, pose.yaw)};
  const Rgba dim = scale_colour(colour, 0.58f);
  const Rgba trim = lighten_colour(colour, 0.35f);

  if (!pose.riding) {
    // The mark stays on the ground and shrinks as the operator rises: standing at height 1.1, the
    // radius is 0.42 / 1.308, about 0.32. It turns with the yaw, so one corner points the way the
    // figure faces.
    const f32 r = (0.42f + 0.08f * w.s) / (1.0f + 0.28f * pose.height_offset);
    const ModelFrame mark({pose.x, st.ground + 0.02f, pose.z}, pose.yaw);
    const Vec3f corner[4] = {mark.at(0, 0, r), mark.at(r, 0, 0), mark.at(0, 0, -r), mark.at(-r, 0, 0)};
    const Rgba c = scale_colour(dim, 1.0f - 0.35f * w.air);
    for (int k = 0; k < 4; ++k) fr.segment(corner[k], corner[(k + 1) % 4], c, 0.028f, 1.0f);
    if (w.w > 0.02f) draw_cast_ring(fr, pose.x, pose.z, st.ground, w.w);
  }
  // Heal rings start at the figure's base and follow it when it floats or jumps, while the target
  // marker stays on the ground. Both are drawn for riders too.
  if (gear.heal_flash > 0.005f) draw_heal_rings(fr, pose.x, pose.z, st.base, gear.heal_flash);
  if (targeted) draw_target_marker(fr, pose.x, pose.z, st.ground);

  // Legs, kick streak, torso, chest band.
  for (int i = 0; i < 2; ++i) {
    body.seg(j.hip[i], j.knee[i], colour, 0.022f, 1.1f);
    body.seg(j.knee[i], j.foot[i], colour, 0.022f, 1.1f);
  }
  if (w.k > 0.15f) body.seg(j.foot[1], {0.16f, 1.04f, 0.92f}, trim, 0.018f, 1.35f);
  for (const P3& p : {j.shoulder[0], j.shoulder[1], j.chest_front, j.chest_back}) {
    body.seg(j.pelvis, p, colour, 0.022f, 1.1f);
    body.seg(p, j.neck, colour, 0.022f, 1.1f);
  }
  // The first shoulder is repeated at the end to close the band around the chest.
  const P3 band[5] = {j.shoulder[0], j.chest_front, j.shoulder[1], j.chest_back, j.shoulder[0]};
  for (int k = 0; k < 4; ++k) body.seg(band[k], band[k + 1], dim, 0.024f, 1.0f);
  if (gear.chest_key && *gear.chest_key == kCuirassKey) draw_cuirass(body, w, plate_colours(fr.t));

  // Arms: the left always as the cast weight says, the right swinging while
  // an attack runs.
  P3 weapon_hand = j.hand[1];
  for (int i = 0; i < 2; ++i) {
    if (i == 1 && w.attack) {
      const Swing sw = swing_arm(w.p, l);
      const P3 e = twisted(w, sw.elbow), hd = twisted(w, sw.hand);
      body.seg(j.shoulder[1], e, colour, 0.022f, 1.15f);
      body.seg(e, hd, colour, 0.022f, 1.2f);
      weapon_hand = hd;
      // The slash trail covers the strike and a little either side. Its strength is a sine over
      // this window: 0 at both limits, 1 at p = 0.44, and about 0.71 at p = 0.33.
      if (w.p >= 0.22f && w.p <= 0.66f) {
        const f32 ev = clamp(std::sin((w.p - 0.22f) / 0.44f * kPi), 0.0f, 1.0f);
        // Trail points are offset from the untwisted hand and twisted afterwards, so the streak
        // turns with the torso just as the hand does.
        const P3 u = sw.hand;
        const P3 t1 = twisted(w, {u.a - 0.08f, u.h + 0.24f * ev, u.b + 0.36f});
        const P3 t2 = twisted(w, {u.a + 0.1f, u.h - 0.22f, u.b + 0.18f});
        const P3 t3 = twisted(w, {u.a + 0.2f, u.h - 0.42f, u.b - 0.08f});
        const Rgba bright = scale_colour(lighten_colour(colour, 0.32f * ev), nan_min(1.0f, 0.52f + 0.48f * ev));
        const Rgba faint = scale_colour(colour, clamp(0.65f * ev, 0.0f, 1.0f));
        body.seg(hd, t1, bright, 0.018f, 1.35f);
        body.seg(t1, t2, bright, 0.018f, 1.2f);
        body.seg(t2, t3, faint, 0.02f, 1.0f);
      }
      continue;
    }
    if (w.w <= 0.05f || pose.riding) {
      body.seg(j.shoulder[i], j.hand[i], dim, 0.024f, 1.0f);
    } else {
      const f32 side = i == 0 ? -1.0f : 1.0f;
      const P3 raised{0.58f * side, 1.88f - 0.5f * w.drop, 0.22f};
      // The elbow is set on the line from the shoulder to the fully raised point, not to the
      // current hand. The arm is therefore bent while the cast weight builds and straight once it
      // reaches 1.
      const P3 elbow = lerp(j.shoulder[i], raised, 0.48f);
      body.seg(j.shoulder[i], elbow, colour, 0.02f, 1.15f);
      body.seg(elbow, j.hand[i], colour, 0.02f, 1.2f);
    }
  }
  if (!pose.riding && w.s < 0.4f && w.w < 0.2f && gear.weapon_key) {
    const Rgba weapon = lighten_colour(colour, 0.28f);
    // The weapon gets the hand's position but only the body's yaw, so a swing carries it along
    // without the torso twist turning it.
    const HeldWeaponModel model =
        paint_held_weapon(*gear.weapon_key, body.at(weapon_hand), std::sin(pose.yaw), std::cos(pose.yaw), fr.t);
    for (const HeldWeaponSegment& s : model) fr.segment(s.a, s.b, weapon, 0.02f, s.width);
  }
  draw_head(body, j.head_bottom, j.head_top, j.head_front, j.head_back, j.head_side, j.visor, colour, trim);
}

// [SECTION] Swimming figure

void draw_swimming(const BodyFrame& fr, const OperatorPose& pose, const OperatorGear& gear, const StanceResult& st,
                   Rgba colour) {
  // The swimmer lies along the forward axis with its origin near the surface, so heights here are
  // small offsets from the base. No targeted flag comes in, so a targeted swimmer shows it only on
  // the name plate.
  const Body body{fr, ModelFrame({pose.x, st.base, pose.z}, pose.yaw)};
  const Rgba dim = scale_colour(colour, 0.58f);
  const Rgba trim = lighten_colour(colour, 0.35f);
  // Place and time both drive the stroke, so moving through the water changes its pace. The leg
  // beat below runs 1.6 times as fast as the arms.
  const f32 phi = 0.25f * pose.z + 0.35f * pose.x + 5.2f * fr.t;
  const f32 kappa = 0.16f * std::sin(1.6f * phi);

  // The wake is set on the water surface rather than the bobbing base, so it stays level as the
  // body rises and sinks. It relies on the stance having filled in the water sample.
  const ModelFrame water({pose.x, st.water.surface + 0.025f, pose.z}, pose.yaw);
  const Vec3f bow = water.at(0, 0, 0.42f), mid = water.at(0, 0, -0.06f);
  fr.segment(bow, water.at(-0.44f, 0, -0.55f), kWakeNear, 0.018f, 1.1f);
  fr.segment(bow, water.at(0.44f, 0, -0.55f), kWakeNear, 0.018f, 1.1f);
  fr.segment(mid, water.at(-0.78f, 0, -1.03f), kWakeFar, 0.018f, 1.1f);
  fr.segment(mid, water.at(0.78f, 0, -1.03f), kWakeFar, 0.018f, 1.1f);

  const P3 pelvis{0.0f, -0.06f, -0.22f}, neck{0.0f, 0.08f, 0.46f};
  const P3 shoulder[2] = {{-0.28f, 0.02f, 0.34f}, {0.28f, 0.02f, 0.34f}};
  const P3 belly{0.0f, -0.10f, 0.20f}, back{0.0f, 0.11f, 0.20f};
  for (const P3& p : {shoulder[0], shoulder[1], belly, back}) {
    body.seg(pelvis, p, colour, 0.02f, 1.15f);
    body.seg(p, neck, colour, 0.02f, 1.15f);
  }
  const P3 band[5] = {shoulder[0], belly, shoulder[1], back, shoulder[0]};
  for (int k = 0; k < 4; ++k) body.seg(band[k], band[k + 1], dim, 0.022f, 1.0f);

  if (gear.chest_key && *gear.chest_key == kCuirassKey) {
    const Plates c = plate_colours(fr.t);
    auto seg = [&](P3 p, P3 q, Rgba col, f32 width) { body.seg(p, q, col, 0.016f, width); };
    const P3 s1{0.0f, 0.12f, 0.44f}, s2{0.0f, 0.18f, 0.20f}, s3{0.0f, 0.04f, -0.14f};
    const P3 s4[2] = {{-0.22f, 0.09f, 0.18f}, {0.22f, 0.09f, 0.18f}};
    const P3 s5[2] = {{-0.28f, 0.04f, 0.34f}, {0.28f, 0.04f, 0.34f}};
    const P3 s6[2] = {{-0.40f, 0.08f, 0.36f}, {0.40f, 0.08f, 0.36f}};
    seg(s1, s2, c.ice, 1.3f);
    seg(s2, s3, c.ice, 1.3f);
    for (int i = 0; i < 2; ++i) seg(s1, s4[i], c.violet, 1.2f);
    for (int i = 0; i < 2; ++i) seg(s4[i], s3, c.ice, 1.2f);
    for (int i = 0; i < 2; ++i) seg(s4[i], s2, c.violet, 1.2f);
    for (int i = 0; i < 2; ++i) {
      seg(s5[i], s6[i], c.ice, 1.35f);
      seg(s4[i], s6[i], c.violet, 1.25f);
    }
  }
  for (int i = 0; i < 2; ++i) {
    const f32 side = i == 0 ? -1.0f : 1.0f;
    // The arms are half a cycle apart. A hand is highest at psi = 0, furthest ahead (0.88) a
    // quarter turn later, lowest at half a turn and furthest back (-0.04) at three quarters, so it
    // reaches forward above the water and returns below.
    const f32 psi = phi + (i == 0 ? 0.0f : kPi);
    const P3 elbow{0.38f * side, 0.7f * (0.18f * std::cos(psi) + 0.05f), 0.34f + 0.2f * std::sin(psi)};
    const P3 hand{0.26f * side, 0.18f * std::cos(psi) - 0.01f, 0.42f + 0.46f * std::sin(psi)};
    body.seg(shoulder[i], elbow, colour, 0.02f, 1.15f);
    body.seg(elbow, hand, colour, 0.02f, 1.2f);
  }
  const P3 hip[2] = {{-0.13f, -0.06f, -0.24f}, {0.13f, -0.06f, -0.24f}};
  // The legs mirror each other: when one foot rises by kappa the other sinks by it, and the knees
  // follow at 0.55 of that.
  const P3 knee[2] = {{-0.15f, -0.10f + 0.55f * kappa, -0.64f}, {0.15f, -0.10f - 0.55f * kappa, -0.64f}};
  const P3 foot[2] = {{-0.14f, -0.12f + kappa, -1.04f}, {0.14f, -0.12f - kappa, -1.04f}};
  for (int i = 0; i < 2; ++i) {
    body.seg(hip[i], knee[i], colour, 0.022f, 1.1f);
    body.seg(knee[i], foot[i], colour, 0.022f, 1.1f);
  }
  const P3 side[2] = {{-0.13f, 0.23f, 0.63f}, {0.13f, 0.23f, 0.63f}};
  const P3 visor[2] = {{-0.10f, 0.24f, 0.75f}, {0.10f, 0.24f, 0.75f}};
  draw_head(body, {0.0f, 0.12f, 0.54f}, {0.0f, 0.36f, 0.68f}, {0.0f, 0.22f, 0.78f}, {0.0f, 0.26f, 0.48f}, side, visor,
            colour, trim);
}

}  // namespace

// [SECTION] Stance

WadingRipple wading_ripple(f32 x, f32 t) {
  // Each cycle spreads the ring from 0.36 to 0.92 while it fades. At phase 0.5 the radius is 0.64
  // and the brightness 0.5; the clamp holds brightness within 0.22 to 0.85 near the ends.
  const f32 ph = fract(0.2f * x + 0.65f * t);
  return {0.36f + 0.56f * ph, clamp(1.0f - ph, 0.22f, 0.85f)};
}

// Sorts the figure by how deep the feet are under the surface and returns the height to draw it
// from. The early returns keep the default stance with the base at the feet, and leave the water
// sample unset, so callers may read it only for wading or swimming.
StanceResult operator_stance(f32 x, f32 z, f32 height_offset, bool riding, f32 speed, f32 t) {
  StanceResult out;
  out.ground = ground_height(x, z);
  const f32 feet = out.ground + height_offset;
  out.base = feet;
  if (riding || stands_on_pier_deck(x, feet, z)) return out;
  const WaterSample w = water_surface(x, z, world_time_now());
  // The last test rejects feet more than 1.5 below the water's bed, so water far overhead does not
  // count.
  const bool in_water = w.present && feet < w.surface && w.depth > 0.005f && feet >= w.surface - w.depth - 1.5f;
  if (!in_water) return out;
  const f32 u = nan_max(w.surface - feet, 0.0f);
  // Shallow water leaves the stance alone: with the surface at 2.0 and feet at 1.8, only 0.2 is
  // covered.
  if (u < 0.32f) return out;
  out.water = w;
  const f32 lift = nan_max(height_offset, 0.0f);
  // Swimming needs both depth and movement. At 1.3 under water with speed 0 the figure stays
  // upright and counts as wading.
  if (u >= 1.1f && speed > 0.22f) {
    out.stance = BodyStance::Swimming;
    // The body rides just under the surface with a slight wave, but never less than 0.35 above the
    // ground, so the flat figure clears a rising bed.
    out.base = nan_max(lift + w.surface - 0.14f + 0.032f * std::sin(0.3f * x + 4.4f * t), out.ground + 0.35f);
    return out;
  }
  out.stance = BodyStance::Wading;
  // Deep water floats the upright figure about 1.24 below the surface. Just past the limit the
  // ground wins: at depth 1.15 that would be 0.09 under the bed, so the base stays on the ground.
  // In shallower water the feet keep their own height.
  if (w.depth >= 1.1f)
    out.base = nan_max(lift + w.surface - 1.24f + 0.045f * std::sin(0.4f * x + 2.5f * t), out.ground);
  return out;
}

// [SECTION] Name plate, speech and click rectangle

std::string speech_line_text(std::string_view line) {
  std::string out;
  // Room for the two quotes and the three dots.
  out.reserve(line.size() + 5);
  out.push_back('"');
  // The limit counts characters, not bytes. A line of 57 becomes 53 plus three dots, 56 again,
  // with the quotes on top.
  if (count_chars(line) <= 56) {
    out.append(line);
  } else {
    out.append(cut_to_chars(line, 53));
    out.append("...");
  }
  out.push_back('"');
  return out;
}

void push_speech_bubble(const BodyFrame& fr, Painter& layout, std::span<const SpeechEntry> speech,
                        std::string_view name, const ProjectedPoint& anchor) {
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  // The first entry whose speaker matches, ignoring ASCII case, is the one shown; later ones by
  // the same speaker are passed over.
  const SpeechEntry* said = nullptr;
  for (const SpeechEntry& b : speech)
    if (ascii_ieq(b.speaker, name)) {
      said = &b;
      break;
    }
  if (said == nullptr) return;
  const f32 a = clamp(said->fade, 0.0f, 1.0f);
  if (!(a > 0.02f)) return;
  const LaidOutText text = fr.lines.lay_out(layout, FontFamily::Monospace, kSpeechSize, speech_line_text(said->text));
  const PaintPoint box{text.extent.x + 10.0f, text.extent.y + 4.0f};
  // Centred on the anchor with the lower edge 14 above it, which leaves space for the name tag;
  // longer text widens the box evenly to both sides.
  const PaintPoint box_min{anchor.screen.x - 0.5f * box.x, anchor.screen.y - 14.0f - box.y};
  const PaintPoint box_max{box_min.x + box.x, box_min.y + box.y};
  const Rgba text_colour =
      fr.palette == ViewportPalette::PureRed ? Rgba{198, 72, 78, 255} : Rgba{216, 200, 200, 255};
  // The bubble's depth is 0.1 nearer than the name tag's, and never below 0.1.
  fr.lines.push_boxed_label(nan_max(anchor.distance - 0.1f, 0.1f), text, box_min, box_max,
                            {box_min.x + 5.0f, box_min.y + 2.0f}, scale_colour(palette_colour(kSpeechBorder, fr.palette), a),
                            scale_colour(text_colour, a), static_cast<u8>(clamp(165.0f * a, 0.0f, 255.0f)));
}

// Settles the stance first, since it picks the figure and the base height, then draws, and only
// then projects the anchor for rectangle, name and speech. An empty result therefore does not mean
// that nothing was drawn.
std::optional<OperatorRect> draw_operator_body(const BodyFrame& fr, Painter& layout, const OperatorPose& pose,
                                               const OperatorLook& look, const OperatorGear& gear,
                                               std::span<const SpeechEntry> speech) {
  const StanceResult st = operator_stance(pose.x, pose.z, pose.height_offset, pose.riding, gear.speed, fr.t);
  const bool swimming = st.stance == BodyStance::Swimming;
  f32 anchor_height = 1.0f;
  if (swimming) {
    draw_swimming(fr, pose, gear, st, look.body);
  } else {
    // Computed from the same inputs as inside draw_standing, so the anchor keeps 0.38 above the
    // top of the head through bobbing, ducking and sitting.
    const Weights w = pose_weights(pose, gear, fr.t);
    anchor_height = 2.28f + w.bob - w.drop;
    draw_standing(fr, pose, gear, st, look.body, look.targeted);
  }
  const ProjectedPoint n = project_point(fr.screen, fr.camera, {pose.x, st.base + anchor_height, pose.z});
  // Outside this depth range the lines are already queued, but there is no name, bubble or click
  // rectangle. A NaN depth fails the test too.
  if (!(n.view.z > 0.45f && n.view.z < 60.0f)) return std::nullopt;
  const ProjectedPoint low =
      project_point(fr.screen, fr.camera, {pose.x, st.base - (swimming ? 0.06f : 0.0f), pose.z});
  const AnchorPickRule rule = swimming ? AnchorPickRule{0.62f, 16.0f, 92.0f, 12.0f, 8.0f}
                                       : AnchorPickRule{0.52f, 14.0f, 90.0f, 12.0f, 6.0f};
  std::optional<OperatorRect> rect;
  // Only the corners and the rank are kept; the target passed in is dropped from the result.
  if (auto pick = anchor_pick(fr.screen, n, low, rule, target::SelfOperator{}))
    rect = OperatorRect{pick->x0, pick->y0, pick->x1, pick->y1, pick->rank};

  if (inside(fr.screen, n.screen)) {
    // Being targeted takes precedence over a dead link when the name's colour is chosen.
    Rgba c = look.body;
    if (look.targeted)
      c = palette_colour(kTargetMark, fr.palette);
    else if (look.link_dead)
      c = palette_colour(kLinkDeadName, fr.palette);
    // Names dim with depth: at 20 the factor is 1 / 1.3, about 0.77, and near the far limit of 60
    // about 0.53.
    c = scale_colour(c, nan_min(1.0f, 1.0f / (1.0f + 0.015f * n.view.z)));
    push_name_tag(fr.lines, nameplate_text(look.name, look.link_dead, look.away), look.targeted, n.screen, kPlateSize,
                  c, n.distance);
    if (!swimming) push_speech_bubble(fr, layout, speech, look.name, n);
  }
  return rect;
}

OperatorPose local_operator_pose(const VectorWorld& world) {
  const AvatarState& w = avatar_of(world);
  OperatorPose pose;
  pose.x = w.avatar_x;
  pose.z = w.avatar_z;
  pose.height_offset = w.jump_height;
  pose.sit_blend = w.sit_blend;
  pose.yaw = w.avatar_yaw;
  // The legs swing only while walking on the ground and not sitting; otherwise the stride is
  // exactly 0, which lets draw_standing put in its wading sway.
  pose.stride = w.sit_blend <= 0.05f && w.grounded && w.moving ? 0.3f * std::sin(w.walk_phase) : 0.0f;
  pose.attack = w.swing_flash;
  return pose;
}

f32 cast_glow(bool casting, f32 release_timer) {
  // Full while casting, then a straight fade over the last 0.6 of the timer: 0.3 left gives 0.5,
  // and a negative timer gives 0.
  return casting ? 1.0f : std::clamp(release_timer / 0.6f, 0.0f, 1.0f);
}

}  // namespace talvo
