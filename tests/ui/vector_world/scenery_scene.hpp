#pragma once
// Fixed poses of the near scenery and one pass of its drawers in the world
// view's order, for the golden lists, the window screenshots and the
// benchmark. A pose puts the avatar somewhere, the camera a few units behind
// and above it, and pins the world clock and the wall clock (the tide).
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/horizon.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"
#include "ui/vector_world/scenery/coast.hpp"
#include "ui/vector_world/scenery/fishing_line.hpp"
#include "ui/vector_world/scenery/ground.hpp"
#include "ui/vector_world/scenery/hall_path.hpp"
#include "ui/vector_world/scenery/mountain_ranges.hpp"
#include "ui/vector_world/scenery/oasis.hpp"
#include "ui/vector_world/scenery/shelter.hpp"
#include "ui/vector_world/scenery/sky.hpp"
#include "ui/vector_world/scenery/titan_wreck.hpp"

namespace talvo::scenery_test {

// Wall-clock seconds at a high tide (level +1.65) and half a period later
// (level -1.65).
inline constexpr f64 kHighTide = 79200.0 * 22300.0;
inline constexpr f64 kLowTide = kHighTide + 39600.0;

struct SceneryPose {
  std::string_view name;
  f32 avatar_x, avatar_z, avatar_yaw;
  f32 chase;  // camera distance behind the avatar's eye
  f32 lift;   // and above it
  f32 pitch;
  f32 clock;  // world clock
  f32 sit_blend = 0.0f;
  FishingState fishing = FishingState::Idle;
  f32 bobber_x = 0.0f, bobber_z = 0.0f;
};

inline constexpr f32 kNorth = 0.0f;
inline constexpr f32 kSouth = 3.14159265f;

inline const std::array<SceneryPose, 5> kPoses = {{
    // At the spawn point looking north over the spring toward the Hall.
    {"origin", 0.0f, 0.0f, kNorth, 5.0f, 1.5f, -0.12f, 17.0f},
    // In the Hall, looking south out of its door down the path.
    {"hall", 52.0f, 150.0f, kSouth, 4.0f, 1.0f, -0.05f, 40.0f},
    // Seated south of the spring, looking down on it.
    {"spring", 0.0f, -17.0f, kNorth, 3.0f, 2.5f, -0.32f, 3.1f, 1.0f},
    // On the path at night, looking up it to the Hall's door.
    {"hall_path", 52.0f, 64.0f, kNorth, 5.0f, 1.5f, -0.06f, 7201.3f},
    // On the beach with a line cast out to sea.
    {"fishing", 0.0f, 2490.0f, kNorth, 4.0f, 1.2f, -0.18f, 55.5f, 0.0f, FishingState::LineOut, 0.5f, 2512.0f},
}};

// Poses of the far and coastal scenery.
inline const std::array<SceneryPose, 6> kFarPoses = {{
    // In the canyon looking north down the pass to its mouth and the sea.
    {"pass", 150.0f, 1990.0f, 0.2f, 6.0f, 3.0f, -0.05f, 12.5f},
    // On the beach by the camp, looking out past the pier.
    {"coast", 398.0f, 2556.0f, 0.45f, 5.0f, 2.0f, -0.1f, 33.3f},
    // Before the shelter's door, looking at it.
    {"shelter_outside", 236.0f, -178.0f, kSouth, 5.0f, 1.5f, -0.1f, 8.4f},
    // In the shelter, looking about it with the camera against the back wall.
    {"shelter_inside", 235.0f, -194.0f, kNorth, 2.0f, 0.6f, -0.12f, 8.4f},
    // South of the titan wreck, looking up at it.
    {"titan", -52.0f, 26.0f, kNorth, 5.0f, 1.5f, 0.08f, 20.85f},
    // Out in the desert among the monoliths and crystals.
    {"scatter", -150.0f, -60.0f, 2.4f, 5.0f, 2.5f, -0.1f, 91.0f},
}};

// A pose made into a world and a camera.
struct ScenerySetup {
  VectorWorld world;
  Vec3f eye;
  f32 view_yaw = 0.0f, pitch = 0.0f;
  bool hall_pass = false;
  ViewportCamera camera() const { return ViewportCamera(eye, view_yaw, pitch); }
};

// Call with the pose's wall clock pinned (ScopedWorldTime).
inline ScenerySetup setup_pose(const SceneryPose& pose) {
  ScenerySetup s{make_fixture_world(false), {}, pose.avatar_yaw, pose.pitch, false};
  VectorWorld& w = s.world;
  w.avatar_x = pose.avatar_x;
  w.avatar_z = pose.avatar_z;
  w.avatar_yaw = pose.avatar_yaw;
  w.world_clock = pose.clock;
  w.sit_blend = pose.sit_blend;
  w.sitting = pose.sit_blend > 0.5f;
  w.fishing_state = pose.fishing;
  w.bobber_x = pose.bobber_x;
  w.bobber_z = pose.bobber_z;
  const WorldPoint head = avatar_eye_position(w);
  s.eye = {head.x - pose.chase * std::sin(pose.avatar_yaw), head.y + pose.lift,
           head.z - pose.chase * std::cos(pose.avatar_yaw)};
  w.camera_eye = {s.eye.x, s.eye.y, s.eye.z};
  s.hall_pass = in_hall_rect(w.avatar_x, w.avatar_z);
  if (!s.hall_pass) {
    const WaterSample water = water_surface(s.eye.x, s.eye.z, world_time_now());
    w.camera_under_water = water.present && water.depth > 0.05f && water.surface - 0.02f > s.eye.y;
  }
  return s;
}

// One pass of this drawers in the world view's order: the sky into
// `painter` at once, the rest into `list` (not flushed).
inline void draw_scenery(const ScenerySetup& s, ViewportPalette palette, const ViewportScreen& screen, Painter& painter,
                         ViewportLineList& list) {
  const VectorWorld& w = s.world;
  const ViewportCamera camera = s.camera();
  const bool under = w.camera_under_water;
  const f32 brightness = s.hall_pass ? 1.0f : clamp((s.eye.y + 2.5f) / 3.5f, 0.0f, 1.0f);
  if (s.hall_pass || (brightness > 0.04f && !under)) draw_sky(w, painter, screen, palette, brightness, camera);
  list.begin_pass(s.hall_pass ? kHallLineRoom : kOutdoorLineRoom);
  draw_ground(w, list, screen, s.hall_pass ? GroundPass::Hall : GroundPass::Outdoor, palette, camera);
  auto far_from = [&](f32 x, f32 z) { return std::hypot(s.eye.x - x, s.eye.z - z) > 195.0f; };
  const bool near_origin_features = s.hall_pass || (!under && far_from(-180.0f, 1720.0f) && far_from(-104.0f, 1722.0f));
  if (near_origin_features) {
    draw_hall_path(w.world_clock, under, list, screen, palette, camera);
    draw_oasis_spring(w, list, screen, palette, camera);
  }
  if (!s.hall_pass && w.fishing_state != FishingState::Idle) draw_fishing_line(w, list, screen, palette, camera);
  if (s.hall_pass || !under)
    for (const PalmPlacement& palm : kPalmTable) draw_palm(w, list, screen, palette, palm, PalmMode::Standing, camera);
}

// One pass of every scenery drawer in the world view's order: the sky and
// the horizon at once, the rest into `list`, not flushed.
inline void draw_all_scenery(const ScenerySetup& s, ViewportPalette palette, const ViewportScreen& screen,
                             Painter& painter, ViewportLineList& list,
                             WaterlineLookup lookup = WaterlineLookup::Memoised) {
  const VectorWorld& w = s.world;
  const ViewportCamera camera = s.camera();
  const bool under = w.camera_under_water;
  const f32 brightness = s.hall_pass ? 1.0f : clamp((s.eye.y + 2.5f) / 3.5f, 0.0f, 1.0f);
  const bool backdrops = s.hall_pass || (brightness > 0.04f && !under);
  if (backdrops) {
    draw_sky(w, painter, screen, palette, brightness, camera);
    draw_horizon(painter, screen, s.eye, palette, brightness, camera);
  }
  list.begin_pass(s.hall_pass ? kHallLineRoom : kOutdoorLineRoom);
  if (backdrops) draw_far_ridge(under, list, screen, s.eye, palette, brightness, camera);
  draw_ground(w, list, screen, s.hall_pass ? GroundPass::Hall : GroundPass::Outdoor, palette, camera);
  if (!s.hall_pass && !under) draw_mountain_ranges(list, screen, palette, camera);
  auto far_from = [&](f32 x, f32 z) { return std::hypot(s.eye.x - x, s.eye.z - z) > 195.0f; };
  const bool near_origin_features = s.hall_pass || (!under && far_from(-180.0f, 1720.0f) && far_from(-104.0f, 1722.0f));
  if (near_origin_features) {
    draw_hall_path(w.world_clock, under, list, screen, palette, camera);
    draw_oasis_spring(w, list, screen, palette, camera);
  }
  if (!s.hall_pass && w.fishing_state != FishingState::Idle) draw_fishing_line(w, list, screen, palette, camera);
  if (s.hall_pass || !under)
    for (const PalmPlacement& palm : kPalmTable) draw_palm(w, list, screen, palette, palm, PalmMode::Standing, camera);
  draw_titan_wreck(w, list, screen, palette, camera);
  draw_shelter(w, list, screen, palette, camera);
  if (s.hall_pass) draw_mountain_ranges(list, screen, palette, camera);
  draw_pass_and_shoals(w, list, screen, palette, camera, lookup);
}

}  // namespace talvo::scenery_test
