/*
 * Draws the sandbox's sidewinders and its sandworm as line segments in the world. For a
 * sidewinder, draw_sidewinders lays twelve spine points along the ground, strokes body, ticks,
 * head and tongue from them, and adds a pick if it is alive. The spine comes first because the
 * head, tongue and pick points are placed from it. The worm's body is drawn elsewhere:
 * draw_sandbox_sandworm gathers the world's worm fields and the result of sandbox_worm_progress
 * into a pose and hands that over.
 */
#include "ui/vector_world/figures/sidewinders.hpp"

#include <cmath>

#include "client/world/vector_world.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/sandworm.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kSidewinderCullRadius = 88.0f;
constexpr f32 kWormCullRadius = 260.0f;
constexpr std::array<Rgba, 4> kSidewinderBody = {{{218, 42, 48}, {225, 28, 40}, {255, 42, 133}, {46, 158, 91}}};
constexpr Rgba kHitBody{255, 245, 235, 255};
// Divisor that turns death_fade into visibility: 0.425 left gives v = 0.5, and larger values clamp
// to 1.
constexpr f32 kDeathFade = 0.85f;

struct Plane {
  f32 x = 0.0f, z = 0.0f;
};

}  // namespace

void draw_sidewinders(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const VectorWorld& w = scene.world;
  const f32 t = fr.t;
  for (std::size_t s = 0; s < w.sidewinders.size(); ++s) {
    const SidewinderSlot& slot = w.sidewinders[s];
    // Positive hp is not enough: a slot still waiting on its respawn timer is treated as dead and
    // shows only while death_fade lasts.
    const bool alive = slot.hp > 0 && slot.respawn_timer <= 0.0f;
    if (!alive && !(slot.death_fade > 0.0f)) continue;
    if (beyond_cull(slot.x, slot.z, scene.eye_x, scene.eye_z, kSidewinderCullRadius)) continue;
    const f32 fs = static_cast<f32>(s);
    // v stays 1 for a live snake. After a death it falls to 0, which flattens the wave, scales the
    // colours and lowers the body by up to 0.05.
    const f32 v = alive ? 1.0f : clamp(slot.death_fade / kDeathFade, 0.0f, 1.0f);
    const f32 sink = 0.05f * (1.0f - v);
    // Lunge strength: a strike_timer of 0.25 or more gives about 0, 0.125 gives the full 1, and 0
    // gives 0 again.
    const f32 c = slot.strike_timer > 0.0f ? std::sin(nan_min(1.0f, 4.0f * slot.strike_timer) * kPi) : 0.0f;
    const Plane f{std::sin(slot.yaw), std::cos(slot.yaw)}, side{std::cos(slot.yaw), -std::sin(slot.yaw)};
    // The lunge pushes the head forward by up to 0.68; the 0.68 * c * a term in d below takes it
    // back towards the tail, so the last point stays put.
    const Plane head{slot.x + 0.68f * c * f.x, slot.z + 0.68f * c * f.z};
    const bool strike = slot.aggro && std::hypot(w.avatar_x - slot.x, w.avatar_z - slot.z) <= 2.5f;

    Vec3f p[12];
    for (int k = 0; k < 12; ++k) {
      const f32 fk = static_cast<f32>(k), a = fk / 11.0f;
      f32 lateral = 0.0f, spacing = 0.24f;
      // In the coiled pose the first wave grows towards the tail while the second sways the head
      // and dies out. The tighter spacing shortens the body from 2.64 to about 1.74 units.
      if (strike) {
        lateral = 0.26f * a * std::sin(2.0f * kPi * 1.15f * a) + 0.14f * (1.0f - a) * std::sin(4.8f * t + 1.15f * fs);
        spacing = 0.1584f;
      } else {
        // The amplitude is read by slot index, so kSidewinderWave needs an entry for every
        // sidewinder. The last factor is 0.38 at both ends and 1 in the middle.
        lateral = std::sin(-0.75f * fk + (slot.aggro ? 10.5f : 6.5f) * t + 1.15f * fs) * kSidewinderWave[s] *
                  (1.0f - 0.32f * a) * (0.38f + 0.62f * std::sin(kPi * a));
      }
      lateral *= v;
      const f32 d = spacing * fk + 0.68f * c * a;
      // The front five points lift on a squared falloff: when striking, 0.38 at the head, about
      // 0.24 at the next point and 0.015 at the fifth.
      const f32 rise = slot.aggro && k <= 4 ? (strike ? 0.38f : 0.18f) * (1.0f - fk / 5.0f) * (1.0f - fk / 5.0f) * v : 0.0f;
      const f32 x = head.x - d * f.x - lateral * side.x, z = head.z - d * f.z - lateral * side.z;
      // The ground is sampled at the point after its sideways shift, so the body follows the
      // terrain under the wave.
      p[k] = {x, ground_height(x, z) + 0.06f + rise - sink, z};
    }

    const WorldTarget own = target::SandboxDesertSnake{s};
    const Rgba aggro_colour = palette_colour(kPaletteAccent, scene.palette);
    if (alive && is_targeted(w, own))
      draw_target_ring(fr, slot.x, slot.z,
                       {0.56f + 0.04f * std::sin(3.8f * t), 0.035f, 1.5f,
                        scale_colour(aggro_colour, pulse(0.75f, 0.25f, 4.6f, t)), 0.02f, 1.2f});
    const bool hit = slot.hit_flash > 0.0f;
    const Rgba body = hit ? kHitBody : scale_colour(slot.aggro ? aggro_colour : palette_colour(kSidewinderBody, scene.palette), v);
    const Rgba tick =
        hit ? palette_colour(kPaletteSignal, scene.palette) : scale_colour(palette_colour(kPaletteLine, scene.palette), v);
    const Rgba tongue = scale_colour(palette_colour(kArmourColour, scene.palette), v);

    for (int i = 0; i <= 10; ++i) {
      // A dead snake loses its odd segments, which makes the dashes, and the ticks on them as
      // well.
      if (!alive && i % 2 != 0) continue;
      fr.segment(p[i], p[i + 1], body, 0.028f, 1.15f);
      if (i < 1 || i > 8) continue;
      f32 factor = 0.0f;
      // An angry snake has long ticks at points 1 to 3 and normal ones at 5 and 7; a calm one has
      // normal ticks at 1, 3, 5 and 7.
      if (slot.aggro && i < 4)
        factor = 1.75f;
      else if (i % 2 == 1)
        factor = 1.0f;
      if (factor == 0.0f) continue;
      const f32 h = (1.0f - static_cast<f32>(i) / 12.0f) * 0.11f * factor;
      const Vec3f hs{h * side.x, 0.02f, h * side.z};
      fr.segment({p[i].x - hs.x, p[i].y + 0.02f, p[i].z - hs.z}, p[i] + hs, tick, 0.032f, 1.0f);
    }

    Plane d = f;
    // A calm head points along the first body segment and so swings with the wave, while an angry
    // one keeps to the yaw. The length floor avoids dividing by zero if both points coincide.
    if (!slot.aggro) {
      const f32 dx = p[0].x - p[1].x, dz = p[0].z - p[1].z;
      const f32 len = nan_max(std::hypot(dx, dz), 0.0001f);
      d = {dx / len, dz / len};
    }
    const Plane q{d.z, -d.x};
    auto around = [&](f32 along, f32 across, f32 up) {
      return Vec3f{p[0].x + along * d.x + across * q.x, p[0].y + up, p[0].z + along * d.z + across * q.z};
    };
    const Vec3f tip = around(0.25f, 0.0f, 0.02f + 0.09f * c);
    const Vec3f left = around(0.06f, -0.15f, 0.03f), right = around(0.06f, 0.15f, 0.03f);
    const Vec3f back = around(-0.08f, 0.0f, 0.035f);
    for (const auto& [a, b] : {std::pair{tip, left}, {tip, right}, {left, back}, {right, back}, {left, right}})
      fr.segment(a, b, body, 0.025f, 1.2f);
    // A calm tongue shows for 45% of its cycle, shifted by slot so the snakes do not flick
    // together; an angry one stays out.
    if (alive && (slot.aggro || fract(0.67f * fs + 1.35f * t) < 0.45f)) {
      const Vec3f base{tip.x + 0.14f * d.x, tip.y + 0.03f * std::sin(28.0f * t + fs), tip.z + 0.14f * d.z};
      const Vec3f prong_l{base.x + 0.09f * d.x - 0.055f * q.x, base.y + 0.015f, base.z + 0.09f * d.z - 0.055f * q.z};
      const Vec3f prong_r{base.x + 0.09f * d.x + 0.055f * q.x, base.y - 0.01f, base.z + 0.09f * d.z + 0.055f * q.z};
      fr.segment(tip, base, tongue, 0.022f, 1.0f);
      fr.segment(base, prong_l, tongue, 0.022f, 1.0f);
      fr.segment(base, prong_r, tongue, 0.022f, 1.0f);
    }
    if (!alive) continue;
    // The snout goes first because the pick takes its depth from the first point.
    const Vec3f refs[4] = {tip, p[2], p[5], p[9]};
    if (auto pick = body_pick(fr, refs, BodyPickRule{52.0f, 0.42f, 12.0f, 44.0f}, PickDepthFrom::FirstPoint, own))
      picks.push_back(std::move(*pick));
  }
}

