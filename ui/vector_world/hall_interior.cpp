/*
 * Paints the Hall's inside: floor grid, walls and roof, then the portal, then columns and monument
 * panels, and last the panels' frames and leaderboard text. The order matters because the solid
 * faces are filled black and cover what was painted before them, so the text must follow the
 * panels it stands on. Overlay carries the painter and the frame's input through each step.
 * Besides the picture, the caller gets pick boxes for the monuments in view and the id of the
 * nearest one in reach.
 */
#include "ui/vector_world/hall_interior.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/commands/arena_portal.hpp"
#include "client/world/operator_lookup.hpp"
#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

struct HallColours {
  Rgba floor, wall, rib, hall_accent, accent, muted;
};
// Rows are indexed by palette_index, so their order is tied to it.
constexpr std::array<HallColours, 4> kHallColours = {{
    {{85, 10, 14}, {145, 28, 36}, {176, 38, 44}, {225, 28, 40}, {16, 190, 108}, {145, 28, 36}},
    {{85, 10, 14}, {145, 28, 36}, {168, 24, 34}, {225, 28, 40}, {225, 28, 40}, {145, 28, 36}},
    {{110, 17, 57}, {255, 42, 133}, {206, 48, 158}, {255, 42, 133}, {0, 240, 255}, {182, 52, 114}},
    {{92, 69, 24}, {200, 155, 60}, {178, 132, 58}, {208, 162, 64}, {46, 158, 91}, {158, 122, 54}},
}};
constexpr Rgba kPortalLineRed{225, 28, 40, 255};

// The room is 20 by 36, and the steps in paint_shell divide it evenly: 8 of 2.5 across, 12 of 3
// along, and 6 of 6 for the ribs. Moving a bound means changing those counts and the x values in
// kDoor and kRib as well.
constexpr f32 kMinX = 42.0f, kMaxX = 62.0f, kMinZ = 137.0f, kMaxZ = 173.0f;
constexpr f32 kEaveHeight = 31.2f;
// Equals the roof height in kRib at x 45.2 and 58.8, where the columns stand, so they end at the
// roof.
constexpr f32 kColumnTop = 32.8f;
constexpr f32 kColumnHalf = 0.56f;

// Holds references only, so it must not outlive the painter and the input it is built from.
struct Overlay {
  Painter& painter;
  const HallInteriorInput& in;
  void line(Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) const {
    project_segment_overlay(painter, in.screen, in.camera, a, b, colour, fog, width);
  }
  // A text anchored on a world point, when that point lies deeper than
  // `min_depth` (and shallower than `max_depth`) and on the viewport.
  void label(Vec3f at, f32 min_depth, f32 max_depth, std::string_view text, f32 size, Rgba colour,
             TextAlign vertical) const {
    const ProjectedPoint p = project_point(in.screen, in.camera, at);
    // Both limits are exclusive, and a NaN depth draws nothing.
    if (!(p.view.z > min_depth && p.view.z < max_depth)) return;
    if (!inside(in.screen, p.screen)) return;
    painter.text(FontFamily::Monospace, size, p.screen, TextAlign::Centre, vertical, text, colour);
  }
};

