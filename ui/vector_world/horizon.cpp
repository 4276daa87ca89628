/*
 * Draws a ring of 96 chords and a ridge silhouette of 13 profile points, both built anew around
 * the eye on each call, so walking brings neither closer. Their lines share one path of view
 * transform, near clip and perspective, while the ridge's black faces are clipped as polygons. The
 * ring goes straight to the painter; the ridge goes into the line list with fixed depths that set
 * the order of its parts.
 */
#include "ui/vector_world/horizon.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<Rgba, 4> kHorizonColours = {
    Rgba{85, 10, 14, 255}, Rgba{85, 10, 14, 255}, Rgba{110, 17, 57, 255}, Rgba{92, 69, 24, 255}};
constexpr std::array<Rgba, 4> kRidgeColours = {
    Rgba{155, 28, 38, 255}, Rgba{155, 28, 38, 255}, Rgba{210, 38, 135, 255}, Rgba{156, 118, 48, 255}};

constexpr f32 kHorizonRange = 60000.0f;
constexpr int kHorizonSegments = 96;

// One vertex of the skyline. Positive azimuths lie toward -x, and crease marks a vertex from which
// a line runs down the face.
struct RidgePoint {
  f32 azimuth;    // offset from due south, radians
  f32 elevation;  // radians
  bool crease;
};
constexpr std::array<RidgePoint, 13> kRidgeProfile = {{
    {-1.16f, 0.0f, false},
    {-0.94f, 0.036f, true},
    {-0.72f, 0.068f, false},
    {-0.51f, 0.064f, true},
    {-0.29f, 0.088f, true},
    {-0.11f, 0.074f, false},
    {0.04f, 0.079f, true},
    {0.21f, 0.062f, false},
    {0.42f, 0.094f, true},
    {0.64f, 0.054f, false},
    {0.84f, 0.071f, true},
    {1.02f, 0.032f, false},
    {1.18f, 0.0f, false},
}};

constexpr f32 kRidgeRange = 12000.0f;
constexpr f32 kRidgeFillDepth = 12000.0f;
// Both line depths are a little less than the fill's, so by depth the creases lie in front of the
// black faces and the crest in front of both.
constexpr f32 kRidgeCrestDepth = 11996.0f;
constexpr f32 kRidgeCreaseDepth = 11997.0f;
constexpr f32 kRidgeCull = 48.0f;

// A point `distance` out along azimuth a + pi (a = 0 is -z), at height y.
Vec3f along_azimuth(Vec3f eye, f32 a, f32 distance, f32 y) {
  const f32 alpha = a + std::numbers::pi_v<f32>;
  return {eye.x + distance * std::sin(alpha), y, eye.z + distance * std::cos(alpha)};
}

// View transform, near clip and perspective; no fog.
std::optional<std::pair<PaintPoint, PaintPoint>> project_plain(const ViewportScreen& screen,
                                                               const ViewportCamera& camera, Vec3f a, Vec3f b) {
  const std::optional<ViewSegment> s = clip_segment_near(camera.to_view(a), camera.to_view(b));
  if (!s) return std::nullopt;
  return std::pair{perspective(screen, s->a), perspective(screen, s->b)};
}

// Pushes one fill triangle of a span as black screen triangles.
void push_ridge_fill(ViewportLineList& list, const ViewportScreen& screen, const ViewportCamera& camera,
                     const std::array<Vec3f, 3>& corners) {
  const std::array<ViewPoint, 3> view = {camera.to_view(corners[0]), camera.to_view(corners[1]),
                                         camera.to_view(corners[2])};
  int in_front = 0;
  // A corner exactly on the near plane does not count as in front, so its triangle goes through
  // the clipper.
  for (const ViewPoint& p : view) in_front += p.z > kNearDepth ? 1 : 0;
  if (in_front == 0) return;
  // Cutting a triangle with one plane leaves at most four corners, so five places are enough.
  std::array<ViewPoint, 5> kept;
  std::size_t m = 3;
  if (in_front == 3)
    std::copy(view.begin(), view.end(), kept.begin());
  else
    m = clip_polygon_near(view, kept);
  if (m < 3) return;
  std::array<PaintPoint, 5> q;
  for (std::size_t j = 0; j < m; ++j) q[j] = perspective(screen, kept[j]);
  const ViewportRect cull = screen.rect().grown(kRidgeCull);
  // Fans out from corner 0: four corners give the triangles 0-1-2 and 0-2-3.
  for (std::size_t j = 2; j < m; ++j) {
    const std::optional<ScreenTriangle> t = clip_screen_triangle(q[0], q[j - 1], q[j], cull);
    if (!t) continue;
    const std::array<PaintPoint, 3> pts = {t->p0, t->p1, t->p2};
    list.push_polygon(kRidgeFillDepth, pts, 1.0f, kBlack, kBlack);
  }
}

}  // namespace

