/*
 * Derives a camera offset from the plane distance between the avatar's eye and the sandworm
 * threat. camera_tremor gives up early indoors or without a threat, takes the size from
 * tremor_amplitude and spreads it over three axes with sines of the world clock. It stores
 * nothing, so the same world state gives the same offset.
 */
#include "client/world/camera_tremor.hpp"

#include <algorithm>
#include <cmath>

#include "base/float.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_view.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

constexpr f32 kReach = 45.0f;    // no shake beyond
constexpr f32 kCalm = 6.0f;      // full strength within
constexpr f32 kNearBoost = 18.0f;
constexpr f32 kCap = 0.3f;

}  // namespace

InteriorArea avatar_interior_area(const VectorWorld& w) {
  const AvatarState& avatar = avatar_of(w);
  const WorldPoint eye = avatar_eye_position(w);
  return interior_area_at(eye.x, ground_height(avatar.avatar_x, avatar.avatar_z) + avatar.jump_height, eye.z);
}

f32 tremor_amplitude(f32 distance, f32 radius, bool active) {
  if (!std::isfinite(distance) || distance > kReach) return 0.0f;
  const f32 e = std::max(distance, 0.0f);
  const f32 u = std::max(e - kCalm, 0.0f);
  const f32 f = std::clamp(1.0f - u / 39.0f, 0.0f, 1.0f);
  f32 k = 1.0f;
  if (!(e > kNearBoost)) {
    // The boost is 2.55 within 6 and fades to exactly 1 at 18, where u is 12, so there is no jump
    // at the edge.
    const f32 g = std::clamp(1.0f - u / 12.0f, 0.0f, 1.0f);
    k = 1.0f + 1.55f * g * g;
  }
  const f32 s = 0.55f + 0.45f * std::min(std::max(radius / 15.2f, 0.0f), 1.15f);
  const f32 m = active ? 1.3f : 1.0f;
  // With radius 15.2, s is 1; an active ring within 6 gives 1.3 * 2.55 * 0.095 = 0.315, cut to
  // 0.3.
  return std::min(kCap, m * s * k * 0.095f * f * f);
}

CameraTremor camera_tremor(const VectorWorld& w) {
  CameraTremor out;
  if (avatar_interior_area(w) != InteriorArea::outdoors) return out;
  const std::optional<SandwormThreat> threat = sandworm_threat(w);
  if (!threat) return out;
  const WorldPoint eye = avatar_eye_position(w);
  const f32 d = std::hypot(eye.x - threat->x, eye.z - threat->z);
  // Set before the zero test: at exactly 45 the offset is 0 but repainting goes on.
  out.wants_repaint = d <= kReach;
  const f32 a = tremor_amplitude(d, threat->radius, threat->active);
  if (a == 0.0f) return out;
  const f32 t = view_of(w).world_clock;
  out.dx = a * (0.62f * std::sin(29.0f * t) + 0.38f * std::cos(47.3f * t + 0.9f));
  out.dy = 1.18f * a * (0.7f * std::sin(37.5f * t + 0.4f) + 0.3f * std::sin(61.0f * t));
  out.dz = 0.85f * a * (0.58f * std::cos(23.7f * t + 1.7f) + 0.42f * std::sin(43.1f * t));
  return out;
}

}  // namespace talvo
