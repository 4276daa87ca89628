/*
 * Draws one scorpion as line segments and returns its click target. The pose is first reduced to a
 * few factors, namely strike, gait, sway and claw gap, and the carapace, legs, pincers and tail
 * are then laid out from them in a shared model frame. That frame already contains the strike's
 * lunge, so the body parts and the name tag move forward together. The pincer and tail points are
 * kept until the end, where three of them become the click shape.
 */
#include <cmath>

#include "proto/terrain.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kScorpionFog = 0.014f;
constexpr f32 kScorpionGlowFog = 0.008f;

// Carapace cross-sections, head to tail: forward, half width, top, belly.
constexpr f32 kSections[6][4] = {{0.54f, 0.19f, 0.24f, 0.11f}, {0.28f, 0.31f, 0.30f, 0.10f},
                                 {0.02f, 0.34f, 0.32f, 0.09f}, {-0.24f, 0.31f, 0.30f, 0.09f},
                                 {-0.48f, 0.24f, 0.27f, 0.10f}, {-0.68f, 0.15f, 0.25f, 0.12f}};
// Leg pairs: hip forward, foot reach, forward step of knee and foot.
constexpr f32 kScorpionLegs[4][3] = {{0.24f, 0.56f, 0.05f}, {0.04f, 0.64f, 0.01f}, {-0.18f, 0.62f, -0.02f},
                             {-0.40f, 0.54f, -0.06f}};

// Model points around the lunged origin; each stands on its own ground.
struct ScorpionFrame {
  // The ground position after the lunge, which differs from the body's own position during a
  // strike.
  f32 ox, oz;
  Vec3f F, R;
  f32 bob;
  // Arguments are right, up and forward. The terrain is sampled under the finished point, so a
  // wide figure bends with a slope.
  Vec3f at(f32 r, f32 u, f32 f) const {
    const f32 x = ox + r * R.x + f * F.x, z = oz + r * R.z + f * F.z;
    return {x, ground_height(x, z) + u + bob, z};
  }
  // Leaves out the bob, so the feet stay put while the body rises and falls over them.
  Vec3f foot(f32 r, f32 u, f32 f) const {
    const f32 x = ox + r * R.x + f * F.x, z = oz + r * R.z + f * F.z;
    return {x, ground_height(x, z) + u, z};
  }
};

struct Pincer {
  Vec3f shoulder, elbow, knuckle, outer_joint, outer_tip, inner_tip;
};

// The left pincer with side -1; the right one mirrored.
Pincer pincer(const ScorpionFrame& s, f32 side, f32 gap, f32 strike) {
  const f32 m = -side;  // the left pincer's x values are written as they are
  // A wider gap moves the outer tip outward and the inner tip toward the middle, by half as much.
  // Before the strike terms the tips are 0.10 + 1.5 * gap apart: 0.325 at a gap of 0.15.
  return {s.at(-0.19f * m, 0.21f, 0.48f),
          s.at(-0.44f * m, 0.24f, 0.68f),
          s.at((-0.35f + 0.06f * strike) * m, 0.26f + 0.04f * strike, 0.92f + 0.1f * strike),
          s.at((-0.43f + 0.05f * strike) * m, 0.26f + 0.04f * strike, 0.88f + 0.1f * strike),
          s.at((-(gap + 0.34f) + 0.05f * strike) * m, 0.27f + 0.04f * strike, 1.16f + 0.12f * strike),
          s.at((-0.24f + 0.5f * gap + 0.03f * strike) * m, 0.24f + 0.04f * strike, 1.13f + 0.12f * strike)};
}

}  // namespace

