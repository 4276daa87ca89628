// The mountain ranges and the canyon of the pass.
//
//   [SECTION] Tables         colours, peaks and saddles, north profiles, stations
//   [SECTION] Faces          black fills and the facing rule
//   [SECTION] Edges          one line per distinct edge, faded by distance
//   [SECTION] Canyon         the walls, widened to clear the corridor
//   [SECTION] Drawer         the face groups in order
#include "ui/vector_world/scenery/mountain_ranges.hpp"

#include <cmath>
#include <unordered_map>

#include "base/float.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/polygons.hpp"

namespace talvo {

namespace {

// [SECTION] Tables

struct RangeColours {
  Rgba ridge, light, dark, foot;
};
// TACTICAL, PURE RED, ELECTRIC, OASIS. Light is the ridge lightened 16 %
// toward white, foot the ridge times 0.76.
constexpr std::array<RangeColours, 4> kRangeColours = {{
    {{155, 28, 38, 255}, {171, 64, 73, 255}, {85, 10, 14, 255}, {117, 21, 28, 255}},
    {{155, 28, 38, 255}, {171, 64, 73, 255}, {85, 10, 14, 255}, {117, 21, 28, 255}},
    {{210, 38, 135, 255}, {217, 73, 154, 255}, {110, 17, 57, 255}, {159, 28, 102, 255}},
    {{156, 118, 48, 255}, {172, 140, 81, 255}, {92, 69, 24, 255}, {118, 89, 36, 255}},
}};

// Peaks run from west to east. Each has one x, shared by its ridge point and by its south and
// north feet.
struct RangePeak {
  f32 x, height, ridge_z, south_foot_z, north_foot_z;
};
struct RangeSaddle {
  // A nonzero crease keeps the lines from this saddle to the two feet under its western peak
  // strong at any distance within reach.
  f32 x, height, z;
  u32 crease;
};

constexpr std::array<RangePeak, 7> kWestPeaks = {{
    {-1920, 0.7f, 1840, 1575, 2128},
    {-1660, 86, 1855, 1568, 2132},
    {-1140, 306, 1875, 1562, 2136},
    {-830, 312, 1885, 1560, 2138},
    {-560, 308, 1880, 1562, 2136},
    {-445, 214, 1860, 1564, 2135},
    {-345, 148, 1785, 1560, 2138},
}};
constexpr std::array<RangeSaddle, 6> kWestSaddles = {{
    {-1790, 44, 1845, 0},
    {-1390, 202, 1820, 1},
    {-985, 311, 1795, 1},
    {-685, 310, 1815, 1},
    {-502, 218, 1790, 1},
    {-392, 154, 1755, 1},
}};
constexpr std::array<RangePeak, 9> kEastPeaks = {{
    {368, 248, 2015, 1562, 2140},
    {505, 214, 1895, 1560, 2138},
    {655, 188, 1875, 1564, 2134},
    {885, 294, 1890, 1562, 2136},
    {1165, 174, 1868, 1566, 2132},
    {1475, 192, 1872, 1568, 2130},
    {1685, 96, 1855, 1572, 2128},
    {1820, 42, 1845, 1575, 2126},
    {1920, 0.7f, 1838, 1578, 2124},
}};
// A saddle may be higher than the peaks beside it: the first one, 485, stands between 248 and 214
// and forms the summit there.
constexpr std::array<RangeSaddle, 8> kEastSaddles = {{
    {432, 485, 1885, 1},
    {580, 232, 1855, 0},
    {785, 448, 1835, 1},
    {965, 414, 1915, 1},
    {1345, 362, 1865, 1},
    {1585, 152, 1858, 1},
    {1755, 72, 1848, 0},
    {1872, 22, 1840, 0},
}};

constexpr f32 kSouthFootY = 0.7f;
constexpr f32 kNorthFootY = 2.15f;
constexpr f32 kProfileFootY = -0.6f;

// A north profile point; NaN x stands for the canyon's top at station 11.
struct ProfilePoint {
  f32 x, height, z, foot_z;
  bool crease;
};
constexpr f32 kStationTop = NAN;
constexpr std::array<ProfilePoint, 9> kWestProfile = {{
    {-1920, 0.7f, 2060, 2132, false},
    {-1560, 142, 2070, 2136, true},
    {-1140, 308, 2082, 2140, true},
    {-830, 314, 2086, 2142, false},
    {-560, 310, 2084, 2142, true},
    {-345, 262, 2092, 2144, false},
    {-145, 298, 2100, 2148, true},
    {-25, 258, 2116, 2154, false},
    {kStationTop, 252, 2160, 2160, true},
}};
constexpr std::array<ProfilePoint, 10> kEastProfile = {{
    {kStationTop, 262, 2160, 2160, true},
    {432, 482, 2112, 2154, true},
    {580, 256, 2104, 2148, false},
    {785, 446, 2096, 2144, true},
    {965, 414, 2102, 2144, true},
    {1165, 254, 2092, 2140, false},
    {1345, 362, 2090, 2138, true},
    {1475, 252, 2086, 2136, false},
    {1715, 112, 2074, 2130, true},
    {1920, 0.7f, 2062, 2124, false},
}};

struct PassStation {
  f32 z, west_top, east_top;
};
// Positions in this table are used as numbers elsewhere: segment 2 (z 1704 to 1736) holds the
// grotto cleft, widening starts at station 5, and the last station joins the north profiles.
// Inserting a row shifts them all.
constexpr std::array<PassStation, 12> kStations = {{
    {1560, 148, 242},
    {1645, 176, 286},
    {1704, 198, 312},
    {1736, 208, 326},
    {1795, 228, 388},
    {1855, 246, 412},
    {1910, 258, 424},
    {1960, 262, 386},
    {2010, 258, 348},
    {2055, 255, 314},
    {2108, 253, 284},
    {2160, 252, 262},
}};
constexpr std::size_t kLastStation = kStations.size() - 1;
constexpr f32 kWallLean = 0.577f;  // x per unit of height

constexpr f32 kRangesCentreZ = 1850.0f;
constexpr f32 kRangesReach = 4250.0f;
constexpr f32 kCoastSideZ = 1880.0f;     // from here on the north profiles replace the north faces
constexpr f32 kUncullZ = 2152.0f;        // and from here on they are drawn whatever their facing
constexpr f32 kGrottoSideX = -128.0f;    // from here east the eye is in the tunnel or the grotto
// Enough for the largest case, 142 faces: 84 of the two ranges with their north sides, 11 joins
// and 47 canyon faces. It only saves reallocation.
constexpr std::size_t kFaceRoom = 148;

// [SECTION] Faces

enum class Culling : u8 { Facing = 0, None = 1 };

struct Builder {
  const RangeFaceContext& context;
  ViewportLineList& list;
  Vec3f eye;
  const RangeColours& colours;

