/*
 * Eases the drawn pose of relay-moved figures toward their latest sample and drives their walk
 * cycle. Each smooth_* adapter names its record's fields as template arguments; smooth_record
 * copies them into a MotionSmoother, runs smooth_entity_motion and writes the results back. The
 * state between frames lives in the records alone.
 */
#include "client/world/motion_smoothing.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/world/world_angles.hpp"

namespace talvo {

namespace {

constexpr f32 MAX_LEAD = 0.1f;
constexpr f32 EASE_RATE = 14.0f;

// Copies a record's pose fields into a smoother and back; X, Y, Z, YAW are
// the drawn values, the S* the last sample.
template <class R, f32 R::*X, f32 R::*Y, f32 R::*Z, f32 R::*YAW, f32 R::*SX, f32 R::*SY, f32 R::*SZ, f32 R::*SYAW>
bool smooth_record(R& r, f32 dt, Instant now, f32 stride) {
  // The values are matched to MotionSmoother by position, and nearly all are f32, so a changed
  // field order there would mix them up without a compile error.
  MotionSmoother m{r.updated, r.*X,  r.*Y,  r.*Z,    r.*YAW,       r.vx,   r.vz,
                   r.*SX,     r.*SY, r.*SZ, r.*SYAW, r.walk_phase, r.speed};
  const bool moving = smooth_entity_motion(m, dt, now, stride);
  r.*X = m.shown_x;
  r.*Y = m.shown_y;
  r.*Z = m.shown_z;
  r.*YAW = m.shown_yaw;
  r.walk_phase = m.walk_phase;
  r.speed = m.smoothed_speed;
  return moving;
}

}  // namespace

bool smooth_entity_motion(MotionSmoother& m, f32 dt, Instant now, f32 stride) {
  // A sample stamped later than now gets no lead. One that is 0.25 s old at velocity 4 is carried
  // 0.1 s, or 0.4 units, ahead.
  const f32 lead = now > m.sample_instant ? std::min(static_cast<f32>(now - m.sample_instant), MAX_LEAD) : 0.0f;
  const f32 tx = m.sample_x + m.velocity_x * lead;
  const f32 ty = m.sample_y;
  const f32 tz = m.sample_z + m.velocity_z * lead;
  // At 60 frames a second k is about 0.21. Two half steps cover the same share of the gap as one
  // whole step.
  const f32 k = std::clamp(1.0f - std::exp(-EASE_RATE * dt), 0.0f, 1.0f);

  const f32 dx = tx - m.shown_x;
  const f32 dy = ty - m.shown_y;
  const f32 dz = tz - m.shown_z;
  m.shown_x += k * dx;
  m.shown_y += k * dy;
  m.shown_z += k * dz;

  const f32 w = heading_delta(m.shown_yaw, m.sample_yaw);
  m.shown_yaw = wrap_heading(m.shown_yaw + k * w);

  const f32 reported = std::hypot(m.velocity_x, m.velocity_z);
  // A figure that is pulled along without a reported velocity still gets a speed from its drawn
  // step. The floor on dt avoids a division by zero.
  const f32 observed = std::hypot(k * dx, k * dz) / std::max(dt, 0.0001f) * 0.65f;
  const f32 s = std::isnan(observed) ? reported : std::max(reported, observed);
  m.smoothed_speed = 0.32f * s + 0.68f * m.smoothed_speed;

  if (m.smoothed_speed > 0.16f) {
    // The clamp is in radians per second: stride 2.5 at speed 0.5 gives 1.25, raised to 2.2, and
    // at speed 8 gives 20, cut to 16.
    m.walk_phase = wrap_heading(m.walk_phase + dt * std::clamp(stride * m.smoothed_speed, 2.2f, 16.0f));
  }

  const f32 error = std::hypot(dx, dz);
  const f32 turn = std::fabs(w);
  // The gaps are those from before this frame's step, and height is not among them.
  const f32 largest = std::isnan(turn) ? error : std::max(error, turn);
  return largest > 0.004f || m.smoothed_speed > 0.12f;
}

f32 mob_stride(MobKind kind) {
  static constexpr std::array<f32, 13> STRIDES{3.2f, 2.9f, 4.8f, 5.4f, 3.4f, 2.6f, 2.8f,
                                               4.6f, 3.6f, 3.8f, 3.1f, 2.9f, 2.7f};
  const auto i = static_cast<std::size_t>(kind);
  return i < STRIDES.size() ? STRIDES[i] : OPERATOR_STRIDE;
}

bool smooth_remote_operator(RemoteOperator& op, f32 dt, Instant now) {
  using R = RemoteOperator;
  return smooth_record<R, &R::x, &R::y, &R::z, &R::yaw, &R::server_x, &R::server_y, &R::server_z, &R::server_yaw>(
      op, dt, now, OPERATOR_STRIDE);
}

bool smooth_relay_mob(RelayMob& mob, f32 dt, Instant now) {
  using R = RelayMob;
  return smooth_record<R, &R::x, &R::y, &R::z, &R::yaw, &R::server_x, &R::server_y, &R::server_z, &R::server_yaw>(
      mob, dt, now, mob_stride(mob.kind));
}

bool smooth_sentinel(Sentinel& sentinel, f32 dt, Instant now) {
  using R = Sentinel;
  return smooth_record<R, &R::x, &R::y, &R::z, &R::yaw, &R::target_x, &R::target_y, &R::target_z, &R::target_yaw>(
      sentinel, dt, now, SENTINEL_STRIDE);
}

// A skiff keeps its vertical position in height and server_height, which stand in for the Y pair
// here.
bool smooth_skiff_slot(SkiffSlot& slot, f32 dt, Instant now) {
  using R = SkiffSlot;
  return smooth_record<R, &R::x, &R::height, &R::z, &R::yaw, &R::server_x, &R::server_height, &R::server_z,
                       &R::server_yaw>(slot, dt, now, SKIFF_STRIDE);
}

}  // namespace talvo
