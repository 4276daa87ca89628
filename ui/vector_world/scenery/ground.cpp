// The ground grid.
//
// Index:
//   [SECTION] Tables
//   [SECTION] Cell selection and pieces
//   [SECTION] Solid cells
//   [SECTION] Line cells
//   [SECTION] draw_ground
#include "ui/vector_world/scenery/ground.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "client/commands/arena_portal.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_view.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

// [SECTION] Tables

// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<Rgba, 4> kRowColours = {Rgba{85, 10, 14, 255}, Rgba{85, 10, 14, 255}, Rgba{110, 17, 57, 255},
                                             Rgba{92, 69, 24, 255}};
// Row colours go on lines that run along x, column colours on those along z, for solid and line
// cells alike.
constexpr std::array<Rgba, 4> kColumnColours = {Rgba{145, 28, 36, 255}, Rgba{145, 28, 36, 255},
                                                Rgba{255, 42, 133, 255}, Rgba{200, 155, 60, 255}};
constexpr std::array<Rgba, 4> kGlowColours = {Rgba{240, 155, 0, 255}, Rgba{175, 22, 32, 255}, Rgba{0, 240, 255, 255},
                                              Rgba{48, 132, 238, 255}};
constexpr Rgba kSeaTint{36, 146, 172, 255};
constexpr Rgba kWetSand{38, 112, 92, 255};

constexpr f32 kGroundCell = 4.0f;
// 64 cells of 4 units reach 256, the cull radius draw_ground uses above water; a smaller reach
// would cut the far solid cells short.
constexpr int kReach = 64;  // cells each way: 129 x 129 candidates
constexpr f32 kNearRadiusSq = 144.0f;
constexpr f32 kLineRadiusSq = 48400.0f;  // line cells stop at 220 units
constexpr f32 kGroundDepthBias = 1.8f;

constexpr f32 kLagoonRadiusSq = 83.7225f;  // 9.15 squared

// [SECTION] Cell selection and pieces

}  // namespace

// Cuts the Hall's rectangle out of a cell and returns how many entries of out are filled: 1 for a
// cell that misses the Hall or just touches its edge, 0 for one wholly inside. The strips at the z
// ends take the full width and the side strips only the z range between, so none overlap. If the
// Hall begins 3 past x0 and 1 past z0 and covers the rest, a 4 by 1 and a 3 by 3 piece remain.
std::size_t ground_cell_pieces(f32 x0, f32 z0, std::array<GroundPiece, 4>& out) {
  const f32 x1 = x0 + kGroundCell, z1 = z0 + kGroundCell;
  if (!(x1 > kHallMinX && x0 < kHallMaxX && z1 > kHallMinZ && z0 < kHallMaxZ)) {
    out[0] = {x0, x1, z0, z1};
    return 1;
  }
  std::size_t n = 0;
  if (z0 < kHallMinZ) out[n++] = {x0, x1, z0, kHallMinZ};
  if (z1 > kHallMaxZ) out[n++] = {x0, x1, kHallMaxZ, z1};
  const f32 mz0 = std::fmax(z0, kHallMinZ), mz1 = std::fmin(z1, kHallMaxZ);
  if (x0 < kHallMinX) out[n++] = {x0, kHallMinX, mz0, mz1};
  if (x1 > kHallMaxX) out[n++] = {kHallMaxX, x1, mz0, mz1};
  return n;
}

namespace {

// The cave mouth that the cave draws itself.
bool in_cave_mouth(f32 mx, f32 mz) {
  // The hole has radius 7 along the ramp up to 0.65 and widens to 15.9 at the end; at 0.825 the
  // smoothstep gives 0.5 and the radius is 11.45.
  const CaveRampProjection p = cave_ramp_projection(mx, mz);
  if (!(p.t >= -0.05f)) return false;
  const f32 s = clamp((p.clamped_t - 0.65f) / 0.35f, 0.0f, 1.0f);
  return p.distance < 7.0f + 8.9f * smoothstep(s);
}

// The grotto pool and its tunnel.
bool in_grotto_hole(f32 mx, f32 mz) {
  if (!(mx >= -181.5f && mx <= -74.0f)) return false;
  if (std::hypot(mx + 104.0f, mz - 1722.0f) < 28.4f) return true;
  return mx >= -180.5f && mx <= -126.0f && std::fabs(mz - 1720.0f) < 4.65f;
}

}  // namespace

