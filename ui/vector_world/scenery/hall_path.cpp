/*
 * Builds the path as line segments from 37 centre points: each point gives a left and a right
 * ground point, a rung joins the two, and rails join them back to the previous pair. At some of
 * the points lamp posts are added outside the rails. Every line goes through one functor holding
 * the pass's list, screen and camera, so the depth bias is shared. Nothing is kept between calls;
 * the flicker comes only from the clock passed in.
 */
#include "ui/vector_world/scenery/hall_path.hpp"

#include <array>
#include <cmath>

#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

struct PathColours {
  Rgba rung, rail, lamp;
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<PathColours, 4> kPathColours = {{
    {{0x91, 0x1c, 0x24, 255}, {0xb0, 0x26, 0x2c, 255}, {0xf0, 0x9b, 0x00, 255}},
    {{0x91, 0x1c, 0x24, 255}, {0xa8, 0x18, 0x22, 255}, {0xff, 0x37, 0x37, 255}},
    {{0xff, 0x2a, 0x85, 255}, {0xce, 0x30, 0x9e, 255}, {0xff, 0x96, 0x34, 255}},
    {{0xc8, 0x9b, 0x3c, 255}, {0xb2, 0x84, 0x3a, 255}, {0xe8, 0xac, 0x36, 255}},
}};

// The literal 36.0f in hall_path_centre and in the lamp floor below is this same number, so the
// three must change together.
constexpr int kLastPoint = 36;  // 37 path points
constexpr f32 kHalfWidth = 2.75f;
constexpr f32 kLift = 0.08f;   // above the ground
constexpr f32 kPathDepthBias = -0.6f;
constexpr f32 kFarthestSq = 81225.0f;  // 285 units from (52, 135)

// Holds references to the caller's objects, so it is valid only during the draw call that made it.
struct Faded {
  bool under_water;
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  void operator()(Vec3f a, Vec3f b, Rgba colour, f32 floor, f32 width) const {
    project_segment_faded(under_water, list, screen, camera, a, b, colour, floor, kPathDepthBias, width);
  }
};

Vec3f on_ground(f32 x, f32 z) { return {x, ground_height(x, z) + kLift, z}; }

void draw_lamp_post(const Faded& line, const PathColours& c, Rgba lamp, f32 t, f32 x_centre, f32 z, int v, f32 side,
                    f32 floor) {
  // 3.4 from the centre line against the rails' 2.75 puts a post 0.65 outside its rail.
  const f32 x = x_centre + 3.4f * side;
  const f32 base = ground_height(x, z) + kLift;
  const Vec3f top{x, base + 1.55f, z};
  line({x, base, z}, top, c.rail, 0.65f * floor, 1.15f);
  const f32 y = base + 1.72f;
  const std::array<Vec3f, 4> corners = {Vec3f{x + 0.28f, y, z}, Vec3f{x, y, z + 0.28f}, Vec3f{x - 0.28f, y, z},
                                        Vec3f{x, y, z - 0.28f}};
  const f32 fv = static_cast<f32>(v);
  // Side and point number shift the phase, so that the flames do not sway in step.
  const Vec3f flame{x + 0.05f * std::sin(6.5f * t + side + fv), base + 2.24f + 0.08f * std::cos(side + fv + 8.0f * t), z};
  for (std::size_t k = 0; k < 4; ++k) {
    line(top, corners[k], c.rail, 0.65f * floor, 1.0f);
    line(corners[k], corners[(k + 1) % 4], lamp, floor, 1.05f);
    line(corners[k], flame, lamp, floor, 1.1f);
  }
}

}  // namespace

HallPathPoint hall_path_centre(int v) {
  const f32 z = 78.0f + 58.600006f * static_cast<f32>(v) / 36.0f;
  return {hall_path_x(z), z};
}

bool hall_path_lamp_post(int station, int side) {
  if (station == 0 || station == kLastPoint / 6) return true;
  return station % 2 == 0 ? side > 0 : side < 0;
}

void draw_hall_path(f32 world_clock, bool under_water, ViewportLineList& list, const ViewportScreen& screen,
                    ViewportPalette palette, const ViewportCamera& camera) {
  const Vec3f eye = camera.eye();
  const f32 ex = eye.x - 52.0f, ez = eye.z - 135.0f;
  // Only the horizontal distance counts; the eye's height is ignored.
  if (ex * ex + ez * ez > kFarthestSq) return;
  const Faded line{under_water, list, screen, camera};
  const PathColours& c = kPathColours[palette_index(palette)];
  const f32 t = world_clock;
  // The absolute sine keeps the lamp factor between 0.72 and 1.
  const Rgba lamp = scale_colour(c.lamp, std::fmin(1.0f, 0.72f + 0.28f * std::fabs(std::sin(4.4f * t))));

  Vec3f previous_left{}, previous_right{};
  for (int v = 0; v <= kLastPoint; ++v) {
    const auto [x, z] = hall_path_centre(v);
    const Vec3f left = on_ground(x - kHalfWidth, z), right = on_ground(x + kHalfWidth, z);
    line(left, right, c.rung, 0.0f, 1.0f);
    if (v > 0) {
      line(previous_left, left, c.rail, 0.0f, 1.15f);
      line(previous_right, right, c.rail, 0.0f, 1.15f);
    }
    // Stored before the station test, whose continue would otherwise leave the next rails starting
    // at an old point.
    previous_left = left;
    previous_right = right;
    if (v % 6 != 0) continue;
    // Stations nearer the Hall stay visible from farther away.
    const int station = v / 6;
    // Up to v = 12 the ramp is 0 (12 / 36 is below 0.35); v = 36 reaches the full 0.22.
    const f32 floor =
        0.22f * smoothstep(clamp((static_cast<f32>(v) / 36.0f - 0.35f) / 0.65f, 0.0f, 1.0f));
    for (int side : {-1, 1})
      if (hall_path_lamp_post(station, side)) draw_lamp_post(line, c, lamp, t, x, z, v, static_cast<f32>(side), floor);
  }
}

}  // namespace talvo
