#pragma once
// Black occluding polygons and small shapes: near clipping of view-space
// polygons, acceptance of screen triangles, projected quads, the occluder
// with its optional outline, and the spike marker, box outline, octagon
// badge and portal rectangle.
#include <array>
#include <optional>
#include <span>

#include "base/types.hpp"
#include "ui/vector_world/geometry.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

// Clips a polygon to view depth >= 0.25, edge by edge. `out` needs room for
// points.size() + 2 points; returns how many it wrote (0 for fewer than three
// input points). A crossing whose two depths differ by 1e-6 or less adds no
// point.
std::size_t clip_polygon_near(std::span<const ViewPoint> points, std::span<ViewPoint> out);

// Twice the signed area of a closed screen polygon.
f32 twice_area(std::span<const PaintPoint> points);

// Accepts a finite screen triangle that touches `clip`, has twice-area above
// 1 and is at least 0.35 px thick across its longest edge; an accepted
// triangle is wound to positive twice-area (the last two corners swapped).
std::optional<ScreenTriangle> clip_screen_triangle(PaintPoint p0, PaintPoint p1, PaintPoint p2, ViewportRect clip);

// A projected quad: its clipped screen polygon wound to positive twice-area,
// and the distance from the eye to the centroid of its clipped view points.
struct ProjectedQuad {
  std::array<PaintPoint, 6> corners{};
  u8 count = 0;
  f32 depth = 0.0f;
  std::span<const PaintPoint> points() const { return {corners.data(), count}; }
};

// Nothing when the quad lies behind the near plane, off the viewport (grown
// by 4 px), or is degenerate on screen. The caller pushes it with its own
// colours.
std::optional<ProjectedQuad> project_quad(const std::array<Vec3f, 4>& points, const ViewportScreen& screen,
                                          const ViewportCamera& camera);

// What draw_filled_polygon needs of the pass.
struct FilledPolygonContext {
  const ViewportCamera& camera;
  ViewportScreen screen;
  ViewportRect clip;  // the viewport grown by 16 px
  bool under_water = false;
  f32 fog = 0.0f;  // for the outline

  static FilledPolygonContext for_pass(const ViewportCamera& camera, const ViewportScreen& screen, bool under_water,
                                       f32 fog) {
    return {camera, screen, screen.rect().grown(16.0f), under_water, fog};
  }
};

// Pushes the black occluder of a convex world polygon (a fan around its first
// point), a little behind lines at the same place, and with an outline
// colour also its edges through project_segment (closing edge included).
void draw_filled_polygon(const FilledPolygonContext& context, ViewportLineList& list, std::span<const Vec3f> points,
                         std::optional<Rgba> outline_colour);

// A six-sided spike of 18 segments along `axis` (a unit vector).
void draw_marker(bool under_water, ViewportLineList& list, const ViewportScreen& screen, Vec3f base, Vec3f axis,
                 f32 radius, f32 length, Rgba rib_colour, Rgba ring_colour, const ViewportCamera& camera);

// An inverted square pyramid: a diamond of half size `half_size` around
// `top_centre` and its apex `depth_below` under it.
void draw_box_outline(bool under_water, ViewportLineList& list, const ViewportScreen& screen, Vec3f top_centre,
                      f32 half_size, f32 depth_below, Rgba colour, const ViewportCamera& camera);

// An octagon with an inner diamond, centred in (min, max), painted at once.
void paint_octagon_badge(Painter& painter, PaintPoint min, PaintPoint max, f32 stroke_width);

// The screen rectangle of the arena portal's frame, for clicking; none when
// none of its points lies in front of the near plane.
std::optional<ViewportRect> portal_screen_rect(const ViewportScreen& screen, const ViewportCamera& camera);

}  // namespace talvo
