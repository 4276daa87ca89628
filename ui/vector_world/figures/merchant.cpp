/*
 * Draws one merchant at a fixed place as a wire model, with a target ring, a name tag and a click
 * rectangle. The position comes from constants and the facing from the world's NPC list.
 * Breathing, tail sway and ring motion are computed from the world clock, so nothing is stored
 * between frames. The model is drawn before the anchor's depth is tested, so an empty result can
 * mean either that the merchant was culled or that it was drawn without a click target.
 */
#include "ui/vector_world/figures/merchant.hpp"

#include <cmath>
#include <numbers>

#include "client/world/world_lists.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr Rgba kScaleGreen{20, 200, 100, 255};
constexpr Rgba kBone{236, 228, 198, 255};
constexpr Rgba kAmber{218, 164, 52, 255};
constexpr Rgba kGemRed{232, 36, 60, 255};
constexpr Rgba kHornGreen{12, 128, 66, 255};
constexpr Rgba kLoopTan{184, 142, 78, 255};

// Wider than the anchor's depth limit of 95, so between the two the model can be drawn with
// neither tag nor pick.
constexpr f32 kMerchantCullRadius = 135.0f;
constexpr f32 kMerchantFog = 0.012f;
// Keeps the tag clear of the horn tips, which reach 1.92 plus the breath.
constexpr f32 kMerchantAnchorHeight = 2.18f;
// Used when the NPC list has no entry for the merchant, who is drawn all the same.
constexpr f32 kFacingWithoutRecord = -0.52f;

// The first matching record wins if the list holds several.
f32 merchant_facing(const VectorWorld& world) {
  for (const WorldNpcState& npc : lists_of(world).npcs)
    if (npc.npc_id == NpcId::KraaVek) return npc.facing_yaw;
  return kFacingWithoutRecord;
}

