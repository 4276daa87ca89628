#pragma once
// The relay's creatures while a relay session is live: culled at 185 units,
// hidden by caves, coloured by level against the local operator, ringed
// when targeted and handed to their species' body.
#include <optional>

#include "ui/vector_world/figures/figure_common.hpp"
#include "wire/ids.hpp"

namespace talvo {

// The target ring radius of each creature kind.
f32 mob_ring_radius(MobKind kind);

// The scene's operator level is the local operator's. Appends the picks of
// the bodies, in list order.
void draw_mobs(const FigureScene& scene, FigurePicks& picks);

}  // namespace talvo
