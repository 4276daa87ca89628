#pragma once
// The ground grid: 4 x 4 unit cells around the avatar drawn as lines that
// follow the terrain (rows along x in the darker colour, columns along z in
// the brighter one), pulsing with the oasis glow near the spring, tinted by
// the sea and the wet sand on the coast, and solid black-filled cells on the
// raised ground by the Hall. Places other drawers own are left out: the Hall
// floor, the spawn lagoon, the cave mouth, the grotto pool and tunnel, the
// canyon walls of the pass and deep sea.
#include <array>
#include <optional>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// Whether the pass is the outdoor one: only outdoors are the raised cells by
// the Hall drawn solid.
enum class GroundPass : u8 { Hall = 0, Outdoor = 1 };

// The drawn part of a 4 x 4 cell: x0..x1, z0..z1.
struct GroundPiece {
  f32 x0 = 0.0f, x1 = 0.0f, z0 = 0.0f, z1 = 0.0f;
  friend bool operator==(const GroundPiece&, const GroundPiece&) = default;
};

// The parts of the cell at (x0, z0) outside the Hall's floor (x 42..62,
// z 137..173), in drawing order: the whole cell when it does not overlap it;
// else the part south of it, the part north of it, then within its z range
// the part west of it and the part east of it. Returns how many.
std::size_t ground_cell_pieces(f32 x0, f32 z0, std::array<GroundPiece, 4>& out);

// Whether a piece centred at (mx, mz) is left to another drawer: the spawn
// lagoon, the cave mouth, the grotto pool and tunnel, or beyond z 3570.
bool ground_piece_left_out(f32 mx, f32 mz);

// A piece cut to the pass corridor's floor (unchanged outside the pass);
// none when the canyon wall covers it.
std::optional<GroundPiece> cut_to_pass_corridor(GroundPiece piece);

// Which column lines a line piece of the cell starting at `cell_x0` draws:
// its west edge when the piece starts at the cell's own edge, its east edge
// when the corridor cut it short there.
struct GroundColumns {
  bool west = false, east = false;
};
GroundColumns ground_column_lines(f32 cell_x0, const GroundPiece& piece);

// Pushes the ground of one pass. The cells are centred on the avatar, culled
// against the view cone of the avatar's yaw plus the camera's orbit yaw and
// the camera's pitch; the eye is the camera's. The sea and its tide are read
// at world_time_now().
void draw_ground(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen, GroundPass pass,
                 ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
