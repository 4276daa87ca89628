/*
 * Checks hover skiffs from boarding to leaving: driving, door bumps, jump boarding, vaulting off,
 * seat announcements and the hover physics of the slots. State lives in one VectorWorld, where the
 * piloted skiff has a pose of its own that driving copies back to its slot and to the avatar. The
 * usual path is to place a skiff, seat the avatar, step, then compare world fields or emitted
 * events. Tests that step a skiff pin the clock to HIGH_TIDE, so that ground and water levels are
 * the same on every run.
 */
#include "client/world/skiff_piloting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "client/world/avatar_motion.hpp"
#include "client/world/skiff_hover.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

using test::DRY_X;
using test::DRY_Z;
using test::HIGH_TIDE;
using test::lines;

// An offline world with the avatar piloting `slot` at (x, z), heading north.
VectorWorld piloting(u8 slot, f32 x, f32 z) {
  VectorWorld w = make_fixture_world(false);
  place_skiff(w, slot, x, z, 0.0f);
  // Slot 0 takes its pose from piloted_skiff even before anyone mounts it, so both copies have to
  // be placed. The height starts at the 0.6 clearance at which a skiff comes to rest.
  if (slot == 0) {
    w.piloted_skiff.x = x;
    w.piloted_skiff.z = z;
    w.piloted_skiff.yaw = 0.0f;
    w.piloted_skiff.height = skiff_ground_level(x, z) + 0.6f;
  }
  mount_skiff_as_pilot(w, slot, 0.0);
  // Mounting queues a request and a log line; they are dropped so that a test sees just the
  // notices it causes itself.
  w.pending_mount.reset();
  w.announce_pilot = false;
  w.avatar_yaw = 0.0f;
  return w;
}

MovementControls forward(f32 f) {
  MovementControls c;
  c.forward = f;
  return c;
}

TEST(HoverSubsteps, ByFrameLength) {
  struct Case {
    f32 dt;
    u32 steps;
  };
  // The counts fit dt / 0.0125 rounded up: 0.02 gives 1.6, hence 2, while 0.1 gives exactly 8 and
  // must not become 9 through float error.
  const Case cases[] = {{0.1f, 8}, {0.02f, 2}, {1.0f / 60.0f, 2}, {0.0125f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    EXPECT_EQ(hover_substeps(c.dt), c.steps);
  }
}

// Deep sea: wading factors (0.2, 0.36).
constexpr f32 DEEP_SEA_X = 0.0f;
constexpr f32 DEEP_SEA_Z = 3000.0f;

TEST(PilotedSkiff, TandemInDeepWater) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = piloting(TANDEM_SLOT, DEEP_SEA_X, DEEP_SEA_Z);
  ASSERT_FLOAT_EQ(wading_factors(DEEP_SEA_X, w.piloted_skiff.height, DEEP_SEA_Z).primary, 0.2f);
  for (int i = 0; i < 40; ++i) step_piloted_skiff(w, forward(1.0f), 0.1f, 1.0 + i * 0.1);
  // 19.5 top speed scaled by 0.2.
  EXPECT_NEAR(w.piloted_skiff.forward_speed, 3.9f, 1e-4f);
  EXPECT_FLOAT_EQ(w.move_throttle, 1.0f);

  // Above its target it slows at (1 - 0.2) x 36 + 24 = 52.8 per second squared.
  w.piloted_skiff.forward_speed = 10.0f;
  // One frame takes off 2.64 and leaves 7.36, still above the 3.9 target, so the braking rate is
  // measured before the target can cut it short.
  step_piloted_skiff(w, forward(1.0f), 0.05f, 9.0);
  EXPECT_NEAR(w.piloted_skiff.forward_speed, 10.0f - 52.8f * 0.05f, 1e-4f);
}

