/*
 * Turns world segments into lines on the screen. Each projection moves both ends to view space,
 * clips them at the near depth and takes its brightness from the midpoint of what remains. The
 * division by depth comes last, so it works on ends that the clip has already brought to
 * kNearDepth or beyond. Two projections push into the line list through a shared helper; the third
 * paints at once.
 */
#include "ui/vector_world/projection.hpp"

#include <cmath>

#include "ui/vector_world/render_colour.hpp"

namespace talvo {

ViewportScreen ViewportScreen::for_viewport(ViewportRect r) {
  return {r.left, r.top, r.right, r.bottom, nan_max(0.56f * (r.right - r.left), 180.0f), 0.5f * (r.top + r.bottom)};
}

std::optional<ViewSegment> clip_segment_near(ViewPoint a, ViewPoint b) {
  // An end exactly at 0.25 counts as hidden here, so a segment lying in the near plane is dropped,
  // while one that only starts there passes unchanged.
  if (a.z <= kNearDepth && b.z <= kNearDepth) return std::nullopt;
  if (a.z < kNearDepth || b.z < kNearDepth) {
    if (std::fabs(b.z - a.z) < 1e-6f) return std::nullopt;
    // These references alias the parameters: writing through near changes a or b in place and
    // keeps their order.
    ViewPoint& near = a.z < kNearDepth ? a : b;
    const ViewPoint& far = a.z < kNearDepth ? b : a;
    // With depths 0.05 and 1.05, t is 0.2, so an x running from 0 to 10 is cut at 2.
    const f32 t = (kNearDepth - near.z) / (far.z - near.z);
    near = {near.x + (far.x - near.x) * t, near.y + (far.y - near.y) * t, kNearDepth};
  }
  return ViewSegment{a, b};
}

namespace {

ViewPoint midpoint(const ViewSegment& s) {
  return {0.5f * (s.a.x + s.b.x), 0.5f * (s.a.y + s.b.y), 0.5f * (s.a.z + s.b.z)};
}

f32 fog_factor(f32 view_depth, f32 fog) { return clamp(1.0f / (nan_max(view_depth, 0.0f) * fog + 1.0f), 0.0f, 1.0f); }

void push_if_visible(bool under_water, ViewportLineList& list, const ViewportScreen& screen, const ViewSegment& s,
                     Rgba colour, f32 tint_distance, f32 depth, f32 width) {
  // The tint comes before the darkness test, so a segment blackened by the water is dropped too.
  if (under_water) colour = water_depth_tint(colour, tint_distance);
  if (too_dark_to_draw(colour)) return;
  list.push_segment(depth, perspective(screen, s.a), perspective(screen, s.b), width, colour);
}

}  // namespace

void project_segment(bool under_water, ViewportLineList& list, const ViewportScreen& screen,
                     const ViewportCamera& camera, Vec3f p0, Vec3f p1, Rgba colour, f32 fog, f32 width) {
  const std::optional<ViewSegment> s = clip_segment_near(camera.to_view(p0), camera.to_view(p1));
  if (!s) return;
  const ViewPoint m = midpoint(*s);
  const f32 depth = length(m);
  push_if_visible(under_water, list, screen, *s, scale_colour(colour, fog_factor(m.z, fog)), depth, depth, width);
}

void project_segment_faded(bool under_water, ViewportLineList& list, const ViewportScreen& screen,
                           const ViewportCamera& camera, Vec3f p0, Vec3f p1, Rgba colour, f32 floor,
                           f32 depth_bias, f32 width) {
  const std::optional<ViewSegment> s = clip_segment_near(camera.to_view(p0), camera.to_view(p1));
  if (!s) return;
  const f32 d = length(midpoint(*s));
  const f32 c = 1.0f / (0.000085f * d * d + 0.0115f * d + 1.0f);
  // Full up to 175 and zero from 215, where floor takes over; far then fades even the floor, to
  // half at 267.5.
  const f32 near = 1.0f - smoothstep(clamp((d - 175.0f) / 40.0f, 0.0f, 1.0f));
  const f32 far = 1.0f - clamp((d - 250.0f) / 35.0f, 0.0f, 1.0f);
  const f32 k = clamp(far * nan_max(c * near, floor), 0.0f, 1.0f);
  push_if_visible(under_water, list, screen, *s, scale_colour(colour, k), d, nan_max(d + depth_bias, 0.1f), width);
}

void project_segment_overlay(Painter& painter, const ViewportScreen& screen, const ViewportCamera& camera, Vec3f p0,
                             Vec3f p1, Rgba colour, f32 fog, f32 width) {
  const std::optional<ViewSegment> s = clip_segment_near(camera.to_view(p0), camera.to_view(p1));
  if (!s) return;
  const Rgba c = scale_colour(colour, fog_factor(midpoint(*s).z, fog));
  if (too_dark_to_draw(c)) return;
  painter.line(perspective(screen, s->a), perspective(screen, s->b), c, width);
}

}  // namespace talvo
