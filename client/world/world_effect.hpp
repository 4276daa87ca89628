#pragma once
#include <optional>

#include "base/types.hpp"
#include "proto/regions.hpp"

namespace talvo {

// One sound cue gathered during a frame: the sound kind byte, its variant
// flag, for a placed sound where it is, and a splash's strength (0..1).
struct WorldEffect {
  u8 sound_kind = 0;
  bool variant = false;
  std::optional<WorldPoint> position;
  f32 intensity = 0.0f;
};

}  // namespace talvo
