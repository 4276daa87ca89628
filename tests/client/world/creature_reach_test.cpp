// Whether a selected roaming creature can be reached: alive, not hidden by
// a cave, and within 65 units of the avatar's feet.
#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

VectorWorld offline_world_with_creature() {
  VectorWorld w = make_fixture_world(false);
  test::kill_sandbox_creatures(w);
  w.avatar_x = 20.0f;
  w.avatar_z = -40.0f;
  w.sandbox_creatures.at(3).hp = 10;
  w.sandbox_creatures.at(3).respawn_timer = 0.0f;
  return w;
}

f32 reach_distance(const VectorWorld& w, f32 x, f32 z) {
  const WorldPoint feet = avatar_feet_position(w);
  const f32 dy = ground_height(x, z) - feet.y;
  return std::sqrt((x - feet.x) * (x - feet.x) + dy * dy + (z - feet.z) * (z - feet.z));
}

bool in_reach(const VectorWorld& w, u64 index) { return hostile_target_in_reach(w, target::Creature{index}).in_reach; }

TEST(CreatureReach, SixtyFiveUnitsAtMost) {
  const ScopedWorldTime pinned(1.0e9);  // the tide moves the water the feet may stand in
  VectorWorld w = offline_world_with_creature();
  // Walk out along +x to the points just inside and just beyond 65 units.
  for (f32 want : {64.995f, 65.01f}) {
    f32 lo = 0.0f, hi = 100.0f;
    for (int i = 0; i < 60; ++i) {
      const f32 mid = 0.5f * (lo + hi);
      (reach_distance(w, w.avatar_x + mid, w.avatar_z) < want ? lo : hi) = mid;
    }
    w.sandbox_creatures[3].x = w.avatar_x + hi;
    w.sandbox_creatures[3].z = w.avatar_z;
    const f32 d = reach_distance(w, w.sandbox_creatures[3].x, w.sandbox_creatures[3].z);
    ASSERT_NEAR(d, want, 0.002f);
    EXPECT_EQ(in_reach(w, 3), d <= 65.0f) << d;
  }
}

TEST(CreatureReach, DeadRespawningAndOutOfRangeIndex) {
  const ScopedWorldTime pinned(1.0e9);  // the tide moves the water the feet may stand in
  VectorWorld w = offline_world_with_creature();
  w.sandbox_creatures[3].x = w.avatar_x + 10.0f;
  w.sandbox_creatures[3].z = w.avatar_z;
  EXPECT_TRUE(in_reach(w, 3));
  w.sandbox_creatures[3].respawn_timer = 0.5f;
  EXPECT_FALSE(in_reach(w, 3));
  w.sandbox_creatures[3].respawn_timer = 0.0f;
  w.sandbox_creatures[3].hp = 0;
  EXPECT_FALSE(in_reach(w, 3));
  EXPECT_FALSE(in_reach(w, w.sandbox_creatures.size()));
}

TEST(CreatureReach, HiddenInACaveWhateverTheDistance) {
  const ScopedWorldTime pinned(1.0e9);  // the tide moves the water the feet may stand in
  VectorWorld w = offline_world_with_creature();
  // The creature in the chamber at the foot of the cave ramp, the avatar on
  // the sand above it, outside every cave.
  w.avatar_x = CAVE_CHAMBER_X;
  w.avatar_z = CAVE_CHAMBER_Z + 25.0f;
  w.sandbox_creatures[3].x = CAVE_CHAMBER_X;
  w.sandbox_creatures[3].z = CAVE_CHAMBER_Z;
  ASSERT_LT(reach_distance(w, CAVE_CHAMBER_X, CAVE_CHAMBER_Z), 65.0f);
  EXPECT_FALSE(in_reach(w, 3));
  // The same distance in the open is in reach.
  w.sandbox_creatures[3].x = CAVE_CHAMBER_X + 25.0f;
  w.sandbox_creatures[3].z = CAVE_CHAMBER_Z + 25.0f;
  EXPECT_TRUE(in_reach(w, 3));
}

}  // namespace
}  // namespace talvo
