/*
 * Builds the starting world and changes it in bulk: switching between relay and sandbox, placing
 * the avatar, calming the sandbox creatures. make_vector_world fills one value from constant
 * tables through the row helpers, and set_world_session reuses the Sentinel and skiff builders so
 * that offline play begins with fresh ones. The avatar, view and list parts are base classes of
 * VectorWorld, so the accessors are plain upcasts. Nothing here advances the world over time.
 */
#include "client/world/vector_world.hpp"

#include <algorithm>
#include <cmath>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/world_tables.hpp"
#include "proto/combat.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

VectorWorld::VectorWorld() = default;
VectorWorld::~VectorWorld() = default;
VectorWorld::VectorWorld(const VectorWorld&) = default;
VectorWorld::VectorWorld(VectorWorld&&) = default;
VectorWorld& VectorWorld::operator=(const VectorWorld&) = default;
VectorWorld& VectorWorld::operator=(VectorWorld&&) = default;

// The upcast needs the complete type, so it lives here; a file that only knows VectorWorld by
// forward declaration can still reach one part. The reference points into the same world and lives
// no longer than it does.
AvatarState& avatar_of(VectorWorld& world) { return world; }
const AvatarState& avatar_of(const VectorWorld& world) { return world; }
WorldView& view_of(VectorWorld& world) { return world; }
const WorldView& view_of(const VectorWorld& world) { return world; }
WorldLists& lists_of(VectorWorld& world) { return world; }
const WorldLists& lists_of(const VectorWorld& world) { return world; }

namespace {

// Element i comes from table row i, and its yaw and wander phase are computed from i. Reordering
// the rows therefore changes poses as well as the index by which a creature is targeted.
std::vector<SandboxCreature> initial_creatures() {
  std::vector<SandboxCreature> out;
  out.reserve(CREATURE_ROWS.size());
  for (std::size_t i = 0; i < CREATURE_ROWS.size(); ++i) {
    const CreatureRow& row = CREATURE_ROWS[i];
    SandboxCreature c;
    c.hp = c.max_hp = mob_stat_block(row.kind, row.level).hit_points;
    c.home_x = c.x = row.x;
    c.home_z = c.z = row.z;
    c.yaw = creature_yaw(i);
    c.wander_phase = creature_wander_phase(i);
    c.attack_cooldown = 1.0f;
    c.level = row.level;
    c.kind = row.kind;
    out.push_back(c);
  }
  return out;
}

// Yaw, phase and cooldown are parameters because the callers get them differently: large snakes
// read yaw and phase from their row, scorpions compute them from the index.
CreatureSlot slot_from_row(const SlotRow& row, f32 yaw, f32 wander_phase, f32 attack_cooldown) {
  CreatureSlot s;
  s.hp = s.max_hp = row.hp;
  s.home_x = s.x = row.x;
  s.home_z = s.z = row.z;
  s.yaw = yaw;
  s.wander_phase = wander_phase;
  s.attack_cooldown = attack_cooldown;
  s.level = row.level;
  return s;
}

// The nine numbers follow the field order of SkyStreak, so a change of that order must be made in
// the table too. The closing false marks a streak without a flare.
SkyStreak first_streak() {
  const auto& v = FIRST_STREAK;
  return SkyStreak{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], false};
}

// Brings a yaw into [0, 2pi). fmod keeps the sign of its input, so -0.5 stays -0.5 and then
// becomes about 5.78, while 7.0 becomes about 0.72.
f32 wrap_yaw(f32 yaw) {
  f32 r = std::fmod(yaw, WORLD_TWO_PI);
  if (r < 0.0f) r += WORLD_TWO_PI;
  // A tiny negative remainder rounds up to 2pi itself, which lies outside.
  if (r >= WORLD_TWO_PI) r = 0.0f;
  return r;
}

}  // namespace

// All four edges count as inside. A NaN coordinate fails its comparisons and gives false.
bool in_hall_rect(f32 x, f32 z) { return x >= HALL_MIN_X && x <= HALL_MAX_X && z >= HALL_MIN_Z && z <= HALL_MAX_Z; }

// Current, target and home poses start equal, so a Sentinel has no distance to make up at first.
// Its guard_id is its array index.
std::array<Sentinel, 2> initial_sentinels(Instant now) {
  std::array<Sentinel, 2> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const SentinelRow& row = SENTINEL_ROWS[i];
    Sentinel& s = out[i];
    s.name = std::string(row.name);
    s.updated = now;
    s.x = s.target_x = s.home_x = row.x;
    s.z = s.target_z = s.home_z = row.z;
    s.y = s.target_y = SENTINEL_Y;
    s.yaw = s.target_yaw = s.home_yaw = WORLD_PI;
    s.guard_id = static_cast<u8>(i);
  }
  return out;
}

