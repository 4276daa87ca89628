/*
 * Checks how a typed operator name becomes a distance from the avatar. Names are first stripped of
 * outer white space and leading at-signs, then matched whole and without regard to capitals,
 * against the sandbox roster offline or the remote operators in relay mode. The expected distances
 * are rebuilt from ground heights, so horizontal and vertical offsets both count.
 */
#include "client/world/operator_lookup.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/terrain.hpp"

namespace talvo {
namespace {

TEST(CleanAlias, TrimsAndDropsLeadingAtSigns) {
  EXPECT_EQ(clean_alias("  @@Kaz "), "Kaz");
  EXPECT_EQ(clean_alias("@@@"), "");
  EXPECT_EQ(clean_alias(" \t\n"), "");
  EXPECT_EQ(clean_alias("\u3000@Kaz@\u00a0"), "Kaz@");  // Unicode white space, inner at-signs kept
}

TEST(SandboxRoster, DuneScoutWalksItsArc) {
  const auto at0 = sandbox_operator_roster(0.0f);
  EXPECT_EQ(at0[0].name, "oasis_warden");
  EXPECT_EQ(at0[1].name, "night_owl");
  // The start lies on the circle checked below: 10.56 squared plus 2.70 squared is about 118.8,
  // whose root is 10.9.
  EXPECT_NEAR(at0[2].x, 10.56f, 0.01f);
  EXPECT_NEAR(at0[2].z, -2.70f, 0.01f);
  EXPECT_EQ(at0[2].stride, 0.0f);
  for (f32 t : {0.0f, 3.0f, 10.0f, 20.0f}) {
    const auto r = sandbox_operator_roster(t);
    EXPECT_NEAR(std::hypot(r[2].x, r[2].z), 10.9f, 1e-4);
    EXPECT_EQ(r[0].x, 6.4f);
    // It faces along its travel: the next moment's position lies ahead.
    const auto next = sandbox_operator_roster(t + 0.01f);
    const f32 dx = next[2].x - r[2].x;
    const f32 dz = next[2].z - r[2].z;
    // Forward is (sin yaw, cos yaw), so yaw 0 faces +z; a positive dot product means the step goes
    // that way.
    EXPECT_GT(dx * std::sin(r[2].yaw) + dz * std::cos(r[2].yaw), 0.0f) << t;
  }
}

TEST(OperatorDistance, OfflineRoster) {
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = -8.9f;
  w.avatar_z = 0.9f;
  const auto d = operator_distance(w, " @NIGHT_OWL");
  ASSERT_TRUE(d);
  const f32 dy = ground_height(-8.9f, 4.9f) - ground_height(-8.9f, 0.9f);
  // The avatar stands 4 from night_owl along z, which gives the 16; the slope between them adds
  // dy.
  EXPECT_FLOAT_EQ(*d, std::sqrt(16.0f + dy * dy));
  EXPECT_FALSE(operator_distance(w, "night"));  // the whole name must match
  EXPECT_FALSE(operator_distance(w, "  "));
}

TEST(OperatorDistance, RelayPoints) {
  VectorWorld w = make_fixture_world(true);
  w.avatar_x = 52.0f;
  w.avatar_z = 160.0f;
  const f32 feet = ground_height(52.0f, 160.0f);
  // The stored 300, 300 must be ignored: an operator in the arena is measured 9.5 away
  // horizontally, at height 22.85.
  add_remote_operator(w, "@Arena", 300, 300).in_arena = true;
  RemoteOperator& gone = add_remote_operator(w, "Gone", 52, 163);
  gone.in_arena = true;
  gone.is_linkdead = true;
  add_remote_operator(w, "Phone", 52, 164).client_kind = "Comms_Mobile";

  const f32 arena_dy = 22.85f - feet;
  EXPECT_FLOAT_EQ(*operator_distance(w, "arena"), std::sqrt(9.5f * 9.5f + arena_dy * arena_dy));
  // Link-dead in the arena: measured where it stands.
  const f32 gone_dy = ground_height(52.0f, 163.0f) - feet;
  EXPECT_FLOAT_EQ(*operator_distance(w, "gone"), std::sqrt(9.0f + gone_dy * gone_dy));
  // A Comms_Mobile client is measured 12 above the ground at its position.
  const f32 phone_dy = ground_height(52.0f, 164.0f) + 12.0f - feet;
  EXPECT_FLOAT_EQ(*operator_distance(w, "PHONE"), std::sqrt(16.0f + phone_dy * phone_dy));
  EXPECT_FALSE(operator_distance(w, "nobody"));
}

}  // namespace
}  // namespace talvo
