#pragma once
// Helpers shared by the world model's tests.
#include "client/world/vector_world.hpp"

namespace talvo::test {

// Every sandbox creature, slot creature and the sandworm dead, so a test
// brings to life only what it needs.
inline void kill_sandbox_creatures(VectorWorld& w) {
  for (auto& s : w.sidewinders) s.hp = 0;
  for (auto& s : w.creature_slots) s.hp = 0;
  for (auto& c : w.sandbox_creatures) c.hp = 0;
  w.worm_hp = 0;
}

}  // namespace talvo::test
