/*
 * Advances the avatar by one frame, from controls to position, height state and water sounds.
 * Look, sitting and following run first because they settle the heading and the forward input that
 * movement then uses; after that the avatar pilots, rides or walks and swims, and jumping comes
 * last. Height is kept as offsets: jump_height above the ground and swim_depth below the swimming
 * level, so code that changes the ground underfoot must adjust them too. The under_pier_floor flag
 * decides whether the pier or the sea bed supports the avatar at the same x and z.
 */
#include "client/world/avatar_motion.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/skiff_piloting.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

constexpr f32 TURN_RATE = 1.55f;
// Scales TURN_RATE while the turn keys are held: 1.55 * 0.18 is about 0.28 radians per second.
constexpr f32 SLOW_TURN = 0.18f;
constexpr f32 LOOK_TURN_RATE = 2.45f;
constexpr f32 LOOK_PITCH_RATE = 1.65f;
constexpr f32 SIT_SECS = 0.55f;
constexpr f32 STRIDE_RATE = 1.45f;
constexpr f32 SEA_NORTH_Z = 2140.0f;
constexpr f32 PASS_SOUTH_Z = 1560.0f;
// How far below the water surface the feet hang at swim_depth 0.
constexpr f32 SWIM_LINE = 1.18f;
constexpr f32 FOLLOW_START = 2.8f;

struct Channel {
  f32 cx, half_width, z0, z1;
};
// Sheltered water behind the reefs: no current inside, less near.
constexpr std::array<Channel, 3> SHELTERED_CHANNELS{{
    {315.0f, 18.3f, 2871.0f, 2920.34f},
    {-145.0f, 40.26f, 3049.175f, 3118.01f},
    {645.0f, 32.94f, 3265.65f, 3339.78f},
}};

// Zero inside the rectangle and on its edge. A point 6 past one side and 8 past the other is 10
// away, measured to the corner.
f32 rect_distance(f32 x, f32 z, f32 x0, f32 x1, f32 z0, f32 z1) {
  const f32 dx = std::max({x0 - x, 0.0f, x - x1});
  const f32 dz = std::max({z0 - z, 0.0f, z - z1});
  return std::hypot(dx, dz);
}

bool over_deck_band(f32 x, f32 z) {
  return std::fabs(x - PIER_X) <= PIER_HALF_WIDTH && z >= PIER_DECK_START_Z && z <= PIER_DECK_END_Z;
}

bool stands_on_pier(const VectorWorld& w, f32 feet) { return stands_on_pier_deck(w.avatar_x, feet, w.avatar_z); }

f32 support_height(const VectorWorld& w) {
  if (w.under_pier_floor && over_deck_band(w.avatar_x, w.avatar_z)) return coast_height(w.avatar_x, w.avatar_z);
  return ground_height(w.avatar_x, w.avatar_z);
}

f32 gait_forward(u8 gait) { return gait == 2 ? 1.0f : gait == 1 ? 0.5f : 0.0f; }

void push_out_circle(f32& x, f32& z, f32 cx, f32 cz, f32 r) {
  const f32 dx = x - cx;
  const f32 dz = z - cz;
  const f32 len = std::hypot(dx, dz);
  if (!(len < r)) return;
  // The floor avoids dividing zero by zero at the exact centre.
  const f32 l = std::max(len, 0.001f);
  x = cx + dx / l * r;
  z = cz + dz / l * r;
}

void stop_following(VectorWorld& w, std::vector<WorldEvent>& events) {
  if (stop_auto_follow(w)) log_line(events, "You are no longer auto-following.");
}

void controller_look(VectorWorld& w, const MovementControls& c, f32 dt, bool& busy) {
  if (c.look_turn == 0.0f && c.look_pitch == 0.0f) return;
  // The camera's offset moves into the avatar's heading before the stick turns it, so the sum of
  // the two, and with it the view direction, does not jump.
  if (w.camera_yaw_offset != 0.0f) {
    w.avatar_yaw = wrap_heading(w.avatar_yaw + w.camera_yaw_offset);
    w.camera_yaw_offset = 0.0f;
  }
  w.avatar_yaw = wrap_heading(w.avatar_yaw + dt * LOOK_TURN_RATE * c.look_turn);
  if (w.piloting) w.piloted_skiff.yaw = w.avatar_yaw;
  w.camera_pitch = std::clamp(w.camera_pitch + dt * LOOK_PITCH_RATE * c.look_pitch, -0.65f, 1.48f);
  busy = true;
}

