#pragma once
// What every figure drawer shares: the frame it draws into, model space,
// the colour tables and pulses, culling, the target ring, the level colour
// of creature tags, name tags and the two pick rectangle rules.
//
// Drawers keep no state between frames. Segments go straight into the
// pass's line list and picks are appended to a list the caller owns, so a
// warm frame allocates nothing; tag texts are copied into the list's pool.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/world/world_target.hpp"
#include "proto/regions.hpp"
#include "ui/vector_world/geometry.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

using FigurePick = ScreenPick<WorldTarget>;
using FigurePicks = std::vector<FigurePick>;

// [SECTION] Colour tables, one row per palette

inline constexpr std::array<Rgba, 4> kPaletteLine = {{{145, 28, 36}, {145, 28, 36}, {255, 42, 133}, {200, 155, 60}}};
inline constexpr std::array<Rgba, 4> kPaletteShade = {{{145, 28, 36}, {145, 28, 36}, {182, 52, 114}, {158, 122, 54}}};
inline constexpr std::array<Rgba, 4> kPaletteAccent = {{{240, 155, 0}, {255, 55, 55}, {255, 150, 52}, {232, 172, 54}}};
inline constexpr std::array<Rgba, 4> kPaletteSignal = {{{16, 190, 108}, {225, 28, 40}, {0, 240, 255}, {46, 158, 91}}};
// The guards' armour and the ground items' marker colour.
inline constexpr std::array<Rgba, 4> kArmourColour = {{{225, 28, 40}, {225, 28, 40}, {255, 42, 133}, {208, 162, 64}}};

inline Rgba palette_colour(const std::array<Rgba, 4>& table, ViewportPalette p) { return table[palette_index(p)]; }

// [SECTION] Frames

// Everything a list drawer reads besides its records.
struct FigureScene {
  const VectorWorld& world;
  ViewportLineList& lines;
  const ViewportScreen& screen;
  f32 eye_x = 0.0f, eye_z = 0.0f;  // every cull distance is measured from here
  i32 operator_level = 1;           // only creature tags use it
  ViewportPalette palette = ViewportPalette::Tactical;
  const ViewportCamera& camera;
};

// What a body drawer needs of the frame.
struct BodyFrame {
  f32 t = 0.0f;  // the world clock
  bool under_water = false;
  ViewportLineList& lines;
  const ViewportScreen& screen;
  ViewportPalette palette = ViewportPalette::Tactical;
  const ViewportCamera& camera;

  void segment(Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) const {
    project_segment(under_water, lines, screen, camera, a, b, colour, fog, width);
  }
};

BodyFrame body_frame(const FigureScene& scene);

// The per-creature values every body takes.
struct BodyState {
  f32 x = 0.0f, z = 0.0f, yaw = 0.0f;
  f32 gait = 0.0f;  // walk phase
  f32 ground_speed = 0.0f;
  bool aggro = false;
  f32 hit_flash = 0.0f;
  f32 strike = 0.0f;
  f32 seed = 0.0f;  // keeps neighbours out of step
  WorldTarget target;
  bool targeted = false;
  Rgba tag_colour;
};

// [SECTION] Model space

// A figure's base point and facing: model points (right, up, forward) land
// at (X + r cos + f sin, Y + u, Z - r sin + f cos).
struct ModelFrame {
  Vec3f base;
  f32 c = 1.0f, s = 0.0f;  // cos and sin of the yaw

  ModelFrame(Vec3f base_point, f32 yaw) : base(base_point), c(std::cos(yaw)), s(std::sin(yaw)) {}
  Vec3f at(f32 r, f32 u, f32 f) const { return {base.x + r * c + f * s, base.y + u, base.z - r * s + f * c}; }
  // The plane point of a model offset, standing on its own ground.
  Vec3f on_ground(f32 r, f32 lift, f32 f) const;
  Vec3f forward() const { return {s, 0.0f, c}; }
  Vec3f right() const { return {c, 0.0f, -s}; }
};

// [SECTION] Small rules

// Only a squared distance greater than R² culls.
inline bool beyond_cull(f32 x, f32 z, f32 eye_x, f32 eye_z, f32 radius) {
  const f32 dx = x - eye_x, dz = z - eye_z;
  return dx * dx + dz * dz > radius * radius;
}

// min(1, a + b |sin(omega t)|).
inline f32 pulse(f32 a, f32 b, f32 omega, f32 t) { return nan_min(1.0f, a + b * std::fabs(std::sin(omega * t))); }

// The level colour of creature tags and rings; levels below 1 count as 1.
Rgba level_colour(i32 operator_level, i32 creature_level);

