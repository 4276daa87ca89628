#pragma once
// Helpers shared by the world model's tests.
#include <string>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_event.hpp"

namespace talvo::test {

// Open dry desert: no water, no walls, gentle dunes.
inline constexpr f32 DRY_X = 300.0f;
inline constexpr f32 DRY_Z = 400.0f;

// A dry spot in the open desert.
inline constexpr f32 DRY_SPOT_X = 120.0f;
inline constexpr f32 DRY_SPOT_Z = -60.0f;

// The tide is at its highest at world time 0.
inline constexpr f64 HIGH_TIDE = 0.0;

// The texts of the log lines among `events`.
inline std::vector<std::string> lines(const std::vector<WorldEvent>& events) {
  std::vector<std::string> out;
  for (const WorldEvent& e : events) {
    if (const auto* l = std::get_if<world_event::LogLine>(&e)) out.push_back(l->text);
  }
  return out;
}

// Every sandbox creature, slot creature and the sandworm dead, so a test
// brings to life only what it needs.
inline void kill_sandbox_creatures(VectorWorld& w) {
  for (auto& s : w.sidewinders) s.hp = 0;
  for (auto& s : w.creature_slots) s.hp = 0;
  for (auto& c : w.sandbox_creatures) c.hp = 0;
  w.worm_hp = 0;
}

}  // namespace talvo::test
