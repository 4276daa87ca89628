#pragma once
// Where a rider sits on a sand skiff, and how far the avatar is from an
// operator's figure as the operator figures place it: a rider on its seat
// over the skiff, the recon drone at its bobbing hover. The figures draw at
// these points and a click on one measures to the same point.
#include <optional>
#include <string_view>

#include "base/types.hpp"
#include "client/world/remote_operator.hpp"

namespace talvo {

struct VectorWorld;

struct RiderSeat {
  f32 x = 0.0f, z = 0.0f;  // the seat's plane point
  f32 height = 0.0f;       // world y of the seat, with the skiff's bob
  f32 yaw = 0.0f;
};

// A seat `offset` along the heading of a skiff centred at (x, z) hovering
// at `hover`; `raise` lifts the tandem's aft seat; `phase` is the skiff's
// slot byte, t the world clock.
RiderSeat rider_seat(f32 x, f32 z, f32 yaw, f32 hover, f32 pitch, f32 phase, f32 offset, f32 raise, f32 t);

// The seat a remote operator takes on the skiff slot its record names.
RiderSeat remote_rider_seat(const VectorWorld& world, const RemoteOperator& op);

// The distance from the avatar's feet (ground plus jump height) to a relay
// operator drawn on a skiff seat (to the skiff's centre at the seat's
// height) or as a recon drone (to its hover point), found by the alias as
// stored. None for every other operator: those stand on the ground, where
// operator_distance measures them.
std::optional<f32> figure_distance_off_the_ground(const VectorWorld& world, std::string_view alias);

}  // namespace talvo
