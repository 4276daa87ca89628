#pragma once
// The sky: six slowly turning arcs over the zenith, four rings swelling out
// of the light, the sky flares, and around the light a black disc with its
// halo, a pillar down to the horizon, a halo ellipse, rays and ribbons.
// Everything lies about 60000 units from the eye, so the sky moves with the
// camera. It is painted before the pass's list exists: the arcs, rings and
// flares straight into the painter, the light and what stands around it
// through a small list of its own that covers them.
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// `brightness` is 1 in the Hall pass and the outdoor sky brightness
// otherwise; at 0.01 or less nothing is painted.
void draw_sky(const VectorWorld& world, Painter& painter, const ViewportScreen& screen, ViewportPalette palette,
              f32 brightness, const ViewportCamera& camera);

}  // namespace talvo