void paint_shell(const Overlay& o, const HallColours& c) {
  const f32 y = kHallFloor;
  for (int i = 0; i <= 8; ++i) {
    const f32 x = kMinX + 2.5f * static_cast<f32>(i);
    o.line({x, y, kMinZ}, {x, y, kMaxZ}, c.floor, 0.012f, 1.0f);
  }
  for (int j = 0; j <= 12; ++j) {
    const f32 z = kMinZ + 3.0f * static_cast<f32>(j);
    o.line({kMinX, y, z}, {kMaxX, y, z}, c.floor, 0.012f, 1.0f);
  }
  // Two lines along the middle, 0.015 above the 22.0 where the door frame starts, ending at 166.5
  // just before the portal's base at 167.3.
  for (f32 x : {49.65f, 54.35f}) o.line({x, 22.015f, kMinZ}, {x, 22.015f, 166.5f}, c.hall_accent, 0.01f, 1.15f);
  // Only the two sides and the back get these lines; the front wall at kMinZ is left to the door
  // frame below.
  for (f32 h : {25.2f, 28.5f, kEaveHeight}) {
    o.line({kMinX, h, kMinZ}, {kMinX, h, kMaxZ}, c.wall, 0.012f, 1.0f);
    o.line({kMaxX, h, kMinZ}, {kMaxX, h, kMaxZ}, c.wall, 0.012f, 1.0f);
    o.line({kMinX, h, kMaxZ}, {kMaxX, h, kMaxZ}, c.wall, 0.012f, 1.0f);
  }
  // The door frame in the front wall, as (x, height) pairs.
  constexpr std::array<std::array<f32, 4>, 5> kDoor = {{{48.8f, 22.0f, 48.8f, 28.5f},
                                                          {55.2f, 22.0f, 55.2f, 28.5f},
                                                          {48.8f, 28.5f, 55.2f, 28.5f},
                                                          {42.0f, 28.5f, 48.8f, 28.5f},
                                                          {55.2f, 28.5f, 62.0f, 28.5f}}};
  for (const auto& d : kDoor) o.line({d[0], d[1], kMinZ}, {d[2], d[3], kMinZ}, c.rib, 0.012f, 1.15f);
  // Roof ribs: one open profile every 6 units.
  constexpr std::array<std::array<f32, 2>, 7> kRib = {
      {{42.0f, 22.0f}, {42.0f, kEaveHeight}, {45.2f, 32.8f}, {52.0f, 33.5f}, {58.8f, 32.8f}, {62.0f, kEaveHeight},
       {62.0f, 22.0f}}};
  for (int i = 0; i <= 6; ++i) {
    const f32 z = kMinZ + 6.0f * static_cast<f32>(i);
    // Seven points make six lines. Stopping one short leaves the profile open, where wrapping
    // round would draw a line across the floor.
    for (std::size_t k = 0; k + 1 < kRib.size(); ++k)
      o.line({kRib[k][0], kRib[k][1], z}, {kRib[k + 1][0], kRib[k + 1][1], z}, c.rib, 0.012f, 1.05f);
  }
  // Points 2 to 4 are the ridge and the bends beside it. The eaves, points 1 and 5, need no line
  // here because the wall loop already draws one at kEaveHeight.
  for (std::size_t k = 2; k <= 4; ++k)
    o.line({kRib[k][0], kRib[k][1], kMinZ}, {kRib[k][0], kRib[k][1], kMaxZ}, c.wall, 0.012f, 1.0f);
}

