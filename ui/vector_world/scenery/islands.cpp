/*
 * Draws each island within reach as one or two closed rings of facets around an apex, then stands
 * its spires on it. The island loop fades four colours by distance once, and both the rings and
 * the spire table pick from that small array by index. A facet is clipped in view space,
 * projected, cut to the grown viewport and pushed as black triangles, followed by its two lines. A
 * spire is lines only, placed on the coast height and animated by the world clock. The tables are
 * constant and nothing is stored between calls.
 */
#include "ui/vector_world/scenery/islands.hpp"

#include <array>
#include <cmath>
#include <span>

#include "client/world/world_view.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kFarDepth = 2400.0f;
constexpr f32 kOutlineFog = 0.0005f;
constexpr f32 kSpireFog = 0.0004f;
constexpr f32 kIslandReach = 2350.0f;

// Keeps the part of a convex view polygon where distance(p) >= 0.
template <class Distance>
std::size_t clip_by_plane(std::span<const ViewPoint> in, std::span<ViewPoint> out, Distance distance) {
  // Walks the polygon's edges in order, keeping inside corners and adding a point where an edge
  // crosses the plane. A corner exactly on the plane counts as inside. The output must be a
  // different buffer with room for one point more than the input; an empty input gives 0.
  std::size_t n = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const ViewPoint& a = in[i];
    const ViewPoint& b = in[(i + 1) % in.size()];
    const f32 da = distance(a), db = distance(b);
    if (da >= 0.0f) out[n++] = a;
    if ((da >= 0.0f) != (db >= 0.0f)) {
      // The crossing lies at da / (da - db) along the edge: distances 3 and -1 give 0.75. When the
      // two are almost equal the midpoint is taken, which avoids dividing by nearly zero.
      const f32 t = std::fabs(da - db) < 1e-6f ? 0.5f : da / (da - db);
      out[n++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
  }
  return n;
}

}  // namespace

IslandFacetContext IslandFacetContext::for_pass(const ViewportCamera& camera, const ViewportScreen& screen,
                                                bool under_water) {
  // Dividing a pixel extent by the focal length gives the sideways reach per unit of depth: a
  // width of 1280 with focal 800 gives (640 + 32) / 800 = 0.84. The 0.7 for the height, rather
  // than half, leaves room for a horizon that is not at mid-screen.
  const f32 width = screen.right - screen.left, height = screen.bottom - screen.top;
  return {camera,
          screen,
          (0.5f * width + 32.0f) / screen.focal,
          (0.7f * height + 32.0f) / screen.focal,
          screen.rect().grown(32.0f),
          under_water};
}

void draw_island_facet(const IslandFacetContext& context, ViewportLineList& list, Vec3f a, Vec3f b, Vec3f apex,
                       Rgba ridge_colour, Rgba rim_colour) {
  // Six planes, each adding at most one point to a convex polygon.
  std::array<ViewPoint, 12> p{}, q{};
  p[0] = context.camera.to_view(a);
  p[1] = context.camera.to_view(b);
  p[2] = context.camera.to_view(apex);
  std::size_t n = 3;
  const f32 sf = context.side_factor, hf = context.height_factor;
  // The clips alternate between the two buffers, and after six of them the result is back in p,
  // where the fill reads it. Adding or removing one plane would leave the result in q.
  n = clip_by_plane(std::span(p.data(), n), q, [](ViewPoint v) { return v.z - kNearDepth; });
  n = clip_by_plane(std::span(q.data(), n), p, [](ViewPoint v) { return kFarDepth - v.z; });
  n = clip_by_plane(std::span(p.data(), n), q, [sf](ViewPoint v) { return sf * v.z - v.x; });
  n = clip_by_plane(std::span(q.data(), n), p, [sf](ViewPoint v) { return sf * v.z + v.x; });
  n = clip_by_plane(std::span(p.data(), n), q, [hf](ViewPoint v) { return hf * v.z - v.y; });
  n = clip_by_plane(std::span(q.data(), n), p, [hf](ViewPoint v) { return hf * v.z + v.y; });

  // Fewer than three corners means nothing of the facet is in the cone. The two lines below do not
  // depend on this test.
  if (n >= 3 && !too_dark_to_draw(ridge_colour)) {
    std::array<PaintPoint, 12> screen_points{};
    bool ok = true;
    f32 distance_sum = 0.0f;
    for (std::size_t i = 0; i < n && ok; ++i) {
      const ViewPoint v = p[i];
      // Interpolation in the near clip can land slightly below the near depth, so the divisor is
      // held at it.
      const f32 z = std::fmax(v.z, kNearDepth);
      screen_points[i] = {context.screen.centre_x() + context.screen.focal * v.x / z,
                          context.screen.centre_y - context.screen.focal * v.y / z};
      // One corner that is not finite drops the whole fill, but not the outline.
      ok = finite(screen_points[i]);
      distance_sum += length(v);
    }
    if (ok) {
      // Places the fill 1.8 beyond the mean distance of its clipped corners.
      const f32 depth = std::fmax(distance_sum / static_cast<f32>(n), 0.5f) + 1.8f;
      // A fan from corner 0, valid because the clipped polygon stays convex: five corners give
      // (0,1,2), (0,2,3) and (0,3,4).
      for (std::size_t i = 2; i < n; ++i) {
        const std::optional<ScreenTriangle> tri =
            clip_screen_triangle(screen_points[0], screen_points[i - 1], screen_points[i], context.clip);
        if (!tri) continue;
        const std::array<PaintPoint, 3> corners = {tri->p0, tri->p1, tri->p2};
        list.push_polygon(depth, corners, 1.0f, kBlack, kBlack);
      }
    }
  }
  // The ridge from B is not drawn here: in a closed ring B is the next facet's A, so each ridge is
  // drawn once.
  project_segment(context.under_water, list, context.screen, context.camera, a, b, rim_colour, kOutlineFog, 1.05f);
  project_segment(context.under_water, list, context.screen, context.camera, a, apex, ridge_colour, kOutlineFog,
                  1.1f);
}

