#pragma once
// What the local operator sees of their own body in first person, painted
// straight onto the viewport after the scene: both hands raised while a
// cast runs and shortly after, the leg of a kick, and the rings of a heal
// rising from below.
#include "base/types.hpp"
#include "client/world/camera_input.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

struct VectorWorld;

// How far the hands are raised, 0..1; at 0.02 or less they are not shown.
f32 hand_raise(const VectorWorld& world);

void paint_first_person_overlay(const VectorWorld& world, Painter& painter, const ViewportRect& viewport,
                                u8 palette);

}  // namespace talvo