void draw_horizon(Painter& painter, const ViewportScreen& screen, Vec3f eye, ViewportPalette palette, f32 brightness,
                  const ViewportCamera& camera) {
  const Rgba colour = scale_colour(kHorizonColours[palette_index(palette)], clamp(0.88f * brightness, 0.0f, 1.0f));
  // The ring sits lower over the coast: the m term is gone north of z 2180.
  const f32 s = clamp((eye.z - 1960.0f) / 220.0f, 0.0f, 1.0f);
  // m falls from 0.72 at z 1960 or less to 0 at z 2180 or more; halfway, at z 2070, it is 0.36.
  const f32 m = 0.72f * (1.0f - smoothstep(s));
  // With the eye at height 10 and m = 0.72 this gives 10 + 11.54 * (0.72 - 9.6), about -92.5.
  // Losing the m term lowers the ring by about 8.3.
  const f32 h = eye.y + 11.5384617f * (m - 0.96f * eye.y);
  std::array<Vec3f, kHorizonSegments> ring;
  for (int i = 0; i < kHorizonSegments; ++i) {
    const f32 a = 2.0f * std::numbers::pi_v<f32> * static_cast<f32>(i) / static_cast<f32>(kHorizonSegments);
    ring[i] = {eye.x + kHorizonRange * std::sin(a), h, eye.z + kHorizonRange * std::cos(a)};
  }
  // The modulo joins the last point to the first and so closes the ring.
  for (std::size_t i = 0; i < ring.size(); ++i)
    if (auto seg = project_plain(screen, camera, ring[i], ring[(i + 1) % ring.size()]))
      painter.line(seg->first, seg->second, colour, 1.0f);
}

void draw_far_ridge(bool under_water, ViewportLineList& list, const ViewportScreen& screen, Vec3f eye,
                    ViewportPalette palette, f32 brightness, const ViewportCamera& camera) {
  // Written as a negated comparison so that a NaN brightness also returns here.
  if (!(brightness > 0.02f) || under_water || eye.z > 1950.0f) return;
  const Rgba q = kRidgeColours[palette_index(palette)];
  const Rgba crest = scale_colour(q, nan_min(0.56f * brightness, 1.0f));
  const Rgba crease = scale_colour(lighten_colour(q, 0.12f), nan_min(0.44f * brightness, 1.0f));

  // Base and top points of every profile point.
  std::array<Vec3f, kRidgeProfile.size()> base, top;
  for (std::size_t u = 0; u < kRidgeProfile.size(); ++u) {
    const RidgePoint& r = kRidgeProfile[u];
    // The factor and the drop are the cosine and sine of 0.008 radians times the range, so the
    // base lies just below eye level at the same distance of 12000 as the tops.
    base[u] = along_azimuth(eye, r.azimuth, kRidgeRange * 0.999968f, eye.y - 95.99898f);
    const f32 alpha = r.azimuth + std::numbers::pi_v<f32>;
    top[u] = {eye.x + kRidgeRange * std::cos(r.elevation) * std::sin(alpha), eye.y + kRidgeRange * std::sin(r.elevation),
              eye.z + kRidgeRange * std::cos(r.elevation) * std::cos(alpha)};
  }
  for (std::size_t u = 0; u + 1 < kRidgeProfile.size(); ++u) {
    // Each span is a quad split along the diagonal from base[u] to top[u + 1]. The fill is pushed
    // even when the crest is too dark to draw.
    push_ridge_fill(list, screen, camera, {base[u], base[u + 1], top[u + 1]});
    push_ridge_fill(list, screen, camera, {base[u], top[u + 1], top[u]});
    if (!too_dark_to_draw(crest))
      if (auto seg = project_plain(screen, camera, top[u], top[u + 1]))
        list.push_segment(kRidgeCrestDepth, seg->first, seg->second, 1.05f, crest);
    if (u >= 1 && kRidgeProfile[u].crease && !too_dark_to_draw(crease)) {
      // The foot lies 0.045 radians further round than its top, about 540 units sideways, which
      // makes the crease slant.
      const Vec3f foot =
          along_azimuth(eye, kRidgeProfile[u].azimuth + 0.045f, kRidgeRange * 0.999998f, eye.y - 23.9999866f);
      if (auto seg = project_plain(screen, camera, top[u], foot))
        list.push_segment(kRidgeCreaseDepth, seg->first, seg->second, 1.0f, crease);
    }
  }
}

}  // namespace talvo
