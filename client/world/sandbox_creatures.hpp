#pragma once
// The offline sandbox's creatures, stepped once per world frame while no
// relay session is live: the sidewinders circling the spawn, the large
// snakes and scorpions of the fixed slots, the roaming creatures and the two
// Hall Sentinels that hunt snakes and scorpions near the Hall door. They
// wander, notice the local operator, chase and strike through the rule
// library's rolls; what they do leaves as WorldEvents (appended in group
// order) and sound cues on the world's effect list.
//
// Two generators: the world's own xorshift (sidewinder bites, Sentinel
// strikes) and the rule library's generator passed in as `random` (attack,
// skill-up and damage rolls), so a seeded run repeats exactly.
#include <vector>

#include "base/random.hpp"
#include "base/types.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct VectorWorld;

// What the sandbox steps of one frame read besides the world.
struct SandboxStep {
  f32 dt = 0.0f;
  const OperatorFrameStats& stats;
  bool japanese = false;
  Random& random;
};

// Where the avatar is safe from which creatures, computed once per frame.
struct OperatorShelter {
  bool in_hall = false;     // inside the Hall rectangle, bounds included
  bool in_cave = false;     // down in the cave by (-98, 150.2)
  bool deep_feet = false;   // feet at or below -4
  bool in_shelter = false;  // inside the hut at (235, -195) or its doorway
};

OperatorShelter operator_shelter(const VectorWorld& world);

// A creature of mob_level leaves an operator of operator_level alone: it is
// lower and the gap exceeds max(4, level / 3). Level 0 counts as 1.
bool creature_ignores(u32 mob_level, u32 operator_level);

// Sidewinders, large snakes, scorpions and roaming creatures, in that order.
void step_sandbox_creatures(VectorWorld& world, const SandboxStep& step, std::vector<WorldEvent>& events);

// The two Hall Sentinels: return home, or hunt and cleave the nearest
// sidewinder or scorpion within 26 of the Hall door.
void step_hall_sentinels(VectorWorld& world, f32 dt, std::vector<WorldEvent>& events);

// Something is fighting the operator: offline an aggressive living sandbox
// creature or the hunting sandworm; in relay mode an aggressive relay mob.
bool operator_in_combat(const VectorWorld& world);

}  // namespace talvo
