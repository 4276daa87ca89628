/*
 * Turns world-space polygons and small wire figures into screen shapes. Filled shapes are taken to
 * view space, cut at the near depth and only then projected; results that are non-finite, outside
 * the wanted rectangle or too thin are dropped before a list item is spent on them. project_quad
 * hands its result back to the caller, draw_filled_polygon pushes black occluders and an optional
 * outline, and the marker and box are built from project_segment calls. The badge bypasses the
 * list and paints straight into a Painter.
 */
#include "ui/vector_world/polygons.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvo {

// [SECTION] Clipping and acceptance

namespace {

// crossing divides by the depth difference of its two points, so an edge flatter than this gets no
// crossing point.
constexpr f32 kCrossingMinDepthGap = 0.000001f;
// Screen triangles thinner than this across their longest edge, or with a
// twice-area of at most 1, are slivers not worth a list item.
constexpr f32 kMinThickness = 0.35f;
constexpr f32 kMinTwiceArea = 1.0f;
constexpr f32 kMinLongestEdge = 0.001f;

bool inside(const ViewPoint& p) { return p.z >= kNearDepth; }

ViewPoint crossing(const ViewPoint& a, const ViewPoint& b) {
  // If a lies 1 short of the near depth and b 3 beyond it, t is 1/4. Setting z to kNearDepth
  // itself, not interpolating it, keeps the new point exactly on the plane.
  const f32 t = (kNearDepth - a.z) / (b.z - a.z);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, kNearDepth};
}

f32 distance(PaintPoint a, PaintPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

f32 longest_edge(std::span<const PaintPoint> points) {
  f32 longest = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i)
    longest = std::max(longest, distance(points[i], points[(i + 1) % points.size()]));
  return longest;
}

// Degenerate on screen: too small an area or too thin.
bool sliver(f32 twice_area, f32 longest) {
  // Twice the area over the longest edge is a triangle's height on that edge: base 10 and height
  // 0.3 give 3 / 10 = 0.3, rejected although the area test passes.
  const f32 a = std::fabs(twice_area);
  return a <= kMinTwiceArea || longest <= kMinLongestEdge || a / longest <= kMinThickness;
}

struct Bounds {
  f32 min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  void add(PaintPoint p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  // Touching counts as overlapping.
  bool overlaps(const ViewportRect& r) const {
    return !(max_x < r.left || min_x > r.right || max_y < r.top || min_y > r.bottom);
  }
};

}  // namespace

// Walks the edges and emits, for each, the crossing point if it passes the near depth, then its
// end point if that is in front. Writes to out are not checked against its size: a triangle needs
// room for 4, and a quad whose corners alternate sides gives 1 + 2 + 1 + 2 = 6. The count can be 1
// or 2, which callers must treat as nothing left.
std::size_t clip_polygon_near(std::span<const ViewPoint> points, std::span<ViewPoint> out) {
  const std::size_t n = points.size();
  if (n < 3) return 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ViewPoint& a = points[i];
    const ViewPoint& b = points[(i + 1) % n];
    const bool gap = std::fabs(b.z - a.z) > kCrossingMinDepthGap;
    if (inside(a) && inside(b)) {
      out[count++] = b;
    } else if (inside(a)) {
      if (gap) out[count++] = crossing(a, b);
    } else if (inside(b)) {
      if (gap) out[count++] = crossing(a, b);
      out[count++] = b;
    }
  }
  return count;
}

