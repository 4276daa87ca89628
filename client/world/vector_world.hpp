#pragma once
// VectorWorld: the whole state of the 3-D world the local operator walks in,
// with the records of its lists. One lives in the client state for the life
// of the program, touched only on the UI thread. In relay mode its lists come
// from the relay's snapshots; offline the same structure runs the sandbox.
//
// Index
//   [SECTION] Records of the lists
//   [SECTION] VectorWorld
//   [SECTION] Construction, mode switch, placement, calm
//
// Other names for the same fields. The world view and renderer documents
// call some of these fields differently; this is the one mapping:
//   frame_instant = previous_frame          world_rng = rng_state
//   character_level = local_level            avatar_velocity = (avatar_vx, avatar_vz)
//   jump_speed = jump_velocity               dive_depth = swim_depth
//   avatar_moving = moving                   auto_walk = auto_run
//   auto_walk_gait = auto_run_mode           under_pier = under_pier_floor
//   north_of_sector_line = in_shoals_sector  follow_alias = auto_follow_alias
//   camera_orbit_yaw = camera_yaw_offset     swing_anim = swing_flash
//   the local hit_flash = hurt_flash         heal_flash (local) = self_heal_flash
//   kick timer = kick_flash                  cast origin = cast_start
//   cast time = cast_duration                cast finish timer = cast_complete_flash
//   fallback target = recall_target          riding_aft_seat = riding_aft
//   seated skiff id / current skiff slot = seat_skiff
//   seat_change_lock = seat_take_grace       reboard_blocked_until = seat_leave_grace_until
//   mount_request = pending_mount            helm_engaged_note = announce_pilot
//   aft_seat_note = announce_aft             SandboxCreatureSlot = CreatureSlot
//   HallSentinel = Sentinel                  SandboxSandwormState = the worm_* fields
//   RemoteOperatorEntry = RemoteOperator     RelayMobEntry = RelayMob
//   the sky's particle list ("SkyFlare", small or great) = sky_streaks (SkyStreak, with_flare)
//   the delayed cue list = sky_flares        emit_particles' with_ring = with_flare
//   a corpse's expires_locally = sandbox_made
//   a ground item's local flag = sandbox_made
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/creature_records.hpp"
#include "client/world/ground_records.hpp"
#include "client/world/remote_operator.hpp"
#include "client/world/skiff_records.hpp"
#include "client/world/sky_records.hpp"
#include "client/world/world_effect.hpp"
#include "client/world/world_instant.hpp"
#include "client/world/world_target.hpp"
#include "proto/regions.hpp"
#include "wire/ids.hpp"
#include "wire/social_records.hpp"
#include "wire/world_states.hpp"

namespace talvo {

// [SECTION] Records of the lists
//
// The records a file may need without the world (skiffs, creatures,
// operators, the ground, the sky, sound cues) are in their own headers.

struct PlanePose {
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
};

enum class FishingState : u8 { Idle = 0, LineOut = 1, Bite = 2 };

inline constexpr u8 NO_CAST = 255;  // cast_kind when no cast runs

// [SECTION] VectorWorld

struct VectorWorld {
  // Entity lists
  std::vector<SandboxCreature> sandbox_creatures;
  std::array<Sentinel, 2> sentinels{};
  std::vector<SkyStreak> sky_streaks;
  std::vector<SkyFlare> sky_flares;
  std::string local_alias = "local_op";
  std::vector<RemoteOperator> remote_operators;
  std::vector<RelayMob> relay_mobs;
  std::vector<WorldCorpse> corpses;
  std::vector<GroundItem> ground_items;
  std::vector<PartyMemberState> party_members;
  std::vector<WorldEffect> frame_effects;
  std::optional<std::string> auto_follow_alias;
  std::optional<std::string> cast_target_name;
  std::array<SkiffSlot, SKIFF_COUNT> skiffs{};
  std::optional<std::string> local_operator_id;
  std::optional<SelfEcho> self_echo;

  // Targeting and seats
  std::optional<WorldTarget> target;
  std::optional<WorldTarget> recall_target;  // only ever hostile
  std::optional<PlanePose> pending_dismount;
  std::optional<Instant> last_corpse_summon;
  std::optional<Instant> seat_leave_grace_until;
  std::optional<Instant> pointer_press_instant;
  std::optional<Instant> previous_frame;
  std::optional<SeatTakeGrace> seat_take_grace;

  // Offline creature slots
  std::array<SidewinderSlot, 6> sidewinders{};
  std::array<CreatureSlot, 20> creature_slots{};  // 0..5 large snakes, 6..19 scorpions

  // Activities, NPCs, cast, randomness
  FishingState fishing_state = FishingState::Idle;
  u8 fishing_spot_kind = 0;
  f32 bobber_x = 0.0f;
  f32 bobber_z = 0.0f;
  f32 fishing_timer = 0.0f;
  std::array<WorldNpcState, 5> npcs{};
  PlanarPosition cast_start{};  // where the running cast began
  u64 rng_state = 0;
  std::array<f32, 12> ability_cooldowns{};
  u64 next_sandbox_corpse_id = 0;
  u64 next_sandbox_ground_id = 0;
  std::optional<ScreenPoint> pointer_click;
  std::optional<ScreenPoint> pointer_press;
  std::optional<ScreenPoint> pointer_drag_origin;

