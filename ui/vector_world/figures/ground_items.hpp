#pragma once
// Items lying on the ground: a small glowing pyramid, or a chest for a
// container, with the item's name near the camera and one click target each.
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// Appends one pick (target GroundItem) per drawn item, in list order.
void draw_ground_items(const FigureScene& scene, FigurePicks& picks);

}  // namespace talvo
