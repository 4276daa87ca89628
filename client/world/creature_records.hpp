#pragma once
// The world's creatures: the Sentinels, the sandbox's creatures and slots,
// and the relay's creatures.
#include <optional>
#include <string>

#include "base/types.hpp"
#include "client/world/world_instant.hpp"
#include "wire/ids.hpp"

namespace talvo {

enum class WormPhase : u8 { Roaming = 0, Stalking = 1, Breaching = 2, Surfaced = 3, Submerging = 4 };

// A Hall Sentinel, the relay's guard record as drawn and stepped.
struct Sentinel {
  std::string name;
  Instant updated = 0.0;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  f32 target_x = 0.0f;
  f32 target_y = 0.0f;
  f32 target_z = 0.0f;
  f32 target_yaw = 0.0f;
  f32 walk_phase = 0.0f;
  f32 speed = 0.0f;
  f32 home_x = 0.0f;
  f32 home_z = 0.0f;
  f32 home_yaw = 0.0f;
  // Behaviour state of the world view; strike_timer > 0 shows the strike.
  f32 behaviour_timer = 0.0f;
  f32 strike_timer = 0.0f;
  f32 behaviour_value = 0.0f;
  u8 behaviour_state = 0;
  u8 guard_id = 0;
  u32 attack_seq = 0;
  bool seen = false;  // the relay has described this Sentinel
};

// An offline roaming creature. Alive while hp > 0 and respawn_timer <= 0.
struct SandboxCreature {
  i32 hp = 0;
  i32 max_hp = 0;
  f32 home_x = 0.0f;
  f32 home_z = 0.0f;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 gait = 0.0f;
  f32 ground_speed = 0.0f;
  f32 wander_phase = 0.0f;
  f32 attack_cooldown = 1.0f;
  f32 strike = 0.0f;  // cleared by calming
  f32 hit_flash = 0.0f;
  f32 respawn_timer = 0.0f;
  u8 level = 0;
  MobKind kind = MobKind::DesertSnake;
  bool aggro = false;
};

// A large snake (slots 0..5) or desert scorpion (6..19) of the sandbox.
struct CreatureSlot {
  i32 hp = 0;
  i32 max_hp = 0;
  f32 home_x = 0.0f;
  f32 home_z = 0.0f;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 gait = 0.0f;
  f32 ground_speed = 0.0f;
  f32 wander_phase = 0.0f;
  f32 attack_cooldown = 1.0f;
  f32 strike = 0.0f;
  f32 hit_flash = 0.0f;
  f32 respawn_timer = 0.0f;
  u8 level = 0;
  bool aggro = false;
  u8 sentinel_marked = 0;
  bool sentinel_assisted = false;  // its kill gives no loot and no experience
};

// A sandbox desert snake.
struct SidewinderSlot {
  i32 hp = 0;
  i32 max_hp = 0;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 phase = 0.0f;
  f32 strike_timer = 0.0f;
  f32 bite_flash = 0.0f;
  f32 hit_flash = 0.0f;
  f32 death_fade = 0.0f;
  f32 respawn_timer = 0.0f;
  bool aggro = false;
  u8 sentinel_marked = 0;
  bool sentinel_assisted = false;
};

// A relay creature as kept between snapshots.
struct RelayMob {
  std::optional<std::string> target_operator_id;
  Instant updated = 0.0;
  f32 x = 0.0f;
  f32 y = 0.0f;  // ground height
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  f32 server_x = 0.0f;
  f32 server_y = 0.0f;
  f32 server_z = 0.0f;
  f32 server_yaw = 0.0f;
  f32 walk_phase = 0.0f;
  f32 speed = 0.0f;  // smoothed plane speed
  u32 mob_id = 0;
  i32 hp = 0;
  i32 max_hp = 0;
  f32 hit_flash = 0.0f;     // shown while above 0
  f32 strike_timer = 0.0f;  // the creature's own attack
  f32 sandworm_phase_t = 0.0f;
  f32 sandworm_exposure = 0.0f;
  bool aggro = false;
  std::optional<SandwormPhase> sandworm_phase;  // none for every other kind
  MobKind kind = MobKind::DesertSnake;
  u8 level = 0;
};

}  // namespace talvo
