#pragma once
// The oasis grotto: two rock masses framing the cleft at the end of the pass,
// and, seen from inside or down its tunnel, the tunnel, the dome, the warm
// pool with its drips, rings and steam, crystals and flowers.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// Whether the inside of the grotto can be seen from `eye`: near the dome,
// in the tunnel, or lined up with its mouth.
bool grotto_interior_in_view(Vec3f eye);

// Pool depth below the water at a plane point; 0 outside the pool.
f32 grotto_pool_depth(f32 x, f32 z);

// Nothing when the camera's eye lies more than 195 units from both the cleft
// and the dome; the rocks alone unless grotto_interior_in_view.
void draw_oasis_grotto(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                       ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