void sitting_step(VectorWorld& w, const MovementControls& c, f32 dt, bool japanese, std::vector<WorldEvent>& events) {
  const bool seated = w.piloting || w.riding_aft;
  if (c.sit_pressed && !seated && !movement_axis_active(c) && !c.jump_pressed && w.grounded) {
    // Auto-run has to end before being_moved is worked out below; left on, it would count as
    // movement and the key press would stand the avatar up instead of seating it.
    w.auto_run_mode = 0;
    w.auto_run = false;
    stop_following(w, events);
    // Checked while sitting still holds its old value, so the key that stands the avatar up leaves
    // auto-attack alone.
    if (!w.sitting && w.auto_attack) {
      w.auto_attack = false;
      log_line(events, japanese ? "自動攻撃: OFF (座り状態)" : "Auto-attack OFF (sitting).");
    }
  }
  const bool being_moved = movement_axis_active(c) || c.jump_pressed || w.auto_run_mode != 0 || w.auto_run ||
                           w.auto_follow_alias.has_value();
  if (seated) {
    w.sitting = false;
    w.sit_blend = 0.0f;
    return;
  }
  if (being_moved) {
    w.sitting = false;
  } else if (c.sit_pressed && w.grounded) {
    w.sitting = !w.sitting;
    if (w.sitting) {
      w.auto_run_mode = 0;
      w.auto_run = false;
    }
  }
  const f32 step = dt / SIT_SECS;
  w.sit_blend = std::clamp(w.sit_blend + (w.sitting ? step : -step), 0.0f, 1.0f);
}

// Steers by writing to the frame's controls: it turns the avatar toward the party member and sets
// c.forward, which walking_step then treats like a held key. Manual movement, boarding, a member
// who left or has no position, and too great a distance all end the following.
void follow_step(VectorWorld& w, MovementControls& c, f32 dt, std::vector<WorldEvent>& events) {
  if (!w.auto_follow_alias) return;
  if (movement_axis_active(c) || w.piloting || w.riding_aft) {
    stop_following(w, events);
    return;
  }
  // This view borrows the alias stored in the world, so it must not be read after stop_following,
  // which may clear it.
  const std::string_view wanted = *w.auto_follow_alias;
  const bool in_party = std::ranges::any_of(
      w.party_members, [&](const PartyMemberState& m) { return ascii_ieq(clean_alias_view(m.alias), wanted); });
  const std::optional<OperatorPosition> at = in_party ? operator_position(w, wanted) : std::nullopt;
  if (!at) {
    stop_following(w, events);
    return;
  }
  const f32 dx = at->x - w.avatar_x;
  const f32 dz = at->z - w.avatar_z;
  const f32 d = std::hypot(dx, dz);
  // Written as a negation so that a NaN distance ends the following too.
  if (!(d < FOLLOW_GIVE_UP)) {
    stop_following(w, events);
    return;
  }
  if (d > 0.05f) {
    // Closes a share of the remaining angle each frame, 11 * dt, capped at 1 so that a frame of
    // 0.1 s or longer lands on the target heading instead of swinging past it.
    w.avatar_yaw = wrap_heading(w.avatar_yaw + std::min(11.0f * dt, 1.0f) * heading_delta(w.avatar_yaw, std::atan2(dx, dz)));
  }
  // At distance 2.8 the formula gives 0.25, raised to 0.35; from 3.7 on the avatar walks at full
  // input. Nearer than 2.8 it stays put, which stops it from crowding the leader.
  if (d > FOLLOW_START) c.forward = std::clamp((d - 2.5f) / 1.2f, 0.35f, 1.0f);
}

// The tunnel down to the cave keeps a walker inside its tube.
void keep_in_tunnel(f32 g0, f32& x, f32& z) {
  if (!(g0 < -1.8f) || !(z < 170.0f)) return;
  const CaveRampProjection p = cave_ramp_projection(x, z);
  if (!(p.t > 0.12f && p.t < 1.35f)) return;
  const f32 ax = -95.0f - 10.0f * p.clamped_t;
  const f32 az = 115.0f + 33.0f * p.clamped_t;
  const f32 d = std::hypot(x - ax, z - az);
  if (!(d < 17.5f)) return;
  // The free radius round the tunnel's axis is 3.75 at clamped_t 0.65 and opens to 12.65 at 1.
  const f32 r = std::max(smoothstep((p.clamped_t - 0.65f) / 0.35f) * 8.9f + 4.6f - 0.85f, 2.6f);
  if (d > r) {
    x = ax + (x - ax) / d * r;
    z = az + (z - az) / d * r;
  }
}

