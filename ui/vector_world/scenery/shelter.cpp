/*
 * Draws an eight-sided hut on a platform, with its antenna, bench and caption, as outlined black
 * panels and loose lines. draw_shelter first decides whether the view counts as inside, since that
 * drops the fill of all panels but the platform's floor. draw_shelter_panel clips, projects and
 * pushes each panel by depth, and the filled ones from the walls on are also copied into
 * HutPanels. Order matters: the platform comes before the hut's first list index is taken, and the
 * caption comes last, because it reads that index and the collected panels to choose its depth.
 */
#include "ui/vector_world/scenery/shelter.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/world/avatar_state.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_view.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/regions.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

struct ShelterColours {
  Rgba line, shade, rib, accent, signal;
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<ShelterColours, 4> kShelterColours = {{
    {{225, 28, 40, 255}, {176, 38, 44, 255}, {145, 28, 36, 255}, {16, 190, 108, 255}, {240, 155, 0, 255}},
    {{225, 28, 40, 255}, {168, 24, 34, 255}, {145, 28, 36, 255}, {225, 28, 40, 255}, {175, 22, 32, 255}},
    {{255, 42, 133, 255}, {206, 48, 158, 255}, {255, 42, 133, 255}, {0, 240, 255, 255}, {0, 240, 255, 255}},
    {{208, 162, 64, 255}, {178, 132, 58, 255}, {200, 155, 60, 255}, {46, 158, 91, 255}, {48, 132, 238, 255}},
}};

// The doorway, chevrons, antenna, dashes, bench and sign are written as world coordinates around x
// 235, z -195. They do not follow these constants, so moving the shelter means changing both.
constexpr f32 kCx = SHELTER_X, kCz = SHELTER_Z;
constexpr f32 kReachSq = 70225.0f;  // 265 units
constexpr f32 kFloorY = 2.428f;
// The caption's anchor, just in front of the lintel.
constexpr Vec3f kSignAnchor{kCx, 4.60814f, -191.26198f};

// The octagon of apothem a at height y; side 0 (vertex 0 to 1) faces +z.
using Ring = std::array<Vec3f, 8>;
Ring octagon(f32 a, f32 y) {
  // The factor is tan(22.5 degrees), which turns the apothem into half a side: a = 5 gives 2.07.
  // Equal indices on two rings lie in the same direction from the centre, so panels can join ring
  // to ring.
  const f32 u = 0.41421356f * a;
  return {{{kCx - u, y, kCz + a},
           {kCx + u, y, kCz + a},
           {kCx + a, y, kCz + u},
           {kCx + a, y, kCz - u},
           {kCx + u, y, kCz - a},
           {kCx - u, y, kCz - a},
           {kCx - a, y, kCz - u},
           {kCx - a, y, kCz + u}}};
}

// The box overlaps the octagon of within_walls, which ends at 3.85, and carries the inside test
// out through the door frame to just past the wall's foot at 5.
bool in_doorway(f32 x, f32 z) { return std::fabs(x - kCx) <= 1.2f && z - kCz >= 3.2f && z - kCz <= 5.15f; }

// An octagon of apothem 3.85: the larger offset checks the straight sides, the scaled sum the
// diagonal ones. Offsets 3 and 3 fail, as 0.707 * 6 = 4.24, though each alone would pass.
bool within_walls(f32 x, f32 z) {
  const f32 dx = std::fabs(x - kCx), dz = std::fabs(z - kCz);
  return std::fmax(std::fmax(dx, dz), 0.70710677f * (dx + dz)) <= 3.85f;
}

// The hut's panels as this frame drew them, for the sign's sight line.
class HutPanels {
 public:
  // Copies the corners, because the caller's list lives only for one panel call. A panel past the
  // capacity is dropped silently and cannot block the sight line, so kCapacity has to grow with
  // the hut.
  void add(std::span<const Vec3f> points) {
    if (size_ == kCapacity || points.size() < 3 || points.size() > 4) return;
    std::copy(points.begin(), points.end(), corners_[size_].begin());
    count_[size_++] = static_cast<u8>(points.size());
  }
  // Whether the open segment from `a` to `b` passes through none of them.
  bool clear_between(Vec3f a, Vec3f b) const {
    // Each panel is tested as a fan from corner 0, so a quad becomes 0 1 2 and 0 2 3. With no
    // panels the answer is true.
    for (std::size_t i = 0; i < size_; ++i)
      for (u8 j = 1; j + 1 < count_[i]; ++j)
        if (segment_crosses_triangle(a, b, corners_[i][0], corners_[i][j], corners_[i][j + 1])) return false;
    return true;
  }