  // Avatar, camera and body
  f32 avatar_x = 0.0f;
  f32 avatar_z = 0.0f;
  f32 avatar_yaw = 0.0f;  // [0, 2pi)
  f32 avatar_vx = 0.0f;
  f32 avatar_vz = 0.0f;
  f32 camera_yaw_offset = 0.0f;
  f32 camera_pitch = 0.0f;     // -0.65..1.48
  f32 camera_distance = 0.0f;  // 0 first person, else 1.2..12
  f32 jump_height = 0.0f;
  f32 jump_velocity = 0.0f;
  f32 sit_blend = 0.0f;
  f32 endurance = 0.0f;  // the OXY pool, 0..100
  f32 cruise_speed = 0.0f;
  f32 swing_timer = 0.0f;
  f32 swing_flash = 0.0f;
  f32 kick_flash = 0.0f;
  f32 hurt_flash = 0.0f;
  f32 cast_elapsed = 0.0f;
  f32 cast_duration = 0.0f;
  f32 cast_complete_flash = 0.0f;
  f32 self_heal_flash = 0.0f;
  u32 self_heal_seq = 0;
  f32 regen_accumulator = 0.0f;
  f32 src_regen_accumulator = 0.0f;
  i32 local_level = 1;

  // Sandbox sandworm (offline only)
  f32 worm_x = 0.0f;
  f32 worm_z = 0.0f;
  f32 worm_yaw = 0.0f;
  f32 worm_speed = 0.0f;
  f32 worm_patrol_param = 0.0f;
  f32 worm_phase_timer = 0.0f;
  f32 worm_close_timer = 0.0f;
  f32 worm_rest_timer = 0.0f;
  i32 worm_hp = 0;
  i32 worm_max_hp = 0;
  f32 worm_bite_timer = 0.0f;
  f32 worm_strike_timer = 0.0f;
  f32 worm_hit_flash = 0.0f;
  f32 worm_respawn_timer = 0.0f;

  PilotedSkiff piloted_skiff{};

  // Timers, tokens and further body state
  f32 seat_cooldown = 0.0f;
  f32 interior_hint_cooldown = 0.0f;
  f32 streak_timer = 0.0f;
  f32 flare_timer = 0.0f;
  f32 drag_distance = 0.0f;
  f32 drag_distance_alt = 0.0f;
  f32 world_clock = 0.0f;  // modulo 10000
  f32 walk_phase = 0.0f;
  u32 ashen_tokens = 0;
  u32 crimson_tokens = 0;
  i32 veskar_standing = 0;
  u32 poison_secs = 0;
  f32 poison_fraction = 0.0f;
  f32 water_tick_accumulator = 0.0f;
  u32 swim_skill = 0;
  f32 swim_depth = 0.0f;
  f32 move_throttle = 0.0f;
  f32 last_water_depth = 0.0f;
  f32 stroke_accumulator = 0.0f;
  f32 drown_accumulator = 0.0f;
  WorldPoint camera_eye{};

  // Flags
  std::optional<u8> seat_skiff;
  std::optional<u8> pending_mount;
  bool grounded = true;
  bool sitting = false;
  bool ducking = false;
  bool auto_run = false;
  bool in_shoals_sector = false;
  bool auto_attack = false;
  bool cast_on_self = false;
  bool worm_struck = false;
  bool worm_engaged = false;
  bool piloting = false;
  bool riding_aft = false;
  bool board_request = false;
  bool announce_pilot = false;
  bool announce_aft = false;
  bool moving = false;
  bool relay_mode = false;
  bool local_afk = false;
  bool in_arena = false;
  bool under_pier_floor = false;
  bool camera_under_water = false;
  u8 auto_run_mode = 0;  // 0 off, 1, 2
  WormPhase worm_phase = WormPhase::Roaming;
  u8 cast_kind = NO_CAST;  // AbilityId index
  u8 drown_stage = 0;

  // Out of line: the members' construction, copies and teardown are compiled
  // once, not in every file that makes one.
  VectorWorld();
  ~VectorWorld();
  VectorWorld(const VectorWorld&);
  VectorWorld(VectorWorld&&);
  VectorWorld& operator=(const VectorWorld&);
  VectorWorld& operator=(VectorWorld&&);
};

// [SECTION] Construction, mode switch, placement, calm

// The world as the client state is built: creature roster, slots, Sentinels,
// skiffs, NPCs, the sandbox sandworm and the avatar at the spawn point.
// `now` stamps every instant set here.
VectorWorld make_vector_world(Instant now);

// The two Sentinels and three skiffs at their starting values.
std::array<Sentinel, 2> initial_sentinels(Instant now);
std::array<SkiffSlot, SKIFF_COUNT> initial_skiffs(Instant now);

// Switches between relay mode and the offline sandbox, keeping only the
// records that belong to the new mode.
void set_world_session(VectorWorld& world, bool relay_mode, std::optional<std::string> local_operator_id,
                       std::string local_alias, Instant now);

// Puts the avatar where the relay or a rule decided. A NaN or infinite
// argument leaves that value unchanged.
void place_avatar(VectorWorld& world, f32 x, f32 y, f32 z, f32 yaw);

// Drops every sandbox creature's aggression (the offline death).
void calm_sandbox_creatures(VectorWorld& world);

// Whether (x, z) lies in the Hall rectangle, bounds included.
bool in_hall_rect(f32 x, f32 z);

}  // namespace talvo