// The shown pose and the server pose start equal. The slot index doubles as skiff_id, which is why
// TANDEM_SLOT can be compared with either.
std::array<SkiffSlot, SKIFF_COUNT> initial_skiffs(Instant now) {
  std::array<SkiffSlot, SKIFF_COUNT> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const SkiffRow& row = SKIFF_ROWS[i];
    SkiffSlot& s = out[i];
    s.updated = now;
    s.x = s.server_x = row.x;
    s.z = s.server_z = row.z;
    s.yaw = s.server_yaw = row.yaw;
    s.height = s.server_height = s.hover_height = ground_height(row.x, row.z) + SKIFF_REST_CLEARANCE;
    s.is_tandem = i == TANDEM_SLOT;
    s.skiff_id = static_cast<u8>(i);
  }
  return out;
}

// Fields not assigned here keep their member defaults, and no mode is chosen: that is left to
// set_world_session.
VectorWorld make_vector_world(Instant now) {
  VectorWorld w;
  w.sandbox_creatures = initial_creatures();
  w.sentinels = initial_sentinels(now);
  w.skiffs = initial_skiffs(now);

  // Parameter 0 agrees with the default of worm_patrol_param, so the position and the patrol state
  // start at the same point.
  const PathPoint worm = patrol_path_point(0.0f);
  w.worm_x = worm.x;
  w.worm_z = worm.z;
  w.worm_yaw = worm.heading;
  w.worm_speed = WORM_ROAM_SPEED;
  w.worm_hp = w.worm_max_hp = SANDWORM_HP;

  w.avatar_x = SPAWN_X;
  w.avatar_z = SPAWN_Z;
  w.avatar_yaw = 0.0f;
  w.camera_pitch = -0.03f;
  w.camera_distance = 0.0f;
  w.endurance = 100.0f;
  w.cruise_speed = 3.2f;
  w.cast_duration = 1.5f;
  w.local_level = 1;
  w.camera_eye = WorldPoint{SPAWN_X, 1.65f, SPAWN_Z};

  // The index is cast to NpcId, so NPC_HOME_YAWS must follow the order of that enum. Home and
  // facing yaw start equal.
  for (std::size_t i = 0; i < w.npcs.size(); ++i) {
    w.npcs[i] = WorldNpcState{static_cast<NpcId>(i), NPC_HOME_YAWS[i], NPC_HOME_YAWS[i], 0.0f};
  }

  for (std::size_t i = 0; i < w.sidewinders.size(); ++i) {
    const SidewinderRow& row = SIDEWINDER_ROWS[i];
    SidewinderSlot& s = w.sidewinders[i];
    s.hp = s.max_hp = SIDEWINDER_HP;
    s.x = row.x;
    s.z = row.z;
    s.yaw = row.yaw;
    s.phase = row.phase;
    s.strike_timer = SIDEWINDER_STRIKE_TIMER;
  }
  // Large snakes fill the front of creature_slots and scorpions follow directly. The consider
  // command uses the same split with literal 6 and 14, so these table sizes cannot change alone.
  for (std::size_t i = 0; i < LARGE_SNAKE_ROWS.size(); ++i) {
    const SlotRow& row = LARGE_SNAKE_ROWS[i];
    w.creature_slots[i] = slot_from_row(row, row.yaw, row.wander_phase, 1.0f);
  }
  for (std::size_t i = 0; i < SCORPION_ROWS.size(); ++i) {
    w.creature_slots[LARGE_SNAKE_ROWS.size() + i] =
        slot_from_row(SCORPION_ROWS[i], scorpion_yaw(i), scorpion_wander_phase(i), SCORPION_FIRST_COOLDOWN);
  }

  w.sky_streaks.push_back(first_streak());
  w.cast_start = PlanarPosition{SPAWN_X, SPAWN_Z};
  // The seed is a constant, so each new world starts with the same sequence of draws.
  w.rng_state = WORLD_RNG_SEED;
  w.next_sandbox_corpse_id = FIRST_SANDBOX_CORPSE_ID;
  w.next_sandbox_ground_id = FIRST_SANDBOX_GROUND_ID;

  const SkiffRow& home0 = SKIFF_ROWS[0];
  w.piloted_skiff = PilotedSkiff{};
  w.piloted_skiff.x = home0.x;
  w.piloted_skiff.z = home0.z;
  w.piloted_skiff.yaw = home0.yaw;
  w.piloted_skiff.height = ground_height(home0.x, home0.z) + SKIFF_REST_CLEARANCE;

  w.streak_timer = 4.4f;
  w.flare_timer = 36.0f;
  w.world_clock = 0.0f;
  w.ashen_tokens = 1;
  w.crimson_tokens = 5;
  w.veskar_standing = 0;
  w.grounded = true;
  w.cast_kind = NO_CAST;
  return w;
}