  // The flag becomes the style's `always`: one face setting it makes the edge strong for each face
  // that shares it.
  EdgeStyle ridge(f32 w, bool flag) const { return {colours.ridge, w, flag}; }
  EdgeStyle light(f32 w, bool flag) const { return {colours.light, w, flag}; }
  EdgeStyle dark(f32 w, bool flag = false) const { return {colours.dark, w, flag}; }
  EdgeStyle foot(f32 w) const { return {colours.foot, w, false}; }

  // The facing rule: the normal is turned away from the reference point
  // inside the rock, and the face drawn only when the eye is on that side.
  void face(Vec3f reference, Culling culling, Vec3f a, Vec3f b, Vec3f c, EdgeStyle ab, EdgeStyle bc,
            EdgeStyle ca) const {
    if (culling == Culling::Facing) {
      Vec3f n = cross(b - a, c - a);
      const Vec3f away = a - reference;
      // Because the normal is flipped when needed, the order of a, b and c does not matter. What
      // matters is a reference on the rock's side of the face: one on the open side would hide the
      // face exactly when it should be seen.
      if (n.x * away.x + n.y * away.y + n.z * away.z < 0.0f) n = -1.0f * n;
      const Vec3f to_eye = eye - a;
      // Written as a negated test so that a face seen edge-on, a triangle without area and a NaN
      // are rejected too.
      if (!(n.x * to_eye.x + n.y * to_eye.y + n.z * to_eye.z > 0.0f)) return;
    }
    draw_range_face(context, list, a, b, c, {ab, bc, ca});
  }
};

template <std::size_t N, std::size_t S>
void build_range_faces(const Builder& f, const std::array<RangePeak, N>& peaks, const std::array<RangeSaddle, S>& saddles) {
  // One saddle stands between each two neighbouring peaks, which is what the i - 1 indexing relies
  // on.
  static_assert(S + 1 == N);
  // Must stay the exact opposite of the test in draw_mountain_ranges that adds the north profiles:
  // otherwise the north side would be drawn twice or not at all.
  const bool north = f.eye.z <= kCoastSideZ;
  for (std::size_t i = 1; i < N; ++i) {
    const RangePeak& p = peaks[i - 1];
    const RangePeak& q = peaks[i];
    const RangeSaddle& s = saddles[i - 1];
    const Vec3f m{s.x, s.height, s.z};
    const bool crease = s.crease != 0;
    const Vec3f pp{p.x, p.height, p.ridge_z}, qq{q.x, q.height, q.ridge_z};
    const Vec3f sp{p.x, kSouthFootY, p.south_foot_z}, sq{q.x, kSouthFootY, q.south_foot_z};
    const Vec3f np{p.x, kNorthFootY, p.north_foot_z}, nq{q.x, kNorthFootY, q.north_foot_z};
    // A point low inside the mountain, midway between the peaks and between the mean foot lines.
    // For the first western pair its z is (1571.5 + 2130) / 2 = 1850.75.
    const Vec3f r{0.5f * (p.x + q.x), 6.425f,
                  0.5f * (0.5f * (p.south_foot_z + q.south_foot_z) + 0.5f * (p.north_foot_z + q.north_foot_z))};
    // The south side is three triangles meeting at the saddle: under the left peak, along the
    // foot, under the right peak. Lines shared by two of them are given the same style in both,
    // since only the first face's colour and width get drawn.
    f.face(r, Culling::Facing, sp, m, pp, f.light(1.24f, crease), f.ridge(1.24f, true), f.dark(1.02f));
    f.face(r, Culling::Facing, sp, sq, m, f.foot(1.0f), f.light(1.2f, false), f.light(1.24f, crease));
    f.face(r, Culling::Facing, sq, qq, m, f.dark(1.02f), f.ridge(1.24f, true), f.light(1.2f, false));
    if (!north) continue;
    // The same three triangles mirrored to the north feet. The ridge lines repeat those of the
    // south side and are merged with them later.
    f.face(r, Culling::Facing, pp, m, np, f.ridge(1.24f, true), f.light(1.24f, crease), f.dark(1.02f));
    f.face(r, Culling::Facing, m, nq, np, f.light(1.2f, false), f.foot(1.0f), f.light(1.24f, crease));
    f.face(r, Culling::Facing, m, qq, nq, f.ridge(1.24f, true), f.dark(1.02f), f.light(1.2f, false));
  }
}

// [SECTION] Edges

struct EdgeKey {
  std::array<i32, 6> v;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};
struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& k) const {
    // The mix depends on the order of the six numbers, so edge_key must sort the ends first. A
    // collision costs only time, as equality still compares the full key.
    u64 h = 1469598103934665603ull;
    for (i32 x : k.v) h = (h ^ static_cast<u32>(x)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};
struct EdgeCount {
  u8 count = 0;
  bool always = false;
};

std::array<i32, 3> snap(Vec3f p) {
  // Rounds to sixteenths of a unit, so corners computed along different routes can still match:
  // 10.0 and 10.03 both become 160. Saturation keeps a huge coordinate from overflowing the
  // integer.
  auto q = [](f32 v) { return saturating_cast<i32>(std::round(v * 16.0f)); };
  return {q(p.x), q(p.y), q(p.z)};
}

EdgeKey edge_key(Vec3f a, Vec3f b) {
  std::array<i32, 3> ka = snap(a), kb = snap(b);
  // Orders the two ends, so that A-B and B-A give one key; neighbouring faces often run along
  // their common edge in opposite directions.
  if (kb < ka) std::swap(ka, kb);
  return {{ka[0], ka[1], ka[2], kb[0], kb[1], kb[2]}};
}

void draw_edge(ViewportLineList& list, const ViewportScreen& screen, ViewPoint a, ViewPoint b, const EdgeStyle& style,
               EdgeKind kind) {
  const std::optional<ViewSegment> s = clip_segment_near(a, b);
  if (!s) return;
  const PaintPoint p0 = perspective(screen, s->a), p1 = perspective(screen, s->b);
  if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) return;
  // One distance, to the middle of the part in front of the near plane, sets both fade and depth,
  // so a long edge has a single brightness along its length.
  const f32 d = length(ViewPoint{0.5f * (s->a.x + s->b.x), 0.5f * (s->a.y + s->b.y), 0.5f * (s->a.z + s->b.z)});
  const f32 k = range_edge_fade(std::fmax(d, 0.0f), kind);
  // Interior edges end here from 1150 units on, where their fade is 0. The negated form rejects
  // NaN as well.
  if (!(k > 0.015f)) return;
  auto scaled = [](u8 c, f32 by) { return static_cast<u8>(clamp(static_cast<f32>(c) * by, 0.0f, 255.0f)); };
  const f32 m = std::fmin(k, 1.0f);
  Rgba colour{scaled(style.colour.r, m), scaled(style.colour.g, m), scaled(style.colour.b, m), 255};
  if (kind == EdgeKind::Strong && colour.r < 6 && colour.g < 6 && colour.b < 6)
    colour = {scaled(style.colour.r, 0.24f), scaled(style.colour.g, 0.24f), scaled(style.colour.b, 0.24f), 255};
  if (colour.r <= 2 && colour.g <= 2 && colour.b <= 2) return;
  // Lines are moved 2.5 nearer while a face's fill lies 4 beyond its farthest corner, so an edge
  // has a smaller depth than the fill of its own face.
  list.push_segment(std::fmax(d - 2.5f, 0.12f), p0, p1, style.width, colour);
}

// [SECTION] Canyon

struct CanyonWalls {
  // Index k is the station in kStations, so the four arrays must be as long as that table.
  std::array<Vec3f, 12> west_foot, east_foot, west_top, east_top;
};

f32 wall_foot_height(f32 z) {
  // Rises from 0.4 at z 1560 to 2.075 at z 1895; station 1855 gives 1.875. From z 1900 on the foot
  // is at -0.6, the same height as the profiles' feet.
  if (z <= 1895.0f) return 0.4f + 0.005f * clamp(z - 1560.0f, 0.0f, 335.0f);
  if (z >= 1900.0f) return -0.6f;
  return 2.075f - 1.425f * smoothstep((z - 1895.0f) / 245.0f);
}

CanyonWalls canyon_walls() {
  std::array<f32, 12> left{}, right{};
  for (std::size_t k = 0; k < kStations.size(); ++k) {
    // The wall feet start exactly on the corridor's edges at each station.
    const CorridorShape c = pass_corridor_at(kStations[k].z);
    left[k] = c.centre - c.half_width;
    right[k] = c.centre + c.half_width;
  }
  // Push the northern wall lines out so that the corridor between stations
  // stays 0.25 inside them.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 5; k < kLastStation; ++k) {
      f32 left_need = 0.0f, right_need = 0.0f;
      // Samples the seven inner eighths of a segment, since a straight wall can cut across a
      // corridor that curves between two stations.
      for (int j = 1; j <= 7; ++j) {
        const f32 t = static_cast<f32>(j) / 8.0f;
        const f32 z = kStations[k].z + (kStations[k + 1].z - kStations[k].z) * t;
        const f32 li = left[k] + (left[k + 1] - left[k]) * t;
        const f32 ri = right[k] + (right[k + 1] - right[k]) * t;
        const CorridorShape c = pass_corridor_at(z);
        if (c.centre - c.half_width < li) left_need = std::fmax(left_need, li - (c.centre - c.half_width) + 0.25f);
        if (c.centre + c.half_width > ri) right_need = std::fmax(right_need, c.centre + c.half_width - ri + 0.25f);
      }
      // Moving both ends by the same amount shifts the segment parallel: a wall at 10 with the
      // corridor edge at 9.5 needs 0.75 and ends at 9.25. The move also changes the neighbouring
      // segments, hence the second pass. Walls only ever move outward.
      if (left_need > 0.0f) left[k] -= left_need, left[k + 1] -= left_need;
      if (right_need > 0.0f) right[k] += right_need, right[k + 1] += right_need;
    }
  CanyonWalls w;
  for (std::size_t k = 0; k < kStations.size(); ++k) {
    const PassStation& s = kStations[k];
    // The last station meets the north profiles, so its feet use their foot height and its tops
    // stand a fixed 68 outward. The usual lean would give 0.577 * 252 = 145 on the west.
    if (k == kLastStation) {
      w.west_foot[k] = {left[k], kProfileFootY, s.z};
      w.east_foot[k] = {right[k], kProfileFootY, s.z};
      w.west_top[k] = {left[k] - 68.0f, s.west_top, s.z};
      w.east_top[k] = {right[k] + 68.0f, s.east_top, s.z};
      continue;
    }
    const f32 f = wall_foot_height(s.z);
    w.west_foot[k] = {left[k], f, s.z};
    w.east_foot[k] = {right[k], f, s.z};
    // Higher walls lean farther out, about 30 degrees from the vertical: the first western top,
    // 148 high, stands 85.4 outside its foot.
    w.west_top[k] = {left[k] - kWallLean * s.west_top, s.west_top, s.z};
    w.east_top[k] = {right[k] + kWallLean * s.east_top, s.east_top, s.z};
  }
  return w;
}

