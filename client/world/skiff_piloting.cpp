/*
 * Moves the skiffs for each frame and handles the local operator getting on and off them by
 * jumping. Slots that are not piloted locally are advanced in place in SkiffSlot, while the
 * piloted one is driven from the controls in piloted_skiff and then copied into its slot. The
 * flags piloting and riding_aft, together with seat_skiff, decide which path owns a slot. Boarding
 * and vaulting go through the seat functions, which leave pending requests and announce flags in
 * the world, and the announcing step later turns these into events and clears them.
 */
#include "client/world/skiff_piloting.hpp"

#include <algorithm>
#include <cmath>

#include "client/world/motion_smoothing.hpp"
#include "client/world/skiff_hover.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

// Above this speed rising ground throws a skiff upward, and it may fly off a crest instead of
// being held down by the hover spring.
constexpr f32 FAST = 10.0f;
constexpr f32 FALL = 15.5f;
constexpr f32 KEEP_OUT_SLOW = 0.15f;
constexpr f32 VAULT_LIFT = 5.78f;
constexpr f32 VAULT_MIN_HEIGHT = 0.62f;
constexpr f32 VAULT_ENDURANCE = 8.0f;

// Replaces the first {} only; a pattern without one comes back unchanged.
std::string fill(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  const std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// Pushes (x, z) out of the circle of radius r around (cx, cz); true when it
// was inside.
bool push_out(f32& x, f32& z, f32 cx, f32 cz, f32 r) {
  // The negated test also lets a NaN distance through as not inside, leaving the point as it was.
  // The 0.001 floor avoids a division by zero close to the centre.
  const f32 dx = x - cx;
  const f32 dz = z - cz;
  const f32 len = std::hypot(dx, dz);
  if (!(len < r)) return false;
  const f32 l = std::max(len, 0.001f);
  x = cx + dx / l * r;
  z = cz + dz / l * r;
  return true;
}

// Moves at most step towards target and stops on it rather than overshooting. It relies on step
// not being negative.
f32 approach(f32 value, f32 target, f32 step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

// Advances one slot in a fixed order: smoothed plane motion, bank, vertical motion, pitch, then
// the avatar that depends on the result. The caller guarantees dt above zero, which the ground
// rate divides by.
void step_slot(VectorWorld& w, SkiffSlot& s, u8 k, f32 dt, Instant now, bool& busy) {
  const u32 n = std::max(hover_substeps(dt), 1u);
  const f32 h = dt / static_cast<f32>(n);
  // Read before the smoothing moves the slot, so that g0 and g1 below are the ground at the start
  // and end of this frame's travel.
  const f32 g0 = skiff_ground_level(s.x, s.z);
  const f32 yaw_before = s.yaw;
  const bool moved = smooth_skiff_slot(s, dt, now);

  const f32 sy = std::sin(s.yaw);
  const f32 cy = std::cos(s.yaw);
  // Splits the plane velocity along the heading (sin yaw, cos yaw) and across it. At yaw 0 forward
  // is vz and sideways is vx.
  s.forward_speed = sy * s.vx + cy * s.vz;
  s.side_speed = cy * s.vx - sy * s.vz;

  const f32 turn = heading_delta(yaw_before, s.yaw);
  // Turning and sliding both lean the hull. Turning at 1 rad/s gives -0.14 and sliding at 14 gives
  // -0.22, which together just reach the limit of -0.36.
  const f32 bank_target =
      std::clamp(turn / std::max(dt, 0.001f) * -0.14f + s.side_speed / -14.0f * 0.22f, -0.36f, 0.36f);
  s.bank += (bank_target - s.bank) * std::min(8.5f * dt, 1.0f);

  const f32 g1 = skiff_ground_level(s.x, s.z);
  const f32 rate = (g1 - g0) / dt;
  const f32 clearance = s.hover_height - g1;
  f32 v = s.vertical_velocity;
  // On rising ground a fast, low skiff is pushed towards the climb rate of the ground, amplified
  // by speed. At speed 17 the boost is 0.5 * 0.58 + 1 = 1.29, so ground rising at 4 asks for a
  // lift of 5.16. The lift only ever raises v and is capped at 9.5.
  if (s.speed > FAST && rate > 0.05f && clearance <= 1.45f) {
    const f32 boost = std::min(std::max((s.speed - FAST) / 14.0f, 0.0f), 1.25f) * 0.58f + 1.0f;
    const f32 lift = std::min(rate * boost, 9.5f);
    if (lift > v) v += (lift - v) * std::min(16.0f * dt, 1.0f);
  }
  f32 hover = s.hover_height;
  for (u32 j = 1; j <= n; ++j) {
    // The support slides from the old ground level to the new one over the substeps, so a step in
    // the terrain is not met all at once.
    const f32 support = g0 + (g1 - g0) * static_cast<f32>(j) / static_cast<f32>(n);
    const f32 c = hover - support;
    f32 accel = -FALL;
    // Within 1.45 of the ground a damped spring pulls the clearance to 0.6; higher up the skiff
    // simply falls.
    if (c <= 1.45f) {
      accel = -5.8f * v + (0.6f - c) * 34.0f;
      // Past a crest the spring would drag the skiff back down. While it climbs clearly faster
      // than the ground, a reduced fall replaces the spring: a quarter of FALL just above 0.6,
      // growing to all of it at clearance 1.45.
      if (s.speed > FAST && c > 0.6f && v > 0.4f && rate < 0.65f * v) {
        accel = -FALL * std::clamp((c - 0.6f) / 0.85f, 0.25f, 1.0f);
      }
    }
    v += accel * h;
    hover += v * h;
    // The hull never ends a substep closer than 0.18 to the support, and touching that floor
    // cancels downward speed but keeps upward speed.
    if (hover < support + 0.18f) {
      hover = support + 0.18f;
      v = std::max(v, 0.0f);
    }
  }
  s.hover_height = hover;
  s.vertical_velocity = v;

  // Samples the ground 1.4 ahead and 1.4 behind, hence the division by 2.8; a higher front gives a
  // positive pitch.
  const f32 front = skiff_ground_level(s.x + sy * 1.4f, s.z + cy * 1.4f);
  const f32 back = skiff_ground_level(s.x - sy * 1.4f, s.z - cy * 1.4f);
  const f32 terrain = std::clamp(std::atan((front - back) / 2.8f), -0.42f, 0.42f);
  const f32 top = s.is_tandem ? TANDEM_LIMITS.top_forward : MK1_LIMITS.top_forward;
  const f32 speed_term = 0.032f * std::clamp(s.forward_speed / top, -0.5f, 1.0f);
  const f32 air_term = std::clamp(0.025f * v, -0.35f, 0.42f);
  // Blends from following the slope at clearance 0.7 to following the vertical speed at 1.45. The
  // clearance is the one from before the substeps, measured against the new ground.
  const f32 b = smoothstep((std::max(clearance, 0.0f) - 0.7f) / 0.75f);
  const f32 target = (terrain + speed_term) * (1.0f - b) + air_term * b;
  // A damped spring rather than a direct assignment, so the nose swings into its new pitch; the
  // result is held within 0.48 either way.
  s.pitch_velocity += ((target - s.pitch) * 58.0f - 12.5f * s.pitch_velocity) * dt;
  s.pitch = std::clamp(s.pitch + s.pitch_velocity * dt, -0.48f, 0.48f);

  if (moved || pilot_seat_held(s) || aft_seat_held(s)) busy = true;

  // In relay mode slot 0 is the source, and piloted_skiff mirrors its position, yaw and height
  // until the local operator pilots something. Offline the copy must not happen, since there
  // piloted_skiff holds slot 0's live pose.
  if (w.relay_mode && !w.piloting && k == 0) {
    w.piloted_skiff.x = s.x;
    w.piloted_skiff.z = s.z;
    w.piloted_skiff.yaw = s.yaw;
    w.piloted_skiff.height = s.hover_height;
  }

  // The rider's view turns by the same angle as the hull, so looking sideways stays sideways. This
  // has to follow the slot's own movement, or the avatar would trail a frame behind.
  if (w.riding_aft && k == w.seat_skiff.value_or(TANDEM_SLOT) % SKIFF_COUNT) {
    w.avatar_yaw = wrap_heading(w.avatar_yaw + turn);
    place_avatar_on_aft_seat(w, k);
  }
}

// Keeps the piloted skiff out of buildings and caves; each rule slows it to
// 15 % of its forward speed.
void keep_out(f32 old_x, f32 old_z, f32& x, f32& z, f32& forward, bool& bumped) {
  // These circles only displace the skiff; its forward speed is left alone.
  push_out(x, z, 0.0f, 0.0f, 7.2f);
  push_out(x, z, -52.30867f, 71.80641f, 3.0f);
  push_out(x, z, -63.56148f, 64.04147f, 3.0f);

  if (x >= 39.8f && x <= 64.2f && z >= 134.6f && z <= 175.2f) {
    // The previous position tells which side the skiff came from, with 0.15 of slack because a
    // skiff stopped on the edge still counts as inside. Going from z 134.0 to 134.9 puts it back
    // at 134.6 and cuts a speed of 10 to 1.5.
    const bool from_south = old_z <= 134.75f;
    if (from_south) {
      z = 134.6f;
    } else if (old_z >= 175.05f) {
      z = 175.2f;
    } else {
      x = old_x <= 39.95f ? 39.8f : 64.2f;
    }
    forward *= KEEP_OUT_SLOW;
    // Only the middle of the south side, within 6 of x 52, asks for the dismount hint.
    if (from_south && std::fabs(x - 52.0f) < 6.0f) bumped = true;
  }

  const CaveRampProjection cave = cave_ramp_projection(x, z);
  if (cave.t > 0.02f && cave.t < 1.25f) {
    // The blocked radius is 6.1 along the tunnel and widens to 15 as clamped_t goes from 0.65 to
    // 1.
    const f32 radius = smoothstep((cave.clamped_t - 0.65f) / 0.35f) * 8.9f + 4.6f + 1.5f;
    if (cave.distance < radius) {
      // Back along the tunnel's axis (-10, 33) to its mouth.
      const f32 back = cave.t - 0.02f;
      // Undoes the progress along the axis but keeps the sideways offset. At t 0.5 the skiff moves
      // by 0.48 of the axis, which is +4.8 in x and -15.84 in z.
      x += 10.0f * back;
      z -= 33.0f * back;
      forward *= KEEP_OUT_SLOW;
      bumped = true;
    }
  }

  const f32 hut_dx = x - 235.0f;
  const f32 hut_dz = z + 195.0f;
  if (std::hypot(hut_dx, hut_dz) < 7.65f) {
    // Tested before the push, which can carry x out of the doorway's range: an offset of (2.5, 3)
    // from the centre becomes about (4.9, 5.9).
    if (z > -192.5f && std::fabs(x - 235.0f) < 2.6f) bumped = true;
    push_out(x, z, 235.0f, -195.0f, 7.65f);
    forward *= KEEP_OUT_SLOW;
  }

  const bool grotto = std::hypot(x + 104.0f, z - 1722.0f) < 26.6f ||
                      (x >= -182.0f && x <= -128.0f && std::fabs(z - 1720.0f) <= 2.45f);
  // The skiff is set down at -181.8, short of the -181.5 that triggers the rule, so resting there
  // does not fire it again.
  if (grotto && x > -181.5f) {
    x = std::min(x, -181.8f);
    forward *= KEEP_OUT_SLOW;
    bumped = true;
  }

  // Runs last so that positions produced by the rules above are constrained too.
  const PlanarPosition walkable = constrain_to_walkable(x, z);
  x = walkable.x;
  z = walkable.z;
}

}  // namespace

void step_skiff_slots(VectorWorld& w, f32 dt, Instant now, bool& frame_busy) {
  // Written this way to reject NaN as well as zero and negative steps; the cooldowns then stand
  // still too.
  if (!(dt > 0.0f)) return;
  w.seat_cooldown = std::max(w.seat_cooldown - dt, 0.0f);
  w.interior_hint_cooldown = std::max(w.interior_hint_cooldown - dt, 0.0f);
  const u8 piloted = w.seat_skiff.value_or(0) % SKIFF_COUNT;
  for (u8 k = 0; k < SKIFF_COUNT; ++k) {
    // The piloted slot gets its pose from step_piloted_skiff; stepping it here as well would move
    // it twice.
    if (w.piloting && k == piloted) continue;
    step_slot(w, w.skiffs[k], k, dt, now, frame_busy);
  }
}

// Drives the skiff in the order steering, throttle, speeds, bank, position, hover, and finally the
// copy into the slot. The primary wading factor scales top speeds and driving acceleration, the
// secondary one the turn rates.
bool step_piloted_skiff(VectorWorld& w, const MovementControls& in, f32 dt, Instant now) {
  bool bumped = false;
  PilotedSkiff& p = w.piloted_skiff;
  const SkiffLimits& lim = w.seat_skiff == TANDEM_SLOT ? TANDEM_LIMITS : MK1_LIMITS;
  const WadingFactors wade = wading_factors(p.x, p.height, p.z);
  const f32 wf = wade.primary;
  const f32 q = wade.secondary;
  const f32 f = in.forward;
  const f32 t = in.turn;
  const f32 s = in.strafe;

  f32 yaw_rate = 0.0f;
  f32 side_target = 0.0f;
  if (in.pointer_steering) {
    const f32 before = p.yaw;
    if (q >= 0.99f) {
      p.yaw = w.avatar_yaw;
    } else {
      // The hull chases the avatar's view at a limited rate. With the MK-I limits, q 0.5 and dt
      // 0.02 it may turn 5 * 0.5 * 0.02 = 0.05 rad in this frame.
      const f32 d = heading_delta(p.yaw, w.avatar_yaw);
      const f32 most = lim.pointer_turn_rate * q * dt;
      p.yaw = wrap_heading(p.yaw + std::clamp(d, -most, most));
    }
    yaw_rate = heading_delta(before, p.yaw) / std::max(dt, 0.0001f);
    // While the pointer steers, the turn input has no yaw to change and is added to the strafe
    // instead.
    side_target = lim.top_side * wf * std::clamp(s + t, -1.0f, 1.0f);
  } else {
    const f32 k = in.turn_keys_held ? 0.18f : 1.0f;
    yaw_rate = lim.key_turn_rate * q * k * t;
    p.yaw = wrap_heading(p.yaw + yaw_rate * dt);
    // With key steering the hull leads and the view follows, the reverse of pointer steering.
    w.avatar_yaw = p.yaw;
    side_target = lim.top_side * wf * 0.86f * std::clamp(s, -1.0f, 1.0f);
  }

  // Reversing cancels auto-run, so letting go afterwards does not send the skiff forward again.
  if (f < 0.0f && w.auto_run_mode != 0) {
    w.auto_run_mode = 0;
    w.auto_run = false;
  }
  const u8 gait = w.auto_run_mode;
  const f32 gait_share = gait == 2 ? 1.0f : gait == 1 ? 0.5f : 0.0f;

  w.move_throttle = std::min(std::fabs(f), 1.0f);
  if (std::fabs(f) <= 0.01f) w.move_throttle = gait != 0 ? gait_share : std::min(0.75f * std::fabs(s), 1.0f);

  f32 forward_target = 0.0f;
  if (f > 0.0f) {
    forward_target = f * lim.top_forward * wf;
  } else if (f < 0.0f) {
    forward_target = f * lim.top_reverse * wf;
  } else {
    forward_target = gait_share * lim.top_forward * wf;
  }

  f32 a = 0.0f;
  // Water slows a skiff that is faster than its reduced target, and harder the smaller wf is: at
  // wf 0.5 the rate is 18 + 24 = 42.
  if (wf < 0.99f && std::fabs(p.forward_speed) > std::fabs(forward_target)) {
    a = (1.0f - wf) * 36.0f + 24.0f;
  } else if (f != 0.0f || gait != 0) {
    a = lim.forward_accel * wf;
  } else {
    // Coasting at wf 1 loses 10.5 per second, so an MK-I at 26 takes about 2.5 s to stop.
    a = (1.0f - wf) * 16.0f + 10.5f;
  }
  p.forward_speed = approach(p.forward_speed, forward_target, a * dt);
  if (forward_target == 0.0f && std::fabs(p.forward_speed) < 0.04f) p.forward_speed = 0.0f;

  const f32 side_a = wf < 0.99f && std::fabs(p.side_speed) > std::fabs(side_target) ? (1.0f - wf) * 28.0f + 24.0f
                                                                                      : lim.side_accel * wf;
  p.side_speed = approach(p.side_speed, side_target, side_a * dt);
  if (side_target == 0.0f && std::fabs(p.side_speed) < 0.04f) p.side_speed = 0.0f;

  // The 0.5 floor keeps the division finite when wf is near zero. The turn part is weighted by
  // forward speed but never below a quarter, so turning on the spot still leans the hull a little.
  const f32 bank_target = std::clamp(
      p.side_speed / std::max(lim.top_side * wf, 0.5f) * -0.22f +
          std::clamp(std::fabs(p.forward_speed) / lim.top_forward, 0.25f, 1.0f) * (yaw_rate * -0.14f),
      -lim.bank_limit, lim.bank_limit);
  p.bank += std::min(1.0f, lim.bank_response * dt) * (bank_target - p.bank);

  w.moving = p.forward_speed * p.forward_speed + p.side_speed * p.side_speed > 0.01f;
  // Below a combined speed of 0.1 the position is held, but the hover still runs so the skiff
  // keeps settling.
  if (!w.moving) {
    w.avatar_x = p.x;
    w.avatar_z = p.z;
    w.avatar_vx = w.avatar_vz = 0.0f;
    step_skiff_hover(w, skiff_ground_level(p.x, p.z), 0.0f, dt);
  } else {
    const f32 old_x = p.x;
    const f32 old_z = p.z;
    const f32 sy = std::sin(p.yaw);
    const f32 cy = std::cos(p.yaw);
    f32 x = old_x + dt * (p.forward_speed * sy + p.side_speed * cy);
    f32 z = old_z + dt * (p.forward_speed * cy - p.side_speed * sy);
    keep_out(old_x, old_z, x, z, p.forward_speed, bumped);
    // A non-finite result is dropped whole, leaving skiff and avatar where they were.
    if (std::isfinite(x) && std::isfinite(z)) {
      const f32 inv = 1.0f / std::max(dt, 0.0001f);
      // Taken from the distance really covered, so pushes and stops by keep_out show up in the
      // avatar's velocity.
      w.avatar_vx = (x - old_x) * inv;
      w.avatar_vz = (z - old_z) * inv;
      p.x = w.avatar_x = x;
      p.z = w.avatar_z = z;
    }
    // The ground passed in is that of the old position, while p already holds the new one. The
    // speed is the one left after keep_out has slowed it.
    step_skiff_hover(w, skiff_ground_level(old_x, old_z), std::hypot(p.forward_speed, p.side_speed), dt);
  }
  store_piloted_skiff_pose(w, now);
  return bumped;
}

void report_interior_bump(VectorWorld& w, bool japanese, std::vector<WorldEvent>& events) {
  if (w.interior_hint_cooldown > 0.0f) return;
  w.interior_hint_cooldown = INTERIOR_HINT_SECS;
  events.emplace_back(world_event::LogLine{japanese ? "[SYS] // 内部へ入るにはスキフから降りてください [SPACE / E]。"
                                                    : "[SYS] // Dismount Skiff [SPACE / E] to enter interior."});
}

void ride_aft_seat(VectorWorld& w, const MovementControls& in, f32 dt) {
  if (in.turn != 0.0f && !in.pointer_steering) {
    // Turns only the avatar; the skiff's heading is not touched from the aft seat.
    const f32 k = in.turn_keys_held ? 0.18f : 1.0f;
    w.avatar_yaw = wrap_heading(w.avatar_yaw + dt * 1.55f * k * in.turn);
  }
  place_avatar_on_aft_seat(w, w.seat_skiff.value_or(TANDEM_SLOT));
}

void settle_parked_skiff(VectorWorld& w, f32 dt) {
  PilotedSkiff& p = w.piloted_skiff;
  // The floor at zero stops a frame longer than 1/6 s from flipping the bank to the other side.
  if (std::fabs(p.bank) > 0.0001f) p.bank *= std::max(1.0f - 6.0f * dt, 0.0f);
  const f32 ground = skiff_ground_level(p.x, p.z);
  // A skiff at rest at clearance 0.6 needs no hover step, so the step is skipped until something
  // disturbs it.
  if (std::fabs(p.height - ground - 0.6f) > 0.002f || std::fabs(p.vertical_velocity) > 0.004f ||
      std::fabs(p.pitch_velocity) > 0.004f) {
    step_skiff_hover(w, ground, 0.0f, dt);
  }
}

bool try_jump_board(VectorWorld& w, Instant now) {
  // Returning here leaves the request set, so one made during the cooldown can still board
  // afterwards.
  if (!w.board_request || w.seat_cooldown > 0.0f || w.piloting || w.riding_aft) return false;
  if (const std::optional<BoardCandidate> c = nearest_boardable_skiff(w)) {
    const f32 reach = c->skiff_slot % SKIFF_COUNT == TANDEM_SLOT ? JUMP_BOARD_REACH_TANDEM : JUMP_BOARD_REACH;
    // In the air, boarding waits until the avatar is no higher than 0.95 and rising at no more
    // than 1.6, so a jump does not board at take-off speed.
    const bool low = w.grounded || (w.jump_velocity <= 1.6f && w.jump_height <= 0.95f);
    if (c->distance <= reach && low) {
      board_skiff(w, c->skiff_slot, now);
      return true;
    }
  }
  if (w.grounded) w.board_request = false;
  return false;
}

std::optional<std::string> vault_out_of_seat(VectorWorld& w, Instant now, bool japanese) {
  w.ducking = false;
  if (!w.piloting && !w.riding_aft) return std::nullopt;
  // Seat, hover, climb and position are copied first, because leaving the seat clears seat_skiff
  // and steps the avatar off to the side.
  const std::optional<u8> seated = w.seat_skiff;
  f32 hover = 0.0f;
  f32 climb = 0.0f;
  f32 ground = 0.0f;
  f32 x = 0.0f;
  f32 z = 0.0f;
  std::string line;
  if (w.piloting) {
    const PilotedSkiff& p = w.piloted_skiff;
    hover = p.height;
    climb = p.vertical_velocity;
    ground = ground_height(p.x, p.z);
    x = p.x;
    z = p.z;
    const PlanePose where{p.x, p.z, p.yaw};
    leave_pilot_seat(w, now);
    w.pending_dismount = where;
    line = fill(japanese ? "[スキフ] // {} からジャンプ降車 — その場に駐機しました。"
                         : "[SKIFF] // Vaulted off {} — vehicle parked on standby.",
                skiff_name(seated));
  } else {
    const SkiffSlot& s = w.skiffs[seated.value_or(TANDEM_SLOT) % SKIFF_COUNT];
    hover = s.hover_height;
    climb = s.vertical_velocity;
    ground = ground_height(w.avatar_x, w.avatar_z);
    x = w.avatar_x;
    z = w.avatar_z;
    const PlanePose where{x, z, w.avatar_yaw};
    leave_passenger_seat(w, now);
    // Replaces the stepped-off spot queued by leave_passenger_seat with the seat position the
    // vault starts from.
    w.pending_dismount = where;
    line = japanese ? "[スキフ] // SAND_SKIFF // MK-II TANDEM 後部座席からジャンプ降車。"
                    : "[SKIFF] // Vaulted off SAND_SKIFF // MK-II TANDEM aft seat.";
  }
  // Straight up out of the seat rather than stepping off to the side.
  w.avatar_x = x;
  w.avatar_z = z;
  w.avatar_vx = w.avatar_vz = 0.0f;
  w.board_request = false;
  // The leaving functions have already grounded the avatar and armed a shorter cooldown, so the
  // vault's own values must be written after them.
  w.seat_cooldown = VAULT_REBOARD_BLOCK;
  w.grounded = false;
  w.jump_height = std::max(hover - ground, VAULT_MIN_HEIGHT);
  // Nearly half of an upward hover speed carries into the jump: a climb of 2 gives 0.9 + 5.78 =
  // 6.68. A sinking skiff takes nothing away.
  w.jump_velocity = std::max(climb, 0.0f) * 0.45f + VAULT_LIFT;
  w.endurance = std::max(w.endurance - VAULT_ENDURANCE, 0.0f);
  return line;
}

// Each request or flag is cleared as it is sent, so it goes out once. If both requests are queued,
// the mount goes first.
void announce_seat_changes(VectorWorld& w, bool japanese, std::vector<WorldEvent>& events) {
  const auto log = [&](std::string text) { events.emplace_back(world_event::LogLine{std::move(text)}); };
  if (w.pending_mount) {
    events.emplace_back(world_event::MountSkiffRequest{*w.pending_mount});
    w.pending_mount.reset();
  }
  if (w.pending_dismount) {
    events.emplace_back(world_event::DismountSkiffRequest{w.pending_dismount->x, w.pending_dismount->z,
                                                          w.pending_dismount->yaw});
    w.pending_dismount.reset();
  }
  if (w.announce_pilot) {
    w.announce_pilot = false;
    log(fill(japanese ? "[スキフ] // リパルサー起動 — {} 操縦開始。[SPACE / E] で降車。"
                      : "[SKIFF] // Repulsorlift online — {} helm engaged. [SPACE / E] Dismount.",
             skiff_name(w.seat_skiff)));
  }
  if (w.announce_aft) {
    w.announce_aft = false;
    log(japanese ? "[スキフ] // SAND_SKIFF // MK-II TANDEM 後部座席に搭乗。[SPACE / E] で降車。"
                 : "[SKIFF] // Mounted SAND_SKIFF // MK-II TANDEM aft seat (passenger). [SPACE / E] Dismount.");
  }
}

const char* skiff_name(std::optional<u8> seated) {
  // An empty seat compares unequal to the tandem slot and so gets the MK-I name.
  return seated == TANDEM_SLOT ? "SAND_SKIFF // MK-II TANDEM" : "SAND_SKIFF // MK-I";
}

}  // namespace talvo
