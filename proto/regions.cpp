// Enclosed areas, walkable bounds, placement, patrol path, NPC facing and
// fishing probes.
//
// Index:
//   [SECTION] Enclosed areas and visibility
//   [SECTION] Walking
//   [SECTION] Sandworm and NPCs
//   [SECTION] Fishing
#include "proto/regions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace talvo {
namespace {

constexpr f32 TWO_PI = 2.0f * std::numbers::pi_v<f32>;

// The shelter is an octagon: this norm is its "radius" of an offset.
f32 octagon_norm(f32 u, f32 v) {
  const f32 au = std::fabs(u);
  const f32 av = std::fabs(v);
  // 0.70710677 is 1/sqrt(2), so the last term measures along the diagonals and cuts the corners
  // off the square: the offset (3, 3) has norm 4.24, not 3.
  return std::max({au, av, 0.70710677f * (au + av)});
}

bool in_hall(f32 x, f32 z) { return x >= HALL_MIN_X && x <= HALL_MAX_X && z >= HALL_MIN_Z && z <= HALL_MAX_Z; }

// The box around the grotto and its tunnel from which the grotto is seen.
bool in_grotto_box(WorldPoint p) {
  return p.x >= -186.0f && p.x <= -122.0f && p.z >= 1708.0f && p.z <= 1732.0f && p.y <= 8.5f;
}

// Heading taken into [0, 2pi).
f32 wrap_heading(f32 a) {
  if (a < 0.0f) a += TWO_PI;
  // A tiny negative angle plus TWO_PI can round to TWO_PI itself, which lies outside the range.
  // One turn is enough because the callers pass atan2 results.
  if (a >= TWO_PI) a = 0.0f;
  return a;
}

}  // namespace

// [SECTION] Enclosed areas and visibility

InteriorArea interior_area_at(f32 x, f32 y, f32 z) {
  const f32 sx = x - SHELTER_X;
  const f32 sz = z - SHELTER_Z;
  if (y >= -1.5f && y <= 7.21f) {
    const bool doorway = std::fabs(sx) <= 1.2f && sz >= 3.2f && sz <= 5.15f;
    if (octagon_norm(sx, sz) <= 3.85f || doorway) return InteriorArea::shelter;
  }
  // The hall has no height test and comes before the cave tests, so any height over its rectangle
  // counts as the hall.
  if (in_hall(x, z)) return InteriorArea::arena_hall;

  if (y >= -10.24f) {
    if (y <= 5.5f && planar_distance(x, z, GROTTO_CENTRE_X, GROTTO_CENTRE_Z) <= 26.0f) return InteriorArea::cave;
    if (x >= -178.0f && x <= -128.0f) {
      const TunnelSample s = grotto_tunnel_sample(x, z);
      if (y >= s.floor - 2.0f && y <= s.floor + 6.4f && s.t >= 0.05f && s.t <= 1.0f && s.distance <= 2.9f) {
        return InteriorArea::cave;
      }
    }
  }
  // The chamber at the foot of the cave ramp, then the ramp itself.
  if (y < -5.5f && planar_distance(x, z, CAVE_CHAMBER_X, CAVE_CHAMBER_Z) <= 18.0f) return InteriorArea::cave;
  if (y < -2.5f) {
    const CaveRampProjection ramp = cave_ramp_projection(x, z);
    if (ramp.t >= 0.02f && ramp.t <= 1.35f && ramp.distance <= 15.0f) return InteriorArea::cave;
  }
  return InteriorArea::outdoors;
}

bool mutually_visible(WorldPoint camera, WorldPoint avatar, WorldPoint object) {
  // Only the object's place can hide it: an object outside the caves is visible from everywhere,
  // even from inside one. The ring and tunnel test ignores height, so it also catches grotto
  // objects that the area test misses.
  const bool inside = interior_area_at(object.x, object.y, object.z) == InteriorArea::cave ||
                      (object.z > 1000.0f && object.x >= -178.5f && in_grotto_ring_or_tunnel(object.x, object.z));
  if (!inside) return true;
  // The southern cave (z about 150) and the grotto (z about 1722) both report InteriorArea::cave.
  // The limit of 400 in z keeps a camera in one from seeing into the other.
  if (interior_area_at(camera.x, camera.y, camera.z) == InteriorArea::cave &&
      std::fabs(camera.z - object.z) < 400.0f) {
    return true;
  }
  if (object.z > 1000.0f && in_grotto_box(camera)) return true;
  if (interior_area_at(avatar.x, avatar.y, avatar.z) == InteriorArea::cave &&
      std::fabs(avatar.z - object.z) < 400.0f) {
    return true;
  }
  if (object.z <= 1000.0f) return false;
  return in_grotto_box(avatar);
}