void paint_portal(const Overlay& o, const HallColours& c) {
  const f32 t = o.in.t;
  // Brightness beats between 0.72 and 1; the absolute value gives two beats for each sine period.
  const f32 p = nan_min(1.0f, 0.72f + 0.28f * std::fabs(std::sin(2.3f * t)));
  const Rgba pulsed = scale_colour(kPortalLineRed, p);
  const Vec3f p1{47.4f, kHallFloor, 167.3f}, p2{56.6f, kHallFloor, 167.3f}, p3{56.6f, kHallFloor, 171.7f},
      p4{47.4f, kHallFloor, 171.7f}, apex{kPortalX, 32.1f, kPortalZ};
  // Each base corner contributes one side of the base and one line to the apex, so no edge is
  // drawn twice.
  const std::array<std::array<Vec3f, 2>, 8> edges = {
      {{p1, p2}, {p1, apex}, {p2, p3}, {p2, apex}, {p3, p4}, {p3, apex}, {p4, p1}, {p4, apex}}};
  for (const auto& e : edges) o.line(e[0], e[1], pulsed, 0.01f, 1.3f);

  // The floating shape inside the portal rises and sinks by 0.32 around 26.2.
  const f32 centre = 26.2f + 0.32f * std::cos(1.9f * t);
  const f32 a = 1.5f * t, ca = std::cos(a), sa = std::sin(a);
  // The corners lie a quarter turn apart. Turning (ca, sa) by 90 degrees gives (-sa, ca), so one
  // sine and one cosine serve all four.
  const std::array<Vec3f, 4> eq = {Vec3f{kPortalX + 1.65f * ca, centre, kPortalZ + 1.65f * sa},
                                   Vec3f{kPortalX - 1.65f * sa, centre, kPortalZ + 1.65f * ca},
                                   Vec3f{kPortalX - 1.65f * ca, centre, kPortalZ - 1.65f * sa},
                                   Vec3f{kPortalX + 1.65f * sa, centre, kPortalZ - 1.65f * ca}};
  const Vec3f top{kPortalX, centre + 2.3f, kPortalZ}, bottom{kPortalX, centre - 2.0f, kPortalZ};
  for (std::size_t k = 0; k < 4; ++k) {
    o.line(eq[k], eq[(k + 1) % 4], kPortalLineRed, 0.01f, 1.1f);
    o.line(eq[k], top, kPortalLineRed, 0.01f, 1.1f);
    o.line(eq[k], bottom, pulsed, 0.01f, 1.0f);
  }
  o.label({kPortalX, 32.65f, kPortalZ}, 1.0f, 48.0f, "MORROWGALE // ARENA PORTAL", 9.6f, c.hall_accent, TextAlign::End);
}

// A projected face kept back until all are collected, so that they can be painted in order of
// depth.
struct Face {
  ProjectedQuad quad;
  std::size_t index = 0;
  Rgba outline;
  f32 width = 0.0f;
};

// The direction (nz, -nx) is the panel's normal turned a quarter in the ground plane, so it runs
// along the panel. With normal (1, 0) and half-width 2, side +1 lies at z - 2 and side -1 at z +
// 2.
Vec3f face_corner(const HallMonument& m, f32 side, f32 y) {
  // side +1: bottom corner 1, -1: bottom corner 2.
  return {m.x + side * m.nz * m.half_width, y, m.z - side * m.nx * m.half_width};
}

// Rectangles that only touch at an edge count as overlapping.
bool box_overlaps(const ViewportScreen& s, f32 x0, f32 y0, f32 x1, f32 y1) {
  return x0 <= s.right && y0 <= s.bottom && x1 >= s.left && y1 >= s.top;
}

