#pragma once
// The two nomads on the northern coast: Kael'Zir the trader with his pack
// and lantern, and Sura'Vel the shell-shaper in her shimmering carapace.
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// Kael'Zir, then Sura'Vel; each is skipped when the eye (scene.eye_x,
// scene.eye_z) lies more than 145 units away. Appends at most one pick per
// NPC (KaelZir, SuraVel) to `picks`.
void draw_nomad_npcs(const FigureScene& scene, FigurePicks& picks);

}  // namespace talvo
