#pragma once
// The two NPCs inside the Hall of Morrowgale: Emissary Vael'Kor with his staff
// and its turning emblem, and Ascetic Vael'Thun breathing on a prayer mat
// with a glowing charm. Drawn into the Hall pass's figure list.
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

// Vael'Kor, then Vael'Thun; each is skipped when the eye (scene.eye_x,
// scene.eye_z) lies more than 135 units away. Appends at most one pick per
// NPC (EmissaryVaelKor, AsceticVaelThun) to `picks`.
void draw_hall_npcs(const FigureScene& scene, FigurePicks& picks);

}  // namespace talvo
