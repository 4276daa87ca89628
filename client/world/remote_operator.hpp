#pragma once
// Operators as the relay's snapshots list them.
#include <optional>
#include <string>

#include "base/types.hpp"
#include "client/world/world_instant.hpp"
#include "wire/ids.hpp"

namespace talvo {

// Another operator as a snapshot lists it.
struct RemoteOperator {
  std::string entity_key;  // matches snapshot entries
  std::string operator_id;
  std::string alias;
  std::string client_kind;
  std::optional<std::string> class_id;
  std::optional<std::string> equipped_chest_id;
  u64 xp = 0;
  i32 hp = 0;
  i32 max_hp = 0;
  i32 level = 0;
  u32 attack_seq = 0;
  u32 kick_seq = 0;
  i32 mana = 0;
  i32 max_mana = 0;
  u32 phase_ward_secs = 0;
  u32 poisoned_secs = 0;
  u32 cast_complete_seq = 0;
  u32 heal_effect_seq = 0;
  std::optional<AbilityId> casting_ability;
  f32 cast_progress = 0.0f;
  std::optional<u8> skiff_id;
  u8 skiff_seat = 0;
  std::optional<u32> combat_target_mob_id;
  bool sitting = false;
  bool ducking = false;
  bool is_afk = false;
  bool is_linkdead = false;
  bool in_arena = false;
  Instant updated = 0.0;
  f32 x = 0.0f;  // drawn pose, eased toward the server pose
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  f32 server_x = 0.0f;
  f32 server_y = 0.0f;
  f32 server_z = 0.0f;
  f32 server_yaw = 0.0f;
  f32 walk_phase = 0.0f;
  f32 speed = 0.0f;
  f32 attack_flash = 0.0f;  // 1.0 when attack_seq changes
  f32 heal_flash = 0.0f;    // 0.85 at a heal
  f32 kick_flash = 0.0f;    // 1.0 when kick_seq changes
  f32 cast_flash = 0.0f;    // 0.6 when a cast completes
  f32 sit_blend = 0.0f;
  f32 swim_depth = 0.0f;    // how deep it stood in water when first seen
  f32 stride_distance = 0.0f;  // moved since its last wading step or stroke
};

// The local operator's own entry of the last snapshot.
struct SelfEcho {
  std::optional<std::string> class_id;
  i32 mana = 0;
  i32 max_mana = 0;
  u32 phase_ward_secs = 0;
  bool is_afk = false;
};

}  // namespace talvo
