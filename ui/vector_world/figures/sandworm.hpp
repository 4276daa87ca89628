#pragma once
// The ancient sandworm: nothing while it travels buried, a ground tremor
// near the viewer while it stalks, and the exposed body with its mouth,
// name tag and click target while it breaches, looms and sinks.
#include <optional>

#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

struct SandwormPose {
  f32 x = 0.0f, z = 0.0f, yaw = 0.0f;
  u8 phase = 0;           // SandwormPhase index; the relay's absent phase is 0
  f32 progress = 0.0f;    // fraction of the phase
  f32 exposure = 0.0f;    // 0 or less: derived from phase and progress
  bool aggro = false;
  f32 hit_flash = 0.0f;
  f32 strike = 0.0f;
};

inline constexpr u8 kSandwormLevel = 60;

// At most 72 segments for the tremor and 255 for the exposed body.
std::optional<FigurePick> draw_sandworm(const FigureScene& scene, const SandwormPose& worm, WorldTarget target,
                                        bool targeted, Rgba tag_colour);

}  // namespace talvo
