#pragma once
// The winding path north from the spawn area to the Hall's door: two rails
// and cross rungs that follow the ground, and nine lamp posts whose lamps
// flicker. A near structure: it keeps a brightness floor while near and
// fades out between 250 and 285 units.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct HallPathPoint {
  f32 x = 0.0f, z = 0.0f;
};
// The centre of path point v = 0..36, from z 78 up to z 136.6 by the door.
HallPathPoint hall_path_centre(int v);

// Whether lamp station 0..6 has a post on side -1 (left, west) or +1: both
// sides at the two ends, else the left at odd stations, the right at even.
bool hall_path_lamp_post(int station, int side);

// Nothing is drawn with the eye more than 285 units from (52, 135).
void draw_hall_path(f32 world_clock, bool under_water, ViewportLineList& list, const ViewportScreen& screen,
                    ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