// Builds the wanted position from input and current, passes it through the obstacles, then accepts
// or refuses the step as a whole. Nothing is written to the avatar's position until that is
// decided; afterwards the height offsets are adapted to the new ground.
void walking_step(VectorWorld& w, const MovementControls& c, f32 dt) {
  f32 f = c.forward;
  if (f < 0.0f && w.auto_run_mode != 0) {
    w.auto_run_mode = 0;
    w.auto_run = false;
  }
  // Tests the raw control, before auto-run fills in f, so the turn axis still rotates an
  // auto-running avatar. With forward input or pointer steering it is added to the strafe instead.
  const bool turn_in_place = !c.pointer_steering && f == 0.0f;
  if (turn_in_place) {
    const f32 k = c.turn_keys_held ? SLOW_TURN : 1.0f;
    w.avatar_yaw = wrap_heading(w.avatar_yaw + dt * TURN_RATE * k * c.turn);
  }
  f32 s = std::clamp(c.strafe + (turn_in_place ? 0.0f : c.turn), -1.0f, 1.0f);
  if (f == 0.0f) {
    if (w.auto_run_mode != 0) {
      f = gait_forward(w.auto_run_mode);
    } else if (s == 0.0f && w.auto_run) {
      f = w.cruise_speed / WALK_SPEED;
    }
  }
  const PlaneVector current = sea_current(w, w.world_clock);
  w.moving = f * f + s * s > 0.0001f;
  // Standing still is not enough to leave early, because a sea current can carry an idle swimmer.
  if (!w.moving && current.x == 0.0f && current.z == 0.0f) {
    w.avatar_vx = w.avatar_vz = 0.0f;
    return;
  }
  if (w.moving) w.in_arena = false;

  const f32 len = std::hypot(f, s);
  // Shortens input above length 1 and leaves smaller input alone, so the half gait stays at 0.5
  // while forward plus strafe becomes about 0.71 each.
  if (len > 1.0f) {
    f /= len;
    s /= len;
  }
  const f32 speed = std::fabs(f) > 0.001f && std::fabs(s) > 0.001f ? WALK_SPEED_DIAGONAL : WALK_SPEED;
  const f32 a = w.avatar_yaw;
  // At heading 0 forward is +z and strafe is +x.
  const f32 ux = speed * (f * std::sin(a) + s * std::cos(a));
  const f32 uz = speed * (f * std::cos(a) - s * std::sin(a));

  const f32 feet = avatar_height(w);
  const f32 x0 = w.avatar_x;
  const f32 z0 = w.avatar_z;
  const f32 factor = water_speed_factor(immersion_depth(x0, z0, feet), w.swim_skill, w.ducking);
  const f32 effective = std::min(len, 1.0f) * speed * factor;
  // The stride follows the input speed, not the distance covered, so legs move against a wall but
  // not while drifting.
  if (effective > 0.001f) w.walk_phase = wrap_heading(w.walk_phase + effective * dt * STRIDE_RATE);

  const f32 g0 = support_height(w);
  f32 px = x0 + (current.x + factor * ux) * dt;
  f32 pz = z0 + (current.z + factor * uz) * dt;
  // Order matters from here on: each step corrects the previous result, and the walkable limit has
  // the last word before the step test.
  push_out_circle(px, pz, 0.0f, 0.0f, 6.8f);
  push_out_circle(px, pz, -52.30867f, 71.80641f, 2.25f);
  push_out_circle(px, pz, -63.56148f, 64.04147f, 2.25f);
  keep_in_tunnel(g0, px, pz);
  PlanarPosition p = resolve_hall_collision(x0, z0, px, pz);
  p = resolve_hut_collision(x0, z0, p.x, p.z);
  p = constrain_to_walkable(p.x, p.z);

  const bool on_pier = stands_on_pier(w, feet);
  const bool sea_bed_below = !on_pier && on_pier_over_water(p.x, feet, p.z) && p.z >= SEA_NORTH_Z;
  const auto support_at = [sea_bed_below](f32 x, f32 z) {
    return sea_bed_below ? coast_height(x, z) : ground_height(x, z);
  };
  const f32 g1 = support_at(p.x, p.z);
  StepTerrain step{g0,   g1,   std::hypot(p.x - x0, p.z - z0), feet, p.z, canyon_wall_height(p.x, p.z),
                   pass_corridor_test(p.x, p.z), w.grounded, std::nullopt};
  if (step.h > 0.001f && step.h < STEP_SPAN) {
    // Stretches the path backwards to a full STEP_SPAN. A move a quarter of that long gives 4, so
    // the second sample lies one STEP_SPAN behind the destination and span_rise covers that whole
    // stretch.
    const f32 back = STEP_SPAN / step.h;
    step.span_rise = g1 - support_at(p.x - (p.x - x0) * back, p.z - (p.z - z0) * back);
  }
  // A refused step cancels both axes, with no sliding along the slope, and the velocity below
  // comes out as zero.
  if (!step_accepted(step)) p = PlanarPosition{x0, z0};
  // Leaves before anything is stored, so the last finite position survives.
  if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;

  f32 g = ground_height(p.x, p.z);
  if (on_pier) {
    w.under_pier_floor = false;
  } else {
    w.under_pier_floor = on_pier_over_water(p.x, feet, p.z);
    if (w.under_pier_floor && p.z >= SEA_NORTH_Z) g = coast_height(p.x, p.z);
  }
  const f32 inv = 1.0f / std::max(dt, 0.0001f);
  // Velocity comes from the distance really covered, so it includes the current and what the
  // obstacles took away.
  w.avatar_vx = (p.x - x0) * inv;
  w.avatar_vz = (p.z - z0) * inv;
  w.avatar_x = p.x;
  w.avatar_z = p.z;
  const WaterSample water = water_surface(p.x, p.z, world_time_now());
  if (water.present && water.depth >= SWIM_IMMERSION) {
    // Keeps the feet above a rising bed: with the surface at 10 and the bed at 7, swim_depth can
    // be at most 1.82.
    w.swim_depth = std::min(w.swim_depth, std::max(water.surface - SWIM_LINE - g, 0.0f));
  } else {
    w.swim_depth = 0.0f;
  }

  if (!(std::hypot(p.x - x0, p.z - z0) > 0.0001f)) return;
  if (!w.grounded && g > g0 + 0.15f) {
    // Landing on higher ground mid-jump.
    const f32 above = feet - g;
    if (above > 0.0f) {
      // Jump height is restated over the new ground so the feet do not jump: feet at 3.0 over
      // ground at 2.4 leave 0.6.
      w.jump_height = above;
    } else {
      w.jump_height = 0.0f;
      if (w.jump_velocity <= 0.0f) {
        w.jump_velocity = 0.0f;
        w.grounded = true;
      } else {
        // Feet already below the new ground while still rising: the avatar stays airborne, but
        // with its climb cut to 1.4 at most.
        w.jump_velocity = std::min(w.jump_velocity, 1.4f);
      }
    }
  } else if (steps_off_ledge(g0, g, w.grounded, w.under_pier_floor,
                             water.present && water.depth >= SWIM_IMMERSION)) {
    // The drop becomes jump height, so the avatar falls under gravity instead of snapping down:
    // feet at 5 over ground at 3 start 2 up.
    w.jump_height = std::max(feet - g, 0.0f);
    w.jump_velocity = 0.0f;
    w.grounded = false;
  }
}