template <std::size_t N>
void build_profile(const Builder& f, const std::array<ProfilePoint, N>& points, f32 station_top_x, Culling culling) {
  // The canyon's top has no x in the table because it depends on the widened walls. It must be
  // tested with isnan, as NaN never equals itself.
  auto top = [&](const ProfilePoint& p) { return Vec3f{std::isnan(p.x) ? station_top_x : p.x, p.height, p.z}; };
  auto foot = [&](const ProfilePoint& p) { return Vec3f{std::isnan(p.x) ? station_top_x : p.x, kProfileFootY, p.foot_z}; };
  for (std::size_t k = 0; k + 1 < N; ++k) {
    const ProfilePoint& a = points[k];
    const ProfilePoint& b = points[k + 1];
    const Vec3f ta = top(a), tb = top(b), fa = foot(a), fb = foot(b);
    // A low point well south of the profile, so the faces count as turned north, toward the coast.
    const Vec3f r{0.5f * (ta.x + tb.x), 5.0f, 1750.0f};
    const bool either = a.crease || b.crease;
    // Each strip between two points is split along the line from the right top to the left foot.
    // Both triangles pass that diagonal the same style, and a crease at either end makes it
    // strong.
    f.face(r, culling, ta, tb, fa, f.ridge(1.24f, true), f.light(1.22f, either), f.dark(1.0f, a.crease));
    f.face(r, culling, tb, fb, fa, f.dark(1.02f, b.crease), f.foot(1.0f), f.light(1.22f, either));
  }
}