// Gathers column sides and monument panels in one list, so that a near column covers a panel
// behind it and the reverse. Faces that do not project are left out.
void paint_solids(const Overlay& o, const HallColours& c, std::vector<PickBox>& boxes) {
  std::vector<Face> faces;
  // Twelve columns of four sides make 48 faces, which leaves room for 16 panels before the list
  // has to grow.
  faces.reserve(64);
  auto add = [&](const std::array<Vec3f, 4>& q, Rgba outline, f32 fog, f32 width) -> std::optional<ProjectedQuad> {
    auto projected = project_quad(q, o.in.screen, o.in.camera);
    if (!projected) return projected;
    // Only the outline fades with depth; the fill stays black. A column side at depth 25 keeps 1 /
    // (0.012 * 25 + 1), about 0.77 of its colour.
    const f32 k = nan_min(1.0f, 1.0f / (fog * projected->depth + 1.0f));
    faces.push_back({*projected, faces.size(), scale_colour(outline, k), width});
    return projected;
  };
  for (int zi = 0; zi < 6; ++zi) {
    const f32 z = 142.0f + 5.0f * static_cast<f32>(zi);
    for (f32 x : {45.2f, 58.8f}) {
      const f32 x0 = x - kColumnHalf, x1 = x + kColumnHalf, z0 = z - kColumnHalf, z1 = z + kColumnHalf;
      const f32 lo = kHallFloor, hi = kColumnTop;
      // Just the four upright sides are added, as the ends meet the floor and the roof.
      add({Vec3f{x0, lo, z0}, {x1, lo, z0}, {x1, hi, z0}, {x0, hi, z0}}, c.rib, 0.012f, 1.1f);
      add({Vec3f{x0, lo, z1}, {x1, lo, z1}, {x1, hi, z1}, {x0, hi, z1}}, c.rib, 0.012f, 1.1f);
      add({Vec3f{x0, lo, z0}, {x0, lo, z1}, {x0, hi, z1}, {x0, hi, z0}}, c.rib, 0.012f, 1.1f);
      add({Vec3f{x1, lo, z0}, {x1, lo, z1}, {x1, hi, z1}, {x1, hi, z0}}, c.rib, 0.012f, 1.1f);
    }
  }
  for (const HallMonument& m : kHallMonuments) {
    const f32 top = kHallFloor + m.height;
    const std::array<Vec3f, 4> q = {face_corner(m, 1.0f, kHallFloor), face_corner(m, -1.0f, kHallFloor),
                                    face_corner(m, -1.0f, top), face_corner(m, 1.0f, top)};
    const auto projected = add(q, c.accent, 0.008f, 1.25f);
    // A panel that does not project gets no pick box either.
    if (!projected) continue;
    f32 x0 = projected->corners[0].x, x1 = x0, y0 = projected->corners[0].y, y1 = y0;
    for (const PaintPoint& p : projected->points()) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The pick's depth is taken at the panel's middle, separately from the depth used for sorting.
    const f32 depth = o.in.camera.to_view({m.x, kHallFloor + 0.5f * m.height, m.z}).z;
    if (depth > 0.25f && box_overlaps(o.in.screen, x0, y0, x1, y1)) boxes.push_back(PickBox{m.id, x0, y0, x1, y1, depth});
  }
  // Far first; the stable sort keeps equal depths in list order.
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.quad.depth > b.quad.depth; });
  for (const Face& f : faces) o.painter.polygon(f.quad.points(), kBlack, f.outline, f.width);
}

// The inset frame is drawn at any distance, but title, subtitle and ledger rows only while the
// avatar is within kMonumentLabelReach.
void paint_dressing(const Overlay& o, const HallColours& c, Rgba row_colour) {
  for (const HallMonument& m : kHallMonuments) {
    const f32 inset = m.half_width - 0.16f;
    // Moves the frame 0.03 along the normal, off the panel's plane; the ledger rows below use 0.06
    // and so stand in front of the frame.
    const f32 fx = 0.03f * m.nx, fz = 0.03f * m.nz;
    const f32 lo = kHallFloor + 0.2f, hi = kHallFloor + m.height - 0.2f;
    const Vec3f a{m.x + m.nz * inset + fx, lo, m.z - m.nx * inset + fz};
    const Vec3f b{m.x - m.nz * inset + fx, lo, m.z + m.nx * inset + fz};
    const Vec3f bt{b.x, hi, b.z}, at{a.x, hi, a.z};
    o.line(a, b, c.hall_accent, 0.01f, 1.0f);
    o.line(b, bt, c.hall_accent, 0.01f, 1.0f);
    o.line(bt, at, c.hall_accent, 0.01f, 1.0f);
    o.line(at, a, c.hall_accent, 0.01f, 1.0f);

    const f32 d = std::hypot(o.in.avatar_x - m.x, o.in.avatar_z - m.z);
    if (!(d <= kMonumentLabelReach)) continue;
    const f32 k = monument_label_brightness(d);
    constexpr f32 kNoLimit = INFINITY;
    const f32 top = kHallFloor + m.height;
    o.label({m.x + fx, top + 0.56f, m.z + fz}, 0.6f, kNoLimit, m.title, 8.6f, scale_colour(c.accent, k),
            TextAlign::End);
    o.label({m.x + fx, top + 0.24f, m.z + fz}, 0.6f, kNoLimit, m.subtitle, 9.2f, scale_colour(c.hall_accent, k),
            TextAlign::End);
    const std::vector<const HmgLedgerRow*> rows = monument_rows(m, o.in.ledger_rows);
    const f32 rx = m.x + 0.06f * m.nx, rz = m.z + 0.06f * m.nz;
    if (rows.empty()) {
      o.label({rx, kHallFloor + 0.56f * m.height, rz}, 0.8f, kNoLimit, "NO VERIFIED DEFEATS", 8.6f,
              scale_colour(c.muted, k), TextAlign::Centre);
      continue;
    }
    // monument_rows has already sorted the rows and cut them to what the panel holds, so each
    // index is a line on it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const HmgLedgerRow& r = *rows[i];
      const std::string text = fmt::format("#{} {}  {}", r.rank, clean_alias(r.name), r.score_text);
      const Rgba colour = r.rank == 1 ? c.accent : row_colour;
      // The first row is 0.68 below the panel's top and each further one 0.56 lower, so the third
      // is at 1.80.
      o.label({rx, top - 0.68f - 0.56f * static_cast<f32>(i), rz}, 0.8f, kNoLimit, text, 9.2f, scale_colour(colour, k),
              TextAlign::Centre);
    }
  }
}

}  // namespace

