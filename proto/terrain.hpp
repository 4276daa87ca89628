#pragma once
// Ground height of the whole world: dunes, the Hall mesa, the pass between its
// canyon walls, the grotto and its tunnel, and the coast with its ridges,
// trench and islands. There is no height map: the formulas are the landscape,
// so every caller on every machine must get the same floats. Single precision
// throughout, pure, callable from any thread.
#include <cmath>
#include <optional>

#include "base/float.hpp"
#include "base/types.hpp"

namespace talvo {

// Smoothstep of v limited to [0, 1] (NaN counts as 0).
constexpr f32 smoothstep(f32 v) {
  const f32 c = clamp01(v);
  return c * c * (3.0f - 2.0f * c);
}

// Distance between two points of the ground plane (x, z).
inline f32 planar_distance(f32 x0, f32 z0, f32 x1, f32 z1) {
  const f32 dx = x0 - x1;
  const f32 dz = z0 - z1;
  return std::sqrt(dx * dx + dz * dz);
}

struct CorridorShape {
  f32 centre;      // c(z)
  f32 half_width;  // w(z)
};

// Centre line and half-width of the pass corridor at z.
CorridorShape pass_corridor_at(f32 z);

// The x of the winding path up to the Hall's south face at z: 52 at z 78,
// one full sine wave of 7.5 over the next 59 units.
f32 hall_path_x(f32 z);

// Pass floor profile P(z): 0.7 at z 1560, 2.375 at z 1895, 0.95 at z 2140.
f32 pass_floor_profile(f32 z);

// The shoreline zs(x) of the coast: land south of it, sea north of it.
f32 shoreline_z(f32 x);

// Whether (x, z) lies in the grotto ring (disc of radius 26.6) or the tunnel band.
bool in_grotto_ring_or_tunnel(f32 x, f32 z);

// A point projected on the cave ramp's centre line, from (-95, 115) at t = 0
// to (-105, 148) at t = 1: t unclamped, and the plane distance to the line's
// point at t limited to [0, 1].
struct CaveRampProjection {
  f32 t = 0.0f;
  f32 clamped_t = 0.0f;
  f32 distance = 0.0f;
};
CaveRampProjection cave_ramp_projection(f32 x, f32 z);

// Ground (or water floor) height anywhere in the world.
f32 ground_height(f32 x, f32 z);

// Beach, sea bed, ridges, trench and islands; meant for z >= 2140.
f32 coast_height(f32 x, f32 z);

// The island terrain at (x, z) when the point lies inside one of the three
// islands' outlines (the highest where two overlap); none elsewhere.
std::optional<f32> island_terrain_height(f32 x, f32 z);

// Canyon wall height beside the pass corridor, added to the dunes; 0 outside.
f32 canyon_wall_height(f32 x, f32 z);

// True when the point is outside the pass corridor by more than 0.25.
bool pass_corridor_test(f32 x, f32 z);

// Floor of the grotto pool; none outside its ellipse.
std::optional<f32> oasis_basin_floor(f32 x, f32 z);

struct TunnelSample {
  f32 t;         // 0 at the pass end (x -180), 1 at the grotto end (x -132)
  f32 distance;  // from the tunnel's centre line
  f32 floor;
};
TunnelSample grotto_tunnel_sample(f32 x, f32 z);

// The pass floor as the scenery draws it: the coast from z 2140, 12 beside
// the corridor, the floor profile inside it.
f32 pass_corridor_height(f32 x, f32 z);

// Going south from the sea, the z where the northern pass and coast first rise
// above `level`; 1922 when nothing does.
f32 find_waterline_z(f32 x, f32 level);

}  // namespace talvo
