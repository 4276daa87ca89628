#pragma once
// The two distant backdrops: the horizon ring 60000 units around the eye,
// painted at once before the pass's list exists, and the far ridge to the
// south 12000 units away, pushed as the first items of the list.
#include "base/types.hpp"
#include "ui/vector_world/geometry.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

void draw_horizon(Painter& painter, const ViewportScreen& screen, Vec3f eye, ViewportPalette palette, f32 brightness,
                  const ViewportCamera& camera);

// Nothing at brightness 0.02 or less, under water, or north of z 1950.
void draw_far_ridge(bool under_water, ViewportLineList& list, const ViewportScreen& screen, Vec3f eye,
                    ViewportPalette palette, f32 brightness, const ViewportCamera& camera);

}  // namespace talvo
