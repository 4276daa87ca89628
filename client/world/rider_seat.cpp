/*
 * Computes where riders sit on their skiffs and measures the avatar's distance to operators drawn
 * above the ground. Skiff position, pitch and the world clock feed one seat formula, and the
 * distance lookup reuses it so that both agree on the bob.
 */
#include "client/world/rider_seat.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_view.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

constexpr f32 kDroneHover = 12.0f;

}  // namespace

RiderSeat rider_seat(f32 x, f32 z, f32 yaw, f32 hover, f32 pitch, f32 phase, f32 offset, f32 raise, f32 t) {
  // The weight scales both bob waves together. Their amplitudes add to 0.048, so at full weight
  // the seat moves at most that far up or down.
  const f32 k = skiff_bob_weight(hover, x, z);
  RiderSeat s;
  s.height = hover + 0.1f + k * (0.036f * std::sin(1.4f * phase + 2.8f * t) + 0.012f * std::sin(18.0f * t + phase)) +
             offset * std::sin(pitch) + raise;
  // Yaw 0 points along +z, so a positive offset moves the seat toward the nose and a negative one
  // toward the tail. With a positive pitch the nose seats rise and the tail seats sink.
  s.x = x + offset * std::sin(yaw);
  s.z = z + offset * std::cos(yaw);
  s.yaw = yaw;
  return s;
}

RiderSeat remote_rider_seat(const VectorWorld& world, const RemoteOperator& op) {
  // The remainder keeps the index inside the skiff list, and a record without a skiff falls back
  // to slot 0.
  const u8 slot = static_cast<u8>(op.skiff_id.value_or(0) % SKIFF_COUNT);
  const SkiffSlot& s = lists_of(world).skiffs[slot];
  f32 offset = -0.42f, raise = 0.0f;
  if (slot == TANDEM_SLOT) {
    // On the tandem, seat 0 is in front; other seat numbers share the raised aft place.
    offset = op.skiff_seat == 0 ? 0.58f : -0.82f;
    raise = op.skiff_seat == 0 ? 0.0f : 0.08f;
  }
  return rider_seat(s.x, s.z, s.yaw, s.hover_height, s.pitch, static_cast<f32>(s.skiff_id), offset, raise,
                    view_of(world).world_clock);
}

std::optional<f32> figure_distance_off_the_ground(const VectorWorld& world, std::string_view alias) {
  const AvatarState& avatar = avatar_of(world);
  const WorldLists& lists = lists_of(world);
  if (!lists.relay_mode) return std::nullopt;
  const f32 t = view_of(world).world_clock;
  for (std::size_t v = 0; v < lists.remote_operators.size(); ++v) {
    const RemoteOperator& op = lists.remote_operators[v];
    // The first operator with this alias decides the result. If it stands on the ground the search
    // ends there with none.
    if (op.alias != alias) continue;
    f32 x = op.x, y = 0.0f, z = op.z;
    if (ascii_ieq(op.client_kind, COMMS_MOBILE_KIND)) {
      // The list position shifts the wave, so drones at different positions bob out of step, each
      // by at most 0.32 around its hover height.
      y = ground_height(op.x, op.z) + kDroneHover + 0.32f * std::sin(2.15f * t + 1.37f * static_cast<f32>(v));
    } else if (op.skiff_id && !(op.in_arena && !op.is_linkdead) && !in_hall_rect(op.x, op.z)) {
      // Riders in the Hall, or in the arena while still connected, are not measured at a seat. A
      // linkdead rider in the arena still is.
      const SkiffSlot& s = lists.skiffs[*op.skiff_id % SKIFF_COUNT];
      x = s.x;
      z = s.z;
      y = remote_rider_seat(world, op).height;
    } else {
      return std::nullopt;
    }
    const f32 feet = ground_height(avatar.avatar_x, avatar.avatar_z) + avatar.jump_height;
    const f32 dx = x - avatar.avatar_x, dy = y - feet, dz = z - avatar.avatar_z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return std::nullopt;
}

}  // namespace talvo