// Moves swim_depth between lo and hi. The descend key wins over ascend, and both win over swimming
// forward with a tilted camera. Outside swimmable water, or on the pier deck, it clears the
// swimming state.
void swimming_depth_step(VectorWorld& w, const MovementControls& c, f32 dt, bool& busy) {
  const f32 forward = c.forward > 0.0f ? c.forward : gait_forward(w.auto_run_mode);
  const f32 support = support_height(w);
  const WaterSample water = water_surface(w.avatar_x, w.avatar_z, world_time_now());
  if (!water.present || !(water.surface > support) || water.depth < SWIM_IMMERSION ||
      stands_on_pier(w, avatar_height(w))) {
    w.swim_depth = 0.0f;
    w.under_pier_floor = false;
    return;
  }
  const f32 before = w.swim_depth;
  const f32 level = water.surface - SWIM_LINE;
  const f32 hi = std::max(level - support, 0.0f);
  // Beneath the pier the feet may rise no higher than -1.41, which keeps a swimmer from surfacing
  // through the deck. Capping lo at hi matters, as std::clamp needs its bounds in order.
  const f32 lo = w.under_pier_floor ? std::min(hi, std::max(level + 1.41f, 0.0f)) : 0.0f;
  w.swim_depth = std::clamp(w.swim_depth, lo, hi);
  // Runs from 1.45 at skill 0 to 2.40 at skill 200 and stays there above that.
  const f32 rate = static_cast<f32>(std::min(w.swim_skill, 200u)) / 200.0f * 0.95f + 1.45f;
  const f32 pitch = w.camera_pitch;
  const auto dive = [&](f32 r) {
    w.grounded = true;
    w.sitting = false;
    w.jump_height = w.jump_velocity = 0.0f;
    w.swim_depth = std::min(hi, w.swim_depth + r * dt);
    if (over_deck_band(w.avatar_x, w.avatar_z) && on_pier_over_water(w.avatar_x, level - w.swim_depth, w.avatar_z)) {
      w.under_pier_floor = true;
    }
  };
  if (c.descend_held) {
    dive(rate);
  } else if (c.ascend_held) {
    w.swim_depth = std::max(lo, w.swim_depth - rate * dt);
  } else if (forward > 0.05f) {
    // Pitch above 14 degrees rises and below -12 degrees dives; between them the depth holds, so
    // small camera movements do not change it.
    if (pitch > 0.2443461f) {
      if (w.swim_depth > lo) {
        w.swim_depth = std::max(lo, w.swim_depth - rate * std::clamp(1.35f * std::sin(pitch), 0.25f, 1.0f) * dt);
      }
    } else if (pitch < -0.20943952f) {
      dive(rate * std::clamp(-1.45f * std::sin(pitch), 0.35f, 1.0f));
    }
  }
  if (std::fabs(w.swim_depth - before) > 0.0001f) busy = true;
}

