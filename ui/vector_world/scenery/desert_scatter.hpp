#pragma once
// Monoliths and floating crystals on a 20-unit grid around the avatar: a
// fixed hash of each cell picks its object, so a cell always holds the same
// one. They fade out between 95 and 133 units from the eye; a few places stay
// clear, and nothing stands north of z 158.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// The hash of grid cell (i, j), cell i covering x 20 i .. 20 (i + 1).
u32 scatter_cell_hash(i32 i, i32 j);

enum class ScatterKind : u8 { Empty = 0, Monolith = 1, Crystal = 2 };
ScatterKind scatter_kind(u32 hash);

// A monolith's height: 6 plus one of 45 steps of 0.12.
f32 monolith_height(u32 hash);

// A crystal's hover above the ground: 3.5 plus a bob of 0.25 at 1.8 rad/s.
// The hash sets the phase; it is taken modulo 2 pi first, in double, so that
// the bob survives the float (a hash near 1e9 would swallow 1.8 t).
f32 crystal_hover(u32 hash, f32 t);

// The fade of a cell centre `distance` from the eye: 1 up to 95, 0 from 133.
f32 scatter_fade(f32 distance);

// Whether the cell centred at (s, u) is kept clear.
bool scatter_cell_clear(f32 s, f32 u);

void draw_desert_scatter(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                         ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
