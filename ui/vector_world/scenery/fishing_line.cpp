/*
 * Draws the fishing gear as line segments, rebuilt on each call from the avatar's pose, the
 * fishing state and the bobber's position. The pose fixes the grip, the rod points from there
 * toward the bobber, bobber_water_level gives the height that bobber and rings are placed by, and
 * the line joins the rod tip to the bobber. Motion comes from the world clock, while the sea's
 * level follows world_time_now(). Any state other than Idle and LineOut is drawn as a bite.
 */
#include "ui/vector_world/scenery/fishing_line.hpp"

#include <array>
#include <cmath>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

struct FishingColours {
  Rgba rod, line_waiting, line_biting, bobber_waiting, bobber_biting;  // bite rings: bobber_waiting
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<FishingColours, 4> kFishingColours = {{
    {{0xe1, 0x1c, 0x28, 255}, {0x91, 0x1c, 0x24, 255}, {0x10, 0xbe, 0x6c, 255}, {0x10, 0xbe, 0x6c, 255},
     {0xf0, 0x9b, 0x00, 255}},
    {{0xe1, 0x1c, 0x28, 255}, {0x91, 0x1c, 0x24, 255}, {0xe1, 0x1c, 0x28, 255}, {0xe1, 0x1c, 0x28, 255},
     {0xff, 0x37, 0x37, 255}},
    {{0xff, 0x2a, 0x85, 255}, {0xb6, 0x34, 0x72, 255}, {0x00, 0xf0, 0xff, 255}, {0x00, 0xf0, 0xff, 255},
     {0xff, 0x96, 0x34, 255}},
    {{0xd0, 0xa2, 0x40, 255}, {0x9e, 0x7a, 0x36, 255}, {0x2e, 0x9e, 0x5b, 255}, {0x2e, 0x9e, 0x5b, 255},
     {0xe8, 0xac, 0x36, 255}},
}};

constexpr f32 kStillWater = -0.14f;
constexpr f32 kMinFloatDepth = 0.35f;

}  // namespace

f32 bobber_water_level(f32 x, f32 z) {
  // Order matters: the Hall comes first, and the northern branch returns either way, so a bobber
  // there never reaches the basin test below.
  if (in_hall_rect(x, z)) return kStillWater;
  if (z > 1920.0f && !in_grotto_ring_or_tunnel(x, z)) {
    const WaterSample w = water_surface(x, z, world_time_now());
    return w.present && w.depth >= kMinFloatDepth ? w.surface : kStillWater;
  }
  if (const std::optional<f32> floor = oasis_basin_floor(x, z))
    if (POOL_SURFACE - *floor >= kMinFloatDepth) return POOL_SURFACE;
  return kStillWater;
}