// Signed shoelace sum, positive when the points run clockwise on screen, where y points down: (0,
// 0), (10, 0), (10, 10), (0, 10) gives 200 for an area of 100.
f32 twice_area(std::span<const PaintPoint> points) {
  f32 sum = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PaintPoint& a = points[i];
    const PaintPoint& b = points[(i + 1) % points.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// Keeps or drops the triangle whole: clip is only tested against its bounding box, and no corner
// is moved.
std::optional<ScreenTriangle> clip_screen_triangle(PaintPoint p0, PaintPoint p1, PaintPoint p2, ViewportRect clip) {
  if (!finite(p0) || !finite(p1) || !finite(p2)) return std::nullopt;
  Bounds box;
  box.add(p0);
  box.add(p1);
  box.add(p2);
  if (!box.overlaps(clip)) return std::nullopt;
  const f32 a2 = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  const f32 longest = std::max({distance(p0, p1), distance(p1, p2), distance(p2, p0)});
  if (sliver(a2, longest)) return std::nullopt;
  // Swapping two corners flips the winding, so the result has positive area for either input
  // order.
  return a2 > 0.0f ? ScreenTriangle{p0, p1, p2} : ScreenTriangle{p0, p2, p1};
}

// [SECTION] Quads and occluders

std::optional<ProjectedQuad> project_quad(const std::array<Vec3f, 4>& points, const ViewportScreen& screen,
                                          const ViewportCamera& camera) {
  std::array<ViewPoint, 4> view;
  for (std::size_t i = 0; i < 4; ++i) view[i] = camera.to_view(points[i]);
  std::array<ViewPoint, 6> clipped;
  const std::size_t m = clip_polygon_near(view, clipped);
  if (m < 3) return std::nullopt;

  ProjectedQuad q;
  q.count = static_cast<u8>(m);
  Bounds box;
  ViewPoint sum;
  for (std::size_t i = 0; i < m; ++i) {
    q.corners[i] = perspective(screen, clipped[i]);
    if (!finite(q.corners[i])) return std::nullopt;
    box.add(q.corners[i]);
    sum = {sum.x + clipped[i].x, sum.y + clipped[i].y, sum.z + clipped[i].z};
  }
  if (!box.overlaps(screen.rect().grown(4.0f))) return std::nullopt;
  const f32 a2 = twice_area(q.points());
  if (sliver(a2, longest_edge(q.points()))) return std::nullopt;
  if (a2 < 0.0f) std::reverse(q.corners.begin(), q.corners.begin() + m);
  const f32 inv = 1.0f / static_cast<f32>(m);
  // Length of the mean of the clipped corners, not the mean of their lengths, which is what
  // draw_filled_polygon uses.
  q.depth = length(ViewPoint{sum.x * inv, sum.y * inv, sum.z * inv});
  return q;
}

void draw_filled_polygon(const FilledPolygonContext& context, ViewportLineList& list, std::span<const Vec3f> points,
                         std::optional<Rgba> outline_colour) {
  const std::size_t n = points.size();
  // The occluder lies slightly behind lines at the same place.
  constexpr f32 kBehind = 0.15f;
  // A fan around points[0], right for convex outlines; n points give n - 2 triangles, and fewer
  // than 3 fill nothing.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::array<ViewPoint, 3> tri = {context.camera.to_view(points[0]), context.camera.to_view(points[i]),
                                          context.camera.to_view(points[i + 1])};
    const std::size_t in_front = std::count_if(tri.begin(), tri.end(), [](const ViewPoint& p) { return p.z > kNearDepth; });
    if (in_front == 0) continue;
    std::array<ViewPoint, 5> kept;
    std::size_t m = 3;
    if (in_front == 3) {
      std::copy(tri.begin(), tri.end(), kept.begin());
    } else {
      m = clip_polygon_near(tri, kept);
      if (m < 3) continue;
    }
    std::array<PaintPoint, 5> q;
    f32 length_sum = 0.0f;
    bool ok = true;
    for (std::size_t j = 0; j < m; ++j) {
      const ViewPoint p = kept[j];
      q[j] = perspective(context.screen, ViewPoint{p.x, p.y, std::max(p.z, kNearDepth)});
      ok = ok && finite(q[j]);
      length_sum += length(p);
    }
    if (!ok) continue;
    // A mean distance of 10 gives depth 10.15, so a line at 10 is painted later, on top. Very near
    // triangles get at least 0.3.
    const f32 depth = nan_max(length_sum / static_cast<f32>(m), kBehind) + kBehind;
    // Clipping can leave four points, split here as (0, 1, 2) and (0, 2, 3); both share one depth.
    for (std::size_t j = 2; j < m; ++j) {
      const std::optional<ScreenTriangle> t = clip_screen_triangle(q[0], q[j - 1], q[j], context.clip);
      if (!t) continue;
      const std::array<PaintPoint, 3> corners = {t->p0, t->p1, t->p2};
      list.push_polygon(depth, corners, 1.0f, kBlack, kBlack);
    }
  }
  if (!outline_colour || n < 2) return;
  for (std::size_t k = 0; k < n; ++k)
    project_segment(context.under_water, list, context.screen, context.camera, points[k], points[(k + 1) % n],
                    *outline_colour, context.fog, 1.05f);
}

// [SECTION] Small shapes

namespace {

Vec3f unit_direction(Vec3f v) { return (1.0f / std::max(length(v), 0.000001f)) * v; }

}  // namespace

