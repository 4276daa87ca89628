/*
 * Draws one small sandworm crawling on the terrain, then its name tag, and returns its click
 * target. A single phase angle drives the whole motion: it bends a seven-ring spine sideways,
 * stretches it lengthwise and works the mouth. The spine, its head and side directions and the
 * ring points are filled in first, because the lines between rings, the tail tip and the mouth all
 * read them afterwards.
 */
#include <cmath>

#include "proto/terrain.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kWormlingFog = 0.012f;
constexpr f32 kWormlingRingRadius[7] = {0.21f, 0.25f, 0.23f, 0.20f, 0.16f, 0.12f, 0.075f};
constexpr Rgba kLight{250, 218, 142, 255};
constexpr Rgba kFang{248, 242, 220, 255};

// A plane point standing on its own ground plus `lift`.
Vec3f grounded(f32 x, f32 z, f32 lift) { return {x, ground_height(x, z) + lift, z}; }

}  // namespace

std::optional<FigurePick> draw_sandwormling(const BodyFrame& fr, const BodyState& body) {
  // The seed shifts the phase so that worms with different seeds don't wriggle in step.
  const f32 psi = 2.0f * kPi * 1.25f * fr.t + 1.15f * body.seed;
  const f32 amp = 0.09f + 0.08f * clamp01(body.ground_speed / 2.05f);
  // The lunge goes out and back within the first quarter of the strike: 0.125 gives sin(pi / 2)
  // and the full 0.55, while 0.25 and above give about zero.
  const f32 lunge = 0.55f * std::sin(kPi * clamp01(4.0f * body.strike));
  const ModelFrame frame({body.x, 0.0f, body.z}, body.yaw);
  const Vec3f F = frame.forward(), R = frame.right();

  Rgba base{228, 166, 84, 255};
  if (body.hit_flash > 0.0f)
    base = {255, 245, 235, 255};
  else if (body.aggro)
    base = palette_colour(kPaletteAccent, fr.palette);
  const Rgba dark = scale_colour(base, 0.86f);

  std::array<Vec3f, 7> spine;  // plane point with the ring centre's height
  std::array<Vec3f, 7> head_dir, side_dir;
  std::array<std::array<Vec3f, 6>, 7> ring;
  for (int i = 0; i < 7; ++i) {
    const f32 fi = static_cast<f32>(i);
    // Each ring lags the one before by 0.75 radians, so the bend travels from head to tail as the
    // phase grows.
    const f32 side = amp * std::sin(psi - 0.75f * fi);
    const f32 ahead = 1.16f - 0.4f * fi + 0.032f * std::cos(2.0f * psi - 0.6f * fi) + lunge;
    const f32 px = body.x + side * R.x + ahead * F.x, pz = body.z + side * R.z + ahead * F.z;
    const f32 r = kWormlingRingRadius[i];
    // The centre is raised by the ring's own radius, which leaves 0.025 under the lowest point
    // whatever the ring size.
    spine[i] = grounded(px, pz, 0.025f + r);
    // The spine's slope toward the head, and its side a quarter turn clockwise.
    Vec3f h = (0.75f * amp * std::cos(psi - 0.75f * fi)) * R +
              (0.4f - 0.0192f * std::sin(2.0f * psi - 0.6f * fi)) * F;
    // h is the negated derivative of side and ahead by ring index, hence 0.0192 = 0.6 * 0.032.
    // Change it together with those two formulas, or the rings will no longer face along the body.
    h = (1.0f / nan_max(length(h), 0.0001f)) * h;
    head_dir[i] = h;
    side_dir[i] = {h.z, 0.0f, -h.x};
    for (int k = 0; k < 6; ++k) {
      // Point 0 is the bottom and point 3 the top. For the first ring, with radius 0.21, the
      // heights run from 0.025 to 0.445 above the ground under each point.
      const f32 theta = static_cast<f32>(k) * kPi / 3.0f;
      const f32 qx = px + r * std::sin(theta) * side_dir[i].x, qz = pz + r * std::sin(theta) * side_dir[i].z;
      ring[i][k] = grounded(qx, qz, 0.025f + r * (1.0f - std::cos(theta)));
    }
  }
  auto seg = [&](Vec3f a, Vec3f b, Rgba c, f32 w) { fr.segment(a, b, c, kWormlingFog, w); };

  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 6; ++k) {
      seg(ring[i][k], ring[i][(k + 1) % 6], i == 1 ? kLight : base, i <= 1 ? 1.35f : 1.18f);
      // The last ring has no successor. Elsewhere the top points are joined in the light colour,
      // which draws a ridge along the back.
      if (i < 6) {
        if (k == 3)
          seg(ring[i][k], ring[i + 1][k], kLight, 1.28f);
        else
          seg(ring[i][k], ring[i + 1][k], dark, 1.08f);
      }
    }

  const Vec3f tail_tip = grounded(spine[6].x - 0.18f * head_dir[6].x, spine[6].z - 0.18f * head_dir[6].z, 0.045f);
  for (int k : {0, 2, 3, 4}) seg(ring[6][k], tail_tip, kLight, 1.1f);

  // The mouth rim, its ties to the first ring, and four crossing fangs.
  const Vec3f p0 = spine[0], h0 = head_dir[0], s0 = side_dir[0];
  // The rim stands 0.09 ahead of the first ring. Its centre height of 0.235 is that ring's own,
  // 0.025 + 0.21, so the two must change together.
  const f32 mx = p0.x + 0.09f * h0.x, mz = p0.z + 0.09f * h0.z;
  std::array<Vec3f, 8> rim;
  for (int j = 0; j < 8; ++j) {
    const f32 a = static_cast<f32>(j) * kPi / 4.0f;
    rim[j] = grounded(mx + 0.19f * std::sin(a) * s0.x, mz + 0.19f * std::sin(a) * s0.z, 0.235f - 0.19f * std::cos(a));
  }
  for (int j = 0; j < 8; ++j) seg(rim[j], rim[(j + 1) % 8], kLight, 1.3f);
  // Six ring points meet eight rim points: bottom joins bottom and top joins top, while the 60 and
  // 240 degree points go to 90 and 270.
  seg(ring[0][0], rim[0], base, 1.15f);
  seg(ring[0][1], rim[2], base, 1.15f);
  seg(ring[0][3], rim[4], base, 1.15f);
  seg(ring[0][4], rim[6], base, 1.15f);
  const f32 rho = 0.135f + 0.024f * std::sin(psi - 0.35f);
  const Vec3f throat = grounded(p0.x - 0.16f * h0.x, p0.z - 0.16f * h0.z, 0.235f);
  for (int n = 0; n < 4; ++n) {
    // The tips are turned ahead of their roots, which makes the fangs cross the opening. For n = 0
    // the rim points at 0 and 45 degrees both run to a tip at 135.
    const f32 a = (135.0f + 90.0f * static_cast<f32>(n)) * kPi / 180.0f;
    const Vec3f tip = grounded(p0.x + 0.2f * h0.x + rho * std::sin(a) * s0.x,
                               p0.z + 0.2f * h0.z + rho * std::sin(a) * s0.z, 0.235f - rho * std::cos(a));
    seg(rim[2 * n], tip, kFang, 1.35f);
    seg(rim[2 * n + 1], tip, kFang, 1.35f);
    seg(tip, throat, kLight, 1.15f);
  }

  push_creature_tag(fr, body, spine[2] + Vec3f{0.0f, 0.62f, 0.0f}, "a_sandwormling",
                    {.size = 9.2f, .near_limit = 0.6f, .window = body.targeted ? 95.0f : 46.0f, .fog = 0.012f},
                    body.tag_colour);

  // Depth is asked from the first point, so the head has to stay first in this list.
  const Vec3f named[3] = {spine[0], spine[3], spine[6]};
  return body_pick(fr, named, BodyPickRule{105.0f, 0.64f, 14.0f, 56.0f}, PickDepthFrom::FirstPoint, body.target);
}

}  // namespace talvo
