#pragma once
// The local operator's body, ticked once per world frame: the cast under
// way (timed, broken by moving, jumping or boarding), scorpion venom,
// hit-point and SRC regeneration out of combat, swimming and meditation
// practice, and breath under water until the operator drowns. Everything
// leaves as WorldEvents that the in-world screen applies after the frame.
#include <vector>

#include "base/random.hpp"
#include "base/types.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 CAST_DRIFT_LIMIT = 0.15f;
inline constexpr f32 HP_REGEN_PERIOD = 4.0f;
inline constexpr f32 SRC_REGEN_PERIOD = 6.0f;
inline constexpr f32 SWIM_PRACTICE_PERIOD = 2.2f;
inline constexpr u8 DROWNING_WARNING_SOUND = 16;

// What the vitals steps of one frame read besides the world.
struct VitalsStep {
  f32 dt = 0.0f;
  const OperatorFrameStats& stats;
  bool in_combat = false;
  Random& random;
};

// Both modes: breaks the cast or runs it on; offline a finished cast leaves
// as a CompleteCast event.
void tick_casting(VectorWorld& world, f32 dt, std::vector<WorldEvent>& events);

// Offline: one point of venom damage each time the ticks left cross a
// multiple of 3, never the last hit point.
void tick_poison(VectorWorld& world, f32 dt, const OperatorFrameStats& stats, std::vector<WorldEvent>& events);

// Hit points every 4 s out of combat (not while swinging on foot).
void tick_hp_regeneration(VectorWorld& world, const VitalsStep& step, std::vector<WorldEvent>& events);

// Offline: a swimming skill roll per 2.2 s of moving through deep water.
void tick_swim_practice(VectorWorld& world, const VitalsStep& step, std::vector<WorldEvent>& events);

// Offline: SRC every 6 s out of combat, more in the oasis pool; meditation
// practice while seated.
void tick_src_regeneration(VectorWorld& world, const VitalsStep& step, std::vector<WorldEvent>& events);

// Both modes: the OXY meter and drowning. Returns the breath-active flag
// (under water, or the meter not full) that keeps the frame repainting.
bool tick_breath_and_drowning(VectorWorld& world, f32 dt, const OperatorFrameStats& stats, bool japanese,
                              std::vector<WorldEvent>& events);

}  // namespace talvo
