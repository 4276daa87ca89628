#pragma once
// The tail of the world frame's simulation: the auto-attack swing (a relay
// attack request, or offline a sandbox melee swing), the per-frame step of a
// fishing line that is out, and whether the frame asks for the next one at
// once.
#include <vector>

#include "base/random.hpp"
#include "base/types.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 SWING_RETRY_SECS = 0.65f;
inline constexpr f32 RELAY_SWING_ENDURANCE = 6.0f;

// Seconds between swings for a weapon delay in tenths: at least 1 s.
f32 swing_delay_secs(u32 weapon_delay);

// How close a relay mob of that kind must be for a swing.
f32 relay_swing_reach(MobKind kind);

// Runs while auto-attack is on and the operator is on foot. A target that
// can no longer be fought turns auto-attack off without a line.
void swing_auto_attack(VectorWorld& world, f32 dt, const OperatorFrameStats& stats, bool japanese, Random& random,
                       std::vector<WorldEvent>& events);

// Bits of the avatar's place against the Hall rectangle: 3 z >= 137,
// 2 x >= 42, 1 z <= 173, 0 x <= 62; 15 means inside.
u8 hall_mask(f32 x, f32 z);
inline constexpr u8 HALL_MASK_INSIDE = 15;

// A line out is lost silently inside the Hall or aboard a skiff; otherwise
// the fishing step runs with the frame's key and movement.
void step_fishing_in_frame(VectorWorld& world, u8 hall_mask, bool fishing_pressed, bool moved, f32 dt, bool japanese,
                           std::vector<WorldEvent>& events);

// Something still moves or animates on its own, so the next frame is wanted
// at once: the conditions besides the frame's own busy flag.
bool world_keeps_moving(const VectorWorld& world, bool breath_active);

}  // namespace talvo