void draw_island_spire(const IslandSpireContext& context, ViewportLineList& list, f32 x, f32 z,
                       const IslandSpire& spire) {
  const bool under = view_of(context.world).camera_under_water;
  auto line = [&](Vec3f a, Vec3f b, Rgba colour, f32 width) {
    project_segment(under, list, context.screen, context.camera, a, b, colour, kSpireFog, width);
  };
  const f32 t = view_of(context.world).world_clock;
  const f32 h = spire.height, r = spire.radius;
  // Keeps the foot at 0.18 or higher where the coast ground is lower.
  const f32 foot = std::fmax(coast_height(x, z), 0.18f);

  // Six rings of six corners, from the foot (a = 0) to the top (a = 1), a fifth of the height
  // apart.
  std::array<std::array<Vec3f, 6>, 6> rings{};
  for (int n = 0; n < 6; ++n) {
    const f32 a = static_cast<f32>(n) / 5.0f;
    f32 taper = 0.0f;
    if (spire.broken_top) {
      taper = 1.0f - 0.28f * a;
    } else {
      // The slow taper reaches about 0.535 at a = 0.86, where the steep tip takes over without a
      // jump. Of the six rings only the top one lies past that point, at 0.535 * 0.44 = 0.235 of
      // the radius.
      taper = a < 0.86f ? 1.0f - 0.54f * a : 0.535f * (1.0f - 0.56f * (a - 0.86f) / 0.14f);
    }
    // The lean grows with the square of a, so the foot stays in place and the top moves by the
    // full height times lean: 24.5 * -0.14 = -3.43. The sine bow in x is zero at foot and top.
    const Vec3f centre{x + a * a * h * spire.lean_x + 0.04f * h * spire.twist * std::sin(kPi * a), foot + a * h,
                       z + a * a * h * spire.lean_z};
    for (int k = 0; k < 6; ++k) {
      const f32 th = a * spire.twist + static_cast<f32>(k) * kPi / 3.0f;
      f32 y = centre.y;
      // Moves the top corners alternately up and down, giving a broken spire its jagged edge.
      if (spire.broken_top && n == 5) y += k % 2 == 0 ? 0.85f : -0.65f;
      rings[n][k] = {centre.x + r * taper * std::cos(th), y, centre.z + r * taper * std::sin(th)};
    }
  }
  const f32 upright = h > 45.0f ? 1.25f : 1.12f;
  for (int n = 0; n < 5; ++n) {
    // Cross edges only at the foot and at ring 3; the top ring is closed after this loop. With 30
    // uprights that makes 48 lines.
    const bool edges = n == 0 || n == 3;
    for (int k = 0; k < 6; ++k) {
      if (edges) line(rings[n][k], rings[n][(k + 1) % 6], spire.colour1, 1.05f);
      line(rings[n][k], rings[n + 1][k], spire.colour1, upright);
    }
  }
  for (int k = 0; k < 6; ++k) line(rings[5][k], rings[5][(k + 1) % 6], spire.colour1, 1.05f);

  for (int i = 0; i < spire.buttresses; ++i) {
    // A spire without buttresses never enters the loop, so the division by their number cannot be
    // by zero.
    const f32 a = 2.0f * kPi * static_cast<f32>(i) / static_cast<f32>(spire.buttresses) + 0.31f;
    const f32 a2 = a + 0.18f;
    const Vec3f anchor{x + 0.92f * r * std::cos(a), foot + 0.16f * h, z + 0.92f * r * std::sin(a)};
    const f32 kx = x + 2.1f * r * std::cos(a), kz = z + 1.9f * r * std::sin(a);
    // Knee and end each sample the ground at their own position, so a buttress follows a slope
    // instead of using the spire's foot height.
    const Vec3f knee{kx, std::fmax(coast_height(kx, kz), 0.15f) + 1.85f, kz};
    const f32 fx = x + 3.8f * r * std::cos(a2), fz = z + 3.5f * r * std::sin(a2);
    const Vec3f end{fx, std::fmax(coast_height(fx, fz), 0.08f) + 0.1f, fz};
    line(anchor, knee, spire.colour1, 1.2f);
    line(knee, end, spire.colour3, 1.15f);
  }

  if (h >= 12.0f && !spire.broken_top) {
    // The radius swings 16 % either way, with a phase taken from x so that spires at different x
    // are out of step.
    const f32 big = (h > 45.0f ? 2.85f : 2.25f) * r * (1.0f + 0.16f * std::sin(0.85f * t + 0.02f * x));
    // At 0.88 of the height the squared lean term is 0.88 * 0.88 = 0.77, which keeps the halo
    // centred on the leaning column. Change the two factors together.
    const f32 cx = x + 0.77f * h * spire.lean_x, cz = z + 0.77f * h * spire.lean_z, y = foot + 0.88f * h;
    auto halo = [&](int i) {
      const f32 th = 2.0f * kPi * static_cast<f32>(i) / 10.0f + 0.12f * t;
      return Vec3f{cx + big * std::cos(th), y, cz + big * std::sin(th)};
    };
    // Ten points taken two at a time give five dashes with equal gaps; the 0.12 * t above turns
    // them slowly.
    for (int i = 0; i < 10; i += 2) line(halo(i), halo(i + 1), spire.colour2, 1.15f);
  }

  for (int k = 0; k < 4; ++k) {
    // The x term gives spires at different places differently turned roots.
    const f32 th = 0.03f * x + static_cast<f32>(k) * kPi / 2.0f;
    const f32 ex = x + 2.9f * r * std::cos(th), ez = z + 2.9f * r * std::sin(th);
    line({x, foot + 0.08f, z}, {ex, std::fmax(coast_height(ex, ez), 0.1f) + 0.08f, ez}, spire.colour3, 1.0f);
  }
}

