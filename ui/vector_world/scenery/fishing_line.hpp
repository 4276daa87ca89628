#pragma once
// While the local operator fishes: the rod in the avatar's hands, the line
// sagging from its tip to the bobber, and the bobber on the water. With the
// line out the bobber rides gently and the line hangs slack; when a fish
// bites the line goes taut, the rod tip shakes, the bobber is pulled under
// and rings spread around it.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// The water level under the bobber at (x, z): the Hall's pool, the sea and
// flooded pass with their tide at world_time_now(), the grotto pool where it
// is deep enough, else the lagoon level.
f32 bobber_water_level(f32 x, f32 z);

// Nothing while no line is out.
void draw_fishing_line(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                       ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