// The model in drawing order; `b` is the breath added above the hips.
void draw_model(const BodyFrame& fr, const ModelFrame& m, f32 b, Rgba chest) {
  auto seg = [&](Vec3f p, Vec3f q, Rgba c, f32 w, f32 fog = kMerchantFog) { fr.segment(p, q, c, fog, w); };
  // Points above the hips go through this helper, while the legs, tail, belt, gem and chest use
  // m.at and stay still. Torso lines that join the two kinds stretch slightly with each breath.
  auto up = [&](f32 r, f32 u, f32 f) { return m.at(r, u + b, f); };  // breathing points
  // Multiplying the right offset by these signs mirrors each part, with index 0 on the left.
  const f32 sides[2] = {-1.0f, 1.0f};

  // Legs, then claws.
  for (f32 s : sides) {
    const Vec3f hip = m.at(s * 0.17f, 0.88f, -0.02f), knee = m.at(s * 0.23f, 0.54f, 0.16f);
    const Vec3f hock = m.at(s * 0.20f, 0.25f, -0.10f), ankle = m.at(s * 0.20f, 0.05f, 0.04f);
    seg(hip, knee, kScaleGreen, 1.3f);
    seg(knee, hock, kScaleGreen, 1.3f);
    seg(hock, ankle, kScaleGreen, 1.3f);
  }
  for (f32 s : sides) {
    // Repeats the ankle from the leg loop, so both must change together or the claws come away
    // from the leg.
    const Vec3f ankle = m.at(s * 0.20f, 0.05f, 0.04f);
    for (f32 dx : {-0.07f, 0.0f, 0.07f}) seg(ankle, m.at(s * 0.20f + dx, 0.02f, 0.22f), kBone, 1.15f);
  }
  // Tail, swaying more toward its tip.
  const f32 sway = 0.18f * std::sin(1.85f * fr.t);
  auto tail = [&](int k) {
    const f32 kf = static_cast<f32>(k);
    // The sway grows with the square of k: none at the root, 1/25 at k = 1 and all of it at the
    // tip. The tip, k = 5, lies at height 0.28 and 1.24 behind the base.
    return m.at(sway * (kf / 5.0f) * (kf / 5.0f), 0.84f - 0.136f * kf + 0.0048f * kf * kf, -0.12f - 0.224f * kf);
  };
  // The line thins from 1.32 at the root to 1.0 on the last segment.
  for (int k = 0; k < 5; ++k) seg(tail(k), tail(k + 1), kScaleGreen, 1.32f - 0.08f * static_cast<f32>(k));

  // Torso, shoulders, sternum, hips and belt.
  const Vec3f neck = up(0.0f, 1.54f, 0.06f);
  for (f32 s : sides) {
    const Vec3f shoulder = up(s * 0.36f, 1.48f, 0.02f);
    seg(m.at(s * 0.18f, 0.9f, 0.09f), shoulder, kScaleGreen, 1.25f);
    seg(m.at(s * 0.16f, 0.9f, -0.10f), shoulder, kScaleGreen, 1.25f);
  }
  for (f32 s : sides) seg(up(s * 0.36f, 1.48f, 0.02f), neck, kScaleGreen, 1.25f);
  seg(up(0.0f, 1.28f, 0.16f), neck, kScaleGreen, 1.25f);
  for (f32 s : sides) seg(m.at(s * 0.18f, 0.9f, 0.09f), m.at(s * 0.16f, 0.9f, -0.10f), kScaleGreen, 1.25f);
  seg(m.at(-0.16f, 0.9f, -0.10f), m.at(0.16f, 0.9f, -0.10f), kScaleGreen, 1.25f);
  seg(m.at(-0.18f, 0.9f, 0.09f), m.at(0.18f, 0.9f, 0.09f), kAmber, 1.25f);
  // A closed diamond just in front of the belt, drawn with less fog than the body so that it fades
  // more slowly.
  const Vec3f gem[4] = {m.at(0.0f, 0.95f, 0.12f), m.at(0.06f, 0.9f, 0.12f), m.at(0.0f, 0.85f, 0.12f),
                        m.at(-0.06f, 0.9f, 0.12f)};
  for (int i = 0; i < 4; ++i) seg(gem[i], gem[(i + 1) % 4], kGemRed, 1.45f, 0.008f);

  // Chest ribs and the neck frill.
  constexpr f32 kRibs[3][2] = {{1.10f, 0.15f}, {1.22f, 0.19f}, {1.34f, 0.23f}};
  for (const auto& rib : kRibs)
    for (f32 s : sides) seg(up(0.0f, rib[0], 0.16f), up(s * rib[1], rib[0] + 0.02f, 0.12f), kBone, 1.2f);
  // Each row holds the right offset of the upper end, then the right offset and height of the
  // lower end. The upper ends share height 1.47.
  constexpr f32 kFrill[5][3] = {{-0.13f, -0.12f, 1.38f}, {-0.065f, -0.06f, 1.365f}, {0.0f, 0.0f, 1.35f},
                                {0.065f, 0.06f, 1.365f}, {0.13f, 0.12f, 1.38f}};
  for (const auto& f : kFrill) seg(up(f[0], 1.47f, 0.13f), up(f[1], f[2], 0.16f), kBone, 1.2f);

  // Shoulder pads.
  for (f32 s : sides) {
    const Vec3f shoulder = up(s * 0.36f, 1.48f, 0.02f), peak = up(s * 0.5f, 1.54f, 0.04f);
    const Vec3f front = up(s * 0.42f, 1.4f, 0.14f), back = up(s * 0.42f, 1.4f, -0.10f);
    seg(shoulder, peak, kAmber, 1.25f);
    seg(peak, front, kAmber, 1.25f);
    seg(peak, back, kAmber, 1.25f);
    seg(front, back, kAmber, 1.25f);
  }

  // Jaw and head.
  const Vec3f jaw[2] = {up(-0.10f, 1.61f, 0.08f), up(0.10f, 1.61f, 0.08f)};
  // Entry 0 is the left side, in the same order as sides, because the horn loop pairs brow[i] with
  // sides[i].
  const Vec3f brow[2] = {up(-0.11f, 1.76f, 0.12f), up(0.11f, 1.76f, 0.12f)};
  const Vec3f crown = up(0.0f, 1.74f, -0.04f), snout = up(0.0f, 1.67f, 0.40f), chin = up(0.0f, 1.59f, 0.36f);
  for (const Vec3f& j : jaw) seg(neck, j, kScaleGreen, 1.25f);
  for (const Vec3f& c : brow) seg(crown, c, kScaleGreen, 1.25f);
  seg(brow[0], brow[1], kScaleGreen, 1.25f);
  for (const Vec3f& c : brow) seg(c, snout, kScaleGreen, 1.25f);
  for (const Vec3f& j : jaw) seg(j, chin, kScaleGreen, 1.25f);
  seg(snout, chin, kScaleGreen, 1.25f);

  // Horns, braces and spikes, each side followed by its eye.
  for (int i = 0; i < 2; ++i) {
    const f32 s = sides[i];
    const Vec3f tip = up(s * 0.16f, 1.92f, -0.14f);
    seg(brow[i], tip, kHornGreen, 1.25f);
    seg(crown, tip, kBone, 1.15f);
    seg(brow[i], up(s * 0.18f, 1.72f, -0.16f), kScaleGreen, 1.15f);
    seg(up(s * 0.085f, 1.73f, 0.18f), up(s * 0.065f, 1.71f, 0.25f), kGemRed, 1.85f, 0.006f);
  }

  // Arms, each followed by the two loops hanging from its hand.
  for (f32 s : sides) {
    const Vec3f elbow = up(s * 0.42f, 1.16f, 0.10f), hand = up(s * 0.36f, 1.02f, 0.28f);
    seg(up(s * 0.36f, 1.46f, 0.02f), elbow, kScaleGreen, 1.25f);
    seg(elbow, hand, kScaleGreen, 1.25f);
    // Each row holds a radius and a centre height whose sum is 1.02, the height of the hand, so
    // both loops hang from it. Changing one value means changing the other.
    constexpr f32 kLoops[2][2] = {{0.11f, 0.91f}, {0.15f, 0.87f}};
    for (const auto& loop : kLoops) {
      const f32 radius = loop[0], centre = loop[1];
      auto at = [&](int i) {
        const f32 a = 2.0f * std::numbers::pi_v<f32> * static_cast<f32>(i) / 8.0f;
        // At i = 2 the cosine is zero and the sine is 1, which puts the top of the loop exactly at
        // the hand. The ellipse spreads mostly forward and back, with only 0.04 to each side.
        return up(s * 0.36f + 0.04f * std::cos(a), centre + radius * std::sin(a), 0.28f + 0.7f * radius * std::cos(a));
      };
      for (int i = 0; i < 8; ++i) seg(at(i), at(i + 1), kLoopTan, 1.1f);
    }
  }

  // The trade chest at its left side.
  const f32 r0 = -0.82f, r1 = -0.38f, u0 = 0.02f, u1 = 0.46f, f0 = -0.18f, f1 = 0.26f;
  for (f32 u : {u0, u1}) {
    const Vec3f c[4] = {m.at(r0, u, f0), m.at(r1, u, f0), m.at(r1, u, f1), m.at(r0, u, f1)};
    for (int i = 0; i < 4; ++i) seg(c[i], c[(i + 1) % 4], chest, 1.1f);
  }
  // These four uprights join the two rectangles drawn above.
  for (f32 r : {r0, r1})
    for (f32 f : {f0, f1}) seg(m.at(r, u0, f), m.at(r, u1, f), chest, 1.1f);
}

}  // namespace

