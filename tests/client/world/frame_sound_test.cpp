/*
 * Checks frame_sound_values, which reduces the world to the numbers one frame of sound needs: the
 * nearest skiff engines, the listener's place and facing, the sandworm's rumble, the body's motion
 * and the depth under water. Every test starts from listener_world under a pinned clock, changes a
 * few fields and reads the result. Engines come from two places, the world's skiff slots and the
 * remote operators, and must not be counted twice.
 */
#include "client/world/frame_sound.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/clock.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

constexpr f32 X = 300.0f;
constexpr f32 Z = 400.0f;

// Parks every skiff 500 to the east, so only what a test places itself is close to the listener.
VectorWorld listener_world() {
  VectorWorld w = make_fixture_world(true);
  test::kill_sandbox_creatures(w);
  w.avatar_x = X;
  w.avatar_z = Z;
  for (u8 k = 0; k < SKIFF_COUNT; ++k) place_skiff(w, k, X + 500.0f, Z + 100.0f * k, 0.0f);
  return w;
}

// Adds an operator level with the listener's eyes and on the same z, so dx alone is the distance.
// Seat 0 flies the skiff; seat 1 rides behind. dx is also stored as the x velocity, which lets a
// test tell from a source's velocity which operator it came from.
RemoteOperator& remote_pilot(VectorWorld& w, std::string id, f32 dx, u8 skiff, u8 seat = 0) {
  RemoteOperator& op = add_remote_operator(w, id, X + dx, Z);
  op.operator_id = id;
  op.skiff_id = skiff;
  op.skiff_seat = seat;
  op.y = avatar_eye_position(w).y;
  op.vx = dx;  // marks the source
  return op;
}

// The candidates by distance are op-d at 3, slot 2 at 4, op-c at 8, slot 0 at 12 and op-e at 20,
// and the first three are kept. op-a stands at 1 and would lead the list if counted apart from its
// slot. Slot 2 counts although its pilot op-b has no operator entry.
TEST(FrameSound, ThreeNearestEnginesNearestFirst) {
  const ScopedWorldTime t(0.0);
  VectorWorld w = listener_world();
  const WorldPoint eye = avatar_eye_position(w);
  place_skiff(w, 0, X + 12.0f, Z, 0.0f).pilot_id = "op-a";
  place_skiff(w, 2, X + 4.0f, Z, 0.0f).pilot_id = "op-b";
  // Level with the eyes, so the x offsets alone decide the order.
  w.skiffs[2].hover_height = eye.y;
  w.skiffs[0].hover_height = eye.y;
  remote_pilot(w, "op-a", 1.0f, 0);  // already a source through its slot
  remote_pilot(w, "op-c", 8.0f, 1);
  remote_pilot(w, "op-d", 3.0f, 1);
  remote_pilot(w, "op-e", 20.0f, 1);
  remote_pilot(w, "op-f", 2.0f, 2, 1);  // an aft passenger is no engine
  const FrameSoundValues v = frame_sound_values(w, false);
  ASSERT_EQ(v.source_count, 3u);
  EXPECT_FLOAT_EQ(v.sources[0][0], X + 3.0f);  // op-d
  EXPECT_FLOAT_EQ(v.sources[1][0], X + 4.0f);  // the tandem slot
  EXPECT_FLOAT_EQ(v.sources[2][0], X + 8.0f);  // op-c
  // The tandem flags follow the sorted order, so the flag has to move together with its source.
  EXPECT_EQ(v.source_tandem, (std::array<bool, 3>{false, true, false}));
  EXPECT_FLOAT_EQ(v.sources[0][3], 3.0f);
  EXPECT_EQ(v.sources[0][4], 0.0f);
}

// Both the mounted slot at 2 and op-x at 3 are left out, because op-x carries the same skiff id.
// That leaves op-y at 5 as the one source.
TEST(FrameSound, OwnSkiffIsNeverASource) {
  const ScopedWorldTime t(0.0);
  VectorWorld w = listener_world();
  place_skiff(w, 1, X + 2.0f, Z, 0.0f);
  mount_skiff_as_pilot(w, 1, 0.0);
  remote_pilot(w, "op-x", 3.0f, 1);  // the relay lists another on my skiff id
  remote_pilot(w, "op-y", 5.0f, 0);
  const FrameSoundValues v = frame_sound_values(w, false);
  ASSERT_EQ(v.source_count, 1u);
  EXPECT_FLOAT_EQ(v.sources[0][0], X + 5.0f);
  EXPECT_TRUE(v.aboard);
  EXPECT_FALSE(v.aboard_tandem);
}

// Body yaw and camera offset add up to 7.0, which is 0.717 after a full turn is taken off. The
// right vector is (cos, 0, -sin) of that, about (0.754, 0, -0.657).
TEST(FrameSound, ListenerFacing) {
  const ScopedWorldTime t(0.0);
  VectorWorld w = listener_world();
  w.avatar_yaw = 6.0f;
  w.camera_yaw_offset = 1.0f;
  const FrameSoundValues v = frame_sound_values(w, false);
  const f32 psi = 7.0f - 2.0f * std::numbers::pi_v<f32>;
  EXPECT_NEAR(v.listener_right[0], std::cos(psi), 1e-5f);
  EXPECT_EQ(v.listener_right[1], 0.0f);
  EXPECT_NEAR(v.listener_right[2], -std::sin(psi), 1e-5f);
  const WorldPoint eye = avatar_eye_position(w);
  EXPECT_EQ(v.listener_position, (std::array<f32, 3>{eye.x, eye.y, eye.z}));
}