// Judges a piece by its middle alone, so it is kept or dropped whole and the edges of the holes
// follow the grid.
bool ground_piece_left_out(f32 mx, f32 mz) {
  return mx * mx + mz * mz < kLagoonRadiusSq || in_cave_mouth(mx, mz) || in_grotto_hole(mx, mz) || mz > 3570.0f;
}

// Narrows a piece in x to the floor of the pass, and returns nothing if too little is left. The
// corridor is sampled at both z ends and halfway, and the tightest limit on each side wins, so the
// piece stays between the walls at those three places. With centre 0 and half widths 11, 10 and
// 10.5, a piece from x 8 to 12 becomes 8 to 10. The z range is left as it is.
std::optional<GroundPiece> cut_to_pass_corridor(GroundPiece p) {
  if (!(p.z0 < 2160.0f && p.z1 > 1560.0f)) return p;
  const f32 mx = 0.5f * (p.x0 + p.x1), mz = 0.5f * (p.z0 + p.z1);
  if (in_grotto_ring_or_tunnel(mx, mz)) return p;
  const f32 za = clamp(p.z0, 1560.0f, 2160.0f), zb = clamp(p.z1, 1560.0f, 2160.0f);
  f32 lo = -INFINITY, hi = INFINITY;
  for (f32 z : {za, zb, 0.5f * (za + zb)}) {
    const CorridorShape c = pass_corridor_at(z);
    lo = std::fmax(lo, c.centre - c.half_width);
    hi = std::fmin(hi, c.centre + c.half_width);
  }
  p.x0 = std::fmax(p.x0, lo);
  p.x1 = std::fmin(p.x1, hi);
  // Written as a negation so that NaN is dropped too; a piece wholly beyond a wall has a negative
  // width here and goes the same way.
  if (!(p.x1 - p.x0 >= 0.2f)) return std::nullopt;
  if (mz >= 1560.0f && mz <= 2160.0f) {
    const CorridorShape c = pass_corridor_at(mz);
    if (std::fabs(0.5f * (p.x0 + p.x1) - c.centre) > c.half_width + 0.25f) return std::nullopt;
  }
  return p;
}

// Decides which lines along z a piece draws. An edge shared by two cells is drawn as the west line
// of the one that starts there, so an east line is needed only where a cut ends the piece early.
// In the cell from 8 to 12, the whole piece gets west alone, 8 to 10 gets both, and 10 to 12 gets
// neither. The 0.05 absorbs rounding.
GroundColumns ground_column_lines(f32 cell_x0, const GroundPiece& p) {
  return {std::fabs(p.x0 - cell_x0) <= 0.05f, std::fabs(cell_x0 + kGroundCell - p.x1) > 0.05f};
}