void build_joins(const Builder& f, const CanyonWalls& w) {
  const Vec3f west_ref{-120.0f, 12.0f, 1960.0f};
  // These two corners repeat the last row of kWestPeaks, as kf and kg below repeat the first row
  // of kEastPeaks. If only one copy changes, a gap opens and the common edges no longer merge.
  const Vec3f west_foot{-345.0f, 0.7f, 1560.0f}, west_peak{-345.0f, 148.0f, 1785.0f};
  f.face(west_ref, Culling::Facing, west_foot, w.west_foot[0], w.west_top[0], f.foot(1.0f), f.light(1.24f, true), f.dark(1.02f));
  f.face(west_ref, Culling::Facing, west_foot, w.west_top[0], west_peak, f.dark(1.0f), f.ridge(1.22f, true), f.light(1.2f, false));

  // The massif east of the canyon mouth, up to the east range's first peak.
  const Vec3f east_ref{65.0f, 14.0f, 1760.0f};
  const Vec3f ka{-52, 0.7f, 1560}, kb{-118, 74, 1592}, kc{-28, 424, 1755}, kd{18, 76, 1592}, ke{110, 0.7f, 1560},
      kf{368, 0.7f, 1562}, kg{368, 248, 2015};
  // The massif starts from the canyon's first eastern foot and top, so it follows if the corridor
  // there moves.
  const Vec3f rf0 = w.east_foot[0], rt0 = w.east_top[0];
  auto face = [&](Vec3f a, Vec3f b, Vec3f c, EdgeStyle ab, EdgeStyle bc, EdgeStyle ca) {
    f.face(east_ref, Culling::Facing, a, b, c, ab, bc, ca);
  };
  face(rf0, ka, kb, f.foot(1.0f), f.dark(1.0f), f.light(1.22f, true));
  face(rf0, kb, rt0, f.light(1.22f, true), f.dark(1.02f), f.dark(1.02f));
  face(kb, kc, rt0, f.light(1.24f, true), f.ridge(1.22f, true), f.dark(1.02f));
  face(ka, kd, kb, f.dark(1.0f), f.light(1.18f, true), f.dark(1.0f));
  face(kb, kd, kc, f.light(1.18f, true), f.light(1.24f, true), f.light(1.24f, true));
  face(ka, ke, kd, f.foot(1.0f), f.dark(1.0f), f.dark(1.0f));
  face(ke, kc, kd, f.light(1.24f, true), f.light(1.24f, true), f.dark(1.0f));
  face(ke, kf, kc, f.foot(1.0f), f.dark(1.04f), f.light(1.26f, true));
  face(kf, kg, kc, f.dark(1.04f), f.ridge(1.24f, true), f.dark(1.04f));
}