 private:
  static constexpr std::size_t kCapacity = 40;  // 38: walls, doorway, roof, struts, antenna
  static f32 dot(Vec3f u, Vec3f v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
  // Moeller-Trumbore, with the ends themselves left out.
  static bool segment_crosses_triangle(Vec3f a, Vec3f b, Vec3f p, Vec3f q, Vec3f r) {
    const Vec3f d = b - a, e1 = q - p, e2 = r - p;
    const Vec3f h = cross(d, e2);
    const f32 det = dot(e1, h);
    if (std::fabs(det) < 1e-12f) return false;  // parallel to the panel
    const f32 inv = 1.0f / det;
    const Vec3f s = a - p;
    const f32 u = inv * dot(s, h);
    if (u < 0.0f || u > 1.0f) return false;
    const Vec3f qv = cross(s, e1);
    const f32 v = inv * dot(d, qv);
    if (v < 0.0f || u + v > 1.0f) return false;
    const f32 t = inv * dot(e2, qv);
    // d is not normalised, so t is the fraction of the way from a to b. Leaving out the ends keeps
    // a panel that only touches the eye or the anchor from blocking.
    return t > 1e-4f && t < 1.0f - 1e-4f;
  }

  std::array<std::array<Vec3f, 4>, kCapacity> corners_{};
  std::array<u8, kCapacity> count_{};
  std::size_t size_ = 0;
};

}  // namespace

// Fill and outline are independent: a panel without fill still gets its edges. The fill is a fan
// from points[0], so the points must go round a convex shape in order.
void draw_shelter_panel(const ShelterPanelContext& context, ViewportLineList& list, std::span<const Vec3f> points,
                        PanelFill fill, f32 depth_bias, PanelOutline outline) {
  const std::size_t n = points.size();
  if (fill == PanelFill::Black && n >= 3) {
    const ViewportScreen& s = context.screen;
    const ViewportRect& r = context.reject;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const std::array<ViewPoint, 3> view = {context.camera.to_view(points[0]), context.camera.to_view(points[i]),
                                             context.camera.to_view(points[i + 1])};
      std::array<ViewPoint, 5> clipped{};
      std::size_t m = 3;
      const bool all_behind = view[0].z <= kNearDepth && view[1].z <= kNearDepth && view[2].z <= kNearDepth;
      if (all_behind) continue;
      if (view[0].z > kNearDepth && view[1].z > kNearDepth && view[2].z > kNearDepth) {
        std::copy(view.begin(), view.end(), clipped.begin());
      } else {
        // A triangle that straddles the near plane can come back with four corners, which the loop
        // over j further down splits again.
        m = clip_polygon_near(view, clipped);
        if (m < 3) continue;
      }
      std::array<PaintPoint, 5> q{};
      ViewPoint mean{};
      bool finite = true;
      for (std::size_t j = 0; j < m; ++j) {
        const ViewPoint v = clipped[j];
        const f32 z = std::fmax(v.z, kNearDepth);
        q[j] = {s.centre_x() + s.focal * v.x / z, s.centre_y - s.focal * v.y / z};
        finite = finite && std::isfinite(q[j].x) && std::isfinite(q[j].y);
        mean = {mean.x + v.x, mean.y + v.y, mean.z + v.z};
      }
      if (!finite) continue;
      const f32 count = static_cast<f32>(m);
      // Each fan triangle sorts by the distance to the mean of its own clipped corners. A negative
      // bias brings it forward, a positive one pushes it back.
      const f32 depth = std::fmax(length(ViewPoint{mean.x / count, mean.y / count, mean.z / count}) + depth_bias, 0.1f);
      for (std::size_t j = 2; j < m; ++j) {
        const PaintPoint a = q[0], b = q[j - 1], c = q[j];
        const f32 min_x = std::fmin(a.x, std::fmin(b.x, c.x)), max_x = std::fmax(a.x, std::fmax(b.x, c.x));
        const f32 min_y = std::fmin(a.y, std::fmin(b.y, c.y)), max_y = std::fmax(a.y, std::fmax(b.y, c.y));
        if (min_x > r.right || max_x < r.left || min_y > r.bottom || max_y < r.top) continue;
        const f32 cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // cross is twice the area, so slivers of up to an eighth of a square pixel are left out.
        if (!(std::fabs(cross) > 0.25f)) continue;
        // Gives the pushed triangles one winding: (0,0), (0,2), (2,0) has cross = -4 and is stored
        // as a, c, b.
        const std::array<PaintPoint, 3> corners = cross > 0.0f ? std::array{a, b, c} : std::array{a, c, b};
        list.push_polygon(depth, corners, 1.0f, kBlack, kBlack);
      }
    }
  }
  // The edges are biased 0.04 nearer than the fill, so that a panel's own black does not hide its
  // outline.
  if (outline.enabled)
    for (std::size_t i = 0; i < n; ++i)
      project_segment_faded(context.under_water, list, context.screen, context.camera, points[i], points[(i + 1) % n],
                            outline.colour, 0.18f, depth_bias - 0.04f, outline.width);
}

