#pragma once
// The relay's large and giant rats: one wire-frame scheme with walking legs,
// a waving tail, breathing, a lunge with an opening jaw, colours by palette,
// aggro and hit, a name tag and a click target. The giant rat adds dorsal
// spikes, claws and a barred eye.
#include <optional>

#include "client/world/creature_records.hpp"
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// `mob` is of kind large_rat or giant_rat (any other kind draws as the
// large rat). Every point stands on the ground under itself.
std::optional<FigurePick> draw_rat(const BodyFrame& frame, const RelayMob& mob, bool targeted, Rgba consider_colour);

}  // namespace talvo
