#pragma once
// Skiffs in the frame: the three slots settling and hovering on their own,
// the tandem's aft seat carrying the local operator, the skiff the local
// operator pilots, boarding by a jump, vaulting out of a seat with Space,
// and the seat announcements at the end of the frame.
#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "client/world/movement_controls.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_instant.hpp"

namespace talvo {

struct VectorWorld;

struct SkiffLimits {
  f32 top_forward;
  f32 top_reverse;
  f32 top_side;
  f32 key_turn_rate;      // rad/s
  f32 pointer_turn_rate;  // rad/s
  f32 forward_accel;
  f32 side_accel;
  f32 bank_limit;
  f32 bank_response;  // per s
};

inline constexpr SkiffLimits MK1_LIMITS{26.0f, 10.5f, 14.0f, 2.15f, 5.0f, 42.0f, 32.0f, 0.36f, 8.5f};
inline constexpr SkiffLimits TANDEM_LIMITS{19.5f, 8.0f, 10.5f, 1.58f, 3.8f, 30.0f, 24.0f, 0.28f, 6.8f};

// How far a jump may be from a skiff to board it.
inline constexpr f32 JUMP_BOARD_REACH = 2.2f;
inline constexpr f32 JUMP_BOARD_REACH_TANDEM = 2.65f;
// After a vault a jump cannot board for this long.
inline constexpr f32 VAULT_REBOARD_BLOCK = 0.5f;
inline constexpr f32 INTERIOR_HINT_SECS = 2.8f;

// Every slot the local operator does not pilot: drawn motion, bank, hover
// and pitch; then the aft seat's rider is carried along. Also runs the seat
// countdowns. Sets frame_busy for a moving or occupied skiff.
void step_skiff_slots(VectorWorld& world, f32 dt, Instant now, bool& frame_busy);

// The name a seat's notes give the skiff: the tandem for its slot, else the
// single-seat skiff.
const char* skiff_name(std::optional<u8> seated);

// One frame of the piloted skiff, in place of walking. True when a building,
// cave or the grotto turned the skiff back (it keeps 15 % of its speed).
bool step_piloted_skiff(VectorWorld& world, const MovementControls& controls, f32 dt, Instant now);

// The hint that a skiff cannot go inside, at most once per 2.8 s.
void report_interior_bump(VectorWorld& world, bool japanese, std::vector<WorldEvent>& events);

// The aft seat's rider turning in place and riding along.
void ride_aft_seat(VectorWorld& world, const MovementControls& controls, f32 dt);

// The operator's own parked skiff (offline) settling back to its hover.
void settle_parked_skiff(VectorWorld& world, f32 dt);

// A jump (or a grounded avatar with the board request set) boards a skiff
// in reach; clears the request on landing without one. True when boarded.
bool try_jump_board(VectorWorld& world, Instant now);

// Space in a seat: the avatar jumps off, the skiff stays where it is. The
// log line to push once the frame's sound cues are out; none when not seated.
std::optional<std::string> vault_out_of_seat(VectorWorld& world, Instant now, bool japanese);

// Turns the seat requests and notes left by boarding into events and log
// lines, once per frame (paused or not).
void announce_seat_changes(VectorWorld& world, bool japanese, std::vector<WorldEvent>& events);

}  // namespace talvo