bool in_protected_zone(f32 x, f32 z) {
  // Everything north of z 170 is protected at any x, so the other tests matter only south of it.
  // The point (55, 141.5) repeats entry 0 of NPC_POSITIONS and must be moved along with it.
  return planar_distance(x, z, 0.0f, 0.0f) < 90.0f || planar_distance(x, z, 55.0f, 141.5f) < 90.0f ||
         in_hall(x, z) || planar_distance(x, z, CAVE_CHAMBER_X, CAVE_CHAMBER_Z) <= 26.0f ||
         planar_distance(x, z, SHELTER_X, SHELTER_Z) <= 11.5f || z > 170.0f;
}

// [SECTION] Walking

PlanarPosition constrain_to_walkable(f32 x, f32 z) {
  x = std::clamp(x, WORLD_MIN_X, WORLD_MAX_X);
  z = std::clamp(z, WORLD_MIN_Z, WORLD_MAX_Z);
  // Both ends are excluded, so a walker put back on PASS_START_Z or COAST_START_Z below is left
  // alone by the next call.
  if (!(z > PASS_START_Z && z < COAST_START_Z)) return {x, z};

  // Grotto: keep to the tunnel, or inside the cave wall of radius 25.2.
  if (in_grotto_ring_or_tunnel(x, z)) {
    const f32 dx = x - GROTTO_CENTRE_X;
    const f32 dz = z - GROTTO_CENTRE_Z;
    const f32 r = std::sqrt(dx * dx + dz * dz);
    // The tunnel is tested before the pull towards the centre, which would otherwise drag a walker
    // out of it. The limits are the axis at 1720 plus and minus 2.3, just inside the half-width of
    // 2.45.
    if (x <= -128.0f && r > 25.2f) return {x, std::clamp(z, 1717.7f, 1722.3f)};
    if (r > 25.2f) {
      const f32 scale = 25.2f / std::max(r, 0.0001f);
      return {GROTTO_CENTRE_X + dx * scale, GROTTO_CENTRE_Z + dz * scale};
    }
    return {x, z};
  }

  // Outside the corridor near either end: back out of the pass.
  if (z < 1615.0f && std::fabs(x + 222.0f) > 50.0f) return {x, PASS_START_Z};
  if (z > 2085.0f && std::fabs(x - 189.99852f) > 71.9971f) return {x, COAST_START_Z};

  const CorridorShape corridor = pass_corridor_at(z);
  return {std::clamp(x, corridor.centre - corridor.half_width, corridor.centre + corridor.half_width), z};
}

PlanarPosition resolve_hut_collision(f32 px, f32 pz, f32 nx, f32 nz) {
  const f32 e = nx - SHELTER_X;
  const f32 g = nz - SHELTER_Z;
  if (std::fabs(e) > 8.5f || std::fabs(g) > 8.5f) return {nx, nz};

  const f32 pe = px - SHELTER_X;
  const f32 pg = pz - SHELTER_Z;
  // The previous position decides which side of the wall holds the walker. Inside they are stopped
  // at 3.48, outside at 4.92; the limit of 3.6 must stay between the two, or a walker held at the
  // inner wall would next be pushed outside.
  const bool was_inside = (std::fabs(pe) <= 1.1f && pg >= 3.13f && pg <= 5.37f) || octagon_norm(pe, pg) <= 3.6f;
  const f32 u = octagon_norm(e, g);
  const PlanarPosition through_door{SHELTER_X + std::clamp(e, -1.0f, 1.0f), nz};

  if (was_inside) {
    // The door, on the +z side, comes before the wall test, which would pull a walker in the
    // doorway back to 3.48.
    if (g > 3.36f && std::fabs(e) <= 1.0f) return through_door;
    if (u > 3.48f) {
      const f32 scale = 3.48f / u;
      return {SHELTER_X + e * scale, SHELTER_Z + g * scale};
    }
    return {nx, nz};
  }
  if (std::fabs(e) <= 1.0f && pg >= 3.33f && g >= -3.48f) return through_door;
  if (std::fabs(e) <= 1.0f && g >= 3.48f) return {nx, nz};
  if (u < 4.92f) {
    // At the very centre there is no direction to push in and u would divide by zero, so the
    // walker goes behind the hut, opposite the door.
    if (u <= 0.0001f) return {nx, SHELTER_Z - 4.92f};
    const f32 scale = 4.92f / u;
    return {SHELTER_X + e * scale, SHELTER_Z + g * scale};
  }
  return {nx, nz};
}

