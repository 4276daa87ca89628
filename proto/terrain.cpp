// Ground height. Every literal is a float and every library call takes the
// float overload: the landscape must come out bit-identical wherever it is
// sampled (walking, camera, renderers, sandbox).
//
// Index:
//   [SECTION] Shared shapes      corridor, floor profile, shoreline, grotto
//   [SECTION] Ground height      the south-to-north cascade
//   [SECTION] Canyon walls
//   [SECTION] Grotto
//   [SECTION] Coast              beach, sea bed, ridges, trench, islands
//   [SECTION] Pass floor and waterline
#include "proto/terrain.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "proto/landscape_tables.hpp"

namespace talvo {
namespace {

constexpr f32 PI = std::numbers::pi_v<f32>;

f32 square(f32 v) { return v * v; }

}  // namespace

// [SECTION] Shared shapes

CorridorShape pass_corridor_at(f32 z) {
  if (z <= PASS_START_Z) return {PASS_SOUTH_CENTRE, PASS_SOUTH_HALF_WIDTH};
  for (const CorridorBand& band : PASS_CORRIDOR_BANDS) {
    if (z <= band.z0 + band.span) {
      const f32 s = smoothstep((z - band.z0) / band.span);
      return {band.centre + band.centre_change * s, band.half_width + band.half_width_change * s};
    }
  }
  return {PASS_NORTH_CENTRE, PASS_NORTH_HALF_WIDTH};
}

f32 hall_path_x(f32 z) { return 52.0f + 7.5f * std::sin(6.2831855f * clamp01((z - 78.0f) / 59.0f)); }

f32 pass_floor_profile(f32 z) {
  if (z <= 1895.0f) return 0.7f + 0.005f * std::min(335.0f, std::max(0.0f, z - 1560.0f));
  return 2.375f - 1.425f * smoothstep((z - 1895.0f) / 245.0f);
}

f32 shoreline_z(f32 x) {
  const f32 dip = (x + 460.0f) / 240.0f;
  return 2478.0f + 244.0f * smoothstep((x + 480.0f) / 1260.0f) - 22.0f * std::exp(-(dip * dip)) +
         (14.0f * std::sin(0.0048f * (x - 140.0f)) - 8.0f * std::cos(0.0029f * (x + 210.0f)));
}

bool in_grotto_ring_or_tunnel(f32 x, f32 z) {
  const f32 dx = x - GROTTO_CENTRE_X;
  const f32 dz = z - GROTTO_CENTRE_Z;
  if (dx * dx + dz * dz <= GROTTO_RING_RADIUS_SQ) return true;
  return x >= TUNNEL_MIN_X && x <= TUNNEL_MAX_X && std::fabs(z - TUNNEL_AXIS_Z) <= TUNNEL_HALF_WIDTH;
}

// [SECTION] Ground height

namespace {

// The land away from the lagoon, pier, coast and grotto: mesa, dunes,
// northern ridges and pass floor, path, cave ramp and shelter pad. The mesa
// top and the cave ramp are final; the rest is blended in turn.
f32 south_height(f32 x, f32 z, f32 d0) {
  // Distance from the Hall mesa's top; z beyond the Hall is squashed so the
  // northern flank runs longer.
  const f32 ex = std::max(std::fabs(x - 52.0f) - 14.0f, 0.0f);
  f32 ez = 0.0f;
  if (z < 131.0f) {
    ez = 131.0f - z;
  } else if (z > 174.2f) {
    ez = (z - 174.2f) * 0.65625f;
  }
  const f32 m2 = ex * ex + ez * ez;
  if (m2 == 0.0f) return 22.0f;
  const f32 m = std::sqrt(m2);

  // North of the Hall the dunes give way to long ridges, then the pass floor.
  // Where a blend weight is exactly 1 the faded-out term is multiplied by 0,
  // so it is not computed at all: these run per vertex every frame.
  const bool north = z > 170.0f;
  const f32 f = north ? smoothstep((z - 170.0f) / 65.0f) : 0.0f;
  f32 v = 0.0f;
  if (!north || f < 1.0f) {
    // Dunes, with flat spots at the cave mouth, the shelter path and the lagoon.
    const f32 dune = 0.95f + 1.25f * std::sin(std::sin(0.04f * z) + 0.075f * x) +
                     0.9f * std::cos(0.068f * z - 0.028f * x) + 0.42f * std::sin(0.11f * (x + z));
    const f32 a = planar_distance(x, z, -58.0f, 68.0f);
    const f32 dip = -0.65f * (1.0f - std::min(1.0f, a / 14.0f));
    const f32 fade = std::min(1.0f, std::max(0.0f, (a - 10.5f) * 0.125f));
    const f32 sm = smoothstep((planar_distance(x, z, -95.0f, 115.0f) - 6.8f) / 7.5f);
    const f32 sq = smoothstep((planar_distance(x, z, 52.0f, 78.0f) - 5.5f) / 7.5f);
    const f32 sr = smoothstep((d0 - 14.2f) / 11.0f);
    v = sm * (sr * dip + dune * sr * fade * sq);
  }
  if (north) {
    const f32 g = smoothstep((z - 1500.0f) / 80.0f);
    f32 ridge = 0.0f;
    if (g < 1.0f) {
      ridge = 0.72f + 0.42f * std::sin(std::sin(0.011f * z) + 0.014f * x) + 0.31f * std::cos(0.013f * z - 0.009f * x) +
              0.15f * std::sin(0.024f * (x - z));
    }
    v = f * (ridge * (1.0f - g) + g * pass_floor_profile(z)) + (1.0f - f) * v;
  }

  // Mesa flanks, rippled; nothing of them far from the Hall.
  const f32 b = 1.0f - smoothstep(m / 42.0f);
  f32 h = v;
  if (b > 0.0f) {
    h = v + (22.0f - v) * b +
        (1.0f - b) * b * 1.15f * std::sin(0.18f * (x - 52.0f)) * std::cos(0.14f * (z - 155.0f));
  }

  // Winding path up to the Hall from the south.
  if (z >= 72.0f && z <= 132.5f) {
    const f32 px = hall_path_x(z);
    const f32 dx = std::fabs(x - px);
    if (dx < 8.5f) {
      const f32 hp = smoothstep((z - 72.0f) / 6.0f) * (1.0f - smoothstep((z - 131.0f) / 1.5f)) *
                     (1.0f - smoothstep((dx - 3.2f) / 5.3f));
      h = hp * 22.0f * smoothstep((z - 78.0f) / 53.0f) + (1.0f - hp) * h;
    }
  }

  // Cave ramp.
  const CaveRampProjection ramp = cave_ramp_projection(x, z);
  if (const f32 t = ramp.t; t > -0.1f) {
    const f32 tc = ramp.clamped_t;
    const f32 r = ramp.distance;
    const f32 w = 4.6f + 8.9f * smoothstep((tc - 0.65f) / 0.35f);
    if (r < 4.5f + w) {
      const f32 j = smoothstep((t + 0.1f) / 0.1f) * (1.0f - smoothstep((r - w) / 4.5f));
      return -11.5f * smoothstep(tc) * j + (1.0f - j) * h;
    }
  }

  // Level pad around the shelter.
  const f32 rs = planar_distance(x, z, SHELTER_X, SHELTER_Z);
  if (rs < 17.2f) {
    const f32 k = 1.0f - smoothstep((rs - 6.8f) / 10.4f);
    h = h * (1.0f - k) + 2.4f * k;
  }
  return h;
}

}  // namespace

CaveRampProjection cave_ramp_projection(f32 x, f32 z) {
  CaveRampProjection p;
  p.t = (33.0f * (z - 115.0f) - 10.0f * (x + 95.0f)) / 1189.0f;
  p.clamped_t = clamp01(p.t);
  p.distance = planar_distance(x, z, -95.0f - 10.0f * p.clamped_t, 115.0f + 33.0f * p.clamped_t);
  return p;
}

f32 ground_height(f32 x, f32 z) {
  // Oasis lagoon basin and its flat rim.
  const f32 d0 = std::sqrt(x * x + z * z);
  if (d0 <= 9.5f) {
    const f32 q = d0 / 9.5f;
    return -0.48f * (1.0f - q * q);
  }
  if (d0 <= 14.2f) return 0.0f;

  // Nothing south of the pass (mesa top, cave ramp) returns early this far
  // north, so the southern landscape is only worked out where it is used.
  if (z < PASS_START_Z) return south_height(x, z, d0);

  // Pier: a ramp onto the deck, then the deck.
  if (std::fabs(x - PIER_X) <= PIER_HALF_WIDTH) {
    if (z >= PIER_RAMP_START_Z && z < PIER_DECK_START_Z) {
      const f32 c = coast_height(x, z);
      return c + (PIER_DECK_HEIGHT - c) * smoothstep((z - PIER_RAMP_START_Z) / 14.0f);
    }
    if (z >= PIER_DECK_START_Z && z <= PIER_DECK_END_Z) return PIER_DECK_HEIGHT;
  }
  if (z >= COAST_START_Z) return coast_height(x, z);

  if (in_grotto_ring_or_tunnel(x, z)) {
    if (x >= -132.0f || planar_distance(x, z, GROTTO_CENTRE_X, GROTTO_CENTRE_Z) <= 24.5f) {
      return oasis_basin_floor(x, z).value_or(-6.0f);
    }
    return grotto_tunnel_sample(x, z).floor;
  }
  return south_height(x, z, d0) + canyon_wall_height(x, z);
}

// [SECTION] Canyon walls

namespace {

struct EastPeak {
  f32 height;
  f32 centre_x;
  f32 reach;
};

constexpr std::array<EastPeak, 5> EAST_PEAKS{{
    {226.0f, -45.0f, 165.0f},
    {287.0f, 335.0f, 240.0f},
    {248.0f, 785.0f, 195.0f},
    {214.0f, 955.0f, 160.0f},
    {210.0f, 1365.0f, 260.0f},
}};

f32 west_ridge(f32 x, f32 z) {
  if (x > -415.0f) return 148.0f + 66.0f * smoothstep((-268.0f - x) / 147.0f);
  if (x > -560.0f) return 214.0f + 96.0f * smoothstep((-415.0f - x) / 145.0f);
  if (x >= -1140.0f) return 310.0f + 3.8f * std::sin(0.007f * z + 0.009f * x);
  return std::max(0.0f, 310.0f - 0.404f * (-1140.0f - x));
}

f32 east_ridge(f32 x, f32 z) {
  f32 p = 0.0f;
  for (const EastPeak& peak : EAST_PEAKS) {
    p = std::max(p, peak.height * (1.0f - smoothstep(std::fabs(x - peak.centre_x) / peak.reach)));
  }
  // A saw of strata along the wall, taken into [0, 1).
  f32 e = std::fmod(0.19f + 0.0037f * x - 0.0023f * z, 1.0f);
  if (e < 0.0f) e += 1.0f;
  if (e >= 1.0f) e = 0.0f;
  const f32 q = 14.0f * (1.0f - std::fabs(2.0f * e - 1.0f));
  return std::min(485.0f, 198.0f * (1.0f - smoothstep((x - 1280.0f) / 640.0f)) + p +
                              q * (1.0f - smoothstep((x - 1420.0f) / 500.0f)));
}

}  // namespace

f32 canyon_wall_height(f32 x, f32 z) {
  if (!(std::fabs(x) < 1920.0f) || !(z >= PASS_START_Z) || !(z < COAST_START_Z)) return 0.0f;
  const CorridorShape corridor = pass_corridor_at(z);
  const f32 e = std::max(std::fabs(x - corridor.centre) - corridor.half_width, 0.0f);
  if (e == 0.0f) return 0.0f;
  // Walls no steeper than 60 degrees from the corridor's edge.
  const f32 slope_limit = std::min(1.732f * e, 485.0f);
  const f32 fade = smoothstep((z - 1560.0f) / 52.0f) * smoothstep((2140.0f - z) / 52.0f);
  const f32 ridge = x < corridor.centre ? west_ridge(x, z) : east_ridge(x, z);
  return fade * std::min(slope_limit, ridge);
}

bool pass_corridor_test(f32 x, f32 z) {
  if (z < PASS_START_Z || z > 2160.0f) return false;
  if (in_grotto_ring_or_tunnel(x, z)) return false;
  const CorridorShape corridor = pass_corridor_at(z);
  return std::fabs(x - corridor.centre) > corridor.half_width + 0.25f;
}

// [SECTION] Grotto

std::optional<f32> oasis_basin_floor(f32 x, f32 z) {
  const f32 e = square((x - POOL_CENTRE_X) / POOL_RADIUS_X) + square((z - POOL_CENTRE_Z) / POOL_RADIUS_Z);
  if (!(e < 1.0f)) return std::nullopt;
  // Rounded rim, straight slope, rounded bottom.
  const f32 q = clamp01((1.0f - std::sqrt(e)) / 0.86f);
  f32 p;
  if (q < 0.08f) {
    p = q * q / 0.1472f;
  } else if (q <= 0.92f) {
    p = (q - 0.04f) / 0.92f;
  } else {
    p = 1.0f - square(1.0f - q) / 0.1472f;
  }
  return -6.0f - 2.24f * p;
}

TunnelSample grotto_tunnel_sample(f32 x, f32 z) {
  const f32 t = clamp01(48.0f * (x + 180.0f) / 2304.0f);
  const f32 ax = -180.0f + 48.0f * t;
  return {t, planar_distance(x, z, ax, TUNNEL_AXIS_Z), 1.5f - 7.5f * smoothstep(t)};
}

// [SECTION] Coast

namespace {

// Squared distance beyond which an island's outline (e >= 1) surely ends:
// its largest semi-axis times the widest wobble of the outline, plus 5%.
constexpr f32 island_reach(const Island& island, f32 axis_x, f32 axis_z) {
  const f32 a = axis_x * island.radius_x;
  const f32 b = axis_z * island.radius_z;
  const f32 r = 1.05f * (a > b ? a : b);
  return r * r;
}
constexpr std::array<f32, 3> ISLAND_REACH_SQ{
    island_reach(ISLANDS[0], 1.42f * 1.28f, 1.42f * 1.28f),  // k <= 1 + 0.17 + 0.11
    island_reach(ISLANDS[1], 1.42f * 1.22f, 1.56f * 1.22f),  // k <= 1 + 0.14 + 0.08
    island_reach(ISLANDS[2], 1.45f, 1.45f),
};

f32 island_value(std::size_t index, f32 x, f32 z, bool& contributes) {
  const Island& island = ISLANDS[index];
  const f32 dx = x - island.centre_x;
  const f32 dz = z - island.centre_z;
  contributes = false;
  switch (index) {
    case 0: {
      // A lumpy outline: the radius wobbles with the angle.
      const f32 th = std::atan2(dz, dx);
      const f32 k = 1.0f + 0.17f * std::cos(3.0f * th + 0.65f) + 0.11f * std::sin(5.0f * th - 0.9f);
      const f32 e = square(dx / (1.42f * k * island.radius_x)) + square(dz / (1.42f * k * island.radius_z));
      if (!(e < 1.0f)) return 0.0f;
      contributes = true;
      const f32 s = smoothstep(1.0f - std::sqrt(e));
      return (island.peak + 4.1f) * s - 4.1f + 0.32f * std::sin(0.21f * x) * std::cos(0.19f * z) * s;
    }
    case 1: {
      const f32 ca = std::cos(0.366f);
      const f32 sa = std::sin(0.366f);
      const f32 u = dx * ca + dz * sa;
      const f32 v = dz * ca - dx * sa;
      const f32 th = std::atan2(v, u);
      const f32 k = 1.0f + 0.14f * std::sin(2.0f * th - 0.4f) + 0.08f * std::cos(4.0f * th);
      const f32 f = v < 0.0f ? 1.56f : 1.36f;  // a longer southern slope
      const f32 e = square(u / (1.42f * k * island.radius_x)) + square(v / (f * k * island.radius_z));
      if (!(e < 1.0f)) return 0.0f;
      contributes = true;
      const f32 q = clamp01(1.0f - std::sqrt(e));
      return (island.peak - 1.15f) * smoothstep((q - 0.42f) / 0.58f) + 5.25f * smoothstep(q / 0.55f) - 4.1f;
    }
    default: {
      const f32 ca = std::cos(0.488f);
      const f32 sa = std::sin(0.488f);
      const f32 u = dx * ca - dz * sa;
      const f32 v = dx * sa + dz * ca;
      const f32 e = square(u / (1.45f * island.radius_x)) + square(v / (1.45f * island.radius_z));
      if (!(e < 1.0f)) return 0.0f;
      contributes = true;
      const f32 s = smoothstep(1.0f - std::sqrt(e));
      // Two summits on a low plateau.
      const f32 a1 = square(clamp01(1.0f - std::hypot((u + 8.5f) / 11.5f, (v + 2.0f) / 10.0f)));
      const f32 a2 = square(clamp01(1.0f - std::hypot((u - 9.5f) / 9.5f, (v - 2.5f) / 8.5f)));
      return std::max((island.peak - 2.2f) * a1, (0.72f * island.peak - 2.2f) * a2) + 6.3f * s - 4.1f;
    }
  }
}

f32 land_side(f32 x, f32 z, f32 zs) {
  const f32 q = clamp01((z - 2140.0f) / std::max(zs - 2140.0f, 60.0f));
  const f32 e = std::min(1.0f, std::fabs(x - 190.0f) / 115.0f);
  const f32 ripple = 0.14f * std::sin(0.021f * z + 0.032f * x) + 0.09f * std::cos(0.071f * x - 0.044f * z);
  const f32 g = std::min(1.0f, std::max(0.0f, (zs - z) / 45.0f));
  f32 h = std::sqrt(q) * ripple * g + std::pow(1.0f - q, 1.12f) * (0.95f + 1.25f * smoothstep(e));

  // West bluffs, easing to nothing at the water's edge.
  if (x < -240.0f) {
    const f32 n = (zs - z) / 26.0f;
    const f32 k = n > 1.0f ? 1.0f : std::sqrt(std::max(0.0f, n));
    h += clamp01((z - 2180.0f) / 140.0f) * 4.2f * smoothstep((-240.0f - x) / 260.0f) * k;
  }

  // Level shore camp.
  const f32 r = planar_distance(x, z, SHORE_CAMP_X, SHORE_CAMP_Z);
  if (r < 28.0f) {
    const f32 k = smoothstep(1.0f - r / 28.0f);
    h = h * (1.0f - k) + 2.08f * k;
  }

  // Raised approach to the pier ramp.
  const f32 a = std::min(1.0f, std::max(0.0f, std::fabs(x - 426.0f) - 18.0f) / 30.0f);
  if (a < 1.0f) {
    const f32 b = clamp01((z - 2644.0f) / std::max(zs - 2644.0f, 20.0f));
    h += std::max(2.06f - h, 0.0f) * (1.0f - smoothstep(a)) * (1.0f - smoothstep(b));
  }
  return h;
}

f32 sea_side(f32 x, f32 z, f32 zs) {
  const f32 delta = z - zs;
  const f32 a = clamp01(delta / 115.0f);
  f32 h = -4.1f * a * (2.0f - a);
  const f32 crest = -1.48f + 0.06f * std::sin(0.035f * z);

  // Sand ridges from the shore out to islands 0 and 1.
  auto ridge = [&](f32 centre) {
    const f32 dx = std::fabs(x - centre);
    if (dx < 24.0f) h += std::max(crest - h, 0.0f) * (1.0f - smoothstep((dx - 8.0f) / 16.0f));
  };
  if (z <= 2899.0f) {
    const f32 b = clamp01(delta / std::max(2899.0f - zs, 40.0f));
    ridge(308.0f + 7.0f * b + 4.5f * std::sin(PI * b));
  }
  if (z <= 3089.0f) {
    const f32 b = clamp01(delta / std::max(3089.0f - zs, 40.0f));
    ridge(-132.0f - 13.0f * b + 4.5f * std::sin(PI * b));
  }

  // Trench under the pier, ending before z 2814.
  const f32 b = std::min(1.0f, std::fabs(x - PIER_X) * 0.0625f);
  if (b < 1.0f && delta > 8.0f) {
    h += -2.15f * (1.0f - smoothstep(b)) * std::min(1.0f, (delta - 8.0f) / 28.0f) *
         (1.0f - clamp01((z - 2786.0f) / 28.0f));
    h = std::max(h, -4.85f);
  }

  if (z < 2845.0f) return h;
  for (std::size_t i = 0; i < ISLANDS.size(); ++i) {
    const f32 dx = x - ISLANDS[i].centre_x;
    const f32 dz = z - ISLANDS[i].centre_z;
    if (dx * dx + dz * dz > ISLAND_REACH_SQ[i]) continue;  // far outside its outline
    bool contributes = false;
    const f32 value = island_value(i, x, z, contributes);
    if (contributes) h = std::max(h, value);
  }
  return h;
}

}  // namespace

std::optional<f32> island_terrain_height(f32 x, f32 z) {
  std::optional<f32> best;
  for (std::size_t i = 0; i < ISLANDS.size(); ++i) {
    const f32 dx = x - ISLANDS[i].centre_x;
    const f32 dz = z - ISLANDS[i].centre_z;
    if (dx * dx + dz * dz > ISLAND_REACH_SQ[i]) continue;
    bool contributes = false;
    const f32 value = island_value(i, x, z, contributes);
    if (contributes && (!best || value > *best)) best = value;
  }
  return best;
}

f32 coast_height(f32 x, f32 z) {
  const f32 zs = shoreline_z(x);
  return z <= zs ? land_side(x, z, zs) : sea_side(x, z, zs);
}

// [SECTION] Pass floor and waterline

f32 pass_corridor_height(f32 x, f32 z) {
  if (z >= COAST_START_Z) return coast_height(x, z);
  const CorridorShape corridor = pass_corridor_at(z);
  if (std::fabs(x - corridor.centre) > corridor.half_width + 0.5f) return 12.0f;
  return pass_floor_profile(z);
}

f32 find_waterline_z(f32 x, f32 level) {
  constexpr f32 SOUTH_END = 1922.0f;
  const f32 z_top = shoreline_z(x) + 125.0f;
  const f32 span = z_top - SOUTH_END;

  // Coarse scan south from the sea until the ground rises above the level.
  f32 low = z_top;  // at or below the level
  f32 high = 0.0f;  // above it
  bool found = false;
  for (int i = 1; i <= 64; ++i) {
    const f32 zi = z_top - (static_cast<f32>(i) / 64.0f) * span;
    if (pass_corridor_height(x, zi) > level) {
      high = zi;
      found = true;
      break;
    }
    low = zi;
  }
  if (!found) return SOUTH_END;

  for (int i = 0; i < 10; ++i) {
    const f32 mid = (low + high) / 2.0f;
    if (pass_corridor_height(x, mid) > level) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return (low + high) / 2.0f;
}

}  // namespace talvo
