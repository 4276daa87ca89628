#pragma once
// Water over the terrain: the tidal sea and flooded pass mouth, the grotto
// pool and the Oasis lagoon; eye height, swimming limits, wading and breath.
// Pure functions of their arguments and of world time (world_time_now, which
// tests pin with ScopedWorldTime); tick_breath updates the meter it is given.
#include <optional>
#include <utility>
#include <vector>

#include "base/types.hpp"

namespace talvo {

struct WaterSample {
  bool present = false;
  f32 surface = 0.0f;
  f32 depth = 0.0f;  // surface minus the floor below it; 0 when not present
};

// Tide level L(t): 1.65 at t a multiple of 79200 s (22 h), -1.65 half a
// period later.
f32 tide_level(f64 t);

WaterSample water_surface(f32 x, f32 z, f64 t);

// Feet height on the pier deck or its ramp; none outside the pier stretch.
std::optional<f32> pier_deck_surface(f32 x, f32 z);
// In the pier stretch with the feet at or above the deck surface.
bool stands_on_pier_deck(f32 x, f32 foot, f32 z);

// Eye height of a figure whose feet are at `foot`. The functions below that
// need water read world_time_now() once per call.
f32 eye_height(f32 x, f32 foot, f32 z, bool seated, bool water_rules);
bool is_head_underwater(f32 x, f32 foot, f32 z, bool seated, bool water_rules);

// A swimmer's height kept between the water floor and 1.18 below the surface
// (and under the pier deck's beams when pier_rule is set).
f32 clamp_to_swim_depth(f32 x, f32 y, f32 z, bool pier_rule);

// Down in the water under the pier deck: the ground there is the sea bed.
bool on_pier_over_water(f32 x, f32 y, f32 z);

struct WadingFactors {
  f32 primary = 1.0f;
  f32 secondary = 1.0f;
};
// Slow-down of walking through water; (1, 1) on dry ground.
WadingFactors wading_factors(f32 x, f32 foot, f32 z);

struct DrowningTick {
  u32 damage = 0;
  u8 stage = 0;
  bool warning = false;  // a stage that costs nothing
};

// Advances the breath meter by dt seconds; returns the drowning ticks in the
// order their stages were reached. 100 breath lasts 25 s under water; then a
// stage every 6 s: two warnings, then 15%, 25% and 40% of hp_basis.
std::vector<DrowningTick> tick_breath(f32& breath, f32& timer, u8& stage, bool submerged,
                                      bool slow_recovery, i32 hp_basis, f32 dt);

}  // namespace talvo
