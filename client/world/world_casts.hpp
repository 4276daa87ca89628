#pragma once
// Small state operations several callers share: the local operator's cast,
// heal flashes, sky particles from the world's own generator and Sura'Vel
// turning to the avatar. (Skills within their class limits: normalize_skills
// in proto/classes.hpp.)
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

struct VectorWorld;

// The world's xorshift: one draw is x ^= x << 13; x ^= x >> 7; x ^= x << 17,
// and the value is the low 32 bits of x >> 16 scaled into [0, 1). Operations
// draw from a copy and store it back after their last draw.
struct WorldXorshift {
  u64 state = 0;
  f64 next();
};

// One draw from the world's generator, advancing rng_state.
f64 world_random(VectorWorld& world);

inline constexpr f32 HEAL_FLASH_SECS = 0.85f;

// How long the operator's cast of a waveform takes; the Field Book's cards
// show the same figure.
constexpr f32 cast_seconds(u8 kind) { return kind == 4 /* revive_spark */ ? 6.0f : 1.5f; }

void begin_cast(VectorWorld& world, u8 kind, bool on_self, std::optional<std::string> target_name);
void end_cast(VectorWorld& world);

// Flashes every remote record with that operator id, or the local operator
// when no id is given or it is the local operator's own.
void mark_heal_effect(VectorWorld& world, std::optional<std::string_view> target_operator_id);

// Appends one sky streak (seven draws) and, with a flare, one flare 420 units
// out along the streak's direction from the avatar.
void emit_particles(VectorWorld& world, bool with_flare);

// Turns Sura'Vel toward the avatar and restarts her 15 s reset timer.
void turn_artisan_to_avatar(VectorWorld& world);

}  // namespace talvo
