#pragma once
// The local operator's skiff seats: finding a skiff to board, taking the
// pilot seat or the tandem's aft seat, keeping the piloted pose in its slot,
// and leaving either seat. Every boarding arms seat_take_grace (0.9 s) and
// queues pending_mount; every leaving arms seat_leave_grace_until (0.65 s),
// seat_cooldown (0.35 s) and queues pending_dismount.
//
// Who holds a seat: a seat is held when an operator id or an alias sits in
// it. It is the local operator's own when, in relay mode, its id equals
// local_operator_id (never when the world has no local id), and offline,
// where there is no local id, when its alias equals local_alias.
#include <optional>

#include "base/types.hpp"
#include "client/world/skiff_records.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct VectorWorld;

struct BoardCandidate {
  f32 distance = 0.0f;
  u8 skiff_slot = 0;
  bool aft = false;
};

bool pilot_seat_held(const SkiffSlot& slot);
bool aft_seat_held(const SkiffSlot& slot);
bool pilot_seat_mine(const VectorWorld& world, const SkiffSlot& slot);
bool aft_seat_mine(const VectorWorld& world, const SkiffSlot& slot);

// The nearest skiff with a seat the local operator may take; on equal
// distances the earlier slot.
std::optional<BoardCandidate> nearest_boardable_skiff(const VectorWorld& world);

// The tandem's aft seat when another operator pilots it, else the pilot seat
// of slot % 3.
void board_skiff(VectorWorld& world, u8 slot, Instant now);

// Sits the avatar on the tandem's aft seat (also how a relay acknowledgement
// of the aft seat is applied).
void take_aft_seat(VectorWorld& world, Instant now);

// Puts the avatar on the aft seat of the skiff in slot % 3: behind the hull,
// moving with it, grounded and standing. Who holds the seat is not changed.
void place_avatar_on_aft_seat(VectorWorld& world, u8 slot);

// Takes the pilot seat of slot 0..2 (larger values are reduced modulo 3).
void mount_skiff_as_pilot(VectorWorld& world, u8 slot, Instant now);

// Writes piloted_skiff into the slot being piloted (slot 0 when none).
void store_piloted_skiff_pose(VectorWorld& world, Instant now);

// Leaves the pilot seat and steps off to the left.
void leave_pilot_seat(VectorWorld& world, Instant now);

// Leaves the aft seat and steps off to the right.
void leave_passenger_seat(VectorWorld& world, Instant now);

}  // namespace talvo
