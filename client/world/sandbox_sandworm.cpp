/*
 * Runs the sandworm as a state machine, one step per frame: it patrols, hunts an operator it
 * notices, erupts, strikes while surfaced, dives and patrols again with a rest before the next
 * hunt. Phase, timers and position live in VectorWorld, and a phase change made in one frame is
 * acted on in the next. While worm_hp is below 1 the phases are skipped and the respawn timer runs
 * instead. Damage leaves as an event; the operator's hp is not lowered here.
 */
#include "client/world/sandbox_sandworm.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "client/world/hall_collision.hpp"
#include "client/world/loot_tables.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_tables.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

constexpr f32 NOTICE_RANGE = 42.0f;
constexpr f32 GIVE_UP_RANGE = 135.0f;
constexpr f32 HUNT_SECS = 26.0f;
constexpr f32 CHARGE_SECS = 0.85f;
constexpr f32 ERUPT_STRIKE_AT = 0.18f;
constexpr f32 ERUPT_SECS = 0.45f;
constexpr f32 SURFACED_SECS = 6.5f;
constexpr f32 DIVE_SECS = 1.8f;
constexpr f32 STRIKE_EVERY = 2.8f;
// Above WORM_HUNT_SPEED (15.2), so a target fleeing straight away at this speed gains 2.3 a second
// on the worm.
constexpr f32 FAST_TARGET_SPEED = 17.5f;
constexpr f32 WORM_TURN_RATE = 2.6f;
constexpr f32 HUT_X = 235.0f;
constexpr f32 HUT_Z = -195.0f;
constexpr f32 HUT_RADIUS = 11.5f;
constexpr u8 CORPSE_LEVEL_CAP = 60;

bool near_hut(f32 x, f32 z) { return std::hypot(x - HUT_X, z - HUT_Z) <= HUT_RADIUS; }

void worm_cue(VectorWorld& w, f32 lift) {
  w.frame_effects.push_back(WorldEffect{static_cast<u8>(SoundKind::WormStrike), false,
                                        WorldPoint{w.worm_x, ground_height(w.worm_x, w.worm_z) + lift, w.worm_z},
                                        0.0f});
}

// The worm stays where it is and worm_patrol_param is untouched, so step_patrol walks it back to
// the point where it left the path. The cooldown runs down in step_patrol.
void enter_patrol(VectorWorld& w, f32 cooldown) {
  w.worm_phase = WormPhase::Roaming;
  w.worm_engaged = false;
  w.worm_phase_timer = 0.0f;
  w.worm_close_timer = 0.0f;
  w.worm_rest_timer = cooldown;
  w.worm_speed = WORM_PATROL_SPEED;
}

void enter_dive(VectorWorld& w) {
  w.worm_phase = WormPhase::Submerging;
  w.worm_phase_timer = 0.0f;
  w.worm_engaged = false;
}

// The operator's own speed over the ground, on a skiff or on foot.
f32 operator_speed(const VectorWorld& w) {
  if (w.piloting) return std::hypot(w.piloted_skiff.forward_speed, w.piloted_skiff.side_speed);
  return std::hypot(w.avatar_vx, w.avatar_vz);
}

// The eruption throws a pilot or an aft-seat rider off the skiff; the pilot's
// skiff keeps its pose in its slot.
void throw_off_skiff(VectorWorld& w, Instant now, std::vector<WorldEvent>& events) {
  if (!w.piloting && !w.riding_aft) return;
  const u8 slot = w.seat_skiff.value_or(0) % SKIFF_COUNT;
  SkiffSlot& s = w.skiffs[slot];
  if (w.piloting) {
    // The slot's speeds are cleared after the pose is stored, so the abandoned skiff ends at rest
    // whatever the store wrote.
    store_piloted_skiff_pose(w, now);
    w.piloting = false;
    w.piloted_skiff.forward_speed = w.piloted_skiff.side_speed = 0.0f;
    s.pilot_id.reset();
    s.pilot_alias.reset();
    s.vx = s.vz = 0.0f;
    s.forward_speed = s.side_speed = 0.0f;
  } else {
    w.riding_aft = false;
    s.passenger_id.reset();
    s.passenger_alias.reset();
  }
  w.seat_skiff.reset();
  w.seat_take_grace.reset();
  w.grounded = true;
  w.jump_height = w.jump_velocity = 0.0f;
  events.push_back(world_event::LogLine{"[SKIFF] // an_ancient_sandworm's eruption hurls you from the Sand Skiff!"});
}

i32 crush_damage(Random& random) { return 949 + static_cast<i32>(random.d(501)); }

void crush(VectorWorld& w, i32 damage, f32 lift, std::string text, std::vector<WorldEvent>& events) {
  worm_cue(w, lift);
  events.push_back(world_event::LogLine{std::move(text)});
  events.push_back(world_event::PlayerDamaged{damage});
  w.hurt_flash = 1.0f;
}