namespace {

bool near_zero(f32 v) { return std::fabs(v) <= 0.0001f; }
f32 finite_or_zero(f32 v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

AvatarPlacement set_clamped_position(f32 x, f32 y, f32 z, f32 yaw, const SavedPosition& saved) {
  // Four zeros together mean that no position was given; the origin with a yaw of 1 is taken as a
  // real request. After this comes the saved position, then the origin.
  if (std::isfinite(x) && std::isfinite(z) && !(near_zero(x) && near_zero(y) && near_zero(z) && near_zero(yaw))) {
    return {std::clamp(x, WORLD_MIN_X, WORLD_MAX_X), finite_or_zero(y), std::clamp(z, WORLD_MIN_Z, WORLD_MAX_Z),
            finite_or_zero(yaw)};
  }
  if (std::isfinite(saved.last_x) && std::isfinite(saved.last_z) &&
      !(near_zero(saved.last_x) && near_zero(saved.last_z))) {
    // A stored height that is not finite is as good as none.
    return {std::clamp(saved.last_x, WORLD_MIN_X, WORLD_MAX_X), finite_or_zero(saved.pos_y.value_or(0.0f)),
            std::clamp(saved.last_z, WORLD_MIN_Z, WORLD_MAX_Z), finite_or_zero(saved.yaw)};
  }
  return {0.0f, finite_or_zero(y), 0.0f, finite_or_zero(yaw)};
}

// [SECTION] Sandworm and NPCs

PathPoint patrol_path_point(f32 u) {
  // A non-finite u has no place on the loop: start it over.
  if (!std::isfinite(u)) u = 0.0f;
  u = std::fmod(u, 8.0f);
  if (u < 0.0f) u += 8.0f;
  // A tiny negative u plus 8 can round to 8, which would index past the table.
  if (u >= 8.0f) u = 0.0f;
  const int i = static_cast<int>(std::floor(u));
  const f32 s = u - static_cast<f32>(i);
  // A Catmull-Rom curve runs from p0 to p1, with the neighbours on both sides shaping it; u = 2.5
  // lies between points 2 and 3. Adding 7 steps back one point without a negative index.
  const PlanarPoint& pm = SANDWORM_PATROL[(i + 7) % 8];
  const PlanarPoint& p0 = SANDWORM_PATROL[i];
  const PlanarPoint& p1 = SANDWORM_PATROL[(i + 1) % 8];
  const PlanarPoint& p2 = SANDWORM_PATROL[(i + 2) % 8];

  auto point = [&](f32 a, f32 b, f32 c, f32 d) {  // control values P-1, P0, P1, P2
    return 0.5f * (2.0f * b + (c - a) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s * s +
                   (3.0f * b - a - 3.0f * c + d) * s * s * s);
  };
  // The derivative of point by s; the two must change together, or the worm will not face along
  // its path.
  auto slope = [&](f32 a, f32 b, f32 c, f32 d) {
    return 0.5f * ((c - a) + 2.0f * (2.0f * a - 5.0f * b + 4.0f * c - d) * s +
                   3.0f * (3.0f * b - a - 3.0f * c + d) * s * s);
  };
  const f32 dx = slope(pm.x, p0.x, p1.x, p2.x);
  const f32 dz = slope(pm.z, p0.z, p1.z, p2.z);
  // With x first in atan2, heading 0 is north (+z) and a quarter turn is east.
  return {point(pm.x, p0.x, p1.x, p2.x), point(pm.z, p0.z, p1.z, p2.z), wrap_heading(std::atan2(dx, dz))};
}

void face_point(NpcFacing& npc, f32 x, f32 z) {
  if (npc.npc_id < NPC_POSITIONS.size()) {
    const PlanarPoint home = NPC_POSITIONS[npc.npc_id];
    // On the NPC's own spot there is no direction, so the old facing stays; the timer restarts all
    // the same.
    if (planar_distance(x, z, home.x, home.z) > 0.0001f) {
      npc.facing_yaw = wrap_heading(std::atan2(x - home.x, z - home.z));
    }
  }
  npc.reset_timer = 15.0f;
}

// [SECTION] Fishing

FishingWater fishing_water_kind(f32 x, f32 z, f64 t) {
  if (in_hall(x, z)) return {};
  if (z <= 1920.0f || in_grotto_ring_or_tunnel(x, z)) {
    if (const std::optional<f32> floor = oasis_basin_floor(x, z)) {
      const f32 depth = POOL_SURFACE - *floor;
      if (depth >= 0.35f) return {POOL_SURFACE, depth, FishingWaterKind::crystal_hot_spring};
    }
    const f32 r = std::sqrt(x * x + z * z);
    if (r <= 9.2f) {
      const f32 c = clamp01(r / 9.5f);
      const f32 q = (1.0f - c * c) * 0.48f - 0.1f;
      if (r <= 8.2f || std::max(q, 0.0f) >= 0.35f) {
        // The computed bowl is shallow away from the middle, so the depth is held to at least
        // 0.36: at r = 4.75, q is 0.75 * 0.48 - 0.1 = 0.26 and 0.36 is returned.
        return {-0.14f, std::max(q, 0.36f), FishingWaterKind::oasis_lagoon};
      }
    }
    return {};
  }
  const WaterSample w = water_surface(x, z, t);
  if (w.present && w.depth >= 0.35f) return {w.surface, w.depth, FishingWaterKind::terminator_sea};
  return {};
}

FishingCastPoint find_fishing_cast_point(f32 x, f32 y, f32 z, f32 heading, f64 t) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || in_hall(x, z)) return {};

