#pragma once
// VectorWorld: the whole state of the 3-D world the local operator walks in,
// with the records of its lists. One lives in the client state for the life
// of the program, touched only on the UI thread. In relay mode its lists come
// from the relay's snapshots; offline the same structure runs the sandbox.
//
// Index
//   [SECTION] Records of the lists
//   [SECTION] VectorWorld
//   [SECTION] Construction, mode switch, calm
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

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/creature_records.hpp"
#include "client/world/skiff_records.hpp"
#include "client/world/world_instant.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_view.hpp"
#include "proto/regions.hpp"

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

// The avatar, the view and the lists are parts of their own: a file that
// reads one part only includes that part's header, not this one.
struct VectorWorld : AvatarState, WorldView, WorldLists {
  // Seats and pointer instants
  std::optional<PlanePose> pending_dismount;
  std::optional<Instant> last_corpse_summon;
  std::optional<Instant> seat_leave_grace_until;
  std::optional<Instant> pointer_press_instant;
  std::optional<Instant> previous_frame;
  std::optional<SeatTakeGrace> seat_take_grace;

  // Offline creature slots
  std::array<SidewinderSlot, 6> sidewinders{};
  std::array<CreatureSlot, 20> creature_slots{};  // 0..5 large snakes, 6..19 scorpions

  // Activities, cast, randomness
  FishingState fishing_state = FishingState::Idle;
  u8 fishing_spot_kind = 0;
  f32 bobber_x = 0.0f;
  f32 bobber_z = 0.0f;
  f32 fishing_timer = 0.0f;
  PlanarPosition cast_start{};  // where the running cast began
  u64 rng_state = 0;
  std::array<f32, 12> ability_cooldowns{};
  std::optional<ScreenPoint> pointer_click;
  std::optional<ScreenPoint> pointer_press;
  std::optional<ScreenPoint> pointer_drag_origin;
  f32 cast_elapsed = 0.0f;
  f32 cast_duration = 0.0f;
  f32 cast_complete_flash = 0.0f;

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

  // Timers
  f32 seat_cooldown = 0.0f;
  f32 interior_hint_cooldown = 0.0f;
  f32 streak_timer = 0.0f;
  f32 flare_timer = 0.0f;
  f32 drag_distance = 0.0f;
  f32 drag_distance_alt = 0.0f;

  // Flags
  std::optional<u8> seat_skiff;
  std::optional<u8> pending_mount;
  bool cast_on_self = false;
  bool worm_struck = false;
  bool worm_engaged = false;
  bool board_request = false;
  bool announce_pilot = false;
  bool announce_aft = false;
  WormPhase worm_phase = WormPhase::Roaming;
  u8 cast_kind = NO_CAST;  // AbilityId index

  // Out of line: the members' construction, copies and teardown are compiled
  // once, not in every file that makes one.
  VectorWorld();
  ~VectorWorld();
  VectorWorld(const VectorWorld&);
  VectorWorld(VectorWorld&&);
  VectorWorld& operator=(const VectorWorld&);
  VectorWorld& operator=(VectorWorld&&);
};

// [SECTION] Construction, mode switch, calm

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

// Drops every sandbox creature's aggression (the offline death).
void calm_sandbox_creatures(VectorWorld& world);

}  // namespace talvo