namespace {

f32 corner_height(f32 x, f32 z) { return z >= 2140.0f ? coast_height(x, z) : ground_height(x, z); }

// Heights of the grid's own corners, each looked up once per pass: most
// corners are shared by four cells. Corners of pieces cut by the Hall or the
// pass lie off the grid and are looked up directly. The storage is the
// caller's, refilled each pass and kept for the next.
class CornerHeights {
 public:
  CornerHeights(i32 ix, i32 iz, std::vector<f32>& storage) : ix_(ix - kReach), iz_(iz - kReach), heights_(storage) {
    heights_.assign(static_cast<std::size_t>(kSide * kSide), NAN);
  }
  f32 at(f32 x, f32 z) {
    // Dividing by 4 is exact in float, so a corner on the grid gives whole numbers and can be
    // compared exactly below.
    const f32 gx = x / kGroundCell, gz = z / kGroundCell;
    const f32 fx = std::floor(gx), fz = std::floor(gz);
    if (fx != gx || fz != gz) return corner_height(x, z);
    const i64 i = static_cast<i64>(fx) - ix_, j = static_cast<i64>(fz) - iz_;
    if (i < 0 || j < 0 || i >= kSide || j >= kSide) return corner_height(x, z);
    f32& h = heights_[static_cast<std::size_t>(i * kSide + j)];
    if (std::isnan(h)) h = corner_height(x, z);
    return h;
  }

