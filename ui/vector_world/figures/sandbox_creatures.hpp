#pragma once
// The offline sandbox's creatures: the six large snakes and fourteen
// scorpions of the fixed slots, and the roaming creature list. Each list
// drawer culls, rings the target and hands every live record to its body.
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// Each appends the picks its bodies return, in slot or record order.
void draw_sandbox_snakes(const FigureScene& scene, FigurePicks& picks);
void draw_sandbox_scorpions(const FigureScene& scene, FigurePicks& picks);
void draw_sandbox_creatures(const FigureScene& scene, FigurePicks& picks);

}  // namespace talvo
