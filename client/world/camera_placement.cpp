/*
 * Computes the frame's view from the avatar's eye, heading, orbit offset and zoom, without
 * changing the world. Body sways or the skiff's tilt feed the pitch and the first-person position,
 * and a distance under 1 returns there. Otherwise the orbit camera is settled in the plane first,
 * against the Hall, the hut or their outer walls, and its height is then found at that final
 * point, since floor and cave ceiling depend on it.
 */
#include "client/world/camera_placement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/clock.hpp"
#include "client/world/camera_input.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 kHutX = 235.0f;
constexpr f32 kHutZ = -195.0f;
constexpr f32 kHutCameraRadius = 3.25f;
constexpr f32 kHutCeilingLow = 3.25f;
constexpr f32 kHutCeilingHigh = 5.51f;
constexpr f32 kHallCeiling = 32.65f;
constexpr f32 kHallMinX = 42.55f, kHallMaxX = 61.45f;
constexpr f32 kHallMinZ = 137.35f, kHallMaxZ = 172.45f;
constexpr f32 kCoastZ = 2140.0f;
constexpr f32 kSeatedOrbitExtra = 1.35f;

f32 smooth(f32 u) { return u * u * (3.0f - 2.0f * u); }

struct Sways {
  f32 lateral = 0.0f;  // sit + swing
  f32 forward = 0.0f;  // swing + ability/hit
  f32 lift = 0.0f;
  f32 pitch = 0.0f;    // first-person pitch when standing
};

Sways body_sways(const VectorWorld& w) {
  Sways s;
  const f32 sit = std::clamp(w.sit_blend, 0.0f, 1.0f);
  // Fully standing and fully seated are both at rest; the sine is 0 at either end, so the sway
  // starts and stops without a jump.
  if (sit > 0.0f && sit < 1.0f) {
    const f32 a = std::sin(PI_F * sit);
    s.lateral += 0.14f * a * std::sin(2.0f * PI_F * 1.25f * sit);
    s.pitch += -0.052f * a;
  }
  if (w.swing_flash > 0.0f) {
    const f32 u = std::clamp(1.0f - w.swing_flash, 0.0f, 1.0f);
    const f32 b = std::sin(PI_F * u);
    s.forward += 0.16f * b;
    s.lateral += -(0.05f * std::sin(2.0f * PI_F * u) + 0.025f * b);
    s.lift += 0.042f * b;
    s.pitch += 0.032f * b;
  }
  // The world keeps no separate ability-animation timer, so that sway rests.
  const f32 m = 0.0f;
  f32 hit_forward = -0.065f * m;
  if (w.hurt_flash > 0.0f) {
    const f32 k = std::sin(PI_F * std::min(w.hurt_flash, 1.0f));
    hit_forward -= 0.075f * k;
    s.pitch += 0.018f * k;
  }
  s.forward += hit_forward;
  s.pitch += 0.024f * m;
  return s;
}

// Pitch and bank of the skiff the avatar sits on.
struct SeatTilt {
  f32 pitch = 0.0f;
  f32 bank = 0.0f;
};
SeatTilt seat_tilt(const VectorWorld& w) {
  if (w.piloting) return {w.piloted_skiff.pitch, w.piloted_skiff.bank};
  // A missing seat falls back to the tandem slot, and the min keeps a slot number inside the
  // array.
  const SkiffSlot& s = w.skiffs[std::min<std::size_t>(w.seat_skiff.value_or(TANDEM_SLOT), SKIFF_COUNT - 1)];
  return {s.pitch, s.bank};
}

// The ceiling over a cave or grotto point, if any.
std::optional<f32> cave_ceiling(f32 px, f32 pz) {
  // Position along the cave axis from (-95, 115) to (-105, 148), as a fraction of its length; 1189
  // is 10 squared plus 33 squared.
  const f32 tau = ((pz - 115.0f) * 33.0f - (px + 95.0f) * 10.0f) / 1189.0f;
  if (tau >= 0.02f) {
    const f32 t = std::min(tau, 1.0f);
    const f32 ax = -95.0f - 10.0f * t, az = 115.0f + 33.0f * t;
    // The half-width is 5.1 up to t = 0.65 and widens to 14 at the end. As t stops at 1, points
    // beyond are measured from the end point.
    const f32 reach = 4.6f + 0.5f + 8.9f * smooth(std::clamp((t - 0.65f) / 0.35f, 0.0f, 1.0f));
    if (std::hypot(px - ax, pz - az) <= reach)
      return 7.2f + 5.6f * smooth(std::clamp((t - 0.6f) / 0.4f, 0.0f, 1.0f)) - 11.5f * smooth(t);
  }
  if (std::hypot(px + 104.0f, pz - 1722.0f) <= 26.6f) return 4.6f;
  if (px >= -180.0f && px <= -128.0f && std::fabs(pz - 1720.0f) <= 3.25f) {
    const TunnelSample s = grotto_tunnel_sample(px, pz);
    return s.floor + 5.6f + 4.8f * smooth(std::clamp((s.t - 0.45f) / 0.55f, 0.0f, 1.0f));
  }
  return std::nullopt;
}

}  // namespace