void sector_line(VectorWorld& w, std::vector<WorldEvent>& events) {
  const bool north = w.avatar_z >= SECTOR_LINE_Z;
  if (north == w.in_shoals_sector) return;
  // Updated in relay mode as well, though no line is logged there, so the flag stays current.
  w.in_shoals_sector = north;
  if (w.relay_mode) return;
  log_line(events, north ? "Entering Sector TERM-01 // Terminator Shoals" : "Entering Sector ALOS-04 // Oasis of Alos");
}

void jump_and_gravity(VectorWorld& w, const MovementControls& c, f32 dt) {
  if (c.jump_pressed) {
    w.ducking = false;
    if (w.grounded && !w.under_pier_floor && w.swim_depth <= 0.2f) {
      const f32 ground = ground_height(w.avatar_x, w.avatar_z);
      const WaterSample water = water_surface(w.avatar_x, w.avatar_z, world_time_now());
      const std::optional<f32> deck = pier_deck_surface(w.avatar_x, w.avatar_z);
      if (water.present && water.surface > ground && water.depth >= WADE_IMMERSION &&
          (!deck || avatar_height(w) < *deck)) {
        // Out of the water: the jump starts just under its surface.
        w.swim_depth = 0.0f;
        // With the surface at 5 and the ground at 3 the jump starts 1.7 up, rather than from the
        // bed.
        w.jump_height = std::max(water.surface - 0.3f - ground, 0.0f);
      }
      w.jump_velocity = JUMP_SPEED;
      w.grounded = false;
      w.sitting = false;
      w.board_request = true;
      w.endurance = std::max(w.endurance - JUMP_ENDURANCE, 0.0f);
    }
  }
  if (!w.grounded) {
    // Uses the speed from before this frame's gravity, so the first frame of a jump rises by
    // JUMP_SPEED * dt.
    w.jump_height += w.jump_velocity * dt;
    w.jump_velocity -= JUMP_GRAVITY * dt;
    if (w.jump_height <= 0.0f) {
      w.jump_height = w.jump_velocity = 0.0f;
      w.grounded = true;
    }
  }
}