std::optional<FigurePick> draw_merchant(const FigureScene& scene) {
  // Tested first, so a distant merchant adds nothing to the line list.
  if (beyond_cull(kMerchantX, kMerchantZ, scene.eye_x, scene.eye_z, kMerchantCullRadius)) return std::nullopt;
  const BodyFrame fr = body_frame(scene);
  const f32 h = ground_height(kMerchantX, kMerchantZ);
  const bool targeted = is_targeted(scene.world, target::KraaVek{});
  if (targeted)
    draw_target_ring(fr, kMerchantX, kMerchantZ,
                     {0.88f, 0.04f, 1.3f, scale_colour(kScaleGreen, pulse(0.76f, 0.24f, 4.2f, fr.t)), 0.015f, 1.3f});

  const ModelFrame m({kMerchantX, h, kMerchantZ}, merchant_facing(scene.world));
  // The breath is signed, moving the upper body by at most 0.014 up or down.
  const f32 breath = 0.014f * std::sin(2.1f * fr.t);
  draw_model(fr, m, breath, scale_colour(palette_colour(kPaletteShade, scene.palette), 0.92f));

  const ProjectedPoint anchor = project_point(scene.screen, scene.camera, {kMerchantX, h + kMerchantAnchorHeight, kMerchantZ});
  // Has to come before anchor_pick, which divides by the anchor's depth. A NaN depth also ends
  // here.
  if (!(anchor.view.z > 0.45f && anchor.view.z < 95.0f)) return std::nullopt;
  // Only the tag needs the anchor on screen. The pick is still tried, since the box down to the
  // foot may reach into the viewport when the head is outside it.
  if (inside(scene.screen, anchor.screen))
    push_name_tag(scene.lines, "Kraa'Vek \u00b7 MERCHANT", targeted, anchor.screen, 9.6f, kScaleGreen, anchor.distance);
  const ProjectedPoint foot = project_point(scene.screen, scene.camera, {kMerchantX, h, kMerchantZ});
  // The foot is at ground level below the anchor, so the box covers the standing figure. With a
  // focal length of 700 at depth 20, the default rule gives a half width of 23.8.
  return anchor_pick(scene.screen, anchor, foot, AnchorPickRule{}, target::KraaVek{});
}

}  // namespace talvo
