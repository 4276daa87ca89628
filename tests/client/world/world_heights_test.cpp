/*
 * Checks how high the avatar's feet and eyes stand, how strong the sky glow is, how far away
 * things are and when the sandworm is a threat. Each test builds a fixture world, sets the few
 * fields that matter to the query and compares the answer with a fixed number or with one built
 * from ground_height and water_surface. The feet come first: avatar_height settles on ground,
 * deck, planks or swim line, and the eye is then checked as an offset from that. The posture and
 * water tests pin the world time to 0, the same value they pass to water_surface.
 */
#include "client/world/world_heights.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

using test::DRY_SPOT_X;
using test::DRY_SPOT_Z;

// The spot has no water at time 0, so the feet rest on ground_height unless a jump or a skiff
// lifts them.
VectorWorld on_dry_ground() {
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = DRY_SPOT_X;
  w.avatar_z = DRY_SPOT_Z;
  return w;
}

TEST(AvatarEye, PostureOffsets) {
  const ScopedWorldTime pinned(0.0);
  ASSERT_FALSE(water_surface(DRY_SPOT_X, DRY_SPOT_Z, 0.0).present);
  struct Case {
    f32 sit_blend;
    bool ducking;
    f32 above_feet;
  };
  // Sitting lowers the eye by 1.65 - 0.78 = 0.87, so half the blend takes off 0.435. A further dip
  // of 0.022 is expected halfway, which puts 1.193 below the straight midpoint of 1.215.
  const Case cases[] = {
      {0.0f, false, 1.65f},
      {1.0f, false, 0.78f},
      {0.5f, false, 1.65f - 0.435f - 0.022f},  // 1.193
      {0.0f, true, 1.0f},                      // ducking while standing
      {1.0f, true, 0.78f},                     // ducking only counts standing
      {2.0f, false, 0.78f},                    // the blend is clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sit_blend);
    VectorWorld w = on_dry_ground();
    w.sit_blend = c.sit_blend;
    w.ducking = c.ducking;
    w.jump_height = 0.25f;
    const f32 feet = avatar_height(w);
    EXPECT_FLOAT_EQ(feet, ground_height(DRY_SPOT_X, DRY_SPOT_Z) + 0.25f);
    const WorldPoint eye = avatar_eye_position(w);
    EXPECT_NEAR(eye.y - feet, c.above_feet, 1e-5);
    EXPECT_EQ(eye.x, DRY_SPOT_X);
    EXPECT_EQ(eye.z, DRY_SPOT_Z);
  }
}

TEST(AvatarEye, SkiffSeats) {
  VectorWorld w = on_dry_ground();
  w.world_clock = 0.0f;
  w.piloting = true;
  w.seat_skiff = 2;
  w.piloted_skiff.x = DRY_SPOT_X;
  w.piloted_skiff.z = DRY_SPOT_Z;
  // With yaw 0 the seat offset falls along z alone, so eye.z shows it directly.
  w.piloted_skiff.yaw = 0.0f;
  w.piloted_skiff.height = ground_height(DRY_SPOT_X, DRY_SPOT_Z) + 0.6f;
  const f32 deck = avatar_height(w);
  EXPECT_FLOAT_EQ(deck, w.piloted_skiff.height + 0.1f);  // sin terms are 0 at t = 0
  WorldPoint eye = avatar_eye_position(w);
  EXPECT_FLOAT_EQ(eye.z, DRY_SPOT_Z + 0.58f);  // the tandem's helm is ahead of the centre
  EXPECT_FLOAT_EQ(eye.y, deck + 1.65f);
  w.seat_skiff = 1;
  eye = avatar_eye_position(w);
  EXPECT_FLOAT_EQ(eye.z, DRY_SPOT_Z - 0.42f);  // a single seat behind it

  VectorWorld aft = on_dry_ground();
  aft.riding_aft = true;
  SkiffSlot& s = place_skiff(aft, 2, DRY_SPOT_X, DRY_SPOT_Z, 0.0f);
  const f32 aft_deck = avatar_height(aft);
  // The sine terms do not vanish for slot 2: they add about 0.012 and 0.011. The aft rider stands
  // another 0.08 higher.
  EXPECT_FLOAT_EQ(aft_deck, s.hover_height + 0.1f + std::sin(2.8f) * 0.036f + std::sin(2.0f) * 0.012f + 0.08f);
  EXPECT_FLOAT_EQ(avatar_eye_position(aft).z, DRY_SPOT_Z - 0.82f);
}

TEST(AvatarHeight, PierDeckAndDeepWater) {
  const ScopedWorldTime pinned(0.0);
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = 440.0f;
  w.avatar_z = 2700.0f;
  EXPECT_FLOAT_EQ(avatar_height(w), 2.18f);  // on the planks, not at the swim line

  // Open sea: the feet float at the swim line.
  w.avatar_x = 100.0f;
  w.avatar_z = 3000.0f;
  const WaterSample sea = water_surface(100.0f, 3000.0f, 0.0);
  ASSERT_TRUE(sea.present);
  ASSERT_GE(sea.depth, 2.0f);
  EXPECT_FLOAT_EQ(avatar_height(w), sea.surface - 1.18f);
  // swim_depth comes on top of the float: 1.18 + 0.5 = 1.68 below the surface.
  w.swim_depth = 0.5f;
  EXPECT_FLOAT_EQ(avatar_height(w), sea.surface - 1.68f);
  // Seated in the water the swim float does not apply.
  w.sit_blend = 1.0f;
  EXPECT_FLOAT_EQ(avatar_height(w), ground_height(100.0f, 3000.0f));
}

