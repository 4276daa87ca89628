/*
 * Checks the geometry rules of the world: which screen rectangle is picked, which area a point
 * belongs to, who can see whom, where an avatar may stand and where a fishing line lands.
 * Positions use x and z for the ground plane and y for height, and a heading of 0 points along +z.
 * Expected values are partly written out and partly taken from the terrain functions, so those
 * rows follow the terrain when its shape changes. Rows often come in pairs just inside and just
 * outside a border. NaN and infinity are fed in on purpose, since a position must come out usable
 * whatever goes in.
 */
#include "proto/regions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "water_test_values.hpp"

namespace talvo {
namespace {

constexpr f32 INF = std::numeric_limits<f32>::infinity();
constexpr f32 PI = std::numbers::pi_v<f32>;

// [SECTION] Pointer picks

using Pick = ScreenPick<int>;

TEST(RegionAtPoint, PicksTheNearestContainingRectangle) {
  const std::vector<Pick> none;
  EXPECT_EQ(region_at_point<int>(none, 5.0f, 5.0f), nullptr);

  // The fields are the target, the two corners and the depth. Target 3 has the smallest depth of
  // all but does not contain (5, 5), so containment has to be tested before depths are compared.
  const std::vector<Pick> picks{
      {1, 0.0f, 0.0f, 10.0f, 10.0f, 5.0f},
      {2, 0.0f, 0.0f, 10.0f, 10.0f, 3.0f},
      {3, 20.0f, 20.0f, 30.0f, 30.0f, 0.0f},
      {4, 0.0f, 0.0f, 10.0f, 10.0f, 3.0f},
  };
  EXPECT_EQ(region_at_point<int>(picks, 100.0f, 100.0f), nullptr);
  EXPECT_EQ(region_at_point<int>(picks, 5.0f, 5.0f)->target, 2);  // equal depths: the earlier entry
  EXPECT_EQ(region_at_point<int>(picks, 10.0f, 0.0f)->target, 2);  // edges are inside
  EXPECT_EQ(region_at_point<int>(picks, 30.0f, 30.0f)->target, 3);
}

// A plain d < best would fail here: every comparison with NaN is false, so the first entry would
// stay, and -0 < +0 is false as well.
TEST(RegionAtPoint, KeysInTotalOrder) {
  const std::vector<Pick> picks{
      {1, 0.0f, 0.0f, 1.0f, 1.0f, NaN},
      {2, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
      {3, 0.0f, 0.0f, 1.0f, 1.0f, -0.0f},
  };
  // +NaN sorts after every number and -0 before +0.
  EXPECT_EQ(region_at_point<int>(picks, 0.5f, 0.5f)->target, 3);
  // A NaN depth only ranks last, so the entry is still picked when it is alone.
  const std::vector<Pick> nan_only{{7, 0.0f, 0.0f, 1.0f, 1.0f, NaN}};
  EXPECT_EQ(region_at_point<int>(nan_only, 0.5f, 0.5f)->target, 7);
  // A NaN coordinate lies in no rectangle.
  EXPECT_EQ(region_at_point<int>(nan_only, NaN, 0.5f), nullptr);
}

// [SECTION] Enclosed areas

TEST(InteriorArea, ByPoint) {
  const f32 tunnel_floor = grotto_tunnel_sample(-150.0f, 1720.0f).floor;
  struct Case {
    const char* what;
    f32 x;
    f32 y;
    f32 z;
    InteriorArea area;
  };
  // Most areas are bounded in height as well as in plan: the same x and z on the ramp is cave at y
  // -3 and outdoors at y -2. The hall is the exception, and a point at y 500 still counts. The
  // tunnel rows measure from the sampled floor, as its height varies along the way.
  const Case cases[] = {
      {"hall, any height", 52.0f, 500.0f, 150.0f, InteriorArea::arena_hall},
      {"hall floor", 42.0f, 22.0f, 173.0f, InteriorArea::arena_hall},
      {"beside the hall", 41.9f, 22.0f, 150.0f, InteriorArea::outdoors},
      {"shelter doorway", 235.0f, 3.0f, -190.9f, InteriorArea::shelter},
      {"shelter middle", 235.0f, 2.4f, -195.0f, InteriorArea::shelter},
      {"shelter corner", 237.5f, 2.4f, -192.5f, InteriorArea::shelter},
      {"above the shelter roof", 235.0f, 7.3f, -195.0f, InteriorArea::outdoors},
      {"outside the door", 235.0f, 2.4f, -189.7f, InteriorArea::outdoors},
      {"beside the shelter", 239.0f, 2.4f, -195.0f, InteriorArea::outdoors},
      {"grotto", -104.0f, 0.0f, 1722.0f, InteriorArea::cave},
      {"grotto pool floor", -103.0f, -8.24f, 1722.0f, InteriorArea::cave},
      {"above the grotto", -104.0f, 6.0f, 1722.0f, InteriorArea::outdoors},
      {"far below the grotto", -104.0f, -10.5f, 1722.0f, InteriorArea::outdoors},
      {"tunnel", -150.0f, tunnel_floor + 1.0f, 1720.0f, InteriorArea::cave},
      {"above the tunnel", -150.0f, tunnel_floor + 6.5f, 1720.0f, InteriorArea::outdoors},
      {"beside the tunnel", -150.0f, tunnel_floor + 1.0f, 1723.0f, InteriorArea::outdoors},
      {"pass end of the tunnel", -178.0f, 1.5f, 1720.0f, InteriorArea::outdoors},  // t below 0.05
      {"cave chamber", -98.0f, -6.0f, 150.2f, InteriorArea::cave},
      {"chamber wall", -98.0f, -6.0f, 150.2f + 18.5f, InteriorArea::outdoors},
      {"cave ramp", -100.0f, -3.0f, 131.5f, InteriorArea::cave},
      {"ramp mouth, above ground", -100.0f, -2.0f, 131.5f, InteriorArea::outdoors},
      {"before the ramp starts", -95.0f, -3.0f, 114.0f, InteriorArea::outdoors},
      {"origin", 0.0f, 0.0f, 0.0f, InteriorArea::outdoors},
  };
  for (const Case& c : cases) EXPECT_EQ(interior_area_at(c.x, c.y, c.z), c.area) << c.what;
}

// An object in a cave is visible only when the camera or the avatar is near that same cave, and
// one of the two is enough. The test for being near is looser than interior_area_at: it uses a box
// or ring around the cave, so points that are outdoors by area can count.
TEST(MutuallyVisible, CavesHideAndAreHidden) {
  const WorldPoint outside{0.0f, 1.0f, 0.0f};
  const WorldPoint outside_north{300.0f, 1.0f, 1700.0f};
  const WorldPoint grotto{-104.0f, 0.0f, 1722.0f};
  const WorldPoint grotto_box_outdoors{-180.0f, 8.0f, 1720.0f};  // in the box, not in a cave
  const WorldPoint chamber{-98.0f, -6.0f, 150.2f};
  const WorldPoint pool_edge_high{-104.0f, 20.0f, 1722.0f};  // in the ring, above the cave

  struct Case {
    const char* what;
    WorldPoint camera;
    WorldPoint avatar;
    WorldPoint object;
    bool visible;
  };
  // The last two rows keep the caves apart: standing in one must not reveal objects in the other.
  const Case cases[] = {
      {"outdoor object", chamber, chamber, outside, true},
      {"grotto from outside", outside, outside, grotto, false},
      {"grotto from the pass", outside_north, outside_north, grotto, false},
      {"grotto, camera inside", grotto, outside, grotto, true},
      {"grotto, camera in the box", grotto_box_outdoors, outside, grotto, true},
      {"grotto, avatar inside", outside, grotto, grotto, true},
      {"grotto, avatar in the box", outside, grotto_box_outdoors, grotto, true},
      {"ring counts as inside", outside, outside, pool_edge_high, false},
      {"chamber from outside", outside, outside, chamber, false},
      {"chamber, avatar inside", outside, chamber, chamber, true},
      {"chamber, camera in the grotto box", grotto_box_outdoors, outside, chamber, false},
      {"grotto, avatar in the chamber", outside, chamber, grotto, false},
  };
  for (const Case& c : cases) EXPECT_EQ(mutually_visible(c.camera, c.avatar, c.object), c.visible) << c.what;
}

TEST(ProtectedZone, ClosedToCreatures) {
  struct Case {
    f32 x;
    f32 z;
    bool inside;
  };
  // The zone is a union of shapes, and one hit is enough. Around the origin the radius is 90: (90,
  // -1) is about 90.006 away and falls outside. Around (-98, 150.2) a distance of 26 is inside and
  // 26.1 is not. The strip to the north begins strictly above z 170.
  const Case cases[] = {
      {0.0f, 0.0f, true},           {89.9f, 0.0f, true},          {90.0f, -1.0f, false},
      {55.0f + 89.0f, 141.5f, true}, {-98.0f + 26.0f, 150.2f, true}, {-98.0f, 150.2f - 26.1f, false},
      {235.0f, -195.0f + 11.5f, true}, {235.0f, -195.0f + 11.6f, false}, {500.0f, 170.1f, true},
      {500.0f, 170.0f, false},      {300.0f, -300.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(in_protected_zone(c.x, c.z), c.inside) << c.x << ", " << c.z;
}

// [SECTION] Walking

TEST(Walkable, ConstrainedPositions) {
  // The corridor's centre and width change with z, so the expected walls are sampled at the same z
  // as the rows that use them.
  const CorridorShape at1630 = pass_corridor_at(1630.0f);
  const CorridorShape at2000 = pass_corridor_at(2000.0f);
  struct Case {
    const char* what;
    f32 x;
    f32 z;
    f32 rx;
    f32 rz;
  };
  // Between z 1560 and 2140 a point must be in the corridor, an entrance, the tunnel or the
  // grotto. Outside those it moves to the corridor wall or back along z to the nearer edge. The
  // tunnel allows 2.3 either side of z 1720, and the world ends at x 1050 either way and at z -650
  // and 3450.
  const Case cases[] = {
      {"east of the corridor", -150.0f, 1630.0f, at1630.centre + at1630.half_width, 1630.0f},
      {"west of the corridor", -300.0f, 1630.0f, at1630.centre - at1630.half_width, 1630.0f},
      {"inside the corridor", at2000.centre, 2000.0f, at2000.centre, 2000.0f},
      {"beside the south entrance", 0.0f, 1600.0f, 0.0f, 1560.0f},
      {"beside the north entrance", 500.0f, 2100.0f, 500.0f, 2140.0f},
      {"north entrance", 200.0f, 2100.0f, 200.0f, 2100.0f},
      {"tunnel, too far north", -150.0f, 1722.4f, -150.0f, 1722.3f},
      {"tunnel, too far south", -150.0f, 1717.6f, -150.0f, 1717.7f},
      {"grotto wall", -78.0f, 1722.0f, -78.8f, 1722.0f},
      {"inside the grotto", -80.0f, 1722.0f, -80.0f, 1722.0f},
      {"south of the pass", 500.0f, 1560.0f, 500.0f, 1560.0f},
      {"coast", 900.0f, 2140.0f, 900.0f, 2140.0f},
      {"world east edge", 2000.0f, 0.0f, 1050.0f, 0.0f},
      {"world south edge", 0.0f, -700.0f, 0.0f, -650.0f},
      {"world north edge", -2000.0f, 4000.0f, -1050.0f, 3450.0f},
  };
  for (const Case& c : cases) {
    const PlanarPosition p = constrain_to_walkable(c.x, c.z);
    EXPECT_FLOAT_EQ(p.x, c.rx) << c.what;
    EXPECT_FLOAT_EQ(p.z, c.rz) << c.what;
  }
  // The rows above take their wall from pass_corridor_at and would move along with it; this pins
  // the actual number.
  EXPECT_NEAR(constrain_to_walkable(-150.0f, 1630.0f).x, -176.85f, 0.01f);
  // Pushed back onto the grotto wall along the line from the centre.
  const PlanarPosition diagonal = constrain_to_walkable(-104.0f + 18.0f, 1722.0f + 18.0f);
  EXPECT_NEAR(std::hypot(diagonal.x + 104.0f, diagonal.z - 1722.0f), 25.2f, 1e-4f);
  // Equal offsets on both axes show that the pull went straight toward the centre and not along
  // one axis.
  EXPECT_FLOAT_EQ(diagonal.x + 104.0f, diagonal.z - 1722.0f);
}

TEST(HutCollision, WallsAndDoor) {
  // p is the position before the step, n the wanted one and r the corrected one.
  struct Case {
    const char* what;
    f32 px;
    f32 pz;
    f32 nx;
    f32 nz;
    f32 rx;
    f32 rz;
  };
  const f32 s = 4.92f / 3.0f;  // scale of an offset of norm 3 onto norm 4.92
  // Where the step starts decides the side: from outside a point is pushed out to norm 4.92, from
  // inside it is held at 3.48, and the door on the +z side lets both through. Offset -3 at the
  // west wall scales to -4.92. The very centre has no direction to scale, so it goes out toward
  // -z.
  const Case cases[] = {
      {"far away", 0.0f, 0.0f, 10.0f, 10.0f, 10.0f, 10.0f},
      {"into the south wall", 235.0f, -205.0f, 235.0f, -198.0f, 235.0f, -195.0f - 4.92f},
      {"into the west wall", 225.0f, -195.0f, 232.0f, -195.0f, 235.0f - 3.0f * s, -195.0f},
      {"onto the very centre", 225.0f, -195.0f, 235.0f, -195.0f, 235.0f, -199.92f},
      {"walking outside past it", 225.0f, -205.0f, 226.0f, -204.0f, 226.0f, -204.0f},
      {"in through the door", 235.0f, -190.5f, 235.5f, -192.0f, 235.5f, -192.0f},
      {"north of the door", 235.0f, -205.0f, 235.5f, -191.0f, 235.5f, -191.0f},
      {"out through the door", 235.0f, -195.0f, 235.5f, -191.0f, 235.5f, -191.0f},
      {"inside against the east wall", 235.0f, -195.0f, 239.0f, -195.0f, 235.0f + 3.48f, -195.0f},
      {"inside, free", 235.0f, -195.0f, 236.0f, -194.0f, 236.0f, -194.0f},
  };
  for (const Case& c : cases) {
    const PlanarPosition p = resolve_hut_collision(c.px, c.pz, c.nx, c.nz);
    EXPECT_FLOAT_EQ(p.x, c.rx) << c.what;
    EXPECT_FLOAT_EQ(p.z, c.rz) << c.what;
  }
  // From outside toward the middle without the door: out to octagon norm 4.92.
  const PlanarPosition p = resolve_hut_collision(225.0f, -199.0f, 234.0f, -195.5f);
  const f32 u = std::fabs(p.x - 235.0f);
  const f32 v = std::fabs(p.z + 195.0f);
  EXPECT_FLOAT_EQ(std::max({u, v, 0.70710677f * (u + v)}), 4.92f);
}

TEST(ClampedPosition, GivenSavedOrOrigin) {
  // The height of a saved position is optional, and a missing one becomes 0.
  const SavedPosition saved{100.0f, 5.0f, 200.0f, 0.5f};
  const SavedPosition saved_no_height{100.0f, std::nullopt, 200.0f, 0.5f};
  const SavedPosition saved_far{5000.0f, NaN, -5000.0f, INF};
  const SavedPosition saved_zero{0.00005f, 3.0f, 0.0f, 1.0f};
  const SavedPosition saved_nan{NaN, 3.0f, 10.0f, 1.0f};
  struct Case {
    const char* what;
    f32 x, y, z, yaw;
    SavedPosition saved;
    AvatarPlacement result;
  };
  // The given position wins unless x or z is not finite or all four values are about zero. A yaw
  // alone, or a NaN height, is enough to count as given. The saved position is next, but is
  // skipped when it is not finite or lies within a small tolerance of the origin, as 0.00005 does.
  // The fallback is the origin with the given yaw, if that is finite. Whichever is used, x and z
  // are clamped and a bad height or yaw becomes 0.
  const Case cases[] = {
      {"given", 10.0f, 2.0f, 20.0f, 1.0f, saved, {10.0f, 2.0f, 20.0f, 1.0f}},
      {"given, out of bounds", 2000.0f, NaN, 4000.0f, INF, saved, {1050.0f, 0.0f, 3450.0f, 0.0f}},
      {"given yaw only", 0.0f, 0.0f, 0.0f, 0.5f, saved, {0.0f, 0.0f, 0.0f, 0.5f}},
      {"given NaN height", 0.0f, NaN, 0.0f, 0.0f, saved, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"all zero: saved", 0.0f, 0.0f, 0.0f, 0.0f, saved, {100.0f, 5.0f, 200.0f, 0.5f}},
      {"non-finite x: saved", NaN, 1.0f, 20.0f, 1.0f, saved, {100.0f, 5.0f, 200.0f, 0.5f}},
      {"saved without height", 0.00005f, 0.0f, 0.0f, 0.0f, saved_no_height, {100.0f, 0.0f, 200.0f, 0.5f}},
      {"saved out of bounds", INF, 1.0f, 2.0f, 3.0f, saved_far, {1050.0f, 0.0f, -650.0f, 0.0f}},
      {"saved at origin", 0.0f, 0.0f, 0.0f, 0.0f, saved_zero, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"saved NaN", 0.0f, 0.0f, NaN, 2.0f, saved_nan, {0.0f, 0.0f, 0.0f, 2.0f}},
      {"origin, bad yaw", NaN, NaN, NaN, NaN, saved_zero, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    const AvatarPlacement p = set_clamped_position(c.x, c.y, c.z, c.yaw, c.saved);
    EXPECT_EQ(p.x, c.result.x) << c.what;
    EXPECT_EQ(p.y, c.result.y) << c.what;
    EXPECT_EQ(p.z, c.result.z) << c.what;
    EXPECT_EQ(p.yaw, c.result.yaw) << c.what;
  }
}

// [SECTION] Sandworm and NPCs

TEST(PatrolPath, LoopsThroughTheControlPoints) {
  const PathPoint start = patrol_path_point(0.0f);
  EXPECT_FLOAT_EQ(start.x, -175.0f);
  EXPECT_FLOAT_EQ(start.z, -55.0f);
  // Leaving the first point toward the second, heading from P7 to P1's chord.
  EXPECT_FLOAT_EQ(start.heading, std::atan2(-64.0f, 1.0f) + 2.0f * PI);
  const PathPoint third = patrol_path_point(3.0f);
  EXPECT_FLOAT_EQ(third.x, 28.0f);
  EXPECT_FLOAT_EQ(third.z, -236.0f);

  struct Same {
    f32 a;
    f32 b;
  };
  // The path repeats every 8, in both directions: 16.5 and -7.5 both mean 0.5. NaN and infinity
  // start at 0.
  for (const Same s : {Same{8.0f, 0.0f}, {-1.0f, 7.0f}, {16.5f, 0.5f}, {-7.5f, 0.5f}, {NaN, 0.0f}, {INF, 0.0f}}) {
    const PathPoint a = patrol_path_point(s.a);
    const PathPoint b = patrol_path_point(s.b);
    EXPECT_FLOAT_EQ(a.x, b.x) << s.a;
    EXPECT_FLOAT_EQ(a.z, b.z) << s.a;
    EXPECT_FLOAT_EQ(a.heading, b.heading) << s.a;
  }
  for (f32 u = 0.0f; u < 8.0f; u += 0.37f) {
    const PathPoint p = patrol_path_point(u);
    EXPECT_GE(p.heading, 0.0f);
    EXPECT_LT(p.heading, 2.0f * PI);
    // The heading follows the path: a small step forward moves along it.
    const PathPoint q = patrol_path_point(u + 0.01f);
    // This is the dot product of the small step with the heading's direction, whose x part is the
    // sine and z part the cosine. A positive result means the two agree; swapped sine and cosine
    // would fail somewhere on the loop.
    const f32 along = (q.x - p.x) * std::sin(p.heading) + (q.z - p.z) * std::cos(p.heading);
    EXPECT_GT(along, 0.0f) << u;
  }
}

TEST(FacePoint, TurnsTowardThePoint) {
  // kraa_vek stands at (8.5, -15).
  struct Case {
    f32 x;
    f32 z;
    f32 yaw;
  };
  // The yaw is the angle of (dx, dz) brought into 0 to 2 * PI: a point 10 to the -x side gives 1.5
  // * PI and not -PI / 2.
  const Case cases[] = {
      {8.5f, -5.0f, 0.0f}, {18.5f, -15.0f, PI / 2.0f}, {8.5f, -25.0f, PI}, {-1.5f, -15.0f, 1.5f * PI},
      {8.5f, -15.0f, 0.3f},  // on the spot: the facing stays
  };
  for (const Case& c : cases) {
    // The fields are home yaw, facing yaw, reset timer and the number that selects the standing
    // place. The timer starts at 2 so that its restart to 15 shows.
    NpcFacing npc{0.1f, 0.3f, 2.0f, 2};
    face_point(npc, c.x, c.z);
    EXPECT_FLOAT_EQ(npc.facing_yaw, c.yaw) << c.x << ", " << c.z;
    EXPECT_EQ(npc.reset_timer, 15.0f);
    EXPECT_EQ(npc.home_yaw, 0.1f);
  }
  NpcFacing sura{0.0f, 0.0f, 0.0f, 4};  // (414.5, 2580)
  face_point(sura, 414.5f, 2570.0f);
  EXPECT_FLOAT_EQ(sura.facing_yaw, PI);
  // With no known place there is nothing to turn from, so the facing stays, but the timer restarts
  // all the same.
  NpcFacing unknown{0.0f, 1.0f, 0.0f, 9};
  face_point(unknown, 100.0f, 100.0f);
  EXPECT_EQ(unknown.facing_yaw, 1.0f);
  EXPECT_EQ(unknown.reset_timer, 15.0f);
}

// [SECTION] Fishing

TEST(FishingWater, Kinds) {
  // The lagoon bed follows a parabola that is 0.38 deep at the centre and only about 0.04 at 8 m.
  // The ASSERT confirms that this is below 0.36, so the 0.36 expected in the table is the least
  // depth reported and not the computed one. At 8.5 m the formula goes just below zero and there
  // is no water.
  const f32 q8 = (1.0f - (8.0f / 9.5f) * (8.0f / 9.5f)) * 0.48f - 0.1f;
  ASSERT_LT(q8, 0.36f);
  struct Case {
    const char* what;
    f32 x;
    f32 z;
    f64 t;
    FishingWaterKind kind;
    f32 surface;
    f32 depth;
  };
  // The pass mouth depends on the tide: the same spot has water at high tide and none at low tide,
  // so the time must reach the water test. Its depth is the surface minus the floor profile.
  const Case cases[] = {
      {"hall", 52.0f, 150.0f, HIGH_TIDE, FishingWaterKind::none, 0.0f, 0.0f},
      {"lagoon centre", 0.0f, 0.0f, HIGH_TIDE, FishingWaterKind::oasis_lagoon, -0.14f, 0.38f},
      {"lagoon, 8 out", 8.0f, 0.0f, HIGH_TIDE, FishingWaterKind::oasis_lagoon, -0.14f, 0.36f},
      {"lagoon shallows", 8.5f, 0.0f, HIGH_TIDE, FishingWaterKind::none, 0.0f, 0.0f},
      {"pool", -103.0f, 1722.0f, HIGH_TIDE, FishingWaterKind::crystal_hot_spring, -6.04f, 2.2f},
      {"pool shallows", -103.0f + 13.0f, 1722.0f, HIGH_TIDE, FishingWaterKind::none, 0.0f, 0.0f},
      {"sea", 0.0f, 3000.0f, HIGH_TIDE, FishingWaterKind::terminator_sea, 1.65f, 5.75f},
      {"pass mouth", 190.0f, 2100.0f, HIGH_TIDE, FishingWaterKind::terminator_sea, 1.65f,
       1.65f - pass_floor_profile(2100.0f)},
      {"pass mouth, low tide", 190.0f, 2100.0f, LOW_TIDE, FishingWaterKind::none, 0.0f, 0.0f},
      {"desert", 300.0f, 300.0f, HIGH_TIDE, FishingWaterKind::none, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const FishingWater w = fishing_water_kind(c.x, c.z, c.t);
    EXPECT_EQ(w.kind, c.kind) << c.what;
    EXPECT_NEAR(w.surface, c.surface, 1e-5f) << c.what;
    EXPECT_NEAR(w.depth, c.depth, 1e-5f) << c.what;
  }
}

// Straight probes come before any fan. From z -11 the 3.4 probe would land at -7.6, also in water,
// so the expected -6.4 can only come from trying 4.6 first.
TEST(FishingCast, StraightProbesInOrder) {
  // 4.6 is tried before 3.4 even when both reach water.
  FishingCastPoint p = find_fishing_cast_point(0.0f, 0.0f, -11.0f, 0.0f, HIGH_TIDE);
  EXPECT_EQ(p.kind, FishingWaterKind::oasis_lagoon);
  EXPECT_FLOAT_EQ(p.z, -11.0f + 4.6f);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  // Facing the lagoon from 19 m, only the longest straight probe reaches it.
  p = find_fishing_cast_point(0.0f, 0.0f, -19.0f, 0.0f, HIGH_TIDE);
  EXPECT_EQ(p.kind, FishingWaterKind::oasis_lagoon);
  EXPECT_FLOAT_EQ(p.z, -19.0f + 11.0f);
  // 8 m from the centre the bed is shallower than this, so the reported depth is the 0.36 minimum.
  EXPECT_EQ(p.depth, 0.36f);
  EXPECT_EQ(p.surface, -0.14f);
}

TEST(FishingCast, FansWhenNothingLiesAhead) {
  // Facing east beside the lagoon: the fan at 4.8 m turned three steps north
  // is the first to reach water.
  const f32 heading = PI / 2.0f;
  // Two steps north would land about 9.25 m from the lagoon's centre, which is dry; the third
  // comes within 7.8 m.
  const FishingCastPoint p = find_fishing_cast_point(0.0f, 0.0f, -12.0f, heading, HIGH_TIDE);
  EXPECT_EQ(p.kind, FishingWaterKind::oasis_lagoon);
  const f32 direction = heading + -3.0f * (PI / 8.0f);
  EXPECT_FLOAT_EQ(p.x, 4.8f * std::sin(direction));
  EXPECT_FLOAT_EQ(p.z, -12.0f + 4.8f * std::cos(direction));
  // Facing away from all water.
  EXPECT_EQ(find_fishing_cast_point(300.0f, 1.0f, 300.0f, 0.0f, HIGH_TIDE).kind, FishingWaterKind::none);
}

TEST(FishingCast, PierAndWading) {
  // From the deck every probe along the planks is skipped; the first fan
  // direction off the pier is due west.
  const FishingCastPoint deck = find_fishing_cast_point(440.0f, 1.86f, 2740.0f, 0.0f, HIGH_TIDE);
  EXPECT_EQ(deck.kind, FishingWaterKind::terminator_sea);
  EXPECT_FLOAT_EQ(deck.x, 440.0f + 3.4f * std::sin(-4.0f * (PI / 8.0f)));
  // The cosine of -PI / 2 is not exactly zero in floating point, so z is compared with a
  // tolerance.
  EXPECT_NEAR(deck.z, 2740.0f, 1e-3f);

  struct Case {
    const char* what;
    f32 x, y, z;
    bool casts;
  };
  // What counts is how far the feet are under the surface at 1.65: 0 leaves 1.65 of water and
  // blocks the cast, 1 leaves 0.65 and allows it. A height of -6 is under the sea floor at -4.1,
  // so it is not taken as wading. Coordinates that are not finite give no cast.
  const Case cases[] = {
      {"wading chest deep", 0.0f, 0.0f, 3000.0f, false},
      {"wading waist deep", 0.0f, 1.0f, 3000.0f, true},
      {"swimming at the surface", 0.0f, 1.65f, 3000.0f, true},
      {"far below the floor", 0.0f, -6.0f, 3000.0f, true},
      {"in the hall", 52.0f, 22.0f, 150.0f, false},
      {"nowhere", NaN, 0.0f, 0.0f, false},
      {"nowhere high", 0.0f, INF, 0.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_fishing_cast_point(c.x, c.y, c.z, 0.0f, HIGH_TIDE).kind != FishingWaterKind::none, c.casts)
        << c.what;
  }
}

}  // namespace
}  // namespace talvo
