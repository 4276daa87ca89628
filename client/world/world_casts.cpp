/*
 * Applies small changes to VectorWorld: cast fields, heal flashes, sky streaks and one NPC's
 * facing. Random values come from a single stream kept in rng_state, so the number and order of
 * draws decide what later callers get. begin_cast and end_cast only set and clear fields; nothing
 * here advances a running cast.
 */
#include "client/world/world_casts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/world/vector_world.hpp"
#include "proto/regions.hpp"
#include "wire/ids.hpp"

namespace talvo {

namespace {

constexpr f64 TWO_PI = 2.0 * std::numbers::pi;
constexpr f32 FLARE_DISTANCE = 420.0f;

}  // namespace

// The state must not be zero: shifts and xors of zero stay zero, and each draw would then be 0.
f64 WorldXorshift::next() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<f64>(static_cast<u32>(state >> 16)) * 0x1p-32;
}

f64 world_random(VectorWorld& world) {
  WorldXorshift rng{world.rng_state};
  const f64 u = rng.next();
  world.rng_state = rng.state;
  return u;
}

// A cast already running is simply replaced. cast_complete_flash is left alone here and cleared by
// end_cast.
void begin_cast(VectorWorld& world, u8 kind, bool on_self, std::optional<std::string> target_name) {
  world.cast_kind = kind;
  world.cast_elapsed = 0.0f;
  world.cast_duration = cast_seconds(kind);
  world.cast_start = PlanarPosition{world.avatar_x, world.avatar_z};
  world.cast_on_self = on_self;
  world.cast_target_name = std::move(target_name);
}

void end_cast(VectorWorld& world) {
  world.cast_kind = NO_CAST;
  world.cast_elapsed = 0.0f;
  world.cast_complete_flash = 0.0f;
  world.cast_target_name.reset();
}

void mark_heal_effect(VectorWorld& world, std::optional<std::string_view> target_operator_id) {
  // An id given while the local id is unknown counts as someone else's.
  const bool other = target_operator_id && (!world.local_operator_id || *target_operator_id != *world.local_operator_id);
  if (!other) {
    world.self_heal_flash = HEAL_FLASH_SECS;
    return;
  }
  for (RemoteOperator& op : world.remote_operators) {
    if (op.operator_id == *target_operator_id) op.heal_flash = HEAL_FLASH_SECS;
  }
}

void emit_particles(VectorWorld& world, bool with_flare) {
  WorldXorshift rng{world.rng_state};
  f64 u[7];
  // All seven draws are made for either kind, although u[6] matters only with a flare, so both
  // advance the stream equally.
  for (f64& v : u) v = rng.next();
  world.rng_state = rng.state;

  const f64 azimuth = TWO_PI * u[0];
  const f64 elevation = with_flare ? 0.34 + 0.6 * u[1] : 0.26 + 0.68 * u[1];
  // The elevation is the direction's y component, and g is the horizontal length that makes it a
  // unit vector: 0.6 gives 0.8.
  const f64 g = std::sqrt(std::max(1.0 - elevation * elevation, 0.0));
  const f32 dx = static_cast<f32>(std::sin(azimuth) * g);
  const f32 dy = static_cast<f32>(elevation);
  const f32 dz = static_cast<f32>(std::cos(azimuth) * g);

  const f64 life = with_flare ? 6.0 * u[6] + 8.0 : 2.6 + 1.35 * u[2];
  const f64 size = with_flare ? (2.5 + 0.7 * u[2]) * 0.18 : 0.12 + 0.12 * u[2];
  f64 spin = 0.45 + 0.75 * u[4];
  // The sign reuses u[4]: 0.375 gives 37, which is odd, so the spin becomes about -0.73.
  if (static_cast<u32>(100.0 * u[4]) % 2 == 1) spin = -spin;

  world.sky_streaks.push_back(SkyStreak{dx, dy, dz, 0.0f, static_cast<f32>(life), static_cast<f32>(size),
                                        static_cast<f32>(TWO_PI * u[3]), static_cast<f32>(spin),
                                        static_cast<f32>(TWO_PI * u[5]), with_flare});
  if (with_flare) {
    world.sky_flares.push_back(SkyFlare{static_cast<f32>(2.4 + 2.4 * u[6]), world.avatar_x + FLARE_DISTANCE * dx,
                                        FLARE_DISTANCE * dy, world.avatar_z + FLARE_DISTANCE * dz, true});
  }
}

void turn_artisan_to_avatar(VectorWorld& world) {
  for (WorldNpcState& npc : world.npcs) {
    if (npc.npc_id != NpcId::SuraVel) continue;
    // face_point works on this copy, so both changed fields must be written back.
    NpcFacing facing{npc.home_yaw, npc.facing_yaw, npc.convo_reset_timer, static_cast<u8>(npc.npc_id)};
    face_point(facing, world.avatar_x, world.avatar_z);
    npc.facing_yaw = facing.facing_yaw;
    npc.convo_reset_timer = facing.reset_timer;
    return;
  }
}

}  // namespace talvo
