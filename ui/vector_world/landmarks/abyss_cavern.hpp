#pragma once
// The abyss cavern: an arch on the surface with two rock spikes and its
// caption, a tunnel of ribs going down, and a round chamber with
// stalactites, a pulsing floor ring and a crystal cluster.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// Nothing when (eye_x, eye_z) lies more than 165 units from both the arch
// and the chamber. Pass the camera eye without the tremor: the cull must not
// flicker with the shake.
void draw_abyss_cavern(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen, f32 eye_x,
                       f32 eye_z, ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
