/*
 * Moves the piloted skiff's height with a damped spring in short sub-steps, then turns its pitch
 * once toward a target taken from the ground ahead and behind and from the climb. The skiff must
 * already stand at this frame's position, with previous_ground taken before the move: the
 * difference between the two levels drives the ramp lift and the ground line the sub-steps follow.
 */
#include "client/world/skiff_hover.hpp"

#include <algorithm>
#include <cmath>

#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 GRAVITY = 15.5f;
constexpr f32 SPRING = 34.0f;
constexpr f32 FAST_SPEED = 10.0f;
constexpr f32 PITCH_PROBE = 1.4f;  // ahead of and behind the centre

}  // namespace

u32 hover_substeps(f32 dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return 0;
  const f32 n = std::ceil(dt / HOVER_STEP);
  // The cap is compared as a float, before a huge quotient could overflow the cast. A frame of
  // 1/60 s gives about 1.33, rounded up to 2.
  return n >= static_cast<f32>(HOVER_MAX_STEPS) ? HOVER_MAX_STEPS : std::max(static_cast<u32>(n), 1u);
}

void step_skiff_hover(VectorWorld& world, f32 previous_ground, f32 plane_speed, f32 dt) {
  const u32 n = hover_substeps(dt);
  if (n == 0) return;
  PilotedSkiff& p = world.piloted_skiff;
  const f32 g0 = previous_ground;
  const f32 g1 = skiff_ground_level(p.x, p.z);
  f32 h = p.height;
  f32 v = p.vertical_velocity;

  const f32 r = wading_factors(p.x, h, p.z).primary;
  const bool fast_over_land = plane_speed > FAST_SPEED && r >= 0.99f;

  // Ramp lift: a fast run up rising ground carries the skiff up with it.
  const f32 rate = (g1 - g0) / dt;
  if (fast_over_land && h - g1 <= HOVER_FREE_FALL_ABOVE && rate > 0.05f) {
    // At speed 24 the boost is 1.58, so ground rising 4 a second asks for 6.32 upward.
    const f32 boost = 1.0f + 0.58f * std::clamp((plane_speed - FAST_SPEED) / 14.0f, 0.0f, 1.25f);
    const f32 lift = std::min(9.5f, boost * rate);
    if (v < lift) v += (lift - v) * std::min(1.0f, 16.0f * dt);
  }

  const f32 w = dt / static_cast<f32>(n);
  const f32 damping = 5.8f + 9.0f * (1.0f - r);
  for (u32 i = 1; i <= n; ++i) {
    const f32 ground = g0 + (static_cast<f32>(i) / static_cast<f32>(n)) * (g1 - g0);
    const f32 e = h - ground;
    // Between 0.6 and 1.45 a skiff leaving a ramp feels part of gravity, growing to the full value
    // at 1.45, so the two falling branches meet without a jump.
    if (e > HOVER_FREE_FALL_ABOVE) {
      v -= GRAVITY * w;
    } else if (fast_over_land && e > HOVER_CLEARANCE && v > 0.4f && rate < 0.65f * v) {
      // Leaving a ramp faster than the ground rises: it flies off.
      v += -GRAVITY * std::clamp((e - HOVER_CLEARANCE) / 0.85f, 0.25f, 1.0f) * w;
    } else {
      v += ((HOVER_CLEARANCE - e) * SPRING - damping * v) * w;
    }
    h += v * w;
    if (h < ground + HOVER_MIN_CLEARANCE) {
      h = ground + HOVER_MIN_CLEARANCE;
      v = std::max(v, 0.0f);
    }
  }
  p.height = h;
  p.vertical_velocity = v;

  const f32 fx = std::sin(p.yaw);
  const f32 fz = std::cos(p.yaw);
  const f32 front = skiff_ground_level(p.x + fx * PITCH_PROBE, p.z + fz * PITCH_PROBE);
  const f32 back = skiff_ground_level(p.x - fx * PITCH_PROBE, p.z - fz * PITCH_PROBE);
  const f32 clearance = std::max(h - g1, 0.0f);
  const f32 top_speed = world.seat_skiff == TANDEM_SLOT ? 19.5f : 26.0f;
  const f32 slope = std::clamp(std::atan((front - back) / (2.0f * PITCH_PROBE)), -0.42f, 0.42f) +
                    0.032f * std::clamp(p.forward_speed / top_speed, -0.5f, 1.0f);
  const f32 climb = std::clamp(0.025f * v, -0.35f, 0.42f);
  // Between clearances of 0.7 and 1.45 the target passes from the slope to the climb; at 1.075
  // both count half.
  const f32 s = smoothstep((clearance - 0.7f) / 0.75f);
  const f32 target = s * climb + (1.0f - s) * slope;
  p.pitch_velocity += (-12.5f * p.pitch_velocity + 58.0f * (target - p.pitch)) * dt;
  p.pitch = std::clamp(p.pitch + p.pitch_velocity * dt, -0.48f, 0.48f);
}

}  // namespace talvo