TEST(PilotedSkiff, TopSpeedsOnDryGround) {
  const ScopedWorldTime t(HIGH_TIDE);
  struct Case {
    const char* what;
    u8 slot;
    f32 forward;
    f32 speed;
  };
  const Case cases[] = {
      {"MK-I ahead", 0, 1.0f, 26.0f},
      {"MK-I reverse", 0, -1.0f, -10.5f},
      {"tandem ahead", TANDEM_SLOT, 1.0f, 19.5f},
      {"tandem reverse", TANDEM_SLOT, -1.0f, -8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = piloting(c.slot, DRY_X, DRY_Z);
    // These 1.5 s are more than enough: the MK-I gains 42 per second squared and needs about 0.62
    // s to reach 26.
    for (int i = 0; i < 30; ++i) step_piloted_skiff(w, forward(c.forward), 0.05f, 1.0 + i * 0.05);
    EXPECT_NEAR(w.piloted_skiff.forward_speed, c.speed, 1e-3f);
    // The slot mirrors the piloted pose.
    const SkiffSlot& s = w.skiffs[c.slot];
    EXPECT_EQ(s.x, w.piloted_skiff.x);
    EXPECT_EQ(s.z, w.piloted_skiff.z);
    EXPECT_EQ(s.forward_speed, w.piloted_skiff.forward_speed);
    EXPECT_EQ(w.avatar_x, w.piloted_skiff.x);
  }
}

TEST(PilotedSkiff, HallDoorSendsItBackWithOneHint) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = piloting(0, 52.0f, 134.0f);
  w.piloted_skiff.forward_speed = 20.0f;
  std::vector<WorldEvent> events;
  bool busy = false;
  // `since` is the time passed since the previous bump. It goes through step_skiff_slots, which
  // runs down the hint's cooldown, while position and speed are reset so that each call meets the
  // door alike. The waits of 1 s and 2 s together pass 2.8 s, so the third bump speaks again.
  const auto bump = [&](f32 since) {
    w.piloted_skiff.z = 134.0f;
    w.piloted_skiff.forward_speed = 20.0f;
    step_skiff_slots(w, since, 0.0, busy);
    const bool bumped = step_piloted_skiff(w, forward(1.0f), 0.05f, 1.0);
    if (bumped) report_interior_bump(w, false, events);
    return bumped;
  };
  EXPECT_TRUE(bump(0.0f));
  // Unhindered, the frame would carry the skiff from 134 to about 135.1; the door holds it at
  // 134.6. The throttle is applied before the cut to 15 percent, so the speed is 22.1 x 0.15,
  // about 3.3.
  EXPECT_FLOAT_EQ(w.piloted_skiff.z, 134.6f);
  EXPECT_NEAR(w.piloted_skiff.forward_speed, (20.0f + 42.0f * 0.05f) * 0.15f, 1e-3f);
  // Bumping again within 2.8 s says nothing more; once cooled down it does.
  EXPECT_TRUE(bump(1.0f));
  EXPECT_EQ(lines(events), std::vector<std::string>{"[SYS] // Dismount Skiff [SPACE / E] to enter interior."});
  EXPECT_TRUE(bump(2.0f));
  EXPECT_EQ(lines(events).size(), 2u);
}

TEST(PilotedSkiff, KeepOutsTurnBackWithoutAHintAwayFromDoors) {
  const ScopedWorldTime t(HIGH_TIDE);
  struct Case {
    const char* what;
    f32 x, z, yaw;
    bool bumped;
  };
  // The result is true for a door, not for every collision: the west wall also pushes the skiff
  // out yet returns false, so the caller reports no hint there.
  const Case cases[] = {
      {"open desert", 300.0f, 400.0f, 0.0f, false},
      {"the Hall's west wall: pushed out, no door", 39.0f, 150.0f, std::numbers::pi_v<f32> / 2.0f, false},
      {"the hut's door side", 235.0f, -187.0f, std::numbers::pi_v<f32>, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = piloting(0, c.x, c.z);
    w.piloted_skiff.yaw = w.avatar_yaw = c.yaw;
    w.piloted_skiff.forward_speed = 20.0f;
    EXPECT_EQ(step_piloted_skiff(w, forward(1.0f), 0.05f, 1.0), c.bumped);
  }
}

TEST(PilotedSkiff, KeyTurnTurnsSkiffAndAvatar) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = piloting(0, DRY_X, DRY_Z);
  MovementControls c;
  c.turn = 1.0f;
  step_piloted_skiff(w, c, 0.1f, 1.0);
  EXPECT_NEAR(w.piloted_skiff.yaw, 0.215f, 1e-5f);
  EXPECT_EQ(w.avatar_yaw, w.piloted_skiff.yaw);
}

