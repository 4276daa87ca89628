#pragma once
// Where the local avatar's feet and eyes are, and how far it is from things.
// Pure reads of the world; they allocate nothing and may run many times a
// frame. Water queries read world_time_now (tests pin it with
// ScopedWorldTime); the skiff bob and the swim bob read world_clock.
#include <optional>
#include <string_view>

#include "base/types.hpp"
#include "proto/regions.hpp"

namespace talvo {

struct VectorWorld;

// The ground a skiff rides on: the terrain, but at least the spawn lagoon's
// surface (-0.14) within 9.5 of the origin.
f32 skiff_ground_level(f32 x, f32 z);

// How much a skiff at `height` over (x, z) bobs: 1 within 0.8 of its ground,
// 0 from 1.45 up.
f32 skiff_bob_weight(f32 height, f32 x, f32 z);

f32 avatar_height(const VectorWorld& world);
WorldPoint avatar_eye_position(const VectorWorld& world);

// The avatar's feet as a point (x, avatar_height, z).
WorldPoint avatar_feet_position(const VectorWorld& world);

// The oasis sky glow at the avatar, 0..1.
f32 sky_glow_strength(const VectorWorld& world);

// The oasis pulse for a glow strength at a world clock: 0 unless the glow
// is above 0.01.
f32 oasis_pulse(f32 glow, f32 world_clock);

std::optional<f32> corpse_distance(const VectorWorld& world, u64 corpse_id);
std::optional<f32> ground_item_distance(const VectorWorld& world, u64 ground_id);
// Distance to a live relay mob: on the plane for the sandworm, else in 3-D.
std::optional<f32> mob_distance(const VectorWorld& world, u32 mob_id);

struct OperatorPosition {
  f32 x = 0.0f;
  f32 z = 0.0f;
};
std::optional<OperatorPosition> operator_position(const VectorWorld& world, std::string_view name);

struct SandwormThreat {
  f32 x = 0.0f;
  f32 y = 0.0f;  // ground height at (x, z)
  f32 z = 0.0f;
  f32 radius = 0.0f;
  bool active = false;
};
std::optional<SandwormThreat> sandworm_threat(const VectorWorld& world);

}  // namespace talvo