void build_walls(const Builder& f, const CanyonWalls& w) {
  for (std::size_t k = 0; k < kLastStation; ++k) {
    const f32 z_mid = 0.5f * (kStations[k].z + kStations[k + 1].z);
    // These flags make the uprights at stations 0, 2, 4 and so on to 10 always strong: `first`
    // marks station 0, `odd` the far end of segments 1, 3, 5, 7 and 9. The others may fade as
    // interior edges.
    const bool odd = k % 2 == 1, first = k == 0;
    // 80 outward from the rim lies inside the rock, so the wall shows only from the canyon's side.
    const Vec3f west_ref{w.west_top[k].x - 80.0f, 12.0f, z_mid};
    f.face(west_ref, Culling::Facing, w.west_foot[k], w.west_foot[k + 1], w.west_top[k + 1], f.foot(0.95f),
           f.light(1.22f, odd), f.dark(1.0f));
    f.face(west_ref, Culling::Facing, w.west_foot[k], w.west_top[k + 1], w.west_top[k], f.dark(1.0f),
           f.ridge(1.24f, true), f.light(1.22f, first));
    if (k == 2) {
      // The cleft into the grotto: open from inside, closed from the canyon.
      if (f.eye.x >= kGrottoSideX) continue;
      // g1 and g2 are the two sides of the opening at the floor, about 5 apart in z, and q is its
      // top. The five faces below fill the wall around the triangle g1, g2, q and leave that
      // triangle open.
      const Vec3f q{-171.5f, 15.2f, 1720.2f}, g1{-179.4f, 1.2f, 1717.45f}, g2{-178.0f, 1.2f, 1722.55f};
      const Vec3f rf2 = w.east_foot[2], rf3 = w.east_foot[3], rt2 = w.east_top[2], rt3 = w.east_top[3];
      // Without culling the reference is not read, so a zero point will do.
      const Vec3f none{};
      f.face(none, Culling::None, rf2, g1, q, f.foot(0.95f), f.light(1.24f, true), f.dark(1.05f));
      f.face(none, Culling::None, g2, rf3, q, f.foot(0.95f), f.dark(1.05f), f.light(1.24f, true));
      f.face(none, Culling::None, rf2, q, rt2, f.dark(1.05f), f.dark(1.05f), f.light(1.2f, false));
      f.face(none, Culling::None, q, rf3, rt3, f.dark(1.05f), f.light(1.22f, true), f.dark(1.05f));
      f.face(none, Culling::None, rt2, q, rt3, f.dark(1.02f), f.dark(1.02f), f.ridge(1.24f, true));
      continue;
    }
    const Vec3f east_ref{w.east_top[k].x + 80.0f, 12.0f, z_mid};
    // The corners run the other way round than on the west, which has no effect on facing. The
    // diagonal here joins the far foot to the near top.
    f.face(east_ref, Culling::Facing, w.east_foot[k + 1], w.east_foot[k], w.east_top[k], f.foot(0.95f),
           f.light(1.22f, first), f.dark(1.0f));
    f.face(east_ref, Culling::Facing, w.east_foot[k + 1], w.east_top[k], w.east_top[k + 1], f.dark(1.0f),
           f.ridge(1.24f, true), f.light(1.22f, odd));
  }
}

}  // namespace

