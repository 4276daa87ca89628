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

#include "base/json_value.hpp"
#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/world_target.hpp"
#include "proto/regions.hpp"
#include "wire/ids.hpp"
#include "wire/item_shapes.hpp"
#include "wire/item_stack.hpp"
#include "wire/social_records.hpp"
#include "wire/world_states.hpp"

namespace talvo {

// Instants are monotonic seconds (Clock::monotonic_seconds); every operation
// that stamps one takes `now` from its caller, so tests step time exactly.
using Instant = f64;

// [SECTION] Records of the lists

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

// A corpse: made by the sandbox (offline) or mirrored from the relay.
struct WorldCorpse {
  std::string name;
  std::vector<std::optional<std::string>> items;  // one per loot slot
  std::vector<ItemContents> slot_contents;
  ItemContents held_contents;
  std::optional<std::string> owner_operator_id;  // "offline_local" for the local sandbox corpse
  std::optional<ItemStack> held_item;
  std::optional<f32> empty_timer;
  JsonValue worn_json;  // null for creature corpses
  JsonValue bags_json;
  u64 corpse_id = 0;
  i64 coins = 0;
  u64 lost_xp = 0;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 age_secs = 0.0f;
  f32 decay_secs = 0.0f;
  bool has_loot = false;
  bool is_player_corpse = false;
  bool rezzed = false;
  bool sandbox_made = false;
  MobKind mob_kind = MobKind::DesertSnake;
  u8 level = 0;
};

struct GroundItem {
  std::string id_key;
  ItemContents contents;
  u64 ground_id = 0;
  u32 count = 1;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  bool sandbox_made = false;
};

struct SkyStreak {
  f32 dir_x = 0.0f;  // unit direction
  f32 dir_y = 0.0f;
  f32 dir_z = 0.0f;
  f32 age = 0.0f;
  f32 life = 0.0f;
  f32 size = 0.0f;  // angular radius
  f32 start_angle = 0.0f;
  f32 spin = 0.0f;  // angular speed
  f32 angle = 0.0f;
  bool with_flare = false;
};

struct SkyFlare {
  f32 life = 0.0f;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  bool active = false;
};

// One sound cue gathered during a frame: the sound kind byte, its variant
// flag, for a placed sound where it is, and a splash's strength (0..1).
struct WorldEffect {
  u8 sound_kind = 0;
  bool variant = false;
  std::optional<WorldPoint> position;
  f32 intensity = 0.0f;
};

// The local operator's own entry of the last snapshot.
struct SelfEcho {
  std::optional<std::string> class_id;
  i32 mana = 0;
  i32 max_mana = 0;
  u32 phase_ward_secs = 0;
  bool is_afk = false;
};

struct SeatTakeGrace {
  u8 skiff_slot = 0;
  bool aft = false;
  Instant until = 0.0;
};

struct PlanePose {
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
};

enum class WormPhase : u8 { Roaming = 0, Stalking = 1, Breaching = 2, Surfaced = 3, Submerging = 4 };
enum class FishingState : u8 { Idle = 0, LineOut = 1, Bite = 2 };

inline constexpr u8 NO_CAST = 255;  // cast_kind when no cast runs
inline constexpr std::size_t SKIFF_COUNT = 3;
inline constexpr u8 TANDEM_SLOT = 2;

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