void draw_fishing_line(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                       ViewportPalette palette, const ViewportCamera& camera) {
  if (world.fishing_state == FishingState::Idle) return;
  const bool biting = world.fishing_state != FishingState::LineOut;
  const FishingColours& c = kFishingColours[palette_index(palette)];
  const f32 t = world.world_clock;
  auto line = [&](Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) {
    project_segment(world.camera_under_water, list, screen, camera, a, b, colour, fog, width);
  };

  // 1. Grip, right of and ahead of the avatar; it drops as the avatar sits.
  const f32 fx = std::sin(world.avatar_yaw), fz = std::cos(world.avatar_yaw);
  const f32 rx = std::cos(world.avatar_yaw), rz = -std::sin(world.avatar_yaw);
  const f32 gx = world.avatar_x + 0.34f * rx + 0.22f * fx, gz = world.avatar_z + 0.34f * rz + 0.22f * fz;
  // The grip is 0.98 above the avatar's height when standing and 0.40 when fully seated.
  const f32 gy = avatar_height(world) + 0.98f - 0.58f * smoothstep(clamp(world.sit_blend, 0.0f, 1.0f));

  // 2. Toward the bobber; 3. the shake; 4. the rod.
  const f32 bx = world.bobber_x, bz = world.bobber_z;
  const f32 dx = bx - gx, dz = bz - gz;
  // The floor of 0.01 avoids dividing by zero when the bobber is straight below the grip; the rod
  // then points straight up.
  const f32 inv = 1.0f / std::fmax(std::hypot(dx, dz), 0.01f);
  const f32 ux = dx * inv, uz = dz * inv;
  // A bite only dips the tip, by up to 0.16, because of the absolute value; waiting sways it 0.03
  // both ways. The rod's middle takes 0.4 of the shake, so the rod bends.
  const f32 shake = biting ? 0.16f * std::fabs(std::sin(18.0f * t)) : 0.03f * std::sin(2.2f * t);
  const Vec3f grip{gx, gy, gz};
  const Vec3f mid{gx + 1.05f * ux, gy + 0.62f - 0.4f * shake, gz + 1.05f * uz};
  const Vec3f tip{gx + 2.15f * ux, gy + 1.08f - shake, gz + 2.15f * uz};
  line(grip, mid, c.rod, 0.015f, 1.35f);
  line(mid, tip, c.rod, 0.015f, 1.15f);

  // 5. Water level; 6. the bobber rides or is pulled under.
  const f32 w = bobber_water_level(bx, bz);
  // Waiting, the bobber rides 0.007 to 0.043 above the water; biting, it stays 0.07 to 0.13 below.
  const f32 by = biting ? w - 0.07f - 0.06f * std::fabs(std::sin(16.0f * t)) : w + 0.025f + 0.018f * std::sin(3.1f * t);
  const f32 sag = biting ? 0.05f : 0.36f;

  // 7. The line, sagging most in the middle.
  const Vec3f end{bx, by, bz};
  const Rgba line_colour = biting ? c.line_biting : c.line_waiting;
  Vec3f previous = tip;
  for (int j = 1; j <= 8; ++j) {
    const f32 s = static_cast<f32>(j) / 8.0f;
    // 4s(1 - s) is 0 at both ends and 1 in the middle, so the sag leaves the line's ends on tip
    // and bobber. With a sag of 0.36 the drop is 0.27 at j = 2 and 0.36 at j = 4.
    const Vec3f p = tip + s * (end - tip) - Vec3f{0.0f, sag * 4.0f * s * (1.0f - s), 0.0f};
    line(previous, p, line_colour, 0.016f, 1.0f);
    previous = p;
  }

  // 8. The bobber: a diamond on the water and its top.
  const Rgba bobber = biting ? c.bobber_biting : c.bobber_waiting;
  // The base keeps to the water level and only the top follows by, so a bite flattens the diamond.
  const f32 base_y = w + 0.02f;
  const std::array<Vec3f, 4> base = {Vec3f{bx + 0.16f, base_y, bz}, Vec3f{bx, base_y, bz + 0.16f},
                                     Vec3f{bx - 0.16f, base_y, bz}, Vec3f{bx, base_y, bz - 0.16f}};
  const Vec3f top{bx, by + 0.18f, bz};
  for (std::size_t k = 0; k < 4; ++k) {
    line(base[k], base[(k + 1) % 4], bobber, 0.015f, 1.15f);
    line(base[k], top, bobber, 0.015f, 1.0f);
  }

  // 9. Bite rings.
  if (!biting) return;
  for (int j = 0; j < 3; ++j) {
    // The rings run about a third of a cycle apart. At q = 0.5 a ring has radius 0.845 and half
    // brightness; from q = 0.85 it stays at 0.15 until it restarts.
    const f32 q = fract(1.9f * t + 0.33f * static_cast<f32>(j));
    const f32 r = 0.22f + 1.25f * q;
    const Rgba colour = scale_colour(c.bobber_waiting, std::fmax(0.15f, 1.0f - q));
    for (int m = 0; m < 12; ++m) {
      const f32 a0 = 2.0f * kPi * static_cast<f32>(m) / 12.0f, a1 = 2.0f * kPi * static_cast<f32>(m + 1) / 12.0f;
      line({bx + r * std::cos(a0), w + 0.03f, bz + r * std::sin(a0)}, {bx + r * std::cos(a1), w + 0.03f, bz + r * std::sin(a1)},
           colour, 0.016f, 1.1f);
    }
  }
}

}  // namespace talvo