// Draws a tapering six-sided spike: ribs from the base ring to a smaller ring, that ring itself,
// and lines on to the tip; the base ring's own edges are not drawn. The axis must have unit
// length, as it is scaled without being normalised. The 0.8 test then keeps the cross product at
// least 0.6 long, well away from zero.
void draw_marker(bool under_water, ViewportLineList& list, const ViewportScreen& screen, Vec3f base, Vec3f axis,
                 f32 radius, f32 length, Rgba rib_colour, Rgba ring_colour, const ViewportCamera& camera) {
  // axis x (1, 0, 0), or axis x (0, 0, 1) when the axis lies near x.
  const Vec3f u = unit_direction(std::fabs(axis.x) < 0.8f ? Vec3f{0.0f, axis.z, -axis.y} : Vec3f{axis.y, -axis.x, 0.0f});
  const Vec3f v = unit_direction(cross(axis, u));
  std::array<Vec3f, 6> ring_base, ring_top;
  for (int k = 0; k < 6; ++k) {
    const f32 a = static_cast<f32>(k) * std::numbers::pi_v<f32> / 3.0f;
    const Vec3f out = std::cos(a) * u + std::sin(a) * v;
    ring_base[k] = base + radius * out;
    // For length 10 and radius 2 this ring sits 6.8 along the axis with radius 1.44.
    ring_top[k] = base + (0.68f * length) * axis + (0.72f * radius) * out;
  }
  const Vec3f tip = base + length * axis;
  for (std::size_t k = 0; k < 6; ++k) {
    project_segment(under_water, list, screen, camera, ring_base[k], ring_top[k], rib_colour, 0.011f, 1.15f);
    project_segment(under_water, list, screen, camera, ring_top[k], ring_top[(k + 1) % 6], ring_colour, 0.012f, 1.0f);
    project_segment(under_water, list, screen, camera, ring_top[k], tip, rib_colour, 0.01f, 1.2f);
  }
}

void draw_box_outline(bool under_water, ViewportLineList& list, const ViewportScreen& screen, Vec3f top_centre,
                      f32 half_size, f32 depth_below, Rgba colour, const ViewportCamera& camera) {
  const Vec3f c = top_centre;
  const f32 s = half_size;
  const std::array<Vec3f, 4> corners = {Vec3f{c.x + s, c.y, c.z}, Vec3f{c.x, c.y, c.z + s}, Vec3f{c.x - s, c.y, c.z},
                                        Vec3f{c.x, c.y, c.z - s}};
  const Vec3f apex{c.x, c.y - depth_below, c.z};
  constexpr f32 kFog = 0.014f;
  for (std::size_t i = 0; i < 4; ++i) {
    project_segment(under_water, list, screen, camera, corners[i], corners[(i + 1) % 4], colour, kFog, 1.0f);
    project_segment(under_water, list, screen, camera, corners[i], apex, colour, kFog, 1.1f);
  }
}

void paint_octagon_badge(Painter& painter, PaintPoint min, PaintPoint max, f32 stroke_width) {
  constexpr Rgba kOctagon{52, 245, 197, 255};
  constexpr Rgba kDiamond{45, 215, 173, 255};
  const PaintPoint c{0.5f * (min.x + max.x), 0.5f * (min.y + max.y)};
  // A 20 by 30 box gives 0.4 x 20 = 8. Below 8.75 on the shorter side the 3.5 floor takes over,
  // and in a 5 px box the ring reaches past the edges.
  const f32 s = std::max(0.4f * std::min(max.x - min.x, max.y - min.y), 3.5f);
  std::array<PaintPoint, 8> ring;
  for (int k = 0; k < 8; ++k) {
    // Starting at 22.5 degrees puts flat sides, not corners, at the top, bottom, left and right.
    const f32 a = (22.5f + 45.0f * static_cast<f32>(k)) * std::numbers::pi_v<f32> / 180.0f;
    ring[k] = {c.x + s * std::cos(a), c.y + s * std::sin(a)};
  }
  for (std::size_t k = 0; k < 8; ++k) painter.line(ring[k], ring[(k + 1) % 8], kOctagon, stroke_width);
  const f32 g = 0.52f * s;
  const std::array<PaintPoint, 4> diamond = {PaintPoint{c.x, c.y - g}, PaintPoint{c.x + 0.85f * g, c.y},
                                             PaintPoint{c.x, c.y + g}, PaintPoint{c.x - 0.85f * g, c.y}};
  const f32 inner_width = std::max(0.85f * stroke_width, 0.9f);
  for (std::size_t k = 0; k < 4; ++k) painter.line(diamond[k], diamond[(k + 1) % 4], kDiamond, inner_width);
}

// Bounds the projections of six fixed world points. Points not beyond the near depth are skipped,
// not clipped to it, so a partly hidden portal gets a rectangle around the remaining points only.
// The result isn't cropped to the screen.
std::optional<ViewportRect> portal_screen_rect(const ViewportScreen& screen, const ViewportCamera& camera) {
  constexpr std::array<Vec3f, 6> kPortalPoints = {Vec3f{47.4f, 22.0f, 167.3f}, Vec3f{47.4f, 22.0f, 171.7f},
                                                  Vec3f{56.6f, 22.0f, 167.3f}, Vec3f{56.6f, 22.0f, 171.7f},
                                                  Vec3f{52.0f, 32.1f, 169.5f}, Vec3f{52.0f, 24.0f, 169.5f}};
  Bounds box;
  bool any = false;
  for (const Vec3f& p : kPortalPoints) {
    const ViewPoint v = camera.to_view(p);
    if (!(v.z > kNearDepth)) continue;
    box.add(perspective(screen, v));
    any = true;
  }
  if (!any) return std::nullopt;
  return ViewportRect{box.min_x, box.min_y, box.max_x, box.max_y};
}

}  // namespace talvo
