#pragma once
// Turning melee auto-attack on and off from the Q key (or the controller):
// whether the current target may be fought, the first swing's delay, and
// one log line for every outcome in the client's language.
#include <vector>

#include "base/types.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct VectorWorld;

// Runs on a frame whose auto-attack input was pressed; pushes one log line.
void toggle_auto_attack(VectorWorld& world, bool japanese, std::vector<WorldEvent>& events);

// The current target is a creature that can be fought now: a sandbox snake
// slot, creature slot or roaming creature alive and not respawning, or a
// relay mob with hit points (never the sandworm).
bool target_is_living_hostile(const VectorWorld& world);

// What the controller's X button does this frame.
enum class PadXAction : u8 { Interact, FishingCast, AutoAttack };

// interaction_on_offer: a skiff to board, the portal, a Hall NPC, a corpse
// or a ground item is in reach this frame.
PadXAction route_pad_x_button(const VectorWorld& world, bool interaction_on_offer);

}  // namespace talvo
