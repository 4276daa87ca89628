#pragma once
// The piloted skiff's hover, once per frame: a damped spring holds it 0.6
// above the ground or the spawn lagoon, gravity takes over above 1.45, fast
// runs up rising ground throw it off ramps, and a second spring tips its nose
// to the slope and to its climb.
#include "base/types.hpp"

namespace talvo {

struct VectorWorld;

// Sub-steps of at most 0.0125 s, never more than ten: a long frame takes ten
// longer steps rather than more of them.
inline constexpr f32 HOVER_STEP = 0.0125f;
inline constexpr u32 HOVER_MAX_STEPS = 10;
inline constexpr f32 HOVER_CLEARANCE = 0.6f;
inline constexpr f32 HOVER_FREE_FALL_ABOVE = 1.45f;
inline constexpr f32 HOVER_MIN_CLEARANCE = 0.18f;

// How many sub-steps a frame of dt seconds takes (0, nothing to do, for dt
// at or below 0 and for a NaN or infinite dt).
u32 hover_substeps(f32 dt);

// Updates piloted_skiff's height, vertical velocity, pitch and pitch
// velocity. previous_ground is the skiff's ground level before this frame's
// move; plane_speed its horizontal speed (0 while an idle skiff settles).
void step_skiff_hover(VectorWorld& world, f32 previous_ground, f32 plane_speed, f32 dt);

}  // namespace talvo
