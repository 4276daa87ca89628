#pragma once
// The one pinhole camera of the world view: world points to view space, the
// near clip at view depth 0.25, the perspective, and the segment projections
// with their depth fog (project_segment), distance fade
// (project_segment_faded) and immediate overlay (project_segment_overlay).
#include <optional>

#include "base/types.hpp"
#include "client/world/viewport_rect.hpp"
#include "ui/vector_world/geometry.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

// The nearest view depth that is drawn.
inline constexpr f32 kNearDepth = 0.25f;

// The screen mapping of a pass: the viewport rectangle, the focal length in
// pixels and the centre y (the centre x is the middle of left and right).
struct ViewportScreen {
  f32 left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  f32 focal = 180.0f;
  f32 centre_y = 0.0f;

  // f = max(0.56 width, 180); centre y the middle of top and bottom.
  static ViewportScreen for_viewport(ViewportRect r);
  f32 centre_x() const { return 0.5f * (left + right); }
  ViewportRect rect() const { return {left, top, right, bottom}; }
};

// The colour scheme byte.
enum class ViewportPalette : u8 { Tactical = 0, PureRed = 1, Electric = 2, Oasis = 3 };
// Index into a drawer's table of four colours.
constexpr std::size_t palette_index(ViewportPalette p) { return static_cast<std::size_t>(p) % 4; }

// View space: x right, y up, z the view depth.
struct ViewPoint {
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};
inline f32 length(ViewPoint p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Eye, yaw and pitch of the pass, read by every drawer. Yaw turns about the
// vertical: forward (sin yaw, 0, cos yaw), right (cos yaw, 0, -sin yaw);
// positive pitch looks up. The sines and cosines are taken once here.
class ViewportCamera {
 public:
  ViewportCamera(Vec3f eye, f32 yaw, f32 pitch)
      : eye_(eye), yaw_(yaw), pitch_(pitch), cy_(std::cos(yaw)), sy_(std::sin(yaw)), cp_(std::cos(pitch)),
        sp_(std::sin(pitch)) {}

  Vec3f eye() const { return eye_; }
  f32 yaw() const { return yaw_; }
  f32 pitch() const { return pitch_; }

  ViewPoint to_view(Vec3f p) const {
    const f32 dx = p.x - eye_.x, dy = p.y - eye_.y, dz = p.z - eye_.z;
    const f32 x = dx * cy_ - dz * sy_;
    const f32 f = dx * sy_ + dz * cy_;
    return {x, dy * cp_ - f * sp_, f * cp_ + dy * sp_};
  }

 private:
  Vec3f eye_;
  f32 yaw_, pitch_;
  f32 cy_, sy_, cp_, sp_;
};

// A segment in view space after the near clip.
struct ViewSegment {
  ViewPoint a, b;
};

// Dropped when both ends lie at depth 0.25 or nearer, or when one end is in
// front of it and the two depths differ by less than 1e-6; otherwise the
// near end is moved along the segment to depth 0.25.
std::optional<ViewSegment> clip_segment_near(ViewPoint a, ViewPoint b);

// (cx + f x / z, cy - f y / z).
inline PaintPoint perspective(const ViewportScreen& s, ViewPoint p) {
  return {s.centre_x() + s.focal * p.x / p.z, s.centre_y - s.focal * p.y / p.z};
}

// Projects a world segment, fogs its colour by the view depth of its
// midpoint (k = 1 / (depth fog + 1)) and pushes it as a Segment at the
// distance of that midpoint; under water the colour is tinted by that
// distance. Nothing is pushed for a hidden segment or one darkened to at
// most 2 in every channel.
void project_segment(bool under_water, ViewportLineList& list, const ViewportScreen& screen,
                     const ViewportCamera& camera, Vec3f p0, Vec3f p1, Rgba colour, f32 fog, f32 width);

// The same with a distance fade instead of the fog, for near structures:
// never below `floor` within 250 units, gone from 285 on; pushed at the
// distance plus `depth_bias` (at least 0.1).
void project_segment_faded(bool under_water, ViewportLineList& list, const ViewportScreen& screen,
                           const ViewportCamera& camera, Vec3f p0, Vec3f p1, Rgba colour, f32 floor,
                           f32 depth_bias, f32 width);

// Projection and fog of project_segment, painted at once (no depth, no
// under-water tint): for drawing over the sorted scene.
void project_segment_overlay(Painter& painter, const ViewportScreen& screen, const ViewportCamera& camera, Vec3f p0,
                             Vec3f p1, Rgba colour, f32 fog, f32 width);

}  // namespace talvo
