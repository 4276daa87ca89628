#pragma once
// The wreck of a giant war machine half sunk in the southern desert, leaning,
// one hand resting on the sand, its chest core and visor flickering, with its
// caption above the head; then the desert scatter around the avatar.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// The light of the core and visor at world clock t: 0.24 to 0.38, flashing
// to 0.95 twice in every 1 / 0.85 s.
f32 titan_flicker(f32 t);

// 173 lines, no culling of its own (the fog fades it), the caption from 2 to
// 165 units of view depth, then draw_desert_scatter.
void draw_titan_wreck(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                      ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
