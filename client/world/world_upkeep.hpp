#pragma once
// The per-frame aging of everything that only runs down: sky particles and
// their delayed cues, the ambient particle timers, ability cooldowns, the
// drawn motion, timers and water sounds of other operators, relay mobs and
// the Hall Sentinels, corpses, the local animation timers and the facing of
// the fixed NPCs. Runs only in frames that simulate (dt > 0).
#include "base/types.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct VectorWorld;

// now: one monotonic reading shared by every figure of the frame. Sets
// frame_busy when something visibly changed; never clears it. Sound cues go
// to world.frame_effects.
void step_world_upkeep(VectorWorld& world, f32 dt, Instant now, bool& frame_busy);

// The sound kind of a sky flare's delayed cue (played with its variant set).
inline constexpr u8 DELAYED_FLARE_SOUND = 12;

// Other operators' water sounds are heard this far (3-D).
inline constexpr f32 REMOTE_WATER_SOUND_RANGE = 38.0f;

}  // namespace talvo