// Scales the timer by the length of the phase and clamps it to 0..1; stalking reads its own timer.
// Exposure eases up while breaching, holds at 1 on the surface and eases back down while
// submerging.
WormProgress sandbox_worm_progress(WormPhase phase, f32 phase_timer, f32 stalk_timer) {
  auto unit = [](f32 v) { return clamp(v, 0.0f, 1.0f); };
  switch (phase) {
    case WormPhase::Roaming: return {0.0f, 0.0f};
    case WormPhase::Stalking: return {unit(stalk_timer / 0.85f), 0.0f};
    case WormPhase::Breaching: {
      const f32 s = unit(phase_timer / 0.45f);
      return {s, smoothstep(s)};
    }
    case WormPhase::Surfaced: return {unit(phase_timer / 6.5f), 1.0f};
    case WormPhase::Submerging: {
      const f32 s = unit(phase_timer / 1.8f);
      return {s, 1.0f - smoothstep(s)};
    }
  }
  // Reached only by a value outside the listed phases, which then counts as fully hidden.
  return {};
}

std::optional<FigurePick> draw_sandbox_sandworm(const FigureScene& scene) {
  const VectorWorld& w = scene.world;
  if (w.worm_hp <= 0) return std::nullopt;
  if (beyond_cull(w.worm_x, w.worm_z, scene.eye_x, scene.eye_z, kWormCullRadius)) return std::nullopt;
  const Rgba colour = level_colour(scene.operator_level, kSandwormLevel);
  const WormProgress pr = sandbox_worm_progress(w.worm_phase, w.worm_phase_timer, w.worm_close_timer);
  // The pose is filled by position, so these values must keep the order of SandwormPose's fields.
  const SandwormPose pose{w.worm_x,    w.worm_z,        w.worm_yaw,        static_cast<u8>(w.worm_phase),
                          pr.progress, pr.exposure,     w.worm_engaged,    w.worm_hit_flash,
                          w.worm_strike_timer};
  const WorldTarget own = target::SandboxSandworm{};
  return draw_sandworm(scene, pose, own, is_targeted(w, own), colour);
}

}  // namespace talvo