TEST(JumpBoarding, ReachBySkiffKind) {
  struct Case {
    const char* what;
    u8 slot;
    f32 distance;
    bool grounded;
    f32 jump_height, jump_velocity;
    f32 seat_cooldown;
    bool boards;
  };
  // The pairs bracket each reach: the tandem's lies between 2.6 and 2.7, the MK-I's between 2.19
  // and 2.4. The remaining rows keep the distance at 2.0, so that height, upward speed or cooldown
  // alone decides.
  const Case cases[] = {
      {"tandem at 2.6, descending low", TANDEM_SLOT, 2.6f, false, 0.5f, -1.0f, 0.0f, true},
      {"tandem at 2.7", TANDEM_SLOT, 2.7f, false, 0.5f, -1.0f, 0.0f, false},
      {"MK-I at 2.4", 0, 2.4f, false, 0.5f, -1.0f, 0.0f, false},
      {"MK-I at 2.19", 0, 2.19f, false, 0.5f, -1.0f, 0.0f, true},
      {"tandem while still rising fast", TANDEM_SLOT, 2.0f, false, 0.5f, 3.0f, 0.0f, false},
      {"tandem at the top of a high jump", TANDEM_SLOT, 2.0f, false, 1.2f, 0.0f, 0.0f, false},
      {"grounded within reach", 0, 2.0f, true, 0.0f, 0.0f, 0.0f, true},
      {"just vaulted off", 0, 2.0f, true, 0.0f, 0.0f, 0.3f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = make_fixture_world(false);
    w.avatar_x = DRY_X;
    w.avatar_z = DRY_Z;
    // All skiffs are first parked at least 100 away, so the one moved back afterwards is the sole
    // candidate. Slot 0 is moved through piloted_skiff, which holds its pose.
    for (u8 k = 0; k < SKIFF_COUNT; ++k) place_skiff(w, k, DRY_X + 100.0f * (k + 1), DRY_Z, 0.0f);
    w.piloted_skiff.x = w.skiffs[0].x;
    w.piloted_skiff.z = w.skiffs[0].z;
    if (c.slot == 0) {
      w.piloted_skiff.x = DRY_X + c.distance;
      w.piloted_skiff.z = DRY_Z;
    } else {
      place_skiff(w, c.slot, DRY_X + c.distance, DRY_Z, 0.0f);
    }
    w.board_request = true;
    w.grounded = c.grounded;
    w.jump_height = c.jump_height;
    w.jump_velocity = c.jump_velocity;
    w.seat_cooldown = c.seat_cooldown;
    EXPECT_EQ(try_jump_board(w, 1.0), c.boards);
    EXPECT_EQ(w.piloting, c.boards);
    // A grounded avatar with nothing in reach drops the request, unless the
    // request was not looked at yet.
    EXPECT_EQ(w.board_request, !c.boards && (!c.grounded || c.seat_cooldown > 0.0f));
  }
}

TEST(Vault, FromTheAftSeatOfAClimbingTandem) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = make_fixture_world(true);
  place_skiff(w, TANDEM_SLOT, DRY_X, DRY_Z, 0.0f);
  // The pilot seat must be taken before boarding, or the avatar would not end up in the aft seat.
  w.skiffs[TANDEM_SLOT].pilot_id = "op-other";
  board_skiff(w, TANDEM_SLOT, 0.0);
  ASSERT_TRUE(w.riding_aft);
  w.skiffs[TANDEM_SLOT].vertical_velocity = 4.0f;
  w.endurance = 20.0f;
  const f32 x = w.avatar_x;
  const f32 z = w.avatar_z;
  const std::optional<std::string> line = vault_out_of_seat(w, 5.0, false);
  EXPECT_EQ(line, "[SKIFF] // Vaulted off SAND_SKIFF // MK-II TANDEM aft seat.");
  EXPECT_FLOAT_EQ(w.jump_velocity, 0.45f * 4.0f + 5.78f);  // 7.58
  EXPECT_FALSE(w.riding_aft);
  EXPECT_FALSE(w.grounded);
  EXPECT_FALSE(w.board_request);
  // Keeps the avatar from being seated again at once by the skiff it has just left, as in the
  // "just vaulted off" case above.
  EXPECT_FLOAT_EQ(w.seat_cooldown, 0.5f);
  EXPECT_EQ(w.avatar_x, x);  // straight up, where it sat
  EXPECT_EQ(w.avatar_z, z);
  EXPECT_FLOAT_EQ(w.endurance, 12.0f);
  EXPECT_FALSE(w.skiffs[TANDEM_SLOT].passenger_id.has_value());
  ASSERT_TRUE(w.pending_dismount.has_value());
  EXPECT_EQ(w.pending_dismount->x, x);
  // The grace period ends 0.65 s after the vault at 5.0.
  EXPECT_EQ(w.seat_leave_grace_until, 5.65);
  EXPECT_GE(w.jump_height, 0.62f);
}

