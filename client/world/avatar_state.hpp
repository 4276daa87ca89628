#pragma once
// AvatarState: the local operator's avatar in the world, its place, motion,
// body timers, pools, tokens and standing. Part of `VectorWorld`; a file that
// reads only these includes this header and takes the part with `avatar_of`.
#include "base/types.hpp"

namespace talvo {

struct VectorWorld;

struct AvatarState {
  // Place and motion
  f32 avatar_x = 0.0f;
  f32 avatar_z = 0.0f;
  f32 avatar_yaw = 0.0f;  // [0, 2pi)
  f32 avatar_vx = 0.0f;
  f32 avatar_vz = 0.0f;
  f32 jump_height = 0.0f;
  f32 jump_velocity = 0.0f;
  f32 sit_blend = 0.0f;
  f32 cruise_speed = 0.0f;
  f32 walk_phase = 0.0f;
  f32 move_throttle = 0.0f;

  // Body timers and pools
  f32 endurance = 0.0f;  // the OXY pool, 0..100
  f32 swing_timer = 0.0f;
  f32 swing_flash = 0.0f;
  f32 kick_flash = 0.0f;
  f32 hurt_flash = 0.0f;
  f32 self_heal_flash = 0.0f;
  u32 self_heal_seq = 0;
  f32 regen_accumulator = 0.0f;
  f32 src_regen_accumulator = 0.0f;
  i32 local_level = 1;
  u32 poison_secs = 0;
  f32 poison_fraction = 0.0f;

  // Water
  f32 water_tick_accumulator = 0.0f;
  u32 swim_skill = 0;
  f32 swim_depth = 0.0f;
  f32 last_water_depth = 0.0f;
  f32 stroke_accumulator = 0.0f;
  f32 drown_accumulator = 0.0f;
  u8 drown_stage = 0;

  // Tokens and standing
  u32 ashen_tokens = 0;
  u32 crimson_tokens = 0;
  i32 veskar_standing = 0;

  // Flags
  bool grounded = true;
  bool sitting = false;
  bool ducking = false;
  bool auto_run = false;
  bool in_shoals_sector = false;
  bool auto_attack = false;
  bool piloting = false;
  bool riding_aft = false;
  bool moving = false;
  bool local_afk = false;
  bool in_arena = false;
  bool under_pier_floor = false;
  u8 auto_run_mode = 0;  // 0 off, 1, 2
};

// The avatar part of a world whose whole definition the caller need not see.
AvatarState& avatar_of(VectorWorld& world);
const AvatarState& avatar_of(const VectorWorld& world);

// Puts the avatar where the relay or a rule decided. A NaN or infinite
// argument leaves that value unchanged.
void place_avatar(VectorWorld& world, f32 x, f32 y, f32 z, f32 yaw);

}  // namespace talvo
