#pragma once
// The offline sandbox's six desert sidewinders, drawn here as undulating
// bodies with a head and a flicking tongue (fading, dashed and sinking for
// 0.85 s after a death), and its sandworm, handed to the sandworm body.
#include <optional>

#include "client/world/creature_records.hpp"
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// The body's wave amplitude of each slot.
inline constexpr std::array<f32, 6> kSidewinderWave = {0.28f, 0.32f, 0.34f, 0.35f, 0.33f, 0.30f};

// Appends one pick per live slot that yields one, in slot order.
void draw_sidewinders(const FigureScene& scene, FigurePicks& picks);

// The worm's phase progress and exposure from its phase and timers.
struct WormProgress {
  f32 progress = 0.0f, exposure = 0.0f;
};
WormProgress sandbox_worm_progress(WormPhase phase, f32 phase_timer, f32 stalk_timer);

// None when the worm is dead, farther than 260 units, or yields no pick.
std::optional<FigurePick> draw_sandbox_sandworm(const FigureScene& scene);

}  // namespace talvo
