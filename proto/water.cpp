// Water bodies, tide, eye height, swimming, wading and breath.
#include "proto/water.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/clock.hpp"
#include "base/float.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"

namespace talvo {
namespace {

constexpr f64 TIDE_PERIOD = 79200.0;
constexpr f32 TIDE_AMPLITUDE = 1.65f;
constexpr f32 SEA_MIN_DEPTH = 0.005f;  // thinner films count as dry sand
// Radius is measured from the world origin: water_surface takes r as the length of (x, z).
constexpr f32 LAGOON_RADIUS = 11.35f;
constexpr f32 LAGOON_SURFACE = -0.34f;
constexpr f32 STANDING_EYE = 1.65f;
constexpr f32 SEATED_EYE = 0.78f;

// At the centre the smoothstep argument is 1, so the depth is 0.48 - 0.34 = 0.14. Towards the rim
// the product drops below 0.34 and max holds the depth at 0 instead of letting it go negative.
f32 lagoon_depth(f32 r) {
  return std::max(0.0f, 0.48f * smoothstep(1.0f - r / LAGOON_RADIUS) - 0.34f);
}

bool in_pier_stretch(f32 x) { return std::fabs(x - PIER_X) <= PIER_HALF_WIDTH; }

bool under_pier_deck(f32 x, f32 z) {
  return in_pier_stretch(x) && z >= PIER_DECK_START_Z && z <= PIER_DECK_END_Z;
}

// Takes the time as an argument so that is_head_underwater can measure the eye and the water at
// the same tide.
f32 eye_height_at(f32 x, f32 foot, f32 z, bool seated, bool water_rules, f64 t) {
  if (stands_on_pier_deck(x, foot, z) || !water_rules) {
    // The seated height counts only with water_rules off; with them on, a seated figure on the
    // deck still gets the standing eye.
    return foot + (seated && !water_rules ? SEATED_EYE : STANDING_EYE);
  }
  const WaterSample w = water_surface(x, z, t);
  if (w.present && w.depth > 0.05f) {
    // A wader's eye stays at most 2.25 above the water floor.
    return std::min(foot + STANDING_EYE, w.surface - w.depth + 2.25f);
  }
  return foot + STANDING_EYE;
}

}  // namespace

// [SECTION] Water bodies

f32 tide_level(f64 t) {
  // Reducing to one period in f64 keeps the phase exact enough for large world times. fmod keeps
  // the sign of t, so -19800 gives -0.25, which the next line turns into 0.75.
  f64 phase = std::fmod(t / TIDE_PERIOD, 1.0);
  if (phase < 0.0) phase += 1.0;
  const f32 c = static_cast<f32>(std::cos(2.0 * std::numbers::pi * phase));
  return TIDE_AMPLITUDE * c;
}

// Regions are tried in a fixed order and the first two return for themselves even when dry, so a
// dry beach never falls through to the lagoon or the pass.
WaterSample water_surface(f32 x, f32 z, f64 t) {
  // The Terminator Sea.
  if (z >= COAST_START_Z) {
    const f32 level = tide_level(t);
    const f32 g = coast_height(x, z);
    if (level > g && level - g > SEA_MIN_DEPTH) return {true, level, level - g};
    return {};
  }

  // Still water: the grotto pool and the Oasis lagoon.
  if (z <= 1920.0f || in_grotto_ring_or_tunnel(x, z)) {
    // A basin floor at or above POOL_SURFACE does not end the search: the lagoon test below still
    // runs.
    if (const std::optional<f32> floor = oasis_basin_floor(x, z)) {
      const f32 depth = POOL_SURFACE - *floor;
      if (depth > 0.0f) return {true, POOL_SURFACE, depth};
    }
    const f32 r = std::sqrt(x * x + z * z);
    if (r < LAGOON_RADIUS) {
      const f32 depth = lagoon_depth(r);
      if (depth > 0.02f) return {true, LAGOON_SURFACE, depth};
    }
    return {};
  }

  // The flooded mouth of the pass, which the tide reaches.
  const CorridorShape corridor = pass_corridor_at(z);
  if (std::fabs(x - corridor.centre) <= corridor.half_width + 0.5f) {
    const f32 level = tide_level(t);
    const f32 floor = pass_floor_profile(z);
    if (level > floor && level - floor > SEA_MIN_DEPTH) return {true, level, level - floor};
  }
  return {};
}

// [SECTION] Pier deck

std::optional<f32> pier_deck_surface(f32 x, f32 z) {
  if (!in_pier_stretch(x)) return std::nullopt;
  if (z >= PIER_DECK_START_Z && z <= PIER_DECK_END_Z) return PIER_DECK_SURFACE;
  if (z >= PIER_RAMP_START_Z && z < PIER_DECK_START_Z) {
    const f32 c = coast_height(x, z);
    // The ramp blends from the coast height to the deck height, with full weight 14 units past its
    // start. The thickness comes off along the whole ramp, so where smoothstep is 0 the surface is
    // c minus the thickness.
    return c + (PIER_DECK_HEIGHT - c) * smoothstep((z - PIER_RAMP_START_Z) / 14.0f) - PIER_DECK_THICKNESS;
  }
  return std::nullopt;
}

// There is no upper limit: a figure in the air above the deck counts as standing on it, which
// switches off wading and submersion for it.
bool stands_on_pier_deck(f32 x, f32 foot, f32 z) {
  const std::optional<f32> deck = pier_deck_surface(x, z);
  return deck && foot >= *deck;
}

// [SECTION] Eyes and swimming

f32 eye_height(f32 x, f32 foot, f32 z, bool seated, bool water_rules) {
  return eye_height_at(x, foot, z, seated, water_rules, world_time_now());
}

// With water_rules on the eye is at most 2.25 above the floor, so off the deck any depth clearly
// over 2.25 counts as submerged, whatever foot is.
bool is_head_underwater(f32 x, f32 foot, f32 z, bool seated, bool water_rules) {
  if (stands_on_pier_deck(x, foot, z)) return false;
  const f64 t = world_time_now();
  const f32 eye = eye_height_at(x, foot, z, seated, water_rules, t);
  const WaterSample w = water_surface(x, z, t);
  return w.present && w.surface > eye && w.depth > 0.05f;
}

f32 clamp_to_swim_depth(f32 x, f32 y, f32 z, bool pier_rule) {
  const WaterSample w = water_surface(x, z, world_time_now());
  if (!w.present) return y;
  const f32 floor = w.surface - w.depth;
  // Water shallower than 1.18 leaves no room to float, so top becomes the floor and the swimmer is
  // held there. At depth 1 the first term lies 0.18 below the floor and max picks the floor.
  f32 top = std::max(w.surface - 1.18f, floor);
  // Keep the head below the deck's beams.
  if (pier_rule && under_pier_deck(x, z)) top = std::max(floor, std::min(top, -1.41f));
  return std::min(std::max(y, floor), top);
}

// Agrees with the limit in clamp_to_swim_depth: a swimmer held at -1.41 has -1.41 + 1.65 + 0.12 =
// 0.36, just under the 0.38 tested here. Changing one number means checking the other.
bool on_pier_over_water(f32 x, f32 y, f32 z) {
  if (!under_pier_deck(x, z)) return false;
  const WaterSample w = water_surface(x, z, world_time_now());
  if (!w.present || w.depth < 1.1f) return false;
  // Head below the deck's underside, feet not buried in the sea bed.
  return y + STANDING_EYE + 0.12f < 0.38f && y >= coast_height(x, z) - 0.25f;
}

WadingFactors wading_factors(f32 x, f32 foot, f32 z) {
  if (stands_on_pier_deck(x, foot, z)) return {};
  const WaterSample w = water_surface(x, z, world_time_now());
  const f32 d = w.present ? w.depth : 0.0f;
  if (d < 0.15f) return {};
  if (d <= 0.5f) {
    // The first band eases over 0.08 m and then holds.
    const f32 s = smoothstep((d - 0.15f) / 0.08f);
    // Runs from (1, 1) at 0.15 to (0.8, 0.88) at 0.23, the values the next band starts from, so
    // speed does not jump at 0.5.
    return {1.0f - 0.2f * s, 1.0f - 0.12f * s};
  }
  if (d < 1.4f) {
    const f32 s = smoothstep((d - 0.5f) / 0.9f);
    // Halfway, at d = 0.95, s is 0.5 and the result is (0.5, 0.62). At 1.4 it meets the constant
    // pair returned below.
    return {0.8f - 0.6f * s, 0.88f - 0.52f * s};
  }
  return {0.2f, 0.36f};
}

// [SECTION] Breath

namespace {

constexpr f32 BREATH_FULL = 100.0f;
constexpr f32 BREATH_USE_PER_SECOND = 4.0f;
constexpr f32 STAGE_SECONDS = 6.0f;
// A single call never loops more than this; a time step so long that the
// float timer stops shrinking by 6 would otherwise never finish.
constexpr int MAX_STEPS_PER_CALL = 4096;

// A damaging stage costs at least 1: with m = 3 and share 0.15 the product 0.45 rounds to 0 and is
// raised to 1.
u32 share_of(f32 m, f32 share) {
  return std::max<u32>(1, saturating_cast<u32>(std::round(share * m)));
}

DrowningTick tick_for_stage(u8 stage, i32 hp_basis) {
  // Stages 1 and 2 only warn. A basis below 2, negative included, counts as 1, and every stage
  // from 5 on keeps the 40% share.
  if (stage <= 2) return {0, stage, true};
  const f32 m = hp_basis < 2 ? 1.0f : static_cast<f32>(hp_basis);
  const f32 share = stage == 3 ? 0.15f : stage == 4 ? 0.25f : 0.4f;
  return {share_of(m, share), stage, false};
}

}  // namespace

// The one timer has two uses: under water with no breath it counts towards the next stage, out of
// water towards the next gain. It must therefore be cleared when a swimmer who reached a stage
// surfaces.
std::vector<DrowningTick> tick_breath(f32& breath, f32& timer, u8& stage, bool submerged,
                                      bool slow_recovery, i32 hp_basis, f32 dt) {
  std::vector<DrowningTick> ticks;
  if (!(dt > 0.0f) || !std::isfinite(dt)) {
    if (!submerged) stage = 0;
    return ticks;
  }
  // A NaN meter would never move again: count it as empty.
  breath = breath > 0.0f ? std::min(breath, BREATH_FULL) : 0.0f;
  if (!std::isfinite(timer)) timer = 0.0f;

  if (submerged) {
    if (breath > 0.0f) {
      if (dt < breath / BREATH_USE_PER_SECOND) {
        breath = std::max(0.0f, breath - BREATH_USE_PER_SECOND * dt);
        timer = 0.0f;
        stage = 0;
        return ticks;
      }
      // With breath 20 and dt 12, 5 s go on breath and 7 s remain, which gives one stage and
      // leaves the timer at 1.
      dt -= breath / BREATH_USE_PER_SECOND;  // the time left after the breath ran out
      breath = 0.0f;
      timer = 0.0f;
      stage = 0;
    }
    if (dt > 0.0f) {
      timer += dt;
      // The small tolerance lets frame steps whose float sum lands just under 6 still reach the
      // stage; the max below then stops the timer going negative.
      for (int steps = 0; timer + 0.00001f >= STAGE_SECONDS; ++steps) {
        if (steps == MAX_STEPS_PER_CALL) {
          timer = std::fmod(timer, STAGE_SECONDS);
          break;
        }
        timer = std::max(0.0f, timer - STAGE_SECONDS);
        // Saturates, since a wrap to 0 would bring the free warnings back.
        if (stage < 255) ++stage;
        ticks.push_back(tick_for_stage(stage, hp_basis));
      }
    }
    return ticks;
  }

  if (stage != 0) {
    stage = 0;
    timer = 0.0f;
  }
  if (breath < BREATH_FULL) {
    timer += dt;
    // Breath returns in steps, not smoothly: from empty, 9 gains of 12 fill it in 54 s, while slow
    // recovery needs 25 gains of 4, or 150 s.
    const f32 gain = slow_recovery ? 4.0f : 12.0f;
    for (int steps = 0; timer >= STAGE_SECONDS; ++steps) {
      if (steps == MAX_STEPS_PER_CALL) {
        timer = std::fmod(timer, STAGE_SECONDS);
        break;
      }
      timer -= STAGE_SECONDS;
      breath = std::min(BREATH_FULL, breath + gain);
    }
  } else {
    timer = 0.0f;
  }
  return ticks;
}

}  // namespace talvo