TEST(SkyGlow, FadesFromTheOasisOut) {
  struct Case {
    f32 r;
    f32 sit_blend;
    f32 glow;
  };
  // The glow is full at 13.5 and gone at 38; 25.75 is the midpoint and gives 0.5. Sitting lifts
  // that to 0.61 but cannot push a full glow past 1.
  const Case cases[] = {
      {13.5f, 0.0f, 1.0f}, {25.75f, 0.0f, 0.5f}, {38.0f, 0.0f, 0.0f}, {12.0f, 1.0f, 1.0f},  // boost clamped
      {25.75f, 1.0f, 0.61f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    VectorWorld w = make_fixture_world(false);
    // Along the +x axis, inland of the lagoon.
    w.avatar_x = c.r;
    w.avatar_z = 0.0f;
    ASSERT_GE(ground_height(c.r, 0.0f), -3.5f);
    w.sit_blend = c.sit_blend;
    EXPECT_NEAR(sky_glow_strength(w), c.glow, 1e-5);
  }
  VectorWorld hall = make_fixture_world(false);
  hall.avatar_x = 52.0f;
  hall.avatar_z = 150.0f;
  EXPECT_EQ(sky_glow_strength(hall), 0.0f);
}

TEST(Distances, CorpsesItemsAndMobs) {
  VectorWorld w = make_fixture_world(true);
  w.avatar_x = DRY_SPOT_X;
  w.avatar_z = DRY_SPOT_Z;
  add_corpse(w, 3, "c", DRY_SPOT_X + 3.0f, DRY_SPOT_Z + 4.0f);
  add_ground_item(w, 4, "synth_bandages", DRY_SPOT_X, DRY_SPOT_Z - 2.0f);
  EXPECT_FLOAT_EQ(*corpse_distance(w, 3), 5.0f);
  EXPECT_FLOAT_EQ(*ground_item_distance(w, 4), 2.0f);
  EXPECT_FALSE(corpse_distance(w, 99));
  EXPECT_FALSE(ground_item_distance(w, 99));

  const f32 mx = DRY_SPOT_X + 30.0f;
  const f32 mz = DRY_SPOT_Z + 40.0f;
  add_relay_mob(w, 1, MobKind::AncientSandworm, 60, mx, mz);
  add_relay_mob(w, 2, MobKind::LargeRat, 2, mx, mz);
  add_relay_mob(w, 3, MobKind::LargeRat, 2, mx, mz).hp = 0;
  EXPECT_FLOAT_EQ(*mob_distance(w, 1), 50.0f);  // the sandworm: plane only
  w.jump_height = 0.5f;
  // The rat is measured in three dimensions: 2500 is 30 squared plus 40 squared, and dy counts
  // from the avatar's feet, jump included.
  const f32 dy = ground_height(mx, mz) - (ground_height(DRY_SPOT_X, DRY_SPOT_Z) + 0.5f);
  EXPECT_FLOAT_EQ(*mob_distance(w, 2), std::sqrt(2500.0f + dy * dy));
  EXPECT_FALSE(mob_distance(w, 3));  // dead
}

TEST(OperatorPosition, RelayAndSandbox) {
  VectorWorld offline = make_fixture_world(false);
  // The lookup ignores outer spaces, a leading @ and letter case, but it wants the whole name:
  // "night" finds nobody.
  const auto owl = operator_position(offline, " @NIGHT_OWL ");
  ASSERT_TRUE(owl);
  EXPECT_FLOAT_EQ(owl->x, -8.9f);
  EXPECT_FLOAT_EQ(owl->z, 4.9f);
  EXPECT_FALSE(operator_position(offline, "night"));

  VectorWorld relay = make_fixture_world(true);
  add_remote_operator(relay, "Phone", 5, 5).client_kind = "COMMS_MOBILE";
  add_remote_operator(relay, "@Kaz", 7, 8);
  EXPECT_FALSE(operator_position(relay, "phone"));
  const auto kaz = operator_position(relay, "kaz");
  ASSERT_TRUE(kaz);
  EXPECT_EQ(kaz->x, 7.0f);
}

TEST(SandwormThreat, RelayPhasesAndOffline) {
  VectorWorld w = make_fixture_world(true);
  EXPECT_FALSE(sandworm_threat(w));
  RelayMob& m = add_relay_mob(w, 1, MobKind::AncientSandworm, 60, 10, 20);
  EXPECT_FALSE(sandworm_threat(w));  // burrowed, unexposed, calm
  // Aggro alone is enough to report a threat, but an inactive one with the small radius.
  m.aggro = true;
  auto t = sandworm_threat(w);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->active);
  EXPECT_FLOAT_EQ(t->radius, 3.6f);
  m.sandworm_phase = SandwormPhase::SubmergedStalk;
  m.strike_timer = 0.1f;
  t = sandworm_threat(w);
  EXPECT_TRUE(t->active);
  EXPECT_FLOAT_EQ(t->radius, 15.2f);
  m.sandworm_phase = SandwormPhase::ApexLoom;
  m.speed = 20.0f;
  t = sandworm_threat(w);
  EXPECT_TRUE(t->active);
  EXPECT_FLOAT_EQ(t->radius, 20.0f);
  EXPECT_FLOAT_EQ(t->y, ground_height(10.0f, 20.0f));

  VectorWorld offline = make_fixture_world(false);
  EXPECT_FALSE(sandworm_threat(offline));  // roaming
  // Offline the answer comes from the world's own worm fields instead of a relay mob. Stalking
  // makes the threat present, and a running strike timer makes it active.
  offline.worm_phase = WormPhase::Stalking;
  offline.worm_speed = 15.2f;
  t = sandworm_threat(offline);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->active);
  offline.worm_strike_timer = 0.2f;
  EXPECT_TRUE(sandworm_threat(offline)->active);
}

}  // namespace
}  // namespace talvo
