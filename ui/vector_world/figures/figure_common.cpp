/*
 * Supplies the steps that figure drawers share, from world positions to line segments, name tags
 * and click rectangles. A drawer builds a BodyFrame from its scene, sends segments through it,
 * then projects an anchor point and uses that projection to decide on the tag and the pick. The
 * pick functions return nothing when the figure offers no usable rectangle. Nothing is remembered
 * between calls: animation comes from the world clock, and output goes to the line list or the
 * return value.
 */
#include "ui/vector_world/figures/figure_common.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/unicode.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_view.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

// Room for a targeted tag: the name and its six marker bytes.
constexpr std::size_t kTargetedTagRoom = 160;

// The longest prefix of whole characters within max_bytes.
std::size_t utf8_cut(std::string_view text, std::size_t max_bytes) {
  // With 154 bytes allowed, a three-byte character starting at 153 would end at 156, so the cut
  // falls at 153.
  std::size_t at = 0;
  while (at < text.size()) {
    // An invalid byte counts as one character.
    const std::optional<Utf8Char> c = decode_utf8_char(text, at);
    // A failed decode still moves on by one byte, so malformed text cannot stall the loop.
    const std::size_t step = c ? c->length : 1;
    if (at + step > max_bytes) break;
    at += step;
  }
  return at;
}

}  // namespace

// The result refers to the scene's line list, screen and camera, so it must not outlive them. The
// initialisers are positional and have to follow BodyFrame's field order.
BodyFrame body_frame(const FigureScene& scene) {
  return {view_of(scene.world).world_clock, view_of(scene.world).camera_under_water, scene.lines, scene.screen, scene.palette,
          scene.camera};
}

// Only the plane position comes from the model frame. The base height is ignored, so on a slope
// each point gets the height of the ground beneath it.
Vec3f ModelFrame::on_ground(f32 r, f32 lift, f32 f) const {
  const Vec3f p = at(r, 0.0f, f);
  return {p.x, ground_height(p.x, p.z) + lift, p.z};
}

bool is_targeted(const VectorWorld& world, const WorldTarget& own) {
  const std::optional<WorldTarget>& target = lists_of(world).target;
  return target && *target == own;
}

// The checks run from the highest creature down. For operator level 30 the threshold is 10:
// creature 33 is red, 31 yellow, 30 white, 20 blue and 19 green. The floor of 4 means an operator
// at level 5 or lower never sees green.
Rgba level_colour(i32 operator_level, i32 creature_level) {
  const i32 a = std::max(operator_level, 1);
  const i32 b = std::max(creature_level, 1);
  const i32 threshold = std::max(4, a / 3);
  if (b - a > 2) return {255, 42, 60, 255};
  if (b - a >= 1) return {245, 209, 52, 255};
  if (b == a) return {234, 239, 247, 255};
  if (a - b > threshold) return {36, 216, 100, 255};
  return {62, 166, 255, 255};
}

WorldPoint viewer_point(const FigureScene& scene, EyeReach reach) {
  const WorldPoint eye = view_of(scene.world).camera_eye;
  const f32 dx = std::fabs(eye.x - scene.eye_x), dz = std::fabs(eye.z - scene.eye_z);
  // The two reaches differ only when an axis is exactly 2.5 away. The stored eye keeps its own
  // height, while the fallback takes its height from the terrain.
  const bool near = reach == EyeReach::UpTo ? (dx <= 2.5f && dz <= 2.5f) : (dx < 2.5f && dz < 2.5f);
  if (near) return eye;
  return {scene.eye_x, ground_height(scene.eye_x, scene.eye_z) + 1.65f, scene.eye_z};
}

bool visible_from_avatar(const FigureScene& scene, WorldPoint point, EyeReach reach) {
  const WorldPoint feet{avatar_of(scene.world).avatar_x, avatar_height(scene.world), avatar_of(scene.world).avatar_z};
  return mutually_visible(viewer_point(scene, reach), feet, point);
}

// The ground is sampled once, at the centre, so the ring stays level on a slope.
void draw_target_ring(const BodyFrame& frame, f32 x, f32 z, const TargetRing& ring) {
  constexpr f32 kTurn = 2.0f * std::numbers::pi_v<f32>;
  const f32 y = ground_height(x, z) + ring.lift;
  auto point = [&](int i) {
    const f32 a = kTurn * static_cast<f32>(i) / 8.0f + ring.spin * frame.t;
    return Vec3f{x + ring.radius * std::cos(a), y, z + ring.radius * std::sin(a)};
  };
  Vec3f prev = point(0);
  // Point 8 lies a full turn after point 0, so running to 8 inclusive closes the ring.
  for (int i = 1; i <= 8; ++i) {
    const Vec3f next = point(i);
    frame.segment(prev, next, ring.colour, ring.fog, ring.width);
    prev = next;
  }
}