TEST(Vault, FromThePilotSeat) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = piloting(1, DRY_X, DRY_Z);
  // The height over the ground becomes the jump height, so the avatar leaves from where it sat
  // instead of snapping down. Were the fall counted, -2 x 0.45 would lower the launch speed from
  // 5.78 to 4.88.
  w.piloted_skiff.height = ground_height(DRY_X, DRY_Z) + 1.5f;
  w.piloted_skiff.vertical_velocity = -2.0f;
  const std::optional<std::string> line = vault_out_of_seat(w, 5.0, false);
  EXPECT_EQ(line, "[SKIFF] // Vaulted off SAND_SKIFF // MK-I — vehicle parked on standby.");
  EXPECT_FALSE(w.piloting);
  EXPECT_FALSE(w.seat_skiff.has_value());
  EXPECT_FLOAT_EQ(w.jump_velocity, 5.78f);  // a falling skiff adds nothing
  EXPECT_NEAR(w.jump_height, 1.5f, 1e-4f);
  EXPECT_EQ(w.avatar_x, DRY_X);
  EXPECT_FALSE(w.skiffs[1].pilot_id.has_value() || w.skiffs[1].pilot_alias.has_value());
  ASSERT_TRUE(w.pending_dismount.has_value());
  EXPECT_EQ(w.pending_dismount->x, DRY_X);
}

TEST(Vault, NotSeatedDoesNothing) {
  VectorWorld w = make_fixture_world(false);
  w.ducking = true;
  EXPECT_FALSE(vault_out_of_seat(w, 1.0, false).has_value());
  // Ducking is cleared even though there is no seat to leave, while the avatar stays on the
  // ground.
  EXPECT_FALSE(w.ducking);
  EXPECT_TRUE(w.grounded);
}

TEST(SeatAnnouncements, InOrderAndOnce) {
  VectorWorld w = make_fixture_world(false);
  w.pending_mount = 2;
  w.pending_dismount = PlanePose{1.0f, 2.0f, 3.0f};
  w.announce_pilot = true;
  w.seat_skiff = TANDEM_SLOT;
  w.announce_aft = true;
  std::vector<WorldEvent> events;
  announce_seat_changes(w, false, events);
  // The second call must add nothing: announcing uses up the pending requests and flags, so
  // calling it every frame does not repeat messages.
  announce_seat_changes(w, false, events);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::get<world_event::MountSkiffRequest>(events[0]).skiff_id, 2);
  const auto& d = std::get<world_event::DismountSkiffRequest>(events[1]);
  EXPECT_EQ(d.x, 1.0f);
  EXPECT_EQ(d.z, 2.0f);
  EXPECT_EQ(d.yaw, 3.0f);
  EXPECT_EQ(std::get<world_event::LogLine>(events[2]).text,
            "[SKIFF] // Repulsorlift online — SAND_SKIFF // MK-II TANDEM helm engaged. [SPACE / E] Dismount.");
  EXPECT_EQ(std::get<world_event::LogLine>(events[3]).text,
            "[SKIFF] // Mounted SAND_SKIFF // MK-II TANDEM aft seat (passenger). [SPACE / E] Dismount.");
}

TEST(SkiffSlots, SettleTowardTheirHoverClearance) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = make_fixture_world(false);
  SkiffSlot& s = place_skiff(w, 1, DRY_X, DRY_Z, 0.0f);
  const f32 ground = skiff_ground_level(DRY_X, DRY_Z);
  s.hover_height = ground + 1.2f;
  bool busy = false;
  // Five seconds at 60 frames per second. Speed is checked along with height, since a skiff
  // swinging through 0.6 would pass on height alone.
  for (int i = 0; i < 300; ++i) step_skiff_slots(w, 1.0f / 60.0f, 0.0, busy);
  EXPECT_NEAR(s.hover_height - ground, 0.6f, 0.01f);
  EXPECT_NEAR(s.vertical_velocity, 0.0f, 0.01f);
}

