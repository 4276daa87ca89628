#pragma once
// The offline sandbox's ancient sandworm, stepped once per world frame
// while no relay session is live. It patrols a closed path through the
// dunes, hunts an unsheltered operator who comes within 42, erupts under
// one it stays close to for 0.85 s (throwing a rider off a sand skiff),
// crushes whoever stands within 6.8 while surfaced, dives and returns to
// its patrol. Its lines and damage leave as WorldEvents, its strikes as
// sound cues.
#include <vector>

#include "base/types.hpp"
#include "client/world/sandbox_creatures.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 WORM_PATROL_SPEED = 7.5f;
inline constexpr f32 WORM_HUNT_SPEED = 15.2f;
inline constexpr f32 WORM_STRIKE_REACH = 6.8f;

// Whether the worm leaves the operator alone where it stands: indoors, by
// the hut, in a protected zone or the Hall, or already down.
bool sheltered_from_sandworm(const VectorWorld& world, i32 operator_hp);

// `now` stamps the skiff slot a thrown pilot leaves behind.
void step_sandbox_sandworm(VectorWorld& world, const SandboxStep& step, Instant now, std::vector<WorldEvent>& events);

}  // namespace talvo