 private:
  static constexpr i64 kSide = 2 * kReach + 2;
  i64 ix_, iz_;
  std::vector<f32>& heights_;
};

// Within 42 of the rectangle about the Hall, or in the band along the path.
bool may_be_solid(f32 mx, f32 mz) {
  const f32 ex = std::fmax(std::fmax(38.0f - mx, mx - 66.0f), 0.0f);
  const f32 ez = std::fmax(std::fmax(131.0f - mz, mz - 177.0f), 0.0f);
  if (ex * ex + ez * ez <= 42.0f * 42.0f) return true;
  if (!(mz >= 76.0f && mz <= 132.5f)) return false;
  return std::fabs(mx - hall_path_x(mz)) < 8.5f;
}

// Brightness by distance: full near, gone from 215 units on.
f32 distance_fade(f32 d) {
  // At 100 units the divisor is 0.85 + 1.15 + 1 = 3, a brightness of 0.33; the smoothstep in the
  // numerator only starts to count at 175.
  return clamp((1.0f - smoothstep(clamp((d - 175.0f) / 40.0f, 0.0f, 1.0f))) / (0.000085f * d * d + 0.0115f * d + 1.0f),
               0.0f, 1.0f);
}

// [SECTION] Solid cells

struct GroundFrame {
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  ViewportRect triangle_clip;
  bool under_water;
};

// Pushes one piece as a filled quad with up to four outline edges. It is split along the diagonal
// a to c into two triangles, each clipped at the near plane, projected and clipped to the screen.
// The edges are clipped on their own, so the cut made by the near plane gets no outline. h comes
// in grid order while the corners go round the piece, hence h[3] before h[2].
void push_solid(const GroundFrame& fr, const GroundPiece& p, const std::array<f32, 4>& h, Rgba row, Rgba column) {
  // Corners a, b, c, d: (x0, z0), (x1, z0), (x1, z1), (x0, z1).
  const std::array<ViewPoint, 4> v = {fr.camera.to_view({p.x0, h[0], p.z0}), fr.camera.to_view({p.x1, h[1], p.z0}),
                                      fr.camera.to_view({p.x1, h[3], p.z1}), fr.camera.to_view({p.x0, h[2], p.z1})};
  if (v[0].z <= kNearDepth && v[1].z <= kNearDepth && v[2].z <= kNearDepth && v[3].z <= kNearDepth) return;

  std::array<ScreenTriangle, 6> triangles;
  std::size_t accepted = 0;
  ViewPoint sum;
  std::size_t kept_points = 0;
  for (const std::array<ViewPoint, 3>& tri : {std::array{v[0], v[1], v[2]}, std::array{v[0], v[2], v[3]}}) {
    std::array<ViewPoint, 5> kept;
    std::size_t m = 3;
    if (tri[0].z > kNearDepth && tri[1].z > kNearDepth && tri[2].z > kNearDepth) {
      std::copy(tri.begin(), tri.end(), kept.begin());
    } else {
      m = clip_polygon_near(tri, kept);
      if (m < 3) continue;
    }
    std::array<PaintPoint, 5> s;
    for (std::size_t j = 0; j < m; ++j) {
      s[j] = perspective(fr.screen, kept[j]);
      // Points are summed per triangle, so in an unclipped piece a and c count twice and the mean
      // is over 6. Its distance from the eye sets both the brightness and the depth.
      sum = {sum.x + kept[j].x, sum.y + kept[j].y, sum.z + kept[j].z};
    }
    kept_points += m;
    for (std::size_t j = 2; j < m; ++j)
      if (std::optional<ScreenTriangle> t = clip_screen_triangle(s[0], s[j - 1], s[j], fr.triangle_clip))
        triangles[accepted++] = *t;
  }
  if (kept_points == 0) return;
  const f32 inv = 1.0f / static_cast<f32>(kept_points);
  const f32 d = length(ViewPoint{sum.x * inv, sum.y * inv, sum.z * inv});
  const f32 k = distance_fade(d);
  const Rgba a = scale_colour(row, k), b = scale_colour(column, k);

  auto edge = [&](const ViewPoint& from, const ViewPoint& to, Rgba colour) -> std::optional<QuadEdge> {
    if (too_dark_to_draw(colour)) return std::nullopt;
    const std::optional<ViewSegment> s = clip_segment_near(from, to);
    if (!s) return std::nullopt;
    const PaintPoint p0 = perspective(fr.screen, s->a), p1 = perspective(fr.screen, s->b);
    if (!finite(p0) || !finite(p1)) return std::nullopt;
    return QuadEdge{p0, p1, 1.0f, colour};
  };
  const std::array<std::optional<QuadEdge>, 4> edges = {edge(v[0], v[1], a), edge(v[1], v[2], b),
                                                        edge(v[2], v[3], a), edge(v[3], v[0], b)};
  // With no edge left the fill is not pushed either, so a piece too faint to outline vanishes
  // whole.
  if (!edges[0] && !edges[1] && !edges[2] && !edges[3]) return;
  std::optional<QuadSeam> seam;
  if (accepted >= 2)
    if (std::optional<ViewSegment> s = clip_segment_near(v[0], v[2]))
      seam = QuadSeam{perspective(fr.screen, s->a), perspective(fr.screen, s->b)};
  fr.list.push_filled_quad(d + kGroundDepthBias, std::span<const ScreenTriangle>(triangles.data(), accepted), edges, seam);
}

// [SECTION] Line cells

struct Tints {
  Rgba row, column, glow;
  f32 glow_strength;  // g
  f32 pulse;          // p
  f64 time;
};

Rgba toward_then_scale(Rgba c, Rgba to, f32 mix, f32 scale) { return scale_colour(blend_colour(c, to, mix), scale); }

// The line colours of a piece: glow near the spring, then the coast tints.
std::pair<Rgba, Rgba> line_colours(const Tints& t, f32 mx, f32 mz, f32 water_depth, f32 mean_height, bool under_water) {
  Rgba c1 = t.row, c2 = t.column;
  const f32 r2 = mx * mx + mz * mz;
  if (t.glow_strength > 0.01f && r2 < 1444.0f) {
    const f32 r = std::sqrt(r2);
    // Full glow up to 13.5 from the origin, none from 38, and half of the pulse at 25.75.
    const f32 f = (1.0f - smoothstep(clamp((r - 13.5f) / 24.5f, 0.0f, 1.0f))) * t.pulse;
    c1 = shade_color(t.row, t.glow, f);
    c2 = shade_color(t.column, t.glow, f);
  }
  if (mz >= 1920.0f && !under_water) {
    if (water_depth > 0.02f) {
      // Deeper water tints more and dims more: at depth 1.25, w is 0.5, rows take 0.75 of the sea
      // tint, columns 0.70, and both are scaled by 0.53.
      const f32 w = std::fmin(water_depth / 2.5f, 1.0f);
      const f32 b = clamp(0.76f - 0.46f * w, 0.28f, 0.78f);
      c1 = toward_then_scale(c1, kSeaTint, std::fmin(0.58f + 0.34f * w, 0.92f), b);
      c2 = toward_then_scale(c2, kSeaTint, std::fmin(0.52f + 0.36f * w, 0.90f), b);
    } else if (mean_height <= 1.65f) {
      // e is the height above the tide. At the water's edge k is 1 and rows take 0.48 of the wet
      // sand at 0.7 brightness; well above it k rests at 0.28, which gives about 0.13 and 0.92.
      const f32 e = std::fmax(mean_height - tide_level(t.time), 0.0f);
      const f32 k = clamp(1.0f - smoothstep(std::fmin(e / 2.65f, 1.0f)), 0.28f, 1.0f);
      c1 = toward_then_scale(c1, kWetSand, std::fmin(0.48f * k, 1.0f), clamp(1.0f - 0.3f * k, 0.0f, 1.0f));
      c2 = toward_then_scale(c2, kWetSand, std::fmin(0.42f * k, 1.0f), clamp(1.0f - 0.26f * k, 0.0f, 1.0f));
    }
  }
  return {c1, c2};
}

void push_line(const GroundFrame& fr, Vec3f a, Vec3f b, Rgba colour) {
  // The distance fade of near structures with no floor is this grid's
  // brightness curve; the bias puts the grid behind what stands on it.
  project_segment_faded(fr.under_water, fr.list, fr.screen, fr.camera, a, b, colour, 0.0f, kGroundDepthBias, 1.0f);
}

}  // namespace

