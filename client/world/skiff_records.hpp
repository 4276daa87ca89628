#pragma once
// The sand skiffs as the world keeps them.
#include <cstddef>
#include <optional>
#include <string>

#include "base/types.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

inline constexpr std::size_t SKIFF_COUNT = 3;
inline constexpr u8 TANDEM_SLOT = 2;

// One sand skiff. Slots 0 and 1 are single-seat, slot 2 the tandem.
struct SkiffSlot {
  std::optional<std::string> pilot_id;
  std::optional<std::string> pilot_alias;
  std::optional<std::string> passenger_id;
  std::optional<std::string> passenger_alias;
  Instant updated = 0.0;
  f32 x = 0.0f;
  f32 height = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  f32 server_x = 0.0f;
  f32 server_height = 0.0f;
  f32 server_z = 0.0f;
  f32 server_yaw = 0.0f;
  f32 walk_phase = 0.0f;
  f32 speed = 0.0f;  // smoothed plane speed
  f32 hover_height = 0.0f;
  f32 vertical_velocity = 0.0f;
  f32 pitch = 0.0f;
  f32 pitch_velocity = 0.0f;
  f32 forward_speed = 0.0f;
  f32 side_speed = 0.0f;
  f32 bank = 0.0f;
  bool is_tandem = false;
  u8 skiff_id = 0;  // the slot index; also the phase of its bobbing
};

// The live pose of the skiff being piloted (offline: slot 0's pose even when
// nobody pilots it).
struct PilotedSkiff {
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 height = 0.0f;
  f32 vertical_velocity = 0.0f;
  f32 pitch = 0.0f;
  f32 pitch_velocity = 0.0f;
  f32 forward_speed = 0.0f;
  f32 side_speed = 0.0f;
  f32 bank = 0.0f;
};

struct SeatTakeGrace {
  u8 skiff_slot = 0;
  bool aft = false;
  Instant until = 0.0;
};

}  // namespace talvo
