#pragma once
// Drawn motion of the figures the relay moves (other operators, relay mobs,
// the Hall Sentinels online, the skiffs). The relay sends sparse samples;
// each frame the drawn pose glides toward the last sample carried forward by
// its velocity (at most 0.1 s ahead), with a time constant of 1/14 s that
// does not depend on the frame rate, and the walk cycle follows the speed.
#include "base/types.hpp"
#include "client/world/creature_records.hpp"
#include "client/world/remote_operator.hpp"
#include "client/world/skiff_records.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

// The smoothing state of one figure. The records keep these values under
// their own field names; the smooth_* adapters below copy them in and out.
struct MotionSmoother {
  Instant sample_instant = 0.0;
  f32 shown_x = 0.0f;
  f32 shown_y = 0.0f;
  f32 shown_z = 0.0f;
  f32 shown_yaw = 0.0f;  // [0, 2pi)
  f32 velocity_x = 0.0f;
  f32 velocity_z = 0.0f;
  f32 sample_x = 0.0f;
  f32 sample_y = 0.0f;
  f32 sample_z = 0.0f;
  f32 sample_yaw = 0.0f;
  f32 walk_phase = 0.0f;  // [0, 2pi)
  f32 smoothed_speed = 0.0f;
};

// Walk-cycle radians per unit of speed.
inline constexpr f32 OPERATOR_STRIDE = 2.5f;
inline constexpr f32 SENTINEL_STRIDE = 2.5f;
inline constexpr f32 SKIFF_STRIDE = 1.0f;

// One frame: dt the frame step, now one clock reading shared by every figure
// of the frame. True while the figure still converges or moves.
bool smooth_entity_motion(MotionSmoother& smoother, f32 dt, Instant now, f32 stride);

// The stride of a relay mob by its kind.
f32 mob_stride(MobKind kind);

bool smooth_remote_operator(RemoteOperator& op, f32 dt, Instant now);
bool smooth_relay_mob(RelayMob& mob, f32 dt, Instant now);
bool smooth_sentinel(Sentinel& sentinel, f32 dt, Instant now);
bool smooth_skiff_slot(SkiffSlot& slot, f32 dt, Instant now);

}  // namespace talvo