bool eye_in_hut(WorldPoint e, f32 ground_at_avatar) {
  const f32 y = std::max(e.y - 0.6f, ground_at_avatar);
  if (y < -1.5f || y > 7.21f) return false;
  const f32 dx = std::fabs(e.x - kHutX), dz = e.z - kHutZ;
  // The largest of the three is the distance to an octagon's sides: an offset of 3 on both axes
  // gives 4.24 and is outside, though each axis alone would pass. The second test below adds the
  // doorway strip.
  const f32 octagon = std::max({dx, std::fabs(dz), (dx + std::fabs(dz)) * 0.70710677f});
  return octagon <= 3.85f || (dx <= 1.2f && dz >= 3.2f && dz <= 5.15f);
}

CameraView place_camera(const VectorWorld& w, bool in_hall) {
  CameraView v;
  const Sways sway = body_sways(w);
  const f32 h = w.avatar_yaw;
  v.yaw = wrap_two_pi(h + w.camera_yaw_offset);
  v.yaw_sin = std::sin(v.yaw);
  v.yaw_cos = std::cos(v.yaw);
  const WorldPoint e = avatar_eye_position(w);
  v.eye = e;
  v.ground = ground_height(w.avatar_x, w.avatar_z);
  v.eye_in_hut = eye_in_hut(e, v.ground);

  const bool seated = w.piloting || w.riding_aft;
  const SeatTilt tilt = seated ? seat_tilt(w) : SeatTilt{};
  const f32 d = w.camera_distance;
  f32 extra;
  if (d >= 1.0f) {
    extra = -0.05f * d / 12.0f;
  } else {
    extra = seated ? 0.55f * tilt.pitch : sway.pitch;
  }
  v.pitch = clamp_camera_pitch(w.camera_pitch + extra);

  // The zoom rule yields 0 or at least 1.2, so 1 separates the two modes. Offsets follow the
  // avatar's heading, not the orbited view yaw.
  if (d < 1.0f) {
    const f32 fx = std::sin(h), fz = std::cos(h);
    const f32 rx = std::cos(h), rz = -std::sin(h);
    const f32 f = seated ? 0.0f : sway.forward;
    const f32 r = seated ? 0.22f * tilt.bank : sway.lateral;
    v.camera = {e.x + f * fx + r * rx, seated ? e.y : e.y + sway.lift, e.z + f * fz + r * rz};
    return v;
  }

  const f32 reach = seated ? d + kSeatedOrbitExtra : d;
  f32 px = e.x - reach * v.yaw_sin;
  f32 pz = e.z - reach * v.yaw_cos;
  if (in_hall) {
    px = std::clamp(px, kHallMinX, kHallMaxX);
    pz = std::clamp(pz, kHallMinZ, kHallMaxZ);
  } else if (v.eye_in_hut) {
    const f32 dx = px - kHutX, dz = pz - kHutZ;
    const f32 len = std::hypot(dx, dz);
    // Pulls the point back along its line from the hut's centre: 5 out becomes 3.25. The test also
    // keeps a zero length out of the division.
    if (len > kHutCameraRadius) {
      px = kHutX + dx * (kHutCameraRadius / len);
      pz = kHutZ + dz * (kHutCameraRadius / len);
    }
  } else {
    const PlanarPosition a = resolve_hall_collision(e.x, e.z, px, pz);
    // Starts from the Hall's result, so both walls apply to the same move.
    const PlanarPosition b = resolve_hut_collision(e.x, e.z, a.x, a.z);
    px = b.x;
    pz = b.z;
  }
  const bool deck_floor = e.y >= 1.93f && !w.under_pier_floor;
  const f32 floor = (!deck_floor && pz >= kCoastZ) ? coast_height(px, pz) : ground_height(px, pz);

  const WaterSample water = water_surface(e.x, e.z, world_time_now());
  f32 y, margin;
  if (!seated && water.present && water.depth >= 1.1f && (w.swim_depth > 0.05f || water.surface > e.y)) {
    y = std::max(e.y - 0.55f * d * std::sin(v.pitch) + 0.18f, floor + 0.36f);
    if (water.surface > e.y) {
      // With the eye under water the camera stays 0.08 below the surface, but the floor limit
      // comes last and wins where the bottom is too high.
      y = std::min(y, water.surface - 0.08f);
      y = std::max(y, floor + 0.32f);
    }
    margin = 0.32f;
  } else {
    y = std::max(e.y + 0.28f * reach, floor + 0.75f);
    margin = 0.65f;
  }
  if (in_hall) {
    y = std::min(y, kHallCeiling);
  } else if (v.eye_in_hut) {
    y = std::clamp(y, kHutCeilingLow, kHutCeilingHigh);
  } else if (const std::optional<f32> c = cave_ceiling(px, pz)) {
    // The floor is applied after the ceiling, so in a space too low for both the camera goes up
    // rather than into the ground.
    y = std::max(std::min(y, *c - 0.55f), floor + margin);
  }
  v.camera = {px, y, pz};
  return v;
}

}  // namespace talvo