// Without a worm the ring keeps a fixed place and only its radius is zero, alike in relay and
// offline mode.
TEST(FrameSound, NoSandwormGivesTheRestingRing) {
  const ScopedWorldTime t(0.0);
  for (const bool relay : {true, false}) {
    VectorWorld w = listener_world();
    w.relay_mode = relay;
    const FrameSoundValues v = frame_sound_values(w, false);
    EXPECT_EQ(v.sandworm_rumble, (std::array<f32, 4>{148.0f, 0.0f, -96.0f, 0.0f}));
    EXPECT_FALSE(v.sandworm_present);
    EXPECT_EQ(v.sandworm_phase, 0);
  }
}

// The rumble's ring by the offline worm's phase, each row at the speed the
// sandbox gives the worm in that phase; a relay worm in the same phase at the
// same speed makes the same ring.
TEST(FrameSound, SandwormRumbleRadiusByPhase) {
  const ScopedWorldTime t(0.0);
  struct Case {
    WormPhase phase;
    f32 speed;
    bool present;
    f32 radius;
    u8 active;
  };
  // Stalking gives a radius equal to its speed, 15.2, while the three phases at speed 0 still give
  // 3.6. Roaming counts as no worm even though it moves at 7.5.
  const Case cases[] = {
      {WormPhase::Roaming, 7.5f, false, 0.0f, 0},  {WormPhase::Stalking, 15.2f, true, 15.2f, 0},
      {WormPhase::Breaching, 0.0f, true, 3.6f, 1}, {WormPhase::Surfaced, 0.0f, true, 3.6f, 1},
      {WormPhase::Submerging, 0.0f, true, 3.6f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.phase));
    VectorWorld w = listener_world();
    w.relay_mode = false;
    w.worm_hp = w.worm_max_hp;
    w.worm_x = X + 20.0f;
    w.worm_z = Z;
    w.worm_phase = c.phase;
    // Offline, the row's speed goes in through this field; the relay mob below takes it in speed.
    w.worm_danger_radius = c.speed;
    const FrameSoundValues v = frame_sound_values(w, false);
    EXPECT_EQ(v.sandworm_present, c.present);
    EXPECT_EQ(v.sandworm_rumble[3], c.radius);
    EXPECT_EQ(v.sandworm_phase, c.active);
    if (!c.present) continue;
    EXPECT_EQ(v.sandworm_rumble[0], X + 20.0f);

    VectorWorld relay = listener_world();
    RelayMob& m = add_relay_mob(relay, 1, MobKind::AncientSandworm, 60, X + 20.0f, Z);
    // The cast holds only while both enums give the same phase the same number.
    m.sandworm_phase = static_cast<SandwormPhase>(c.phase);
    m.speed = c.speed;
    m.aggro = true;
    EXPECT_EQ(frame_sound_values(relay, false).sandworm_rumble[3], c.radius);
  }
}

// On foot the motion is the avatar's velocity with the jump speed as its vertical part. Aboard,
// the skiff's values take over: facing east, 10 forward becomes 10 along x and 0 along z. The
// fourth value is the clearance over the ground, 0.9, and the first audio factor is the throttle.
TEST(FrameSound, BodyMotionBySeat) {
  const ScopedWorldTime t(0.0);
  VectorWorld w = listener_world();
  w.avatar_vx = 1.0f;
  w.avatar_vz = 2.0f;
  w.jump_velocity = 3.0f;
  FrameSoundValues v = frame_sound_values(w, false);
  EXPECT_EQ(v.body_motion, (std::array<f32, 4>{1.0f, 3.0f, 2.0f, 0.0f}));
  EXPECT_EQ(v.skiff_audio_factors, (std::array<f32, 2>{0.0f, 0.0f}));

  place_skiff(w, 0, X, Z, 0.0f);
  mount_skiff_as_pilot(w, 0, 0.0);
  w.piloted_skiff.yaw = std::numbers::pi_v<f32> / 2.0f;  // east
  w.piloted_skiff.forward_speed = 10.0f;
  w.piloted_skiff.vertical_velocity = -1.0f;
  w.piloted_skiff.height = skiff_ground_level(X, Z) + 0.9f;
  w.move_throttle = 0.4f;
  v = frame_sound_values(w, false);
  EXPECT_NEAR(v.body_motion[0], 10.0f, 1e-4f);
  EXPECT_EQ(v.body_motion[1], -1.0f);
  EXPECT_NEAR(v.body_motion[2], 0.0f, 1e-4f);
  EXPECT_NEAR(v.body_motion[3], 0.9f, 1e-4f);
  EXPECT_EQ(v.skiff_audio_factors, (std::array<f32, 2>{0.4f, 0.0f}));
}

TEST(FrameSound, InTheHallTheListenerIsDry) {
  const ScopedWorldTime t(0.0);
  VectorWorld w = listener_world();
  w.avatar_x = 52.0f;
  w.avatar_z = 150.0f;
  // Set on purpose: inside the hall the depth must stay 0 despite this flag.
  w.camera_under_water = true;
  const FrameSoundValues v = frame_sound_values(w, true);
  EXPECT_EQ(v.listener_depth, 0.0f);
  EXPECT_TRUE(v.in_hall);
}

TEST(FrameSound, UnderTheSeaTheListenerHearsTheDepth) {
  const ScopedWorldTime t(0.0);
  VectorWorld w = listener_world();
  w.avatar_x = 0.0f;
  w.avatar_z = 3000.0f;
  w.swim_depth = 2.0f;  // dived two below the floating line
  const FrameSoundValues v = frame_sound_values(w, false);
  // Only the sign is checked, since the exact depth also rests on the water level and the eye
  // height.
  EXPECT_GT(v.listener_depth, 0.0f);
}

}  // namespace
}  // namespace talvo