TEST(SkiffSlots, FallFreelyHighAbove) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = make_fixture_world(false);
  SkiffSlot& s = place_skiff(w, 1, DRY_X, DRY_Z, 0.0f);
  s.hover_height = skiff_ground_level(DRY_X, DRY_Z) + 10.0f;
  s.vertical_velocity = 0.0f;
  bool busy = false;
  step_skiff_slots(w, 0.1f, 0.0, busy);
  // At 10 above the ground gravity acts alone, giving -1.55 after 0.1 s; any pull or lift from the
  // hover spring would show here.
  EXPECT_NEAR(s.vertical_velocity, -15.5f * 0.1f, 1e-4f);
}

TEST(SkiffSlots, RampLiftOnlyAboveTen) {
  const ScopedWorldTime t(HIGH_TIDE);
  // Find ground south of the pass that rises eastward by more than 0.15 over
  // the 1.5 the skiff glides this frame.
  f32 x0 = 0.0f;
  f32 z0 = 0.0f;
  bool found = false;
  for (f32 z = -600.0f; z < 1500.0f && !found; z += 7.0f) {
    for (f32 x = -1000.0f; x < 1000.0f && !found; x += 3.0f) {
      if (x * x + z * z < 400.0f) continue;  // not over the lagoon
      if (ground_height(x + 1.5f, z) - ground_height(x, z) > 0.15f) {
        x0 = x;
        z0 = z;
        found = true;
      }
    }
  }
  ASSERT_TRUE(found);
  const auto climb = [&](f32 speed) {
    VectorWorld w = make_fixture_world(false);
    SkiffSlot& s = place_skiff(w, 1, x0, z0, std::numbers::pi_v<f32> / 2.0f);
    // The server target lies ahead to the east, the heading in which the ground was found to rise.
    // Starting at the resting clearance with no vertical speed means that lift can come just from
    // the slope met in this frame.
    s.server_x = x0 + 2.0f;
    s.vx = speed;
    s.speed = speed;
    s.updated = 0.0;
    s.hover_height = skiff_ground_level(x0, z0) + 0.6f;
    s.vertical_velocity = 0.0f;
    bool busy = false;
    step_skiff_slots(w, 0.1f, 0.0, busy);
    return s.vertical_velocity;
  };
  const f32 fast = climb(20.0f);
  const f32 slow = climb(5.0f);
  EXPECT_GT(slow, 0.0f);  // the spring alone lifts it back toward 0.6
  // Comparing with the slow run takes out the spring's share. What remains is the extra lift for
  // speed, whose threshold of ten lies between the two runs.
  EXPECT_GT(fast, slow + 0.5f);
}

TEST(SkiffSlots, CarryTheAftRider) {
  const ScopedWorldTime t(HIGH_TIDE);
  VectorWorld w = make_fixture_world(true);
  SkiffSlot& s = place_skiff(w, TANDEM_SLOT, DRY_X, DRY_Z, 0.0f);
  s.pilot_id = "op-other";
  board_skiff(w, TANDEM_SLOT, 0.0);
  ASSERT_TRUE(w.riding_aft);
  // The relay moved the tandem 2 north and turned it a quarter.
  s.server_z = DRY_Z + 2.0f;
  s.server_yaw = 0.5f;
  bool busy = false;
  step_skiff_slots(w, 0.1f, 0.0, busy);
  EXPECT_TRUE(busy);
  // The seat is 0.82 behind the skiff's centre, and yaw 0 points along +z, hence sine for x and
  // cosine for z. The slot's pose is read after the step, so the check holds however far it has
  // moved toward the server's pose.
  EXPECT_NEAR(w.avatar_x, s.x - 0.82f * std::sin(s.yaw), 1e-4f);
  EXPECT_NEAR(w.avatar_z, s.z - 0.82f * std::cos(s.yaw), 1e-4f);
  EXPECT_NEAR(w.avatar_yaw, s.yaw, 1e-5f);
}

}  // namespace
}  // namespace talvo