void step_patrol(VectorWorld& w, f32 dt, bool sheltered, f32 d) {
  w.worm_close_timer = 0.0f;
  w.worm_struck = false;
  w.worm_engaged = false;
  w.worm_rest_timer = std::max(w.worm_rest_timer - dt, 0.0f);
  if (!sheltered && d <= NOTICE_RANGE && w.worm_rest_timer <= 0.0f) {
    w.worm_phase = WormPhase::Stalking;
    w.worm_phase_timer = 0.0f;
    w.worm_engaged = true;
    w.worm_speed = WORM_HUNT_SPEED;
    return;
  }
  const PathPoint p = patrol_path_point(w.worm_patrol_param);
  const f32 dx = p.x - w.worm_x, dz = p.z - w.worm_z;
  const f32 gap = std::hypot(dx, dz);
  // This test also keeps the division by gap away from zero. The path point waits while the worm
  // walks to it, 0.75 in a frame of 0.1 s, and min stops it from overshooting.
  if (gap > 3.5f) {
    const f32 step = std::min(gap, WORM_PATROL_SPEED * dt);
    w.worm_x += dx / gap * step;
    w.worm_z += dz / gap * step;
    w.worm_yaw = wrap_heading(std::atan2(dx, dz));
  } else {
    // One unit of the parameter takes 18 s, so the loop of 8 closes in 144 s. The worm is set
    // right on the new point, which leaves no gap next frame and keeps this branch running. fmod
    // keeps the sign of its input, hence the correction.
    w.worm_patrol_param = std::fmod(w.worm_patrol_param + dt / 18.0f, 8.0f);
    if (w.worm_patrol_param < 0.0f) w.worm_patrol_param += 8.0f;
    const PathPoint q = patrol_path_point(w.worm_patrol_param);
    w.worm_x = q.x;
    w.worm_z = q.z;
    w.worm_yaw = q.heading;
  }
  w.worm_speed = WORM_PATROL_SPEED;
}

void step_hunt(VectorWorld& w, f32 dt, bool sheltered, f32 d) {
  w.worm_engaged = true;
  w.worm_phase_timer += dt;
  if (sheltered || d > GIVE_UP_RANGE || w.worm_phase_timer > HUNT_SECS) {
    enter_patrol(w, 3.0f);
    return;
  }
  if (d > 0.05f) {
    const f32 wanted = wrap_heading(std::atan2(w.avatar_x - w.worm_x, w.avatar_z - w.worm_z));
    // A slower target is faced at once. Against a fast one the turn is limited to 2.6 radians a
    // second, 0.26 in a frame of 0.1 s, so a sharp turn can shake the worm off.
    if (operator_speed(w) >= FAST_TARGET_SPEED) {
      const f32 turn = std::clamp(heading_delta(0.0f, wanted - w.worm_yaw), -WORM_TURN_RATE * dt, WORM_TURN_RATE * dt);
      w.worm_yaw = wrap_heading(w.worm_yaw + turn);
    } else {
      w.worm_yaw = wanted;
    }
  }
  const f32 s = std::min(d, WORM_HUNT_SPEED * dt);
  const f32 cx = w.worm_x + s * std::sin(w.worm_yaw);
  const f32 cz = w.worm_z + s * std::cos(w.worm_yaw);
  // The new position is tested before it is stored, so a hunting step never enters the protected
  // zone, the Hall or the hut's circle; the worm stops outside and rests 3.5 s.
  if (in_protected_zone(cx, cz) || in_hall_rect(cx, cz) || near_hut(cx, cz)) {
    enter_patrol(w, 3.5f);
    return;
  }
  w.worm_x = cx;
  w.worm_z = cz;
  w.worm_speed = WORM_HUNT_SPEED;
  // Measured again because d dates from before the move. Time in reach adds up and drains 1.5
  // times as fast outside: 0.6 s close, then 0.2 s away, leaves 0.3 s of the 0.85 s needed.
  if (std::hypot(w.avatar_x - cx, w.avatar_z - cz) <= WORM_STRIKE_REACH) {
    w.worm_close_timer += dt;
    if (w.worm_close_timer >= CHARGE_SECS) {
      w.worm_phase = WormPhase::Breaching;
      w.worm_phase_timer = 0.0f;
      w.worm_close_timer = 0.0f;
      w.worm_struck = false;
      w.worm_strike_timer = 0.45f;
      w.worm_speed = 0.0f;
      worm_cue(w, 3.0f);
    }
  } else {
    w.worm_close_timer = std::max(w.worm_close_timer - 1.5f * dt, 0.0f);
  }
}

}  // namespace

