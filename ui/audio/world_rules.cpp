/*
 * Adapts the region and water lookups to the callbacks the audio rules take, narrowing the area to
 * a byte and passing on just the primary wading factor.
 */
#include "proto/regions.hpp"
#include "proto/water.hpp"
#include "ui/audio/engine_state.hpp"

namespace talvo {

namespace {
u8 audio_interior_area(f32 x, f32 y, f32 z) { return static_cast<u8>(interior_area_at(x, y, z)); }
f32 audio_wading_movement(f32 x, f32 foot, f32 z) { return wading_factors(x, foot, z).primary; }
}  // namespace

AudioWorldRules game_audio_world_rules() {
  return AudioWorldRules{.interior_area_at = audio_interior_area, .wading_movement_factor = audio_wading_movement};
}

}  // namespace talvo