// Picks at most one sound per frame from the immersion before (i0) and after (i1). Entering water
// comes first; otherwise distance adds up until a wading step or swim stroke is due.
void water_cues(VectorWorld& w, f32 i0, f32 i1, f32 moved, f32 dive_change, bool airborne) {
  if (w.piloting || w.riding_aft) {
    w.last_water_depth = w.stroke_accumulator = 0.0f;
    return;
  }
  // Sounded at the listener.
  const auto cue = [&](WaterSound kind, f32 intensity = 0.0f) {
    w.frame_effects.push_back(WorldEffect{static_cast<u8>(kind), false, std::nullopt, intensity});
  };
  if ((i0 < 0.18f && i1 >= 0.18f) || (airborne && i0 < 0.1f && i1 >= 0.14f)) {
    // A jump lands harder than a wade.
    cue(WaterSound::Splash, std::clamp(std::max(i1 - i0, 0.25f) + (airborne ? 0.45f : 0.0f), 0.35f, 1.0f));
    w.stroke_accumulator = 0.0f;
  } else if (i1 >= 0.02f && i1 <= 0.85f) {
    w.stroke_accumulator += moved;
    if (w.stroke_accumulator >= 1.65f) {
      // Carries the remainder over, so 1.70 leaves 0.05 and the rhythm holds at uneven frame
      // lengths.
      w.stroke_accumulator = std::fmod(w.stroke_accumulator, 1.65f);
      cue(WaterSound::WadingStep);
    }
  } else if (i1 > 0.85f) {
    w.stroke_accumulator += moved + 0.85f * std::fabs(dive_change);
    if (w.stroke_accumulator >= 1.35f) {
      w.stroke_accumulator = std::fmod(w.stroke_accumulator, 1.35f);
      cue(WaterSound::SwimStroke);
    }
  } else {
    w.stroke_accumulator = 0.0f;
  }
  w.last_water_depth = i1;
}

}  // namespace

f32 immersion_depth(f32 x, f32 z, f32 feet) {
  if (stands_on_pier_deck(x, feet, z)) return 0.0f;
  const WaterSample water = water_surface(x, z, world_time_now());
  if (!water.present) return 0.0f;
  if (!(water.surface > feet && water.depth > 0.005f && feet >= water.surface - water.depth - 1.5f)) return 0.0f;
  return std::max(water.surface - feet, 0.0f);
}

// Drives swimmers toward +z, with a slight sideways sway, and fades out near the pier, near
// sheltered channels and in shallower water. It is zero for anyone standing on the deck or not
// deep enough to swim.
PlaneVector sea_current(const VectorWorld& w, f32 world_clock) {
  const f32 x = w.avatar_x;
  const f32 z = w.avatar_z;
  if (!(z >= SEA_NORTH_Z)) return {};
  const f32 feet = avatar_height(w);
  if (stands_on_pier_deck(x, feet, z)) return {};
  const WaterSample water = water_surface(x, z, world_time_now());
  if (!water.present || !(water.surface > feet) || !(water.depth > 0.005f) ||
      feet < water.surface - water.depth - 1.5f || water.surface - feet < SWIM_IMMERSION) {
    return {};
  }
  if (!(water.depth > 1.35f)) return {};
  const f32 pier = rect_distance(x, z, PIER_X - PIER_HALF_WIDTH, PIER_X + PIER_HALF_WIDTH, PIER_DECK_START_Z,
                                 PIER_DECK_END_Z);
  // No push within 4 of the pier and full push from 8.5; at 6.25, halfway, the weight is 0.5.
  f32 weight = pier <= 4.0f ? 0.0f : pier < 8.5f ? smoothstep((pier - 4.0f) / 4.5f) : 1.0f;
  for (const Channel& ch : SHELTERED_CHANNELS) {
    const f32 d = rect_distance(x, z, ch.cx - ch.half_width, ch.cx + ch.half_width, ch.z0, ch.z1);
    if (d <= 0.0f) return {};
    if (d <= 6.0f) weight = std::min(weight, smoothstep(d / 6.0f));
  }
  if (!(weight > 0.0001f)) return {};
  // Depth fades the push in between 1.35 and 1.65.
  const f32 q = weight * smoothstep((water.depth - 1.35f) / 0.3f);
  return {q * 0.22f * std::sin(1.7f * world_clock + 0.04f * x + 0.03f * z), q * 1.3f};
}