// [SECTION] The three islands

namespace {

// These values index the tone array in draw_offshore_islands, so both must keep the same order.
enum SpireTone : u8 { T3, Cyan, Green, Magenta };

// The last field is the number of buttresses; c1 to c3 are the spire's three colours.
struct SpireRow {
  f32 dx, dz;
  f32 height, radius, lean_x, lean_z, twist;
  bool broken;
  SpireTone c1, c2, c3;
  int count;
};

// Island 2's ring centres, as world offsets.
constexpr f32 kRing0Dx = -8.4455356f, kRing0Dz = 2.2187678f;
// These offsets are island2_point applied to the ring centres (-8.5, -2.0) and (9.8, 2.5) used
// below. Moving a ring without recomputing them would leave its spire behind.
constexpr f32 kRing1Dx = 9.8282197f, kRing1Dz = -2.3866500f;

constexpr std::array<std::array<SpireRow, 5>, 3> kSpires = {{
    {{{-3.2f, 1.0f, 24.5f, 1.55f, -0.14f, 0.05f, 0.45f, false, Cyan, Magenta, Green, 0},
      {2.4f, -1.8f, 17.5f, 1.2f, 0.17f, -0.08f, -0.52f, false, Magenta, Cyan, Green, 0},
      {4.8f, 3.2f, 5.4f, 1.35f, 0.05f, 0.04f, 0.2f, true, T3, Cyan, Green, 0}}},
    {{{2.5f, 1.5f, 58.5f, 3.85f, 0.06f, -0.04f, 1.35f, false, Cyan, Magenta, Green, 6},
      {-16.5f, -5.2f, 11.4f, 0.78f, -0.11f, -0.06f, 0.35f, false, Magenta, Cyan, Green, 0},
      {-9.2f, 8.6f, 8.2f, 0.62f, -0.08f, 0.12f, 0.35f, false, Cyan, Magenta, Green, 0},
      {14.8f, -6.4f, 13.4f, 0.88f, 0.13f, -0.05f, 0.35f, false, Cyan, Magenta, Green, 0},
      {19.5f, 5.8f, 7.8f, 0.58f, 0.15f, 0.08f, 0.35f, false, Magenta, Cyan, Green, 0}}},
    {{{kRing0Dx, kRing0Dz, 29.5f, 1.75f, 0.09f, 0.11f, -0.65f, false, Magenta, Cyan, Green, 0},
      {kRing1Dx, kRing1Dz, 19.0f, 1.25f, 0.12f, 0.09f, 0.5f, false, Cyan, Magenta, Green, 0}}},
}};
// Rows beyond these counts are zero-filled padding of the table and must not be drawn.
constexpr std::array<std::size_t, 3> kSpireCounts = {3, 5, 2};

// Island 2's rings in its own turned frame.
Vec3f island2_point(const Island& is, f32 u, f32 v, f32 y) {
  // A pure rotation of about 28 degrees: the squares of the two factors add up to 1, so sizes
  // given in u and v are kept.
  return {is.centre_x + 0.88327235f * u + 0.4688603f * v, y, is.centre_z - 0.4688603f * u + 0.88327235f * v};
}

}  // namespace

