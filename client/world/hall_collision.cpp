/*
 * Turns a walking step into the place where the figure may end, using only the step's two end
 * points. The start decides the side: from the interior the end is clamped to the inner faces,
 * from outside it is put on an outer face, and the south wall can be crossed only in the door
 * lane. Pillars are applied after the walls, and only to interior steps.
 */
#include "client/world/hall_collision.hpp"

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

constexpr f32 INNER_WEST = 42.58f;
constexpr f32 INNER_EAST = 61.42f;
constexpr f32 INNER_SOUTH = 137.58f;
constexpr f32 INNER_NORTH = 172.42f;
constexpr f32 OUTER_WEST = 41.42f;
constexpr f32 OUTER_EAST = 62.58f;
constexpr f32 OUTER_SOUTH = 136.42f;
constexpr f32 OUTER_NORTH = 173.58f;
constexpr f32 SOUTH_WALL_Z = 137.0f;
constexpr f32 HALF_WALL = 0.58f;
constexpr f32 DOOR_WEST = 49.32f;
constexpr f32 DOOR_EAST = 54.68f;
constexpr f32 DOOR_CENTRE_X = 52.0f;

// The Hall rectangle grown by 1.5 on each side; steps with both ends beyond it skip the collision
// work.
bool near_hall(f32 x, f32 z) { return x >= 40.5f && x <= 63.5f && z >= 135.5f && z <= 174.5f; }
bool in_interior(f32 x, f32 z) { return x >= 42.0f && x <= 62.0f && z >= 137.0f && z <= 173.0f; }

// Holds x between the jambs while z is within the wall's thickness; x 49.1 at z 137.2 becomes
// 49.32.
f32 door_jambs(f32 x, f32 z) {
  return std::fabs(z - SOUTH_WALL_Z) < HALF_WALL ? std::clamp(x, DOOR_WEST, DOOR_EAST) : x;
}

PlanarPosition push_out_of_pillars(PlanarPosition p) {
  // Each pillar tests the point as earlier ones left it, so the order can affect the result.
  for (const HallPillar& pillar : HALL_PILLARS) {
    const f32 dx = p.x - pillar.x;
    const f32 dz = p.z - pillar.z;
    if (dx * dx + dz * dz >= pillar.radius * pillar.radius) continue;
    // A point exactly on the centre has no direction and stays there.
    const f32 len = std::max(std::hypot(dx, dz), 0.001f);
    p.x = pillar.x + dx / len * pillar.radius;
    p.z = pillar.z + dz / len * pillar.radius;
  }
  return p;
}

PlanarPosition nearest_outer_face(f32 x, f32 z) {
  const f32 west = std::fabs(x - OUTER_WEST);
  const f32 east = std::fabs(OUTER_EAST - x);
  const f32 south = std::fabs(z - OUTER_SOUTH);
  const f32 north = std::fabs(OUTER_NORTH - z);
  // Ties (within 0.0001) go to the face listed first: south, north, west, east.
  struct Face {
    f32 distance;
    PlanarPosition to;
  };
  const Face faces[] = {{south, {x, OUTER_SOUTH}}, {north, {x, OUTER_NORTH}}, {west, {OUTER_WEST, z}},
                        {east, {OUTER_EAST, z}}};
  const Face* best = &faces[0];
  for (const Face& f : faces) {
    if (f.distance < best->distance - 0.0001f) best = &f;
  }
  return best->to;
}

}  // namespace

PlanarPosition resolve_hall_collision(f32 x0, f32 z0, f32 x1, f32 z1) {
  if (!near_hall(x0, z0) && !near_hall(x1, z1)) return {x1, z1};
  // Slightly wider than the opening, so a step that brushes a jamb slides along it instead of
  // being stopped.
  const bool door_lane = std::fabs(x1 - DOOR_CENTRE_X) < 2.8f && std::fabs(x0 - DOOR_CENTRE_X) < 3.15f;

  if (in_interior(x0, z0)) {
    f32 z = std::min(z1, INNER_NORTH);
    f32 x = std::clamp(x1, INNER_WEST, INNER_EAST);
    if (z < INNER_SOUTH) {
      if (!door_lane) {
        z = INNER_SOUTH;  // the south wall stops the move
      } else {
        x = door_jambs(x, z);
      }
    }
    if (z <= SOUTH_WALL_Z) return {x, z};  // out through the door
    return push_out_of_pillars({x, z});
  }

  if (door_lane && z0 >= 134.5f && z0 < SOUTH_WALL_Z && z1 >= OUTER_SOUTH && z1 <= 139.5f) {
    return {door_jambs(x1, z1), z1};  // in through the door
  }
  if (x1 >= OUTER_WEST && x1 <= OUTER_EAST && z1 >= OUTER_SOUTH && z1 <= OUTER_NORTH) {
    // The side the step came from picks the face, with south and north before west and east at the
    // corners.
    if (z0 <= 136.5f) return {x1, OUTER_SOUTH};
    if (z0 >= 173.5f) return {x1, OUTER_NORTH};
    if (x0 <= 41.5f) return {OUTER_WEST, z1};
    if (x0 >= 62.5f) return {OUTER_EAST, z1};
    // Left for starts within the wall's thickness, such as x0 41.8 at z0 150.
    return nearest_outer_face(x1, z1);
  }
  return {x1, z1};
}

}  // namespace talvo
