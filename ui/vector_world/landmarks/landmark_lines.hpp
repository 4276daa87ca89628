#pragma once
// What the cavern and grotto drawers share: one pass's projection calls
// bound to the pass, and small geometry helpers.
#include <array>
#include <cmath>

#include "ui/vector_world/geometry.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/projection.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo::landmark {

struct Lines {
  bool under_water = false;
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;

  void segment(Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) const {
    project_segment(under_water, list, screen, camera, a, b, colour, fog, width);
  }
  // A hanging stalactite or lantern: a diamond and its drop.
  void stalactite(Vec3f top, f32 radius, f32 drop, Rgba colour) const {
    draw_box_outline(under_water, list, screen, top, radius, drop, colour, camera);
  }
  void crystal(Vec3f base, Vec3f axis, f32 radius, f32 height, Rgba first, Rgba second) const {
    const f32 n = std::fmax(length(axis), 1e-6f);
    draw_marker(under_water, list, screen, base, (1.0f / n) * axis, radius, height, first, second, camera);
  }
  bool on_screen(PaintPoint p) const {
    return p.x >= screen.left && p.x <= screen.right && p.y >= screen.top && p.y <= screen.bottom;
  }
};

// A point on the horizontal circle of radius r around (x, z) at angle a.
inline Vec3f on_circle(f32 x, f32 z, f32 r, f32 a, f32 y) { return {x + r * std::cos(a), y, z + r * std::sin(a)}; }

// An angle wrapped to (-pi, pi].
inline f32 wrap_angle(f32 a) {
  constexpr f32 kPi = 3.14159265f;
  a = std::remainder(a, 2.0f * kPi);
  return a <= -kPi ? a + 2.0f * kPi : a;
}

// Within `radius` of a plane point, the bound included.
inline bool within(f32 x, f32 z, f32 cx, f32 cz, f32 radius) {
  const f32 dx = x - cx, dz = z - cz;
  return dx * dx + dz * dz <= radius * radius;
}

}  // namespace talvo::landmark