void draw_offshore_islands(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                           const ViewportCamera& camera, const IslandColours& colours) {
  const IslandFacetContext facets = IslandFacetContext::for_pass(camera, screen, view_of(world).camera_under_water);
  const IslandSpireContext spires{world, screen, camera};
  const Vec3f eye = camera.eye();
  for (std::size_t index = 0; index < ISLANDS.size(); ++index) {
    const Island& is = ISLANDS[index];
    const f32 d = std::hypot(eye.x - is.centre_x, eye.z - is.centre_z);
    if (d > kIslandReach) continue;
    // At distance 1000 the factor is 1 / 1.52 = 0.66, at the reach of 2350 it is 0.45.
    const f32 fade = clamp(1.0f / (1.0f + 0.00052f * d), 0.24f, 1.0f);
    const std::array<Rgba, 4> tone = {scale_colour(colours.tone3, fade), scale_colour(colours.cyan, fade),
                                      scale_colour(colours.green, fade), scale_colour(colours.magenta, fade)};
    auto ring = [&](int count, Vec3f apex, Rgba second, auto&& point) {
      // The modulo closes the ring. The point function must return the same corner for the same k,
      // or neighbouring facets would not meet.
      for (int k = 0; k < count; ++k)
        draw_island_facet(facets, list, point(k), point((k + 1) % count), apex, tone[T3], second);
    };
    auto theta = [](int k, int count) { return 2.0f * kPi * static_cast<f32>(k) / static_cast<f32>(count); };
    if (index == 0) {
      ring(9, {is.centre_x - 2.2f, is.peak, is.centre_z + 1.4f}, tone[Cyan], [&](int k) {
        const f32 th = theta(k, 9);
        // Two waves vary the radius between 0.64 and 1.24, which makes the coastline irregular.
        const f32 r = 0.94f + 0.18f * std::cos(3.0f * th + 0.65f) + 0.12f * std::sin(5.0f * th - 0.9f);
        return Vec3f{is.centre_x + is.radius_x * r * std::cos(th), 0.06f, is.centre_z + is.radius_z * r * std::sin(th)};
      });
    } else if (index == 1) {
      ring(12, {is.centre_x + 3.5f, is.peak, is.centre_z + 2.0f}, tone[Green], [&](int k) {
        const f32 th = theta(k, 12);
        const f32 r = 0.95f + 0.14f * std::sin(2.0f * th - 0.4f) + 0.08f * std::cos(4.0f * th);
        const f32 u = is.radius_x * r * std::cos(th);
        // The half with negative sine is stretched and the other flattened. Both give 0 where the
        // sine is 0, so the outline has no step.
        const f32 v = is.radius_z * r * std::sin(th) * (std::sin(th) < 0.0f ? 1.14f : 0.96f);
        return Vec3f{is.centre_x + 0.93376637f * u - 0.35788324f * v, 0.05f,
                     is.centre_z + 0.35788324f * u + 0.93376637f * v};
      });
    } else {
      ring(7, island2_point(is, -8.5f, -2.0f, is.peak), tone[Cyan], [&](int k) {
        const f32 th = theta(k, 7);
        return island2_point(is, 12.5f * std::cos(th) - 8.5f, 10.5f * std::sin(th) - 2.0f, 0.06f);
      });
      // The second, lower cone overlaps the first: their centres are 18.3 apart along u, their
      // half widths there 12.5 and 10.
      ring(7, island2_point(is, 9.8f, 2.5f, 0.72f * is.peak), tone[Magenta], [&](int k) {
        const f32 th = theta(k, 7);
        return island2_point(is, 10.0f * std::cos(th) + 9.8f, 8.8f * std::sin(th) + 2.5f, 0.06f);
      });
    }
    for (std::size_t s = 0; s < kSpireCounts[index]; ++s) {
      const SpireRow& row = kSpires[index][s];
      const IslandSpire spire{row.height, row.radius, row.lean_x, row.lean_z, row.twist, row.broken,
                              tone[row.c1],  tone[row.c2],  tone[row.c3],  row.count};
      draw_island_spire(spires, list, is.centre_x + row.dx, is.centre_z + row.dz, spire);
    }
  }
}

}  // namespace talvo