  // No casting while wading deeper than 1.1.
  if (!stands_on_pier_deck(x, y, z)) {
    const WaterSample w = water_surface(x, z, t);
    // Feet more than 1.5 below the bottom are under the water body, not wading in it. With the
    // surface at 0 and depth 2, y = -1.5 forbids the cast, while -0.5 and -4 do not.
    if (w.present && w.surface > y && w.depth > 0.005f && y >= w.surface - w.depth - 1.5f &&
        w.surface - y >= 1.1f) {
      return {};
    }
  }

  // The line never lands on the pier itself.
  auto probe = [&](f32 distance, f32 direction, FishingCastPoint& out) {
    const f32 px = x + distance * std::sin(direction);
    const f32 pz = z + distance * std::cos(direction);
    if (std::fabs(px - PIER_X) <= PIER_HALF_WIDTH && pz >= PIER_RAMP_START_Z && pz <= PIER_DECK_END_Z) {
      return false;
    }
    const FishingWater water = fishing_water_kind(px, pz, t);
    if (water.kind == FishingWaterKind::none) return false;
    out = {px, water.surface, pz, water.depth, water.kind};
    return true;
  };

  FishingCastPoint found;
  // The order is the preference, since the first hit wins; sorting these would change where the
  // line lands.
  static constexpr std::array<f32, 7> STRAIGHT{4.6f, 3.4f, 6.2f, 2.5f, 7.8f, 9.4f, 11.0f};
  for (const f32 d : STRAIGHT) {
    if (probe(d, heading, found)) return found;
  }
  static constexpr std::array<f32, 3> FANS{3.4f, 4.8f, 6.0f};
  constexpr f32 STEP = std::numbers::pi_v<f32> / 8.0f;
  for (const f32 d : FANS) {
    // Directions n = 0, -1, +1, -2, +2, ..., -7, +7, -8.
    for (int k = 0; k < 16; ++k) {
      // Turns k into alternating sides, so directions near the heading win: k = 3 gives -2, k = 4
      // gives +2. Sixteen steps of 22.5 degrees close the circle, and -8 points straight back.
      const int n = k == 0 ? 0 : (k % 2 == 1 ? -(k + 1) / 2 : k / 2);
      if (probe(d, heading + static_cast<f32>(n) * STEP, found)) return found;
    }
  }
  return {};
}

}  // namespace talvo