// [SECTION] draw_ground

void draw_ground(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen, GroundPass pass,
                 ViewportPalette palette, const ViewportCamera& camera) {
  // 1. Under-water test of the eye and the cull radius.
  const Vec3f eye = camera.eye();
  // Read once, so the eye test, the water depths and the tide in the line colours all belong to
  // the same moment.
  const f64 now = world_time_now();
  const WaterSample at_eye = water_surface(eye.x, eye.z, now);
  const bool under_water = at_eye.present && at_eye.depth > 0.05f && at_eye.surface - 0.02f > eye.y;
  const f32 radius = under_water ? 24.0f : 256.0f;

  // 2. Oasis pulse; 3. colours.
  const f32 g = sky_glow_strength(world);
  const std::size_t pi = palette_index(palette);
  const Tints tints{kRowColours[pi], kColumnColours[pi], kGlowColours[pi], g,
                    oasis_pulse(g, view_of(world).world_clock), now};

  // 4. The centre cell, and the view cone.
  const i32 ix = saturating_cast<i32>(std::floor(avatar_of(world).avatar_x / kGroundCell));
  const i32 iz = saturating_cast<i32>(std::floor(avatar_of(world).avatar_z / kGroundCell));
  f32 psi = std::fmod(avatar_of(world).avatar_yaw + view_of(world).camera_yaw_offset, 2.0f * std::numbers::pi_v<f32>);
  if (psi < 0.0f) psi += 2.0f * std::numbers::pi_v<f32>;
  const f32 sin_psi = std::sin(psi), cos_psi = std::cos(psi);
  const f32 cos_theta = std::cos(camera.pitch()), abs_sin_theta = std::fabs(std::sin(camera.pitch()));
  // Tangent of half the horizontal view angle, with 0.05 of slack: a screen 1600 wide at focal 800
  // gives 1.05.
  const f32 spread = 0.5f * (screen.right - screen.left) / screen.focal + 0.05f;
  const bool outdoor = pass == GroundPass::Outdoor;

  const GroundFrame fr{list, screen, camera, screen.rect().grown(2.0f), under_water};
  std::array<GroundPiece, 4> pieces;
  thread_local std::vector<f32> corner_storage;
  CornerHeights corners(ix, iz, corner_storage);
  for (i32 i = -kReach; i <= kReach; ++i) {
    const f32 x0 = kGroundCell * static_cast<f32>(ix + i);
    for (i32 j = -kReach; j <= kReach; ++j) {
      const f32 z0 = kGroundCell * static_cast<f32>(iz + j);
      // Selection needs no terrain: most candidates end here.
      const f32 dx = x0 + 2.0f - eye.x, dz = z0 + 2.0f - eye.z;
      const f32 d2 = dx * dx + dz * dz;
      if (d2 > radius * radius) continue;
      // Cells within 12 units skip the cone test: this close, a cell can be partly in view
      // although its centre is not.
      if (d2 > kNearRadiusSq) {
        const f32 forward = dx * sin_psi + dz * cos_psi;
        if (!(forward > -8.0f)) continue;
        // A generous estimate of the cell's view depth. With the camera pitched, height counts
        // too, and 36 makes room for ground that far above or below the eye; 4.5 covers the cell's
        // own extent.
        const f32 z_reach = forward * cos_theta + 36.0f * abs_sin_theta + 4.5f;
        if (!(z_reach >= kNearDepth)) continue;
        if (!(std::fabs(dx * cos_psi - dz * sin_psi) <= z_reach * spread + 5.0f)) continue;
      }
      const bool line_cell = d2 <= kLineRadiusSq;

      const std::size_t n = ground_cell_pieces(x0, z0, pieces);
      for (std::size_t k = 0; k < n; ++k) {
        const GroundPiece& whole = pieces[k];
        const f32 mx = 0.5f * (whole.x0 + whole.x1), mz = 0.5f * (whole.z0 + whole.z1);
        // A far piece can only show as a solid cell: skip its terrain
        // lookups when it cannot be one.
        const bool solid_place = outdoor && may_be_solid(mx, mz);
        // Outside the Outdoor pass nothing is solid, so near pieces in the same places go on as
        // lines and far ones end here.
        if (!line_cell && !solid_place) continue;
        if (ground_piece_left_out(mx, mz)) continue;
        const std::optional<GroundPiece> cut = cut_to_pass_corridor(whole);
        if (!cut) continue;
        const GroundPiece& p = *cut;
        f32 water_depth = 0.0f;
        if (mz >= 1920.0f) {
          water_depth = water_surface(0.5f * (p.x0 + p.x1), mz, now).depth;
          // From above, ground under more than 2.5 of water is not drawn; a submerged eye still
          // gets it. The depth is taken at the middle of the cut piece.
          if (water_depth > 2.5f && !under_water) continue;
        }
        // Corners (x0, z0), (x1, z0), (x0, z1), (x1, z1).
        const std::array<f32, 4> h = {corners.at(p.x0, p.z0), corners.at(p.x1, p.z0), corners.at(p.x0, p.z1),
                                      corners.at(p.x1, p.z1)};
        // One corner above 1.2 is enough to make the piece solid. push_solid outlines the four
        // sides itself, hence the continue: going on would draw edges twice.
        if (solid_place && std::fmax(std::fmax(h[0], h[1]), std::fmax(h[2], h[3])) > 1.2f) {
          push_solid(fr, p, h, tints.row, tints.column);
          continue;
        }
        if (!line_cell) continue;
        const f32 mean_height = 0.25f * (h[0] + h[1] + h[2] + h[3]);
        const auto [c1, c2] = line_colours(tints, mx, mz, water_depth, mean_height, under_water);
        // Only the z0 side is drawn; the z1 side is left to the piece that begins there.
        push_line(fr, {p.x0, h[0], p.z0}, {p.x1, h[1], p.z0}, c1);
        const GroundColumns columns = ground_column_lines(x0, p);
        if (columns.west) push_line(fr, {p.x0, h[0], p.z0}, {p.x0, h[2], p.z1}, c2);
        if (columns.east) push_line(fr, {p.x1, h[1], p.z0}, {p.x1, h[3], p.z1}, c2);
      }
    }
  }
}

}  // namespace talvo
