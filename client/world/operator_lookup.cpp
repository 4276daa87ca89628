/*
 * Strips a typed alias down to a bare name and measures how far the avatar's feet are from the
 * operator who bears it. In relay mode the name is sought among the world's remote operators;
 * otherwise among three sandbox operators whose places are computed afresh from the world clock,
 * so the same clock value gives the same place. The first match settles the position, and no match
 * gives no distance.
 */
#include "client/world/operator_lookup.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_view.hpp"
#include "proto/aliases.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

// Where an operator inside the arena game is measured from: in the Hall,
// 3.5 short of its north wall.
constexpr WorldPoint ARENA_POINT{52.0f, 22.85f, 169.5f};
constexpr f32 COMMS_MOBILE_HOVER = 12.0f;

}  // namespace

std::string_view clean_alias_view(std::string_view text) {
  // Trimming has to come first: in "  @night_owl " the at-sign leads only once the spaces are
  // gone.
  return strip_leading_at(trim_white_space(text));
}

std::string clean_alias(std::string_view text) { return std::string(clean_alias_view(text)); }

std::array<SandboxOperator, 3> sandbox_operator_roster(f32 t) {
  // The angle swings between -0.80 and 0.30 rad. At t = 0 it is -0.25, which puts dune_scout near
  // x 10.6, z -2.7.
  const f32 theta = 0.55f * std::sin(0.22f * t) - 0.25f;
  const f32 st = std::sin(theta);
  const f32 ct = std::cos(theta);
  // Facing along its travel: the sign of cos(0.22 t) is the sign of its
  // angular speed.
  const f32 yaw = std::cos(0.22f * t) >= 0.0f ? std::atan2(-st, ct) : std::atan2(st, -ct);
  return {{
      {SANDBOX_OPERATOR_NAMES[0], 6.4f, 8.6f, 3.75f, 0.0f},
      {SANDBOX_OPERATOR_NAMES[1], -8.9f, 4.9f, 1.95f, 0.0f},
      {SANDBOX_OPERATOR_NAMES[2], 10.9f * ct, 10.9f * st, yaw, 0.22f * std::sin(3.8f * t)},
  }};
}

std::optional<f32> operator_distance(const VectorWorld& world, std::string_view name) {
  const AvatarState& avatar = avatar_of(world);
  const std::string_view n = clean_alias_view(name);
  if (n.empty()) return std::nullopt;
  // Jump height counts, so a jump changes the distance even on flat ground.
  const WorldPoint feet{avatar.avatar_x, ground_height(avatar.avatar_x, avatar.avatar_z) + avatar.jump_height,
                        avatar.avatar_z};
  std::optional<WorldPoint> other;
  if (lists_of(world).relay_mode) {
    for (const RemoteOperator& op : lists_of(world).remote_operators) {
      if (!ascii_ieq(strip_leading_at(op.alias), n)) continue;
      if (ascii_ieq(op.client_kind, COMMS_MOBILE_KIND)) {
        other = WorldPoint{op.x, ground_height(op.x, op.z) + COMMS_MOBILE_HOVER, op.z};
      } else if (op.in_arena && !op.is_linkdead) {
        // A linkdead operator misses this branch and is measured at its own x and z, even with
        // in_arena set.
        other = ARENA_POINT;
      } else {
        other = WorldPoint{op.x, ground_height(op.x, op.z), op.z};
      }
      break;
    }
  } else {
    for (const SandboxOperator& op : sandbox_operator_roster(view_of(world).world_clock)) {
      if (ascii_ieq(op.name, n)) {
        other = WorldPoint{op.x, ground_height(op.x, op.z), op.z};
        break;
      }
    }
  }
  if (!other) return std::nullopt;
  const f32 dx = other->x - feet.x;
  const f32 dy = other->y - feet.y;
  const f32 dz = other->z - feet.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace talvo