// A target is judged by its kind, not by whether its record survived the filtering. Going offline
// while already offline still resets the Sentinels and skiffs.
void set_world_session(VectorWorld& world, bool relay_mode, std::optional<std::string> local_operator_id,
                       std::string local_alias, Instant now) {
  world.relay_mode = relay_mode;
  world.local_operator_id = std::move(local_operator_id);
  world.local_alias = std::move(local_alias);

  // Records that belong to the other mode go; the rest keep their order.
  const bool keep_sandbox_made = !relay_mode;
  // Entering relay mode makes keep_sandbox_made false, so records with sandbox_made set are
  // erased; going offline erases the others.
  std::erase_if(world.corpses, [&](const WorldCorpse& c) { return c.sandbox_made != keep_sandbox_made; });
  std::erase_if(world.ground_items, [&](const GroundItem& g) { return g.sandbox_made != keep_sandbox_made; });

  auto drop_target = [&] {
    world.target.reset();
    world.auto_attack = false;
  };

  if (relay_mode) {
    // Sandbox things, corpses and items cannot be what the relay shows.
    if (world.target) {
      // The numbers 8 to 12 are positions in the target variant. Inserting or reordering
      // alternatives there shifts what this range matches.
      const std::size_t k = world.target->index();
      const bool invalid = std::holds_alternative<target::Operator>(*world.target) ||
                           (k >= 8 && k <= 12) || std::holds_alternative<target::Corpse>(*world.target) ||
                           std::holds_alternative<target::GroundItem>(*world.target);
      if (invalid) drop_target();
    }
    return;
  }

  world.remote_operators.clear();
  world.relay_mobs.clear();
  world.party_members.clear();
  world.auto_follow_alias.reset();
  world.sentinels = initial_sentinels(now);
  world.skiffs = initial_skiffs(now);
  // An Operator target may name a sandbox operator, so it stays.
  if (world.target && (std::holds_alternative<target::Mob>(*world.target) ||
                       std::holds_alternative<target::Corpse>(*world.target) ||
                       std::holds_alternative<target::GroundItem>(*world.target))) {
    drop_target();
  }
}

// Each input is checked by itself: a non-finite x, z or yaw leaves the old value, and a non-finite
// y leaves the avatar unsubmerged. Motion and jump are cleared in every case.
void place_avatar(VectorWorld& world, f32 x, f32 y, f32 z, f32 yaw) {
  if (std::isfinite(x)) world.avatar_x = std::clamp(x, WORLD_MIN_X, WORLD_MAX_X);
  if (std::isfinite(z)) world.avatar_z = std::clamp(z, WORLD_MIN_Z, WORLD_MAX_Z);
  if (std::isfinite(yaw)) world.avatar_yaw = wrap_yaw(yaw);
  world.under_pier_floor = false;
  world.swim_depth = 0.0f;

  if (std::isfinite(y)) {
    // The deck and water are looked up at the clamped position, which may differ from the one
    // asked for.
    const f32 px = world.avatar_x;
    const f32 pz = world.avatar_z;
    const std::optional<f32> walkway = pier_deck_surface(px, pz);
    const bool on_walkway = walkway && y >= *walkway;
    if (!on_walkway) {
      const WaterSample w = water_surface(px, pz, world_time_now());
      if (w.present && w.depth >= 1.1f && y < w.surface - 1.2f) {
        // The dive is measured from 1.18 below the surface and capped by the room above the
        // bottom. With surface 0 and depth 5, y = -3 gives 1.82, while y = -10 is capped at 3.82.
        world.swim_depth = std::min(std::max(w.depth - 1.18f, 0.0f), std::max(w.surface - 1.18f - y, 0.0f));
        world.under_pier_floor = on_pier_over_water(px, y, pz);
      }
    }
  }

  world.avatar_vx = world.avatar_vz = 0.0f;
  world.jump_height = world.jump_velocity = 0.0f;
  world.grounded = true;
}

// Only aggression and strike or motion values are cleared. Positions, hit points, respawn timers
// and worm_phase stay as they are.
void calm_sandbox_creatures(VectorWorld& world) {
  for (SidewinderSlot& s : world.sidewinders) {
    s.aggro = false;
    s.bite_flash = 0.0f;
  }
  for (CreatureSlot& s : world.creature_slots) {
    s.aggro = false;
    s.ground_speed = 0.0f;
    s.strike = 0.0f;
  }
  for (SandboxCreature& c : world.sandbox_creatures) {
    c.aggro = false;
    c.ground_speed = 0.0f;
    c.strike = 0.0f;
  }
  world.worm_engaged = false;
  world.worm_strike_timer = 0.0f;
}

}  // namespace talvo