// The screen point is computed whatever the depth, so callers test view.z before relying on it.
// The distance is the straight length from the eye, not the depth.
ProjectedPoint project_point(const ViewportScreen& screen, const ViewportCamera& camera, Vec3f p) {
  ProjectedPoint out;
  out.view = camera.to_view(p);
  out.distance = length(out.view);
  out.screen = perspective(screen, out.view);
  return out;
}

void push_name_tag(ViewportLineList& lines, std::string_view name, bool targeted, PaintPoint anchor, f32 size,
                   Rgba colour, f32 distance, f32 depth_offset) {
  // Built on the stack: the list copies the text into its pool. A name too
  // long for it is cut between characters, so the marker always shows.
  std::array<char, kTargetedTagRoom> buffer;
  std::string_view text = name;
  if (targeted) {
    // The two markers take three bytes each, which leaves 154 of the 160 for the name. The longest
    // tag fills the buffer exactly, and the view carries its length, so no terminator is needed.
    const std::string_view kept = name.substr(0, utf8_cut(name, buffer.size() - 6));
    char* out = buffer.data();
    out = std::copy_n(">> ", 3, out);
    out = std::copy(kept.begin(), kept.end(), out);
    out = std::copy_n(" <<", 3, out);
    text = std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
  }
  lines.push_text(nan_max(distance - depth_offset, 0.1f), FontFamily::Monospace, size, text, anchor,
                  TextAlign::Centre, TextAlign::End, colour);
}

void push_creature_tag(const BodyFrame& fr, const BodyState& body, Vec3f at, std::string_view name,
                       const CreatureTag& tag, Rgba colour) {
  const ProjectedPoint anchor = project_point(fr.screen, fr.camera, at);
  // A tag whose window is left at zero never shows. At depth 50 with fog 0.014 the colour is
  // scaled by 1 / 1.7, about 0.59.
  if (anchor.view.z > tag.near_limit && anchor.view.z < tag.window && inside(fr.screen, anchor.screen))
    push_name_tag(fr.lines, name, body.targeted, anchor.screen, tag.size,
                  scale_colour(colour, nan_min(1.0f, 1.0f / (1.0f + tag.fog * anchor.view.z))), anchor.distance);
}

std::optional<FigurePick> anchor_pick(const ViewportScreen& screen, const ProjectedPoint& anchor,
                                      const ProjectedPoint& foot, const AnchorPickRule& rule, WorldTarget target) {
  // Written as a negated comparison so that a NaN depth is rejected too.
  if (!(foot.view.z > kNearDepth)) return std::nullopt;
  // With k 0.68 and a focal length of 700, depth 10 gives 47.6, depth 4 is held at 94 and depth 40
  // is raised to 16 under the default limits.
  const f32 w = clamp(rule.k * screen.focal / anchor.view.z, rule.min_half_width, rule.max_half_width);
  const f32 ay = anchor.screen.y;
  const f32 fy = foot.screen.y;
  // A foot that does not project leaves the anchor on both sides.
  const f32 top = std::isnan(fy) ? ay : std::min(ay, fy);
  const f32 bottom = std::isnan(fy) ? ay : std::max(ay, fy);
  FigurePick pick{std::move(target), anchor.screen.x - w, top - rule.top_pad, anchor.screen.x + w,
                  bottom + rule.bottom_pad, anchor.view.z};
  if (!overlaps_viewport(screen, pick.x0, pick.y0, pick.x1, pick.y1)) return std::nullopt;
  return pick;
}

std::optional<FigurePick> body_pick(const BodyFrame& frame, std::span<const Vec3f> points, const BodyPickRule& rule,
                                    PickDepthFrom from, WorldTarget target) {
  // NaN stands for "no value yet": the first usable coordinate replaces it.
  f32 left = NAN, top = NAN, right = NAN, bottom = NAN;
  bool any = false;
  f32 first_depth = NAN, nearest = NAN;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ViewPoint v = frame.camera.to_view(points[i]);
    // Recorded before the depth test, so the first point sets the rank even when it adds nothing
    // to the box.
    if (i == 0) first_depth = v.z;
    if (!(v.z > 0.35f && v.z < rule.max_depth)) continue;
    any = true;
    nearest = nan_min(nearest, v.z);
    const PaintPoint p = perspective(frame.screen, v);
    // fmin and fmax skip NaN coordinates.
    left = nan_min(left, p.x);
    right = nan_max(right, p.x);
    top = nan_min(top, p.y);
    bottom = nan_max(bottom, p.y);
  }
  if (!any) return std::nullopt;
  const f32 z0 = from == PickDepthFrom::FirstPoint ? first_depth : nearest;
  // The divisor is at least 1, so a first point close to or behind the eye gives the largest
  // margin instead of a negative or unbounded one.
  const f32 pad = clamp(rule.margin_k * frame.screen.focal / nan_max(z0, 1.0f), rule.margin_min, rule.margin_max);
  FigurePick pick{std::move(target), left - pad, top - pad, right + pad, bottom + pad, z0};
  if (!overlaps_viewport(frame.screen, pick.x0, pick.y0, pick.x1, pick.y1)) return std::nullopt;
  return pick;
}

}  // namespace talvo