// A figure is targeted when the current target equals its own value.
bool is_targeted(const VectorWorld& world, const WorldTarget& own);

// How near the stored eye must lie to the cull eye to stand for it: up to
// 2.5 on both axes, or strictly below 2.5 (the corpses and relay mobs).
enum class EyeReach : u8 { UpTo, Below };
// The eye point a visibility test starts from: the stored eye when it lies
// within 2.5 of the cull eye on both axes, else a standing eye there.
WorldPoint viewer_point(const FigureScene& scene, EyeReach reach = EyeReach::UpTo);
// Whether the avatar and the viewer can see a thing at `point`.
bool visible_from_avatar(const FigureScene& scene, WorldPoint point, EyeReach reach = EyeReach::UpTo);

struct TargetRing {
  f32 radius = 0.0f;
  f32 lift = 0.0f;   // above the ground at the centre
  f32 spin = 0.0f;   // angle offset per second
  Rgba colour;       // already pulsed
  f32 fog = 0.0f;
  f32 width = 0.0f;
};
// 8 chords on a circle around (x, z), turning with the world clock.
void draw_target_ring(const BodyFrame& frame, f32 x, f32 z, const TargetRing& ring);

// [SECTION] Tags and picks

// A world point seen from the camera: view space and, when it lies in
// front of the near plane, its screen point.
struct ProjectedPoint {
  ViewPoint view;
  PaintPoint screen;
  f32 distance = 0.0f;  // from the eye
};
ProjectedPoint project_point(const ViewportScreen& screen, const ViewportCamera& camera, Vec3f p);

inline bool inside(const ViewportScreen& s, PaintPoint p) {
  return p.x >= s.left && p.x <= s.right && p.y >= s.top && p.y <= s.bottom;
}

// Pushes "name" or ">> name <<" as a monospace text item with its bottom
// centre on the anchor, at depth = distance - offset (at least 0.1).
void push_name_tag(ViewportLineList& lines, std::string_view name, bool targeted, PaintPoint anchor, f32 size,
                   Rgba colour, f32 distance, f32 depth_offset = 0.05f);

// A creature's name tag: its text size, the view depths it shows between
// (the far end already chosen for targeted or not) and how fast it dims with
// depth, as 1 / (1 + fog Z).
struct CreatureTag {
  f32 size = 9.0f;
  f32 near_limit = 0.6f;
  f32 window = 0.0f;
  f32 fog = 0.014f;
};
// Pushes the tag anchored at `at` when the anchor lies within the depths and
// on screen, in `colour` dimmed by depth.
void push_creature_tag(const BodyFrame& frame, const BodyState& body, Vec3f at, std::string_view name,
                       const CreatureTag& tag, Rgba colour);

// A rectangle counts only when it overlaps the viewport (edges touching).
inline bool overlaps_viewport(const ViewportScreen& s, f32 left, f32 top, f32 right, f32 bottom) {
  return right >= s.left && left <= s.right && bottom >= s.top && top <= s.bottom;
}

// The anchor rule of the NPC figures: a box of half width
// clamp(k f / Z, 16, max_half_width) around the anchor's x, from the higher
// of anchor and foot less `top_pad` to the lower plus `bottom_pad`.
struct AnchorPickRule {
  f32 k = 0.68f;
  f32 min_half_width = 16.0f;
  f32 max_half_width = 94.0f;
  f32 top_pad = 12.0f;
  f32 bottom_pad = 6.0f;
};
// None unless the foot lies deeper than 0.25 and the box overlaps the
// viewport; the rank is the anchor's depth. The caller checks the anchor's
// depth window first.
std::optional<FigurePick> anchor_pick(const ViewportScreen& screen, const ProjectedPoint& anchor,
                                      const ProjectedPoint& foot, const AnchorPickRule& rule, WorldTarget target);

// The body rule: named points within (0.35, max_depth) of view depth make a
// screen box, padded by clamp(margin_k f / max(Z0, 1), lo, hi).
struct BodyPickRule {
  f32 max_depth = 75.0f;
  f32 margin_k = 0.44f;  // includes the body's size where it has one
  f32 margin_min = 12.0f;
  f32 margin_max = 52.0f;
};
enum class PickDepthFrom : u8 { FirstPoint, NearestPoint };
// Z0 is the view depth of the first named point (whether or not it entered
// the box) or, with NearestPoint, the smallest depth among those that did.
std::optional<FigurePick> body_pick(const BodyFrame& frame, std::span<const Vec3f> points, const BodyPickRule& rule,
                                    PickDepthFrom from, WorldTarget target);

}  // namespace talvo
