#pragma once
// The local avatar's movement for one frame: controller look, sitting,
// auto-follow, walking over the terrain (or the skiff step while seated),
// swimming depth, the sector line, jumping and falling, boarding by a jump,
// vaulting out of a seat, and the water sounds of its own body.
#include <optional>
#include <vector>

#include "base/types.hpp"
#include "client/world/movement_controls.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 WALK_SPEED = 8.2f;           // one axis
inline constexpr f32 WALK_SPEED_DIAGONAL = 8.774f;  // forward and strafe together
inline constexpr f32 SWIM_IMMERSION = 1.1f;
inline constexpr f32 WADE_IMMERSION = 0.32f;
inline constexpr f32 STEP_RISE = 0.45f;
inline constexpr f32 STEP_SLOPE = 0.9f;
// A move shorter than this has its rise measured over this much of the
// path (ending where it ends), so a slope walks the same at every frame rate.
inline constexpr f32 STEP_SPAN = STEP_RISE / STEP_SLOPE;
inline constexpr f32 LEDGE_DROP = 0.3f;
inline constexpr f32 JUMP_SPEED = 6.8f;
inline constexpr f32 JUMP_GRAVITY = 18.0f;
inline constexpr f32 JUMP_ENDURANCE = 12.0f;
inline constexpr f32 SECTOR_LINE_Z = 2080.0f;
inline constexpr f32 FOLLOW_GIVE_UP = 120.0f;

// Sound kinds of water under a body (the world's sound cue numbering).
enum class WaterSound : u8 { Splash = 17, WadingStep = 18, SwimStroke = 19 };

// Water over feet at `feet` height at (x, z); 0 on the pier deck or ramp,
// on dry ground and where the feet are far under the water's floor.
f32 immersion_depth(f32 x, f32 z, f32 feet);

// The northward sea current at the avatar's place while it swims there; zero
// when it does not swim, near the pier or in a sheltered channel.
struct PlaneVector {
  f32 x = 0.0f;
  f32 z = 0.0f;
};
PlaneVector sea_current(const VectorWorld& world, f32 world_clock);

// The speed factor of water at immersion i for a swimmer of skill k (0..200).
f32 water_speed_factor(f32 immersion, u32 swim_skill, bool ducking);

// Whether a walking move from support g0 to g1 over plane distance h is
// taken: low rises and gentle slopes always; steeper ones only by an
// airborne avatar that clears them, never up a canyon wall or out of the
// pass corridor.
struct StepTerrain {
  f32 g0 = 0.0f;     // support before the move
  f32 g1 = 0.0f;     // support after it
  f32 h = 0.0f;      // plane distance
  f32 feet = 0.0f;   // feet height before the move
  f32 z = 0.0f;      // z of the end point
  f32 canyon_wall = 0.0f;       // canyon wall height at the end point
  bool outside_corridor = false;  // the end point lies outside the pass corridor
  bool grounded = true;
  // For a move shorter than STEP_SPAN: the support at its end less the
  // support STEP_SPAN back along it. A kerb still counts as one step.
  std::optional<f32> span_rise;
};
bool step_accepted(const StepTerrain& step);

// A grounded avatar whose support drops by more than LEDGE_DROP, out of deep
// water and not under the pier, starts to fall.
bool steps_off_ledge(f32 g0, f32 g, bool grounded, bool under_pier, bool deep_water);

// One frame of the avatar. now is the frame's monotonic reading (boarding
// and vault stamps); the swimming skill is world.swim_skill, which the frame
// refreshes. Log lines go to events, sound cues to world.frame_effects;
// frame_busy is set when something moved.
void step_avatar_movement(VectorWorld& world, const MovementControls& controls, f32 dt, Instant now, bool japanese,
                          std::vector<WorldEvent>& events, bool& frame_busy);

}  // namespace talvo
