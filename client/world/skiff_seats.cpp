/*
 * Decides which skiff the local operator can board and carries out taking and leaving its seats.
 * Boarding goes from the nearest candidate to either the pilot seat or the tandem's aft seat, and
 * marks the seat as taken in the slot at once while queuing a mount request. While piloting,
 * piloted_skiff is the live pose and the slot a copy written from it; offline with nobody
 * piloting, piloted_skiff holds slot 0 instead. The order within the leaving functions matters,
 * because seat_skiff names the slot to write and is cleared on the way.
 */
#include "client/world/skiff_seats.hpp"

#include <cmath>

#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "proto/regions.hpp"

namespace talvo {

namespace {

constexpr f64 SEAT_TAKE_GRACE = 0.9;
constexpr f64 SEAT_LEAVE_GRACE = 0.65;
constexpr f32 SEAT_COOLDOWN_AFTER_LEAVING = 0.35f;
constexpr f32 AFT_SEAT_OFFSET = 0.82f;  // behind the tandem's centre
constexpr f32 PILOT_STEP_OFF = 1.35f;   // to the left
constexpr f32 AFT_STEP_OFF = 1.45f;     // to the right

bool held(const std::optional<std::string>& id, const std::optional<std::string>& alias) {
  return id.has_value() || alias.has_value();
}

bool mine(const VectorWorld& w, const std::optional<std::string>& id, const std::optional<std::string>& alias) {
  if (w.relay_mode) return w.local_operator_id && id && *id == *w.local_operator_id;
  return alias && *alias == w.local_alias;
}

// Leaves bank and the forward and side speeds alone, so callers set those themselves. The slot's
// hover_height, not its height, becomes the live height.
void copy_slot_into_piloted(PilotedSkiff& p, const SkiffSlot& s) {
  p.x = s.x;
  p.z = s.z;
  p.yaw = s.yaw;
  p.height = s.hover_height;
  p.vertical_velocity = s.vertical_velocity;
  p.pitch = s.pitch;
  p.pitch_velocity = s.pitch_velocity;
}

// Clears walking and jumping motion together, so an avatar leaving a seat does not keep the
// skiff's velocity.
void stop_on_ground(VectorWorld& w) {
  w.avatar_vx = w.avatar_vz = 0.0f;
  w.grounded = true;
  w.jump_height = w.jump_velocity = 0.0f;
}

}  // namespace

bool pilot_seat_held(const SkiffSlot& slot) { return held(slot.pilot_id, slot.pilot_alias); }
bool aft_seat_held(const SkiffSlot& slot) { return held(slot.passenger_id, slot.passenger_alias); }
bool pilot_seat_mine(const VectorWorld& world, const SkiffSlot& slot) {
  return mine(world, slot.pilot_id, slot.pilot_alias);
}
bool aft_seat_mine(const VectorWorld& world, const SkiffSlot& slot) {
  return mine(world, slot.passenger_id, slot.passenger_alias);
}

std::optional<BoardCandidate> nearest_boardable_skiff(const VectorWorld& world) {
  std::optional<BoardCandidate> best;
  auto offer = [&](f32 distance, u8 slot, bool aft) {
    // Strictly nearer, so the earlier slot wins a tie.
    if (!best || distance < best->distance) best = BoardCandidate{distance, slot, aft};
  };
  const f32 ax = world.avatar_x;
  const f32 az = world.avatar_z;
  for (u8 i = 0; i < SKIFF_COUNT; ++i) {
    const SkiffSlot& s = world.skiffs[i];
    if (world.relay_mode) {
      const f32 d = plane_distance(s.x, s.z, ax, az);
      // In relay mode a seat already marked as the local operator's still counts as free to them.
      // The aft seat is offered only when the pilot seat is not available.
      if (!pilot_seat_held(s) || pilot_seat_mine(world, s)) {
        offer(d, s.skiff_id, false);
      } else if (s.skiff_id == TANDEM_SLOT && (!aft_seat_held(s) || aft_seat_mine(world, s))) {
        offer(d, s.skiff_id, true);
      }
      continue;
    }
    // Offline slot 0's live pose is piloted_skiff unless another slot is piloted.
    const bool live_in_piloted = i == 0 && !world.piloting;
    const f32 x = live_in_piloted ? world.piloted_skiff.x : s.x;
    const f32 z = live_in_piloted ? world.piloted_skiff.z : s.z;
    const f32 d = plane_distance(x, z, ax, az);
    // Offline only unheld seats are offered, with no exception for one's own.
    if (!pilot_seat_held(s)) {
      offer(d, i, false);
    } else if (i == TANDEM_SLOT && !aft_seat_held(s)) {
      offer(d, i, true);
    }
  }
  return best;
}

// Sets all seat state before the avatar is placed. The skiff's yaw is taken over here because the
// placement does not touch the avatar's yaw.
void take_aft_seat(VectorWorld& world, Instant now) {
  SkiffSlot& s = world.skiffs[TANDEM_SLOT];
  world.seat_take_grace = SeatTakeGrace{TANDEM_SLOT, true, now + SEAT_TAKE_GRACE};
  world.seat_leave_grace_until.reset();
  world.riding_aft = true;
  world.piloting = false;
  world.seat_skiff = TANDEM_SLOT;
  world.pending_mount = TANDEM_SLOT;
  world.board_request = false;
  world.auto_attack = false;
  world.fishing_state = FishingState::Idle;
  world.avatar_yaw = s.yaw;
  world.announce_aft = true;

  // Marks the seat as taken at once, without waiting for an answer to the queued mount request.
  s.passenger_id = world.local_operator_id;
  s.passenger_alias = world.local_alias;
  place_avatar_on_aft_seat(world, TANDEM_SLOT);
}

// The seat lies 0.82 behind the centre against the heading (sin yaw, cos yaw): at yaw 0 the
// avatar's z is 0.82 less than the skiff's.
void place_avatar_on_aft_seat(VectorWorld& world, u8 slot) {
  const SkiffSlot& s = world.skiffs[slot % SKIFF_COUNT];
  const f32 fx = std::sin(s.yaw);
  const f32 fz = std::cos(s.yaw);
  world.avatar_x = s.x - AFT_SEAT_OFFSET * fx;
  world.avatar_z = s.z - AFT_SEAT_OFFSET * fz;
  // Ride along with a moving skiff.
  if (s.vx * s.vx + s.vz * s.vz > 0.0001f) {
    world.avatar_vx = s.vx;
    world.avatar_vz = s.vz;
  } else if (s.speed > 0.05f) {
    // With almost no plane velocity stored, the smoothed speed along the heading is used instead.
    world.avatar_vx = fx * s.speed;
    world.avatar_vz = fz * s.speed;
  } else {
    world.avatar_vx = world.avatar_vz = 0.0f;
  }
  world.grounded = true;
  world.sitting = false;
  world.jump_height = world.jump_velocity = world.sit_blend = 0.0f;
  world.moving = world.avatar_vx * world.avatar_vx + world.avatar_vz * world.avatar_vz > 0.01f;
}

void board_skiff(VectorWorld& world, u8 slot, Instant now) {
  const u8 s = slot % SKIFF_COUNT;
  const SkiffSlot& k = world.skiffs[s];
  // The aft seat is chosen only when someone else holds the tandem's pilot seat; a free one, or
  // one's own, leads to piloting.
  if (s == TANDEM_SLOT && pilot_seat_held(k) && !pilot_seat_mine(world, k)) {
    take_aft_seat(world, now);
    return;
  }
  mount_skiff_as_pilot(world, s, now);
}

// Brings the live pose into piloted_skiff, claims the seat, and then writes the pose back to the
// slot. Forward and side speed start from zero, whatever the skiff was doing.
void mount_skiff_as_pilot(VectorWorld& world, u8 slot, Instant now) {
  slot %= SKIFF_COUNT;
  SkiffSlot& s = world.skiffs[slot];
  PilotedSkiff& p = world.piloted_skiff;
  // Offline, slot 0's live pose already is piloted_skiff.
  if (slot != 0 || world.relay_mode) {
    copy_slot_into_piloted(p, s);
    // Copied separately, since copy_slot_into_piloted leaves the bank out and the hull would
    // otherwise jump to the lean of the last piloted skiff.
    p.bank = s.bank;
  }
  world.piloting = true;
  world.riding_aft = false;
  world.seat_skiff = slot;
  world.pending_mount = slot;
  world.seat_leave_grace_until.reset();
  world.seat_take_grace = SeatTakeGrace{slot, false, now + SEAT_TAKE_GRACE};

  world.board_request = false;
  world.announce_pilot = true;
  world.auto_attack = false;
  world.fishing_state = FishingState::Idle;
  world.sit_blend = 0.0f;
  world.grounded = true;
  world.sitting = false;
  world.jump_height = world.jump_velocity = 0.0f;

  world.avatar_x = p.x;
  world.avatar_z = p.z;
  world.avatar_yaw = p.yaw;
  p.forward_speed = p.side_speed = 0.0f;
  // The skiff dips under the pilot's weight.
  p.vertical_velocity = std::max(p.vertical_velocity - 0.85f, -2.2f);

  s.is_tandem = slot == TANDEM_SLOT;
  s.pilot_id = world.local_operator_id;
  s.pilot_alias = world.local_alias;
  // Needs seat_skiff set above, as that picks the slot to write; it also carries the dip and the
  // cleared speeds into the slot.
  store_piloted_skiff_pose(world, now);
}

void store_piloted_skiff_pose(VectorWorld& world, Instant now) {
  SkiffSlot& s = world.skiffs[world.seat_skiff.value_or(0) % SKIFF_COUNT];
  const PilotedSkiff& p = world.piloted_skiff;
  // The server pose is set to the same values, so the slot has no remaining difference between its
  // drawn and its server position.
  s.x = s.server_x = p.x;
  s.z = s.server_z = p.z;
  s.yaw = s.server_yaw = p.yaw;
  s.updated = now;
  s.hover_height = p.height;
  s.vertical_velocity = p.vertical_velocity;
  s.pitch = p.pitch;
  s.pitch_velocity = p.pitch_velocity;
  const f32 sy = std::sin(p.yaw);
  const f32 cy = std::cos(p.yaw);
  // Turns hull-relative speeds into world axes, the inverse of the split done for slots that are
  // not piloted. At yaw 0 the side speed is vx and the forward speed vz.
  s.vx = cy * p.side_speed + sy * p.forward_speed;
  s.vz = cy * p.forward_speed - sy * p.side_speed;
  s.forward_speed = p.forward_speed;
  s.side_speed = p.side_speed;
  s.bank = p.bank;
}

void leave_pilot_seat(VectorWorld& world, Instant now) {
  const u8 a = world.seat_skiff.value_or(0) % SKIFF_COUNT;
  // Must run while seat_skiff is still set; after the reset the pose would land in slot 0.
  store_piloted_skiff_pose(world, now);
  PilotedSkiff& p = world.piloted_skiff;
  // Kept as copies because piloted_skiff may be overwritten with slot 0's pose before the step-off
  // is worked out.
  const f32 x = p.x;
  const f32 z = p.z;
  const f32 yaw = p.yaw;

  world.piloting = false;
  world.seat_skiff.reset();
  world.auto_run_mode = 0;
  world.auto_run = false;
  world.seat_take_grace.reset();
  world.seat_leave_grace_until = now + SEAT_LEAVE_GRACE;
  // Reports where the skiff was left, not where the avatar steps to.
  world.pending_dismount = PlanePose{x, z, yaw};

  p.forward_speed = p.side_speed = p.bank = 0.0f;
  SkiffSlot& s = world.skiffs[a];
  s.pilot_id.reset();
  s.pilot_alias.reset();
  // The stored pose still carried the driving speeds; clearing them parks the skiff instead of
  // leaving it with a velocity.
  s.forward_speed = s.side_speed = 0.0f;
  s.vx = s.vz = 0.0f;

  // Offline, piloted_skiff goes back to holding slot 0's live pose.
  if (!world.relay_mode && a != 0) copy_slot_into_piloted(p, world.skiffs[0]);

  world.board_request = false;
  world.seat_cooldown = SEAT_COOLDOWN_AFTER_LEAVING;

  // At yaw 0 this is 1.35 towards negative x, with z unchanged.
  const PlanarPosition step{x - PILOT_STEP_OFF * std::cos(yaw), z + PILOT_STEP_OFF * std::sin(yaw)};
  // The step is checked against the hall first, and the hut check then works on that result, both
  // starting from the skiff's position.
  PlanarPosition q = resolve_hall_collision(x, z, step.x, step.z);
  q = resolve_hut_collision(x, z, q.x, q.z);
  world.avatar_x = q.x;
  world.avatar_z = q.z;
  stop_on_ground(world);
}

// Clears only the passenger's hold on the slot; its motion and pilot are left alone, so the skiff
// can travel on.
void leave_passenger_seat(VectorWorld& world, Instant now) {
  const u8 a = world.seat_skiff.value_or(TANDEM_SLOT) % SKIFF_COUNT;
  SkiffSlot& s = world.skiffs[a];
  const f32 yaw = s.yaw;

  world.riding_aft = false;
  world.seat_skiff.reset();
  world.auto_run_mode = 0;
  world.auto_run = false;
  world.seat_take_grace.reset();
  world.seat_leave_grace_until = now + SEAT_LEAVE_GRACE;

  s.passenger_id.reset();
  s.passenger_alias.reset();

  const PlanarPosition seat{s.x - AFT_SEAT_OFFSET * std::sin(yaw), s.z - AFT_SEAT_OFFSET * std::cos(yaw)};
  // At yaw 0 the seat is at (x, z - 0.82) and the step ends 1.45 further along positive x. It
  // starts from the seat, so the collision checks cover the path actually taken.
  const PlanarPosition step{seat.x + AFT_STEP_OFF * std::cos(yaw), seat.z - AFT_STEP_OFF * std::sin(yaw)};
  PlanarPosition q = resolve_hall_collision(seat.x, seat.z, step.x, step.z);
  q = resolve_hut_collision(seat.x, seat.z, q.x, q.z);
  world.avatar_x = q.x;
  world.avatar_z = q.z;

  // Unlike the pilot's request, this one carries the avatar's final spot and its own yaw, since
  // the skiff is not being parked.
  world.pending_dismount = PlanePose{q.x, q.z, world.avatar_yaw};
  world.board_request = false;
  world.seat_cooldown = SEAT_COOLDOWN_AFTER_LEAVING;
  stop_on_ground(world);
}

}  // namespace talvo