std::optional<FigurePick> draw_scorpion(const BodyFrame& fr, const BodyState& body) {
  const f32 t = fr.t, n = body.seed;
  // Rises and falls within the first quarter of the strike: 0.125 gives 1, and from 0.25 on the
  // result is about zero again.
  const f32 strike = body.strike > 0.0f ? std::sin(kPi * nan_min(1.0f, 4.0f * body.strike)) : 0.0f;
  const ModelFrame m({body.x, 0.0f, body.z}, body.yaw);
  const ScorpionFrame s{body.x + 0.34f * strike * m.s, body.z + 0.34f * strike * m.c, m.forward(), m.right(),
                        0.01f * std::sin(2.4f * t + n)};
  // This is the step size, from 0 at rest to 1 at speed 3.5. The step phase is the separate
  // body.gait used in the leg loop.
  const f32 gait = clamp01(body.ground_speed / 3.5f);
  const f32 sway = 0.07f * std::sin(2.9f * t + n) * (1.0f - strike);
  // The offset puts the two claws out of step. At rest the gap moves between 0.11 and 0.15; at
  // full strike it shrinks to between 0.02 and 0.06, which nearly shuts them.
  auto gap = [&](f32 offset) {
    return nan_max(0.11f + 0.04f * std::fabs(std::sin(3.8f * t + offset + n)) - 0.09f * strike, 0.015f);
  };

  const bool flash = body.hit_flash > 0.0f;
  const ViewportPalette p = fr.palette;
  // A hit outranks aggro for the shell, while the sting colour below ignores the hit and follows
  // aggro alone.
  const Rgba shell = flash ? Rgba{255, 245, 235, 255} : (body.aggro ? Rgba{238, 134, 46, 255} : palette_colour(kPaletteAccent, p));
  const Rgba line = flash ? palette_colour(kPaletteSignal, p) : palette_colour(kPaletteLine, p);
  const Rgba sting = body.aggro ? Rgba{132, 255, 76, 255} : palette_colour(kPaletteSignal, p);
  constexpr Rgba kEye{255, 58, 42, 255};
  auto seg = [&](Vec3f a, Vec3f b, Rgba c, f32 w, f32 fog = kScorpionFog) { fr.segment(a, b, c, fog, w); };

  // Carapace.
  struct Section {
    Vec3f top, left, right, belly;
  };
  Section prev{};
  for (int i = 0; i < 6; ++i) {
    const f32* c = kSections[i];
    // Puts the widest points slightly above mid-height: the first section gives 0.52 * 0.35 =
    // 0.182 against a middle of 0.175.
    const f32 side_h = 0.52f * (c[2] + c[3]);
    const Section cur{s.at(0.0f, c[2], c[0]), s.at(-c[1], side_h, c[0]), s.at(c[1], side_h, c[0]),
                      s.at(0.0f, c[3], c[0])};
    seg(cur.top, cur.left, line, 1.15f);
    seg(cur.top, cur.right, line, 1.15f);
    seg(cur.left, cur.belly, line, 1.15f);
    seg(cur.right, cur.belly, line, 1.15f);
    // The first section has no predecessor, and prev is still all zeros at that point.
    if (i > 0) {
      seg(prev.top, cur.top, shell, 1.35f);
      seg(prev.left, cur.left, shell, 1.25f);
      seg(prev.right, cur.right, shell, 1.25f);
      seg(prev.belly, cur.belly, line, 1.0f);
    }
    prev = cur;
  }

  for (f32 side : {-1.0f, 1.0f})
    seg(s.at(side * 0.08f, 0.285f, 0.44f), s.at(side * 0.15f, 0.265f, 0.49f), kEye, 1.6f, kScorpionGlowFog);

  for (int j = 0; j < 4; ++j) {
    const f32 f0 = kScorpionLegs[j][0], reach = kScorpionLegs[j][1], dz = kScorpionLegs[j][2];
    for (f32 side : {-1.0f, 1.0f}) {
      // Half a turn is added for odd pairs and again for the right side, so opposite legs step in
      // opposition and neighbours on one side nearly so.
      const f32 psi = body.gait + 0.45f * static_cast<f32>(j) + kPi * static_cast<f32>(j % 2) + (side > 0.0f ? kPi : 0.0f);
      const f32 d = 0.14f * std::sin(psi) * gait;
      // The foot lifts while the cosine is positive, which is when the sine above carries it
      // forward. It stays down for the backward half, and at zero speed neither term moves it.
      const f32 h = 0.09f * nan_max(std::cos(psi), 0.0f) * gait;
      const Vec3f hip = s.at(0.24f * side, 0.17f, f0);
      // The knee takes part of the foot's motion and half its fixed offset. The last pair at rest
      // has its hip at -0.40, knee at -0.46 and foot at -0.52.
      const Vec3f knee = s.at(0.66f * reach * side, 0.31f + 0.7f * h, f0 + dz + 0.6f * d);
      seg(hip, knee, shell, 1.2f);
      seg(knee, s.foot(reach * side, 0.02f + h, f0 + 2.0f * dz + d), shell, 1.15f);
    }
  }

  const Pincer pincers[2] = {pincer(s, -1.0f, gap(-1.0f), strike), pincer(s, 1.0f, gap(1.0f), strike)};
  for (const Pincer& c : pincers) {
    seg(c.shoulder, c.elbow, shell, 1.3f);
    seg(c.elbow, c.knuckle, shell, 1.35f);
    seg(c.elbow, c.outer_joint, shell, 1.2f);
    seg(c.knuckle, c.outer_joint, shell, 1.2f);
    seg(c.outer_joint, c.outer_tip, shell, 1.35f);
    seg(c.knuckle, c.outer_tip, shell, 1.25f);
    seg(c.knuckle, c.inner_tip, shell, 1.3f);
  }

  // Tail, curled over the back and swung forward by a strike.
  const f32 w = sway;
  // The root stays fixed and the strike terms grow toward the tip, so the tail uncurls over the
  // back. At full strike the sting tip goes from 0.36 to 1.34 forward and from 0.94 down to 0.50
  // in height.
  const Vec3f joints[6] = {s.at(0.0f, 0.26f, -0.68f),
                           s.at(0.3f * w, 0.48f, -0.84f + 0.10f * strike),
                           s.at(0.6f * w, 0.78f, -0.80f + 0.24f * strike),
                           s.at(0.8f * w, 1.04f - 0.06f * strike, -0.54f + 0.46f * strike),
                           s.at(w, 1.16f - 0.18f * strike, -0.18f + 0.72f * strike),
                           s.at(0.5f * w, 1.10f - 0.34f * strike, 0.14f + 0.88f * strike)};
  const Vec3f sting_tip = s.at(0.3f * w, 0.94f - 0.44f * strike, 0.36f + 0.98f * strike);
  const Vec3f R = s.R;
  for (int k = 0; k < 5; ++k) {
    // Half the tail's width, shrinking along each link and from link to link: the first runs from
    // 0.095 to about 0.081 and the second starts at 0.083.
    const f32 a0 = 0.095f - 0.012f * static_cast<f32>(k), a1 = 0.85f * a0;
    seg(joints[k], joints[k + 1], shell, 1.4f);
    seg(joints[k] - a0 * R, joints[k + 1] - a1 * R, line, 1.1f);
    seg(joints[k] + a0 * R, joints[k + 1] + a1 * R, line, 1.1f);
    seg(joints[k] - a0 * R, joints[k] + a0 * R, line, 1.0f);
  }
  const Vec3f sting_top = joints[5] + Vec3f{0.0f, 0.07f, 0.0f};
  seg(joints[5], sting_top, sting, 1.45f, kScorpionGlowFog);
  seg(sting_top, sting_tip, sting, 1.65f, kScorpionGlowFog);
  seg(joints[5], sting_tip, sting, 1.65f, kScorpionGlowFog);

  // The height is taken from the ground without the bob, so the label does not tremble with the
  // body.
  push_creature_tag(fr, body, {s.ox, ground_height(s.ox, s.oz) + 1.42f, s.oz}, "a_desert_scorpion",
                    {.size = 9.4f, .near_limit = 0.5f, .window = body.targeted ? 85.0f : 42.0f, .fog = 0.012f},
                    body.tag_colour);

  // The right claw's outer tip, the tail's end and its root span the click shape. Depth is asked
  // from the first point, so their order matters.
  const Vec3f named[3] = {pincers[1].outer_tip, joints[5], joints[0]};
  return body_pick(fr, named, BodyPickRule{95.0f, 0.64f, 14.0f, 56.0f}, PickDepthFrom::FirstPoint, body.target);
}

}  // namespace talvo