bool shelter_seen_from_inside(const VectorWorld& world, f32 eye_x, f32 eye_z) {
  if (in_doorway(eye_x, eye_z) || within_walls(eye_x, eye_z)) return true;
  // The avatar counts as well as the eye: with the avatar in the shelter and the camera outside,
  // the walls still lose their fill and do not hide it.
  return interior_area_at(avatar_of(world).avatar_x, avatar_height(world), avatar_of(world).avatar_z) == InteriorArea::shelter;
}

void draw_shelter(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                  ViewportPalette palette, const ViewportCamera& camera) {
  const Vec3f eye = camera.eye();
  const f32 ex = kCx - eye.x, ez = kCz - eye.z;
  if (ex * ex + ez * ez > kReachSq) return;
  const bool inside = shelter_seen_from_inside(world, eye.x, eye.z);
  const PanelFill fill = inside ? PanelFill::None : PanelFill::Black;
  const bool under = view_of(world).camera_under_water;
  const ShelterColours& c = kShelterColours[palette_index(palette)];
  const Rgba spoke = scale_colour(c.rib, 0.72f), inside_outline = scale_colour(c.accent, 0.78f);
  const f32 t = view_of(world).world_clock;
  const Rgba signal = scale_colour(c.signal, std::fmin(1.0f, 0.36f + 0.22f * std::fabs(std::sin(2.4f * t))));
  const ShelterPanelContext context{camera, screen, screen.rect().grown(16.0f), under};
  HutPanels hut;
  bool of_hut = false;  // the panels from the walls on are the hut's
  // Only filled panels of the hut are collected, as an unfilled one hides nothing.
  auto panel = [&](std::initializer_list<Vec3f> points, PanelFill f, f32 bias, PanelOutline outline) {
    const std::span<const Vec3f> corners(points.begin(), points.size());
    draw_shelter_panel(context, list, corners, f, bias, outline);
    if (of_hut && f == PanelFill::Black) hut.add(corners);
  };
  auto faded = [&](Vec3f a, Vec3f b, Rgba colour, f32 floor, f32 bias, f32 width) {
    project_segment_faded(under, list, screen, camera, a, b, colour, floor, bias, width);
  };

  // P and Q are the platform's top and bottom rims, B the wall feet, T the wall tops, E the roof's
  // outer edge and G the strut feet. The walls lean in from 5.0 to 3.6 and the roof spreads out
  // again to 5.75.
  const Ring P = octagon(6.8f, kFloorY), Q = octagon(7.16f, 2.08f), B = octagon(5.0f, 2.433f),
             T = octagon(3.6f, 4.6683f), E = octagon(5.75f, 5.32f), G = octagon(6.548f, 2.4287f);
  const Vec3f floor_centre{kCx, kFloorY, kCz}, apex{kCx, 5.96f, kCz};
  auto next = [](std::size_t k) { return (k + 1) % 8; };

  // Platform.
  for (std::size_t k = 0; k < 8; ++k) {
    // The floor is filled even from inside; its bias pushes it behind what stands on it.
    panel({floor_centre, P[k], P[next(k)]}, PanelFill::Black, 0.35f, {});
    panel({Q[k], Q[next(k)], P[next(k)], P[k]}, fill, 0.28f, {true, c.rib, 1.0f});
    faded(P[k], P[next(k)], c.rib, 0.18f, 0.1f, 1.1f);
    faded(B[k], P[k], spoke, 0.18f, 0.1f, 0.95f);
  }
  // The hut's own items, from the walls on, start here.
  const std::size_t hut_panels_from = list.size();
  // The platform reaches 1.8 beyond the wall feet. Counting its nearer lines among the hut's would
  // lift the caption over a figure at the door.
  of_hut = true;

  // Walls; side 0 holds the doorway.
  const PanelOutline wall = inside ? PanelOutline{true, inside_outline, 1.05f} : PanelOutline{true, c.shade, 1.15f};
  for (std::size_t k = 1; k < 8; ++k) panel({B[k], B[next(k)], T[next(k)], T[k]}, fill, 0.0f, wall);

  // Doorway.
  const Vec3f jamb_foot_l{233.66f, 2.433f, -190.0f}, jamb_top_l{234.02f, 4.548f, -191.224f};
  const Vec3f jamb_foot_r{236.34f, 2.433f, -190.0f}, jamb_top_r{235.98f, 4.548f, -191.224f};
  const Vec3f corner_l{234.0984f, 4.6683f, -191.4f}, corner_r{235.9016f, 4.6683f, -191.4f};
  const Vec3f post_foot_l{233.82f, 2.433f, -191.55f}, post_top_l{234.08f, 4.468f, -191.55f};
  const Vec3f post_foot_r{236.18f, 2.433f, -191.55f}, post_top_r{235.92f, 4.468f, -191.55f};
  // This panel and the next three close side 0 around the opening. They share the ring corners of
  // the neighbouring walls, so no gap opens there.
  panel({B[0], jamb_foot_l, jamb_top_l, T[0]}, fill, 0.0f, {true, c.line, 1.15f});
  panel({jamb_top_l, corner_l, T[0]}, fill, 0.0f, {true, c.line, 1.1f});
  panel({jamb_foot_r, B[1], T[1], jamb_top_r}, fill, 0.0f, {true, c.line, 1.15f});
  panel({jamb_top_r, T[1], corner_r}, fill, 0.0f, {true, c.line, 1.1f});
  panel({jamb_top_l, jamb_top_r, corner_r, corner_l}, fill, -0.02f, {true, c.accent, 1.3f});
  panel({post_foot_l, jamb_foot_l, jamb_top_l, post_top_l}, fill, -0.01f, {true, c.accent, 1.2f});
  panel({jamb_foot_r, post_foot_r, post_top_r, jamb_top_r}, fill, -0.01f, {true, c.accent, 1.2f});
  panel({post_top_l, jamb_top_l, jamb_top_r, post_top_r}, fill, -0.01f, {true, c.line, 1.15f});

  // Chevrons pointing at the doorway from either side.
  const Vec3f tip_l{233.48f, 3.508f, -190.59354f}, tip_r{236.52f, 3.508f, -190.59354f};
  // Each chevron is two lines meeting at its tip; z falls back 0.16 for each 0.28 of height, so it
  // leans inward as the wall does.
  faded({233.14f, 3.788f, -190.75354f}, tip_l, c.accent, 0.24f, -0.08f, 1.35f);
  faded({233.14f, 3.228f, -190.43353f}, tip_l, c.accent, 0.24f, -0.08f, 1.35f);
  faded({236.86f, 3.788f, -190.75354f}, tip_r, c.accent, 0.24f, -0.08f, 1.35f);
  faded({236.86f, 3.228f, -190.43353f}, tip_r, c.accent, 0.24f, -0.08f, 1.35f);

  // Roof.
  const PanelOutline roof{true, c.line, inside ? 1.05f : 1.2f};
  const PanelOutline cap = inside ? PanelOutline{true, inside_outline, 1.0f} : PanelOutline{true, c.shade, 1.15f};
  // The lower panels slope outward and up from the wall tops to 5.32, and the upper ones close
  // from there to the apex at 5.96.
  for (std::size_t k = 0; k < 8; ++k) {
    panel({T[k], T[next(k)], E[next(k)], E[k]}, fill, -0.03f, roof);
    panel({E[k], E[next(k)], apex}, fill, -0.04f, cap);
  }
  // Struts.
  for (std::size_t k = 1; k < 8; k += 2) {
    // Odd corners only, so four struts, each a thin triangle from the wall top to the roof's edge
    // and down to the platform.
    panel({T[k], E[k], G[k]}, fill, -0.05f, {true, c.line, 1.25f});
    faded(E[k], G[k], c.accent, 0.22f, -0.09f, 1.35f);
  }
  // Antenna.
  const Vec3f tip{233.62f, 7.6f, -195.92f};
  const Vec3f m0{233.93938f, 5.68f, -195.8034f}, m1{233.35933f, 5.68f, -195.70169f}, m2{233.56126f, 5.68f, -196.25488f};
  // The three faces need no base: their feet at y 5.68 lie about 0.1 below the roof's surface
  // there.
  panel({m0, m1, tip}, fill, -0.06f, {true, c.accent, 1.2f});
  panel({m1, m2, tip}, fill, -0.06f, {true, c.accent, 1.2f});
  panel({m2, m0, tip}, fill, -0.06f, {true, c.accent, 1.2f});
  // Signal dashes climbing away toward -z.
  constexpr std::array<std::array<Vec3f, 2>, 3> kDashes = {{
      {{{233.62f, 7.63928f, -196.09566f}, {233.62f, 8.15212f, -198.38902f}}},
      {{{233.62f, 8.33762f, -199.21854f}, {233.62f, 8.85046f, -201.51189f}}},
      {{{233.62f, 9.03595f, -202.3414f}, {233.62f, 9.54879f, -204.63477f}}},
  }};
  // The dashes lie on one straight line, each 2.35 long with gaps of 0.85, starting 0.18 beyond
  // the antenna's tip.
  for (const auto& [a, b] : kDashes) project_segment(under, list, screen, camera, a, b, signal, 0.01f, 1.0f);

  // Bench along side 5.
  const Vec3f n1{233.2603f, 2.888f, -199.2f}, n2{230.8f, 2.888f, -196.73969f};
  const Vec3f n3{233.7103f, 2.888f, -199.02f}, n4{231.25f, 2.888f, -196.91968f};
  // Only the seat is drawn, 0.46 above the floor. Its long edges run parallel to side 5, at 4.2
  // and 3.75 from the centre.
  faded(n1, n2, c.accent, 0.2f, -0.04f, 1.1f);
  faded(n3, n4, c.accent, 0.2f, -0.04f, 1.1f);
  faded(n1, n3, c.accent, 0.2f, -0.04f, 1.1f);
  faded(n2, n4, c.accent, 0.2f, -0.04f, 1.1f);

  // Caption over the door, from the door side or inside.
  if (!(eye.z > -191.56198f || inside)) return;
  const ViewPoint v = camera.to_view(kSignAnchor);
  if (!(v.z > kNearDepth && v.z < 165.0f)) return;
  const PaintPoint at = perspective(screen, v);
  if (!(at.x >= screen.left && at.x <= screen.right && at.y >= screen.top && at.y <= screen.bottom)) return;
  const f32 dist = length(v);
  // Full strength up to 95 units, then a fade that reaches its 0.35 floor at 140.5: at 130 units k
  // is 1 - 35 / 70 = 0.5.
  const f32 k = std::fmin(1.0f, std::fmax(1.0f - clamp((dist - 95.0f) / 70.0f, 0.0f, 1.0f), 0.35f));
  // The sign hangs just under the roof's edge, among the hut's black
  // panels: at its own distance the roof, the door posts and the walls
  // beside them sort in front and cut it, and the lintel's lines cross it.
  // From outside, while nothing of the hut stands between the eye and the
  // sign's anchor, it sorts just before the nearest of the hut's items, so
  // it is read whole, and a figure before the door still covers it. Seen
  // past a wall or the roof it keeps its own depth: lifted, it would show
  // through them. From inside nothing is filled, and the lines about the eye
  // stay over it.
  f32 depth = std::fmax(dist - 0.18f, 0.1f);
  // The scan needs the hut's items already pushed and still in their places in the list. If none
  // were pushed, the caption keeps its own depth.
  if (!inside && hut.clear_between(eye, kSignAnchor))
    for (const ViewportLine& item : list.items().subspan(hut_panels_from))
      depth = std::fmin(depth, item.depth - 0.01f);
  list.push_text(depth, FontFamily::Monospace, 10.0f, "SHELTER // ALOS-S01", at, TextAlign::Centre, TextAlign::Centre,
                 scale_colour(c.accent, k));
}

}  // namespace talvo