void draw_range_face(const RangeFaceContext& context, ViewportLineList& list, Vec3f a, Vec3f b, Vec3f c,
                     const std::array<EdgeStyle, 3>& styles) {
  const std::array<ViewPoint, 3> view = {context.camera.to_view(a), context.camera.to_view(b), context.camera.to_view(c)};
  // A face wholly behind the near plane is dropped before any projection.
  if (view[0].z <= kNearDepth && view[1].z <= kNearDepth && view[2].z <= kNearDepth) return;
  std::array<ViewPoint, 5> polygon{};
  std::size_t n = 3;
  if (view[0].z > kNearDepth && view[1].z > kNearDepth && view[2].z > kNearDepth) {
    std::copy(view.begin(), view.end(), polygon.begin());
  } else {
    // Cutting a triangle by one plane leaves at most four corners, so the buffer of five is
    // enough.
    n = clip_polygon_near(view, polygon);
    if (n < 3) return;
  }
  std::array<PaintPoint, 5> screen_points{};
  f32 farthest = 0.0f;
  const ViewportScreen& s = context.screen;
  for (std::size_t i = 0; i < n; ++i) {
    const ViewPoint v = polygon[i];
    const f32 z = std::fmax(v.z, kNearDepth);
    screen_points[i] = {s.centre_x() + s.focal * v.x / z, s.centre_y - s.focal * v.y / z};
    // Returns before anything is pushed, so a bad corner leaves neither fill nor edges of this
    // face.
    if (!std::isfinite(screen_points[i].x) || !std::isfinite(screen_points[i].y)) return;
    farthest = std::fmax(farthest, length(v));
  }
  // Using the farthest corner rather than the mean keeps the fill behind the lines of its own
  // face.
  const f32 depth = std::fmax(farthest + 4.0f, kNearDepth);
  bool pushed = false;
  for (std::size_t j = 2; j < n; ++j) {
    const std::optional<ScreenTriangle> tri =
        clip_screen_triangle(screen_points[0], screen_points[j - 1], screen_points[j], context.fill_clip);
    if (!tri) continue;
    const std::array<PaintPoint, 3> corners = {tri->p0, tri->p1, tri->p2};
    list.push_polygon(depth, corners, 1.0f, kBlack, kBlack);
    pushed = true;
  }
  // Only a face with a visible fill is recorded. An edge whose other face was turned away or
  // clipped away is therefore counted once and drawn as an outline. The corners are stored
  // unclipped, because draw_edge does its own near clipping.
  if (pushed) context.faces.push_back({styles, view, {a, b, c}});
}

