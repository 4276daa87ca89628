#pragma once
// Constant tables of the landscape, shared by the ground, water and region
// rules and by the scenery renderers. Each table lives here once: the scenery
// must draw the very corridor and islands that the walking rules use.
#include <array>

#include "base/types.hpp"

namespace talvo {

// World bounds (metres; x east, z north).
inline constexpr f32 WORLD_MIN_X = -1050.0f;
inline constexpr f32 WORLD_MAX_X = 1050.0f;
inline constexpr f32 WORLD_MIN_Z = -650.0f;
inline constexpr f32 WORLD_MAX_Z = 3450.0f;

// [SECTION] Pass corridor
// The Shadeward Pass: centre line c(z) and half-width w(z), each eased with
// the smoothstep across a band of z: value = start + change * S((z - z0) / span).
struct CorridorBand {
  f32 z0;
  f32 span;
  f32 centre;
  f32 centre_change;
  f32 half_width;
  f32 half_width_change;
};

inline constexpr f32 PASS_START_Z = 1560.0f;  // the pass floor begins
inline constexpr f32 COAST_START_Z = 2140.0f;  // coast_height takes over
inline constexpr f32 PASS_SOUTH_CENTRE = -222.0f;  // z at or below 1560
inline constexpr f32 PASS_SOUTH_HALF_WIDTH = 46.0f;
inline constexpr f32 PASS_NORTH_CENTRE = 0.0f;  // z above the last band: the open coast
inline constexpr f32 PASS_NORTH_HALF_WIDTH = 1050.0f;

inline constexpr std::array<CorridorBand, 4> PASS_CORRIDOR_BANDS{{
    {1560.0f, 200.0f, -222.0f, 24.0f, 46.0f, -27.0f},
    {1760.0f, 270.0f, -198.0f, 364.0f, 19.0f, 2.0f},
    {2030.0f, 110.0f, 166.0f, 24.0f, 21.0f, 47.0f},
    {2140.0f, 20.0f, 190.0f, 6.0f, 68.0f, 18.0f},
}};

// [SECTION] Islands of the Terminator Shoals
struct Island {
  f32 centre_x;
  f32 centre_z;
  f32 radius_x;
  f32 radius_z;
  f32 peak;
};

inline constexpr std::array<Island, 3> ISLANDS{{
    {315.0f, 2905.0f, 15.0f, 13.0f, 2.85f},
    {-145.0f, 3095.0f, 33.0f, 19.5f, 4.6f},
    {645.0f, 3315.0f, 27.0f, 21.0f, 13.8f},
}};

// [SECTION] Grotto, pool and tunnel
inline constexpr f32 GROTTO_CENTRE_X = -104.0f;
inline constexpr f32 GROTTO_CENTRE_Z = 1722.0f;
inline constexpr f32 GROTTO_RING_RADIUS_SQ = 707.56f;  // 26.6 squared

inline constexpr f32 POOL_CENTRE_X = -103.0f;
inline constexpr f32 POOL_CENTRE_Z = 1722.0f;
inline constexpr f32 POOL_RADIUS_X = 15.0f;
inline constexpr f32 POOL_RADIUS_Z = 14.0f;
inline constexpr f32 POOL_SURFACE = -6.04f;

inline constexpr f32 TUNNEL_MIN_X = -182.0f;
inline constexpr f32 TUNNEL_MAX_X = -128.0f;
inline constexpr f32 TUNNEL_AXIS_Z = 1720.0f;
inline constexpr f32 TUNNEL_HALF_WIDTH = 2.45f;

// [SECTION] Pier at x 440
inline constexpr f32 PIER_X = 440.0f;
inline constexpr f32 PIER_HALF_WIDTH = 3.2f;
inline constexpr f32 PIER_RAMP_START_Z = 2636.0f;
inline constexpr f32 PIER_DECK_START_Z = 2650.0f;
inline constexpr f32 PIER_DECK_END_Z = 2764.0f;
inline constexpr f32 PIER_DECK_HEIGHT = 2.18f;  // top of the planks
inline constexpr f32 PIER_DECK_THICKNESS = 0.32f;  // feet rest this far below the top
inline constexpr f32 PIER_DECK_SURFACE = 1.86f;    // 2.18 - 0.32, as walkers stand on it

// [SECTION] Places
inline constexpr f32 HALL_MIN_X = 42.0f;  // the arena hall's floor rectangle
inline constexpr f32 HALL_MAX_X = 62.0f;
inline constexpr f32 HALL_MIN_Z = 137.0f;
inline constexpr f32 HALL_MAX_Z = 173.0f;

inline constexpr f32 SHELTER_X = 235.0f;
inline constexpr f32 SHELTER_Z = -195.0f;

// The wreck of the ancient titan, half sunk in the southern desert.
inline constexpr f32 TITAN_WRECK_X = -58.0f;
inline constexpr f32 TITAN_WRECK_Z = 68.0f;

// The camp on the shore by Kael'Zir and Sura'Vel: a resting place.
inline constexpr f32 SHORE_CAMP_X = 408.0f;
inline constexpr f32 SHORE_CAMP_Z = 2578.0f;

inline constexpr f32 CAVE_CHAMBER_X = -98.0f;
inline constexpr f32 CAVE_CHAMBER_Z = 150.2f;

// Positions by NpcId index: emissary_vael_kor, ascetic_vael_thun, kraa_vek,
// kael_zir, sura_vel.
struct PlanarPoint {
  f32 x;
  f32 z;
};

inline constexpr std::array<PlanarPoint, 5> NPC_POSITIONS{{
    {55.0f, 141.5f},
    {43.8f, 140.2f},
    {8.5f, -15.0f},
    {401.5f, 2575.5f},
    {414.5f, 2580.0f},
}};

// Closed loop the sandbox sandworm follows.
inline constexpr std::array<PlanarPoint, 8> SANDWORM_PATROL{{
    {-175.0f, -55.0f},
    {-192.0f, -142.0f},
    {-96.0f, -218.0f},
    {28.0f, -236.0f},
    {148.0f, -188.0f},
    {168.0f, -98.0f},
    {72.0f, -146.0f},
    {-64.0f, -144.0f},
}};

}  // namespace talvo
