/*
 * Exercises finding, taking and leaving skiff seats in a fixture world whose three skiffs stand in
 * a line east of the avatar. Each test sets seat holders or a skiff's motion, makes the mount,
 * board or leave calls, and then reads the shared world state: the slot record, the piloted copy,
 * the avatar and the pending announcements. Relay mode marks a holder by operator id and offline
 * mode by alias, so seat ownership is checked both ways. Leaving is tested only after a mount or
 * board, which supplies the seat and pose it works from.
 */
#include "client/world/skiff_seats.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo {
namespace {

// Open desert away from the Hall and the hut, where stepping off is free.
constexpr f32 DESERT_X = 100.0f;
constexpr f32 DESERT_Z = 0.0f;

// The tandem in slot 2 is nearest at 2, the single in slot 0 follows at 7, and slot 1 at 300 is
// too far off to win a search made here. All face yaw 0, which is north, so forward is +z and the
// left side is west.
VectorWorld with_skiffs(bool relay_mode) {
  VectorWorld w = make_fixture_world(relay_mode);
  w.avatar_x = DESERT_X;
  w.avatar_z = DESERT_Z;
  place_skiff(w, 0, DESERT_X + 7.0f, DESERT_Z, 0.0f);
  place_skiff(w, 1, DESERT_X + 300.0f, DESERT_Z, 0.0f);
  place_skiff(w, 2, DESERT_X + 2.0f, DESERT_Z, 0.0f);
  return w;
}

TEST(NearestBoardableSkiff, RelaySeatRules) {
  struct Case {
    const char* what;
    std::optional<std::string> local_id;
    std::optional<std::string> tandem_pilot;
    std::optional<std::string> tandem_passenger;
    std::optional<BoardCandidate> expected;
  };
  // Expected values read as distance, slot and aft. A seat counts as open when nobody holds it or
  // when we hold it ourselves, and on the tandem an open pilot seat is preferred to the aft one.
  const Case cases[] = {
      {"free tandem pilot seat", "me", std::nullopt, std::nullopt, BoardCandidate{2.0f, 2, false}},
      {"tandem piloted by another: its aft seat", "me", "other", std::nullopt, BoardCandidate{2.0f, 2, true}},
      {"both tandem seats held: the single 5 farther", "me", "other", "third", BoardCandidate{7.0f, 0, false}},
      {"my own pilot seat", "me", "me", "third", BoardCandidate{2.0f, 2, false}},
      {"my own aft seat", "me", "other", "me", BoardCandidate{2.0f, 2, true}},
      {"no local id: any holder is someone else", std::nullopt, "other", std::nullopt, BoardCandidate{2.0f, 2, true}},
      {"no local id, both held", std::nullopt, "other", "third", BoardCandidate{7.0f, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = with_skiffs(true);
    w.local_operator_id = c.local_id;
    w.skiffs[2].pilot_id = c.tandem_pilot;
    w.skiffs[2].passenger_id = c.tandem_passenger;
    const auto got = nearest_boardable_skiff(w);
    // Each case expects a candidate, so this also guards the dereferences below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    EXPECT_FLOAT_EQ(got->distance, c.expected->distance);
    EXPECT_EQ(got->skiff_slot, c.expected->skiff_slot);
    EXPECT_EQ(got->aft, c.expected->aft);
  }
}

TEST(NearestBoardableSkiff, EqualDistancesKeepTheEarlierSlot) {
  VectorWorld w = with_skiffs(true);
  // Both skiffs now lie exactly 2 away, one north and one south. An answer of 2 would mean that a
  // later equal distance had replaced the earlier one.
  place_skiff(w, 0, DESERT_X, DESERT_Z + 2.0f, 0.0f);
  place_skiff(w, 2, DESERT_X, DESERT_Z - 2.0f, 0.0f);
  EXPECT_EQ(nearest_boardable_skiff(w)->skiff_slot, 0);
}

TEST(OfflineSeats, OwnSeatIsHeldByAliasNotFree) {
  VectorWorld w = with_skiffs(false);
  ASSERT_FALSE(w.local_operator_id);
  mount_skiff_as_pilot(w, 0, 10.0);
  // Offline there is no id; the alias alone holds the seat, and it is ours.
  EXPECT_FALSE(w.skiffs[0].pilot_id);
  EXPECT_EQ(w.skiffs[0].pilot_alias, "local_op");
  EXPECT_TRUE(pilot_seat_held(w.skiffs[0]));
  EXPECT_TRUE(pilot_seat_mine(w, w.skiffs[0]));
  // The search passes over slot 0 although pilot_seat_mine holds for it. In the relay table our
  // own pilot seat was offered because no mount had been made there.
  const auto while_piloting = nearest_boardable_skiff(w);
  ASSERT_TRUE(while_piloting);
  EXPECT_NE(while_piloting->skiff_slot, 0);  // slot 0 is not offered while piloted

  // While piloting, the moving pose lives in piloted_skiff. Leaving has to write it back to the
  // slot, or the search below would still find slot 0 at its old place, 13 away from the avatar.
  w.piloted_skiff.x = DESERT_X + 20.0f;  // drive it somewhere
  leave_pilot_seat(w, 11.0);
  EXPECT_FALSE(pilot_seat_held(w.skiffs[0]));
  w.avatar_x = DESERT_X + 20.0f;
  const auto after = nearest_boardable_skiff(w);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->skiff_slot, 0);
  EXPECT_NEAR(after->distance, 0.0f, 1e-4);  // at its stored pose
}

TEST(OfflineSeats, BoardingOwnTandemAgainTakesThePilotSeat) {
  VectorWorld w = with_skiffs(false);
  mount_skiff_as_pilot(w, 2, 1.0);
  // Boarding the skiff we already pilot must neither move us aft nor leave our alias in both
  // seats.
  board_skiff(w, 2, 2.0);
  EXPECT_TRUE(w.piloting);
  EXPECT_FALSE(w.riding_aft);
  EXPECT_FALSE(w.skiffs[2].passenger_alias);

  // Someone else's alias in the pilot seat offline: the aft seat.
  VectorWorld other = with_skiffs(false);
  other.skiffs[2].pilot_alias = "night_owl";
  const auto c = nearest_boardable_skiff(other);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->aft);
  board_skiff(other, 2, 1.0);
  EXPECT_TRUE(other.riding_aft);
  EXPECT_EQ(other.skiffs[2].passenger_alias, "local_op");
}

TEST(MountSkiffAsPilot, CopiesThePoseAndDips) {
  VectorWorld w = with_skiffs(true);
  // The mount pushes the skiff down by 0.85 but limits the fall to 2.2. Here -2.0 - 0.85 would be
  // -2.85, so -2.2 results, while the skiff at rest further down ends at -0.85.
  w.skiffs[1].vertical_velocity = -2.0f;
  w.skiffs[1].bank = 0.3f;
  // Auto attack and fishing are switched on only to show that taking the pilot seat ends both.
  w.auto_attack = true;
  w.fishing_state = FishingState::Bite;
  mount_skiff_as_pilot(w, 1, 5.0);
  EXPECT_TRUE(w.piloting);
  EXPECT_EQ(w.seat_skiff, 1);
  EXPECT_EQ(w.pending_mount, 1);
  EXPECT_EQ(w.avatar_x, DESERT_X + 300.0f);
  EXPECT_FLOAT_EQ(w.piloted_skiff.vertical_velocity, -2.2f);  // not below -2.2
  EXPECT_EQ(w.skiffs[1].vertical_velocity, -2.2f);            // stored back
  EXPECT_EQ(w.skiffs[1].pilot_id, "op-local");
  EXPECT_EQ(w.skiffs[1].updated, 5.0);
  ASSERT_TRUE(w.seat_take_grace);
  // The grace after taking a seat lasts 0.9, counted from the mount time of 5.0.
  EXPECT_DOUBLE_EQ(w.seat_take_grace->until, 5.9);
  EXPECT_FALSE(w.seat_take_grace->aft);
  EXPECT_FALSE(w.auto_attack);
  EXPECT_EQ(w.fishing_state, FishingState::Idle);
  EXPECT_TRUE(w.announce_pilot);

  VectorWorld calm = with_skiffs(true);
  mount_skiff_as_pilot(calm, 0, 0.0);
  EXPECT_FLOAT_EQ(calm.piloted_skiff.vertical_velocity, -0.85f);
}

TEST(BoardSkiff, AftSeatOfAMovingTandem) {
  struct Case {
    f32 vx, vz, speed;
    f32 want_vx, want_vz;
  };
  // The rider takes over the tandem's motion. With yaw 0, a speed of 3 along the heading becomes
  // vz = 3 and vx = 0.
  const Case cases[] = {
      {2.0f, 1.0f, 0.0f, 2.0f, 1.0f},   // its world velocity
      {0.0f, 0.0f, 3.0f, 0.0f, 3.0f},   // no velocity, but the smoothed speed along the heading
      {0.0f, 0.0f, 0.04f, 0.0f, 0.0f},  // drifting slower than 0.05: at rest
  };
  for (const Case& c : cases) {
    VectorWorld w = with_skiffs(true);
    w.skiffs[2].pilot_id = "other";
    w.skiffs[2].vx = c.vx;
    w.skiffs[2].vz = c.vz;
    w.skiffs[2].speed = c.speed;
    const f32 hover = w.skiffs[2].hover_height;
    board_skiff(w, 5, 3.0);  // 5 % 3 == 2
    EXPECT_TRUE(w.riding_aft);
    EXPECT_FALSE(w.piloting);
    EXPECT_EQ(w.seat_skiff, 2);
    EXPECT_FLOAT_EQ(w.avatar_x, DESERT_X + 2.0f);
    // The aft seat lies 0.82 behind the centre, which at yaw 0 is toward -z.
    EXPECT_FLOAT_EQ(w.avatar_z, DESERT_Z - 0.82f);
    EXPECT_FLOAT_EQ(w.avatar_vx, c.want_vx);
    EXPECT_FLOAT_EQ(w.avatar_vz, c.want_vz);
    // Moving is judged on the squared speed, so the limit of 0.01 stands for a speed of 0.1. The
    // three cases give 5, 9 and 0.
    EXPECT_EQ(w.moving, c.want_vx * c.want_vx + c.want_vz * c.want_vz > 0.01f);
    EXPECT_EQ(w.skiffs[2].passenger_id, "op-local");
    EXPECT_EQ(w.skiffs[2].hover_height, hover);  // the aft seat does not dip it
    EXPECT_TRUE(w.seat_take_grace->aft);
    EXPECT_TRUE(w.announce_aft);
  }
}

TEST(LeaveSeats, StepOffSidesAndGraces) {
  VectorWorld w = with_skiffs(true);
  mount_skiff_as_pilot(w, 0, 1.0);
  w.piloted_skiff.forward_speed = 5.0f;
  leave_pilot_seat(w, 2.0);
  EXPECT_FALSE(w.piloting);
  EXPECT_FALSE(w.seat_skiff);
  // The pilot steps off 1.35 to the left of the heading, from 107 to 105.65.
  EXPECT_FLOAT_EQ(w.avatar_x, DESERT_X + 7.0f - 1.35f);  // facing north, off to the west
  EXPECT_FLOAT_EQ(w.avatar_z, DESERT_Z);
  EXPECT_DOUBLE_EQ(*w.seat_leave_grace_until, 2.65);
  EXPECT_FLOAT_EQ(w.seat_cooldown, 0.35f);
  ASSERT_TRUE(w.pending_dismount);
  // A pilot's pending dismount carries the skiff's centre, not the spot where the avatar landed.
  // For the passenger below it carries the avatar's own position.
  EXPECT_FLOAT_EQ(w.pending_dismount->x, DESERT_X + 7.0f);
  EXPECT_FALSE(w.skiffs[0].pilot_id);
  // The speed is cleared in the slot and in the piloted copy alike, so neither record still shows
  // the 5 it was driven at.
  EXPECT_EQ(w.skiffs[0].forward_speed, 0.0f);
  EXPECT_EQ(w.piloted_skiff.forward_speed, 0.0f);

  VectorWorld aft = with_skiffs(true);
  aft.skiffs[2].pilot_id = "other";
  board_skiff(aft, 2, 1.0);
  leave_passenger_seat(aft, 2.0);
  EXPECT_FALSE(aft.riding_aft);
  EXPECT_FLOAT_EQ(aft.avatar_x, DESERT_X + 2.0f + 1.45f);  // 1.45 east
  EXPECT_FLOAT_EQ(aft.avatar_z, DESERT_Z - 0.82f);         // 0.82 south of the centre
  EXPECT_FALSE(aft.skiffs[2].passenger_id);
  EXPECT_EQ(aft.pending_dismount->x, aft.avatar_x);
  EXPECT_EQ(aft.avatar_vx, 0.0f);
}

TEST(LeaveSeats, OfflineReloadsSlotZeroIntoThePilotedPose) {
  VectorWorld w = with_skiffs(false);
  // Taken before the mount, which overwrites the piloted pose with that of slot 1.
  const PilotedSkiff slot0 = w.piloted_skiff;
  mount_skiff_as_pilot(w, 1, 0.0);
  EXPECT_EQ(w.piloted_skiff.x, DESERT_X + 300.0f);
  leave_pilot_seat(w, 1.0);
  // After leaving offline, the piloted pose shows slot 0 again, while the skiff just left keeps
  // its own place in slot 1.
  EXPECT_EQ(w.piloted_skiff.x, slot0.x);
  EXPECT_EQ(w.piloted_skiff.z, slot0.z);
  EXPECT_EQ(w.skiffs[1].x, DESERT_X + 300.0f);
}

TEST(LeaveSeats, TheHallWallStopsTheStepOff) {
  VectorWorld w = make_fixture_world(true);
  // Parked just outside the west wall, facing south: the left side is east, into the wall.
  place_skiff(w, 0, 40.8f, 150.0f, 3.14159265f);
  mount_skiff_as_pilot(w, 0, 0.0);
  // A free step would go 1.35 east, from 40.8 to 42.15. The wall must hold the avatar at 41.42,
  // with 1e-4 allowed for float rounding.
  leave_pilot_seat(w, 1.0);
  EXPECT_LE(w.avatar_x, 41.42f + 1e-4f);
}

}  // namespace
}  // namespace talvo