f32 water_speed_factor(f32 immersion, u32 swim_skill, bool ducking) {
  const f32 k = static_cast<f32>(std::min(swim_skill, 200u));
  // Speed before the division is 0.88 at skill 0, 3.40 at 100 and 4.55 at 200.
  const f32 swim = (std::min(k, 100.0f) / 100.0f * 2.52f + 0.88f + std::clamp(k - 100.0f, 0.0f, 100.0f) / 100.0f * 1.15f) /
                   WALK_SPEED;
  f32 factor = 1.0f;
  if (immersion >= SWIM_IMMERSION) {
    factor = swim;
  } else if (immersion >= WADE_IMMERSION) {
    // Wading starts at 0.72 and shifts toward the swimming factor, taken as at least 0.38, over
    // the next 0.78 of depth.
    factor = 0.72f + (std::max(swim, 0.38f) - 0.72f) * std::min((immersion - WADE_IMMERSION) / 0.78f, 1.0f);
  }
  if (ducking && immersion < SWIM_IMMERSION) factor *= 0.55f;
  return factor;
}

bool step_accepted(const StepTerrain& s) {
  const f32 rise = s.g1 - s.g0;
  // A short move climbs a step only when the path's last STEP_SPAN does:
  // otherwise a steep slope taken in many short frames passes as steps.
  const f32 step_rise = s.span_rise ? std::max(rise, *s.span_rise) : rise;
  // Downhill moves pass through the STEP_RISE test, since their rise is negative, unless the
  // longer span climbs.
  if (s.h <= 0.001f || step_rise <= STEP_RISE || rise / s.h <= STEP_SLOPE) return true;
  if (s.z >= PASS_SOUTH_Z) {
    if (s.canyon_wall > 2.2f) return false;
    if (s.outside_corridor || s.grounded) return false;
  } else if (s.grounded) {
    return false;
  }
  // Grounded walkers have been refused by now, so this is for jumps. From ground at 0 to ground at
  // 2, feet at 1.0 pass because 0.95 is enough; ground at 2.5 fails on the rise.
  return s.g1 - 1.05f <= s.feet && rise <= 2.4f;
}

bool steps_off_ledge(f32 g0, f32 g, bool grounded, bool under_pier, bool deep_water) {
  return grounded && !under_pier && g0 - g > LEDGE_DROP && !deep_water;
}

// The starting position, immersion and swim depth are taken before any step runs, because the
// water sounds compare them with the final state. Controls are copied since following overwrites
// the forward input.
void step_avatar_movement(VectorWorld& w, const MovementControls& controls, f32 dt, Instant now, bool japanese,
                          std::vector<WorldEvent>& events, bool& frame_busy) {
  MovementControls c = controls;
  const f32 x0 = w.avatar_x;
  const f32 z0 = w.avatar_z;
  const f32 i0 = immersion_depth(x0, z0, avatar_height(w));
  const bool airborne = !w.grounded;
  const f32 dive0 = w.swim_depth;

  controller_look(w, c, dt, frame_busy);
  sitting_step(w, c, dt, japanese, events);
  follow_step(w, c, dt, events);

  std::optional<std::string> vault_line;
  bool bumped = false;
  if (w.piloting) {
    bumped = step_piloted_skiff(w, c, dt, now);
  } else if (w.riding_aft) {
    ride_aft_seat(w, c, dt);
  } else {
    walking_step(w, c, dt);
    settle_parked_skiff(w, dt);
    swimming_depth_step(w, c, dt, frame_busy);
  }
  sector_line(w, events);

  if (w.piloting || w.riding_aft) {
    // Aboard, the jump key leaves the seat, and ordinary jumping is skipped for that frame. The
    // returned line is held back until the water sounds are done.
    if (c.jump_pressed) vault_line = vault_out_of_seat(w, now, japanese);
  } else {
    jump_and_gravity(w, c, dt);
    try_jump_board(w, now);
  }

  const f32 moved = std::hypot(w.avatar_x - x0, w.avatar_z - z0);
  const f32 i1 = immersion_depth(w.avatar_x, w.avatar_z, avatar_height(w));
  water_cues(w, i0, i1, moved, w.swim_depth - dive0, airborne);
  if (vault_line) log_line(events, std::move(*vault_line));
  if (bumped) report_interior_bump(w, japanese, events);
  if (w.moving || !w.grounded) frame_busy = true;
}

}  // namespace talvo