f32 range_edge_fade(f32 d, EdgeKind kind) {
  f32 b = 1.0f;
  if (d > 1600.0f) {
    // Both branches give 0.24 at 1600, so there is no step; at 4250 the value is down to 0.22.
    b = 0.24f - 0.02f * smoothstep((d - 1600.0f) / 2650.0f);
  } else if (d > 450.0f) {
    b = 1.0f - 0.76f * smoothstep((d - 450.0f) / 1150.0f);
  }
  if (kind == EdgeKind::Strong) return b;
  f32 a = 1.0f;
  if (d >= 1150.0f) {
    a = 0.0f;
  } else if (d > 450.0f) {
    a = 1.0f - smoothstep((d - 450.0f) / 700.0f);
  }
  // Interior edges take the smaller reach of a but do not darken below 0.55 through b. At 800
  // units a is 0.5 and b about 0.83, which gives 0.42; at 1150 they are gone.
  return a * std::fmax(b, 0.55f);
}

void draw_range_edges(std::span<const RangeFace> faces, ViewportLineList& list, const ViewportScreen& screen) {
  std::unordered_map<EdgeKey, EdgeCount, EdgeKeyHash> edges;
  // Two entries per face are ample when most edges are shared, as three edges split between two
  // faces come to 1.5.
  edges.reserve(2 * faces.size());
  for (const RangeFace& face : faces)
    for (std::size_t e = 0; e < 3; ++e) {
      // This pass must finish before any line is drawn: whether an edge is outline or interior
      // depends on faces that may come later in the list.
      EdgeCount& c = edges[edge_key(face.world[e], face.world[(e + 1) % 3])];
      if (c.count < 255) ++c.count;
      c.always = c.always || face.styles[e].always;
    }
  for (const RangeFace& face : faces)
    for (std::size_t e = 0; e < 3; ++e) {
      const auto it = edges.find(edge_key(face.world[e], face.world[(e + 1) % 3]));
      if (it == edges.end()) continue;
      // A copy, because the erase below would leave a reference into the map dangling.
      const EdgeCount c = it->second;
      // Removing a shared edge when it is first met makes the next face that has it find nothing
      // and skip it, so it is drawn once, in the first face's style.
      if (c.count >= 2) edges.erase(it);
      const EdgeKind kind = c.count == 1 || c.always ? EdgeKind::Strong : EdgeKind::Interior;
      draw_edge(list, screen, face.view[e], face.view[(e + 1) % 3], face.styles[e], kind);
    }
}