bool sheltered_from_sandworm(const VectorWorld& w, i32 operator_hp) {
  const f32 x = w.avatar_x, z = w.avatar_z;
  return interior_area_at(x, avatar_height(w), z) != InteriorArea::outdoors || near_hut(x, z) ||
         in_protected_zone(x, z) || in_hall_rect(x, z) || operator_hp < 1;
}

void step_sandbox_sandworm(VectorWorld& w, const SandboxStep& step, Instant now, std::vector<WorldEvent>& events) {
  const f32 dt = step.dt;
  w.worm_hit_flash = std::max(w.worm_hit_flash - dt, 0.0f);
  w.worm_strike_timer = std::max(w.worm_strike_timer - dt, 0.0f);

  if (w.worm_hp < 1) {
    w.worm_engaged = false;
    w.worm_respawn_timer = std::max(w.worm_respawn_timer - dt, 0.0f);
    // The worm returns with full hp at the start of the path. The return below leaves its first
    // move to the next frame.
    if (w.worm_respawn_timer <= 0.0f) {
      const PathPoint p = patrol_path_point(0.0f);
      w.worm_x = p.x;
      w.worm_z = p.z;
      w.worm_yaw = p.heading;
      w.worm_hp = w.worm_max_hp;
      w.worm_phase = WormPhase::Roaming;
      w.worm_patrol_param = w.worm_phase_timer = w.worm_close_timer = 0.0f;
      w.worm_struck = false;
    }
    return;
  }

  const bool sheltered = sheltered_from_sandworm(w, step.stats.hp);
  const f32 d = std::hypot(w.avatar_x - w.worm_x, w.avatar_z - w.worm_z);
  switch (w.worm_phase) {
    case WormPhase::Roaming:
      step_patrol(w, dt, sheltered, d);
      break;
    case WormPhase::Stalking:
      step_hunt(w, dt, sheltered, d);
      break;
    case WormPhase::Breaching: {
      w.worm_engaged = true;
      w.worm_speed = 0.0f;
      w.worm_phase_timer += dt;
      // Each eruption has one strike, spent even when it misses, so getting out of reach within
      // 0.18 s escapes it. The test comes before the end of the phase, so a single frame longer
      // than 0.45 s still strikes.
      if (!w.worm_struck && w.worm_phase_timer >= ERUPT_STRIKE_AT) {
        w.worm_struck = true;
        if (!sheltered && d <= WORM_STRIKE_REACH) {
          const i32 damage = crush_damage(step.random);
          // Comes before the corpse and the blow, so the skiff line precedes the combat line in
          // the events.
          throw_off_skiff(w, now, events);
          if (static_cast<i64>(step.stats.hp) - damage < 1) {
            const u8 level = static_cast<u8>(std::clamp(step.stats.level, 1, static_cast<i32>(CORPSE_LEVEL_CAP)));
            spawn_corpse(w, w.local_alias, level, w.avatar_x, ground_height(w.avatar_x, w.avatar_z), w.avatar_z,
                         w.avatar_yaw, OperatorCorpseGoods{});
          }
          crush(w, damage, 2.4f,
                fmt::format("[COMBAT] // an_ancient_sandworm erupts from beneath the dunes and crushes YOU for {} "
                            "points of damage!",
                            damage),
                events);
        }
      }
      if (w.worm_phase_timer >= ERUPT_SECS) {
        w.worm_phase = WormPhase::Surfaced;
        w.worm_phase_timer = 0.0f;
        // Starts full, so an operator who stays in reach is hit about 2.8 s and 5.6 s after the
        // surfacing, ahead of the dive at 6.5 s.
        w.worm_bite_timer = STRIKE_EVERY;
      }
      break;
    }
    case WormPhase::Surfaced:
      w.worm_speed = 0.0f;
      w.worm_phase_timer += dt;
      w.worm_bite_timer = std::max(w.worm_bite_timer - dt, 0.0f);
      if (sheltered) {
        enter_dive(w);
        break;
      }
      if (d <= WORM_STRIKE_REACH && w.worm_bite_timer <= 0.0f) {
        w.worm_bite_timer = STRIKE_EVERY;
        w.worm_strike_timer = 0.25f;
        const i32 damage = crush_damage(step.random);
        crush(w, damage, 2.0f,
              fmt::format("[COMBAT] // an_ancient_sandworm crushes YOU for {} points of damage!", damage), events);
      }
      if (w.worm_phase_timer >= SURFACED_SECS) enter_dive(w);
      break;
    case WormPhase::Submerging:
      w.worm_engaged = false;
      w.worm_speed = 0.0f;
      w.worm_phase_timer += dt;
      // Together with the 1.8 s dive, this rest gives at least 4.3 s before the worm can start
      // another hunt.
      if (w.worm_phase_timer >= DIVE_SECS) enter_patrol(w, 2.5f);
      break;
  }
}

}  // namespace talvo
