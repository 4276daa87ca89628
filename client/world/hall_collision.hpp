#pragma once
// The Hall's walls, door and pillars for a walking figure. The Hall is the
// rectangle x 42..62, z 137..173 with walls 0.58 thick on each side of those
// lines and one door in the south wall (x 49.32..54.68).
#include <array>

#include "base/types.hpp"
#include "proto/regions.hpp"

namespace talvo {

struct HallPillar {
  f32 x;
  f32 z;
  f32 radius;
};

// In the order the push-out tests them: each row west then east, rows from
// z 142 to 167, then the two large pillars west then east.
inline constexpr std::array<HallPillar, 14> HALL_PILLARS{{
    {45.2f, 142.0f, 1.05f}, {58.8f, 142.0f, 1.05f}, {45.2f, 147.0f, 1.05f}, {58.8f, 147.0f, 1.05f},
    {45.2f, 152.0f, 1.05f}, {58.8f, 152.0f, 1.05f}, {45.2f, 157.0f, 1.05f}, {58.8f, 157.0f, 1.05f},
    {45.2f, 162.0f, 1.05f}, {58.8f, 162.0f, 1.05f}, {45.2f, 167.0f, 1.05f}, {58.8f, 167.0f, 1.05f},
    {48.8f, 161.8f, 1.25f}, {55.2f, 161.8f, 1.25f},
}};

// The allowed end of a move from (x0, z0) to (x1, z1): the figure stays on
// its side of the walls and out of the pillars, and passes only the door.
PlanarPosition resolve_hall_collision(f32 x0, f32 z0, f32 x1, f32 z1);

// Whether (x, z) lies in the Hall rectangle, bounds included.
bool in_hall_rect(f32 x, f32 z);

}  // namespace talvo