// [SECTION] Drawer

void draw_mountain_ranges(ViewportLineList& list, const ViewportScreen& screen, ViewportPalette palette,
                          const ViewportCamera& camera) {
  const Vec3f eye = camera.eye();
  // Only z is tested: the ranges are drawn for an eye between z -2400 and 6100, whatever its x.
  if (std::fabs(eye.z - kRangesCentreZ) > kRangesReach) return;
  // The context keeps a reference to this list and each drawn face is appended to it, so it must
  // outlive the context.
  std::vector<RangeFace> faces;
  faces.reserve(kFaceRoom);
  const RangeFaceContext context{camera, screen, screen.rect().grown(36.0f), faces};
  const Builder f{context, list, eye, kRangeColours[palette_index(palette)]};
  // Needed before the joins, the profiles and the walls, which all take their canyon corners from
  // it; that keeps their common edges identical.
  const CanyonWalls walls = canyon_walls();

  build_range_faces(f, kWestPeaks, kWestSaddles);
  build_range_faces(f, kEastPeaks, kEastSaddles);
  build_joins(f, walls);
  if (eye.z > kCoastSideZ) {
    // Close to the coast line the profiles are drawn from either side, so they do not vanish as
    // the eye passes through their plane.
    const Culling culling = eye.z >= kUncullZ ? Culling::None : Culling::Facing;
    const Vec3f lt = walls.west_top[kLastStation], lf = walls.west_foot[kLastStation];
    const Vec3f rt = walls.east_top[kLastStation], rf = walls.east_foot[kLastStation];
    build_profile(f, kWestProfile, lt.x, culling);
    // Fills the triangle between the rim, the wall's foot and the point under the rim at z 2160,
    // closing the gap between the western profile and the canyon. The next face does the same in
    // the east.
    f.face({lt.x, 5.0f, 1850.0f}, culling, lt, lf, {lt.x, kProfileFootY, 2160.0f}, f.light(1.24f, true), f.foot(1.0f),
           f.dark(1.0f));
    f.face({rt.x, 5.0f, 1850.0f}, culling, rt, {rt.x, kProfileFootY, 2160.0f}, rf, f.dark(1.0f), f.foot(1.0f),
           f.light(1.24f, true));
    build_profile(f, kEastProfile, rt.x, culling);
  }
  build_walls(f, walls);
  // Comes last, since the edge counts are right only once every group has added its faces.
  draw_range_edges(faces, list, screen);
}

}  // namespace talvo