// Falls linearly from 1 at no distance to 0.5 at 15, and stays at 0.42 from 17.4 on, so far labels
// remain readable.
f32 monument_label_brightness(f32 d) { return nan_min(1.0f, nan_max(1.0f - d / 30.0f, 0.42f)); }

// The pointers refer into the caller's rows and are valid only as long as those stay in place.
std::vector<const HmgLedgerRow*> monument_rows(const HallMonument& m, std::span<const HmgLedgerRow> rows) {
  std::vector<const HmgLedgerRow*> out;
  for (const HmgLedgerRow& r : rows)
    if (r.board_kind == m.id) out.push_back(&r);
  // Ranks are unsigned on the board: a negative one sorts last.
  std::stable_sort(out.begin(), out.end(), [](const HmgLedgerRow* a, const HmgLedgerRow* b) {
    // As unsigned, -1 becomes 4294967295 and so follows every real rank.
    return static_cast<u32>(a->rank) < static_cast<u32>(b->rank);
  });
  // Cut after sorting, so the best ranks are the ones kept.
  if (out.size() > m.rows()) out.resize(m.rows());
  return out;
}

// Gives nothing when no monument is within kMonumentReach. The strict comparison lets the earlier
// one in the list win a tie.
std::optional<u8> nearest_monument(f32 avatar_x, f32 avatar_z) {
  std::optional<u8> best;
  f32 best_d = 0.0f;
  for (const HallMonument& m : kHallMonuments) {
    const f32 d = std::hypot(avatar_x - m.x, avatar_z - m.z);
    if (d <= kMonumentReach && (!best || d < best_d)) {
      best = m.id;
      best_d = d;
    }
  }
  return best;
}

// New boxes are added after whatever monument_boxes already holds, while nearest is overwritten
// and becomes empty when nothing is in reach.
void paint_hall_interior(Painter& painter, const HallInteriorInput& in, std::vector<PickBox>& monument_boxes,
                         std::optional<u8>& nearest) {
  const HallColours& c = kHallColours[palette_index(in.palette)];
  const Rgba row_colour = in.palette == ViewportPalette::PureRed ? Rgba{198, 72, 78, 255} : Rgba{216, 200, 200, 255};
  const Overlay o{painter, in};
  paint_shell(o, c);
  paint_portal(o, c);
  paint_solids(o, c, monument_boxes);
  nearest = nearest_monument(in.avatar_x, in.avatar_z);
  paint_dressing(o, c, row_colour);
}

}  // namespace talvo
