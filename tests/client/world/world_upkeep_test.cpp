/*
 * Exercises step_world_upkeep, which moves a world on by one time step: sky particles, cooldowns
 * and flashes, corpses, talking characters, sentinels and remote operators. The tests set a timer
 * or a position close to its limit, take a short step and read the world back. Sounds appear as
 * entries in frame_effects, and the busy flag, passed in as false, is raised while something is
 * still running. Several cases depend on whether the world is offline or on the relay, which the
 * argument of quiet_world selects.
 */
#include "client/world/world_upkeep.hpp"

#include "client/world/avatar_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/clock.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

VectorWorld quiet_world(bool relay_mode) {
  VectorWorld w = make_fixture_world(relay_mode);
  test::kill_sandbox_creatures(w);
  w.sky_streaks.clear();
  w.sky_flares.clear();
  // Far longer than the tests run, so no new streak or flare appears unless a test shortens the
  // timer itself.
  w.streak_timer = 100.0f;
  w.flare_timer = 100.0f;
  w.avatar_x = 300.0f;
  w.avatar_z = 400.0f;
  return w;
}

TEST(WorldUpkeep, AmbientParticlesStopAtTen) {
  struct Case {
    const char* what;
    std::size_t alive;
    std::size_t after;
  };
  const Case cases[] = {{"nine alive: one more", 9, 10}, {"ten alive: none more", 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = quiet_world(false);
    // A life of 50 outlasts the step, so the count can change only through a new arrival. The
    // timer of 0.01 set below runs out within the 0.05 step.
    for (std::size_t i = 0; i < c.alive; ++i) w.sky_streaks.push_back(SkyStreak{.life = 50.0f});
    w.streak_timer = 0.01f;
    bool busy = false;
    step_world_upkeep(w, 0.05f, 1.0, busy);
    EXPECT_EQ(w.sky_streaks.size(), c.after);
    // Even a full sky restarts the timer, at 3 or more and below 10, so the next attempt waits
    // instead of coming on every step.
    EXPECT_GE(w.streak_timer, 3.0f);  // restarted either way
    EXPECT_LT(w.streak_timer, 10.0f);
    EXPECT_TRUE(busy);
  }
}

TEST(WorldUpkeep, ParticlesExpireInOrder) {
  VectorWorld w = quiet_world(false);
  // After the step the first is 1.05 old against a life of 1.04 and the third 2.05 against 2.04,
  // so both go. The two left must keep their order, which filling a gap with the last element
  // would break.
  w.sky_streaks = {SkyStreak{.age = 1.0f, .life = 1.04f}, SkyStreak{.age = 0.0f, .life = 5.0f},
                   SkyStreak{.age = 2.0f, .life = 2.04f}, SkyStreak{.age = 0.0f, .life = 6.0f}};
  bool busy = false;
  step_world_upkeep(w, 0.05f, 1.0, busy);
  ASSERT_EQ(w.sky_streaks.size(), 2u);
  EXPECT_EQ(w.sky_streaks[0].life, 5.0f);
  EXPECT_EQ(w.sky_streaks[1].life, 6.0f);
}

TEST(WorldUpkeep, DelayedCuesComeDueOnce) {
  VectorWorld w = quiet_world(false);
  // The first and third both run out within 0.05, but only the first has its flag set and makes a
  // sound. The third disappears silently, and the second is left with 0.95.
  w.sky_flares = {SkyFlare{0.04f, 1.0f, 2.0f, 3.0f, true}, SkyFlare{1.0f, 0, 0, 0, true},
                  SkyFlare{0.01f, 0, 0, 0, false}};
  bool busy = false;
  step_world_upkeep(w, 0.05f, 1.0, busy);
  ASSERT_EQ(w.sky_flares.size(), 1u);
  EXPECT_FLOAT_EQ(w.sky_flares[0].life, 0.95f);
  ASSERT_EQ(w.frame_effects.size(), 1u);
  EXPECT_EQ(w.frame_effects[0].sound_kind, 12);
  EXPECT_TRUE(w.frame_effects[0].variant);
  EXPECT_EQ(w.frame_effects[0].position->x, 1.0f);
}

TEST(WorldUpkeep, TimersRunDownNotBelowZero) {
  VectorWorld w = quiet_world(false);
  w.ability_cooldowns[3] = 0.02f;
  w.ability_cooldowns[4] = 1.0f;
  w.swing_flash = 1.0f;
  w.hurt_flash = 1.0f;
  w.self_heal_flash = 0.01f;
  bool busy = false;
  step_world_upkeep(w, 0.1f, 1.0, busy);
  EXPECT_EQ(w.ability_cooldowns[3], 0.0f);
  EXPECT_FLOAT_EQ(w.ability_cooldowns[4], 0.9f);
  // The flash fades from 1 to 0 in 0.38 seconds, so 0.1 seconds takes off about 0.26. The hurt
  // flash takes 0.22 seconds and loses about 0.45.
  EXPECT_NEAR(w.swing_flash, 1.0f - 0.1f / 0.38f, 1e-6f);
  EXPECT_NEAR(w.hurt_flash, 1.0f - 0.1f / 0.22f, 1e-6f);
  EXPECT_EQ(w.self_heal_flash, 0.0f);
  EXPECT_TRUE(busy);
}

TEST(WorldUpkeep, NothingRunsWithoutTime) {
  VectorWorld w = quiet_world(false);
  w.ability_cooldowns[0] = 1.0f;
  bool busy = false;
  // A step of zero changes nothing and leaves busy unset, even though a cooldown is still waiting.
  step_world_upkeep(w, 0.0f, 1.0, busy);
  EXPECT_EQ(w.ability_cooldowns[0], 1.0f);
  EXPECT_FALSE(busy);
}

TEST(WorldUpkeep, RemoteSplashHeardWithin38) {
  const ScopedWorldTime t(0.0);
  // Sea at (0, 3000); the avatar swims there too.
  const f32 surface = water_surface(0.0f, 3000.0f, 0.0).surface;
  struct Case {
    const char* what;
    f32 distance;
    std::string kind;
    bool heard;
  };
  const Case cases[] = {
      {"30 away", 30.0f, "desktop", true},
      {"40 away", 40.0f, "desktop", false},
      {"a phone client", 10.0f, "Comms_Mobile", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = quiet_world(true);
    w.avatar_x = 0.0f;
    w.avatar_z = 3000.0f;
    RemoteOperator& op = add_remote_operator(w, "swimmer", c.distance, 3000.0f);
    op.client_kind = c.kind;
    op.swim_depth = 0.0f;  // dry when last seen
    // Its drawn feet drop from above the water to 0.5 under it.
    op.y = op.server_y = surface - 0.5f;
    op.updated = 1.0;
    const f32 feet_y = avatar_feet_position(w).y;
    // Makes sure that the avatar is at nearly the same height, so that the horizontal distance
    // decides what is heard.
    ASSERT_LT(std::fabs(feet_y - op.y), 2.0f);
    bool busy = false;
    step_world_upkeep(w, 0.05f, 1.0, busy);
    ASSERT_EQ(w.frame_effects.size(), c.heard ? 1u : 0u);
    if (c.heard) {
      const WorldEffect& e = w.frame_effects[0];
      EXPECT_EQ(e.sound_kind, 17);
      EXPECT_FLOAT_EQ(e.position->y, op.y + 0.45f);
      EXPECT_NEAR(e.intensity, 0.5f, 1e-4f);  // the depth it went in by
    }
    // The water over its feet is remembered, heard or not; a phone has none.
    EXPECT_FLOAT_EQ(op.swim_depth, c.kind == "desktop" ? 0.5f : 0.0f);
  }
}

// A remote operator moving through water sounds by the distance its drawn
// figure covers: strokes every 1.35 when swimming, steps every 1.65 when
// wading, nothing on dry ground.
TEST(WorldUpkeep, RemoteStrokesAndStepsByDistanceMoved) {
  const ScopedWorldTime t(0.0);
  const f32 surface = water_surface(0.0f, 3000.0f, 0.0).surface;
  struct Case {
    const char* what;
    f32 depth;  // water over its feet
    u8 kind;
    f32 every;
    f32 lift;
  };
  const Case cases[] = {
      {"swimming", 1.2f, 19, 1.35f, 0.55f},
      {"wading", 0.5f, 18, 1.65f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = quiet_world(true);
    w.avatar_x = 0.0f;
    w.avatar_z = 3000.0f;
    RemoteOperator& op = add_remote_operator(w, "swimmer", 5.0f, 3000.0f);
    op.y = op.server_y = surface - c.depth;
    op.swim_depth = c.depth;  // already in the water: no splash
    op.updated = 1.0;
    const f32 start_x = op.x;
    std::size_t cues = 0;
    for (int frame = 0; frame < 20; ++frame) {
      op.server_x += 0.4f;  // walking at 8 a second; the drawn figure follows
      bool busy = false;
      step_world_upkeep(w, 0.05f, 1.0 + 0.05 * frame, busy);
      for (const WorldEffect& e : w.frame_effects) {
        EXPECT_EQ(e.sound_kind, c.kind);
        ASSERT_TRUE(e.position.has_value());
        EXPECT_NEAR(e.position->y, op.y + c.lift, 1e-4f);
        ++cues;
      }
      // Emptied after each step so that a cue already counted is not counted again.
      w.frame_effects.clear();
    }
    // Measured on the drawn figure, which trails the reported position, so it may be less than the
    // 8.0 the server position covers in 20 steps.
    const f32 moved = op.x - start_x;
    ASSERT_GT(moved, 2.0f * c.every);
    // The cast drops the fraction: 5.0 covered at 1.35 a stroke would be 3 strokes, with the rest
    // not yet due.
    EXPECT_EQ(cues, static_cast<std::size_t>(moved / c.every));
  }
}

TEST(WorldUpkeep, CorpseDecaysOfflineAndTheTargetClears) {
  VectorWorld w = quiet_world(false);
  WorldCorpse& c = add_corpse(w, 70, "a_desert_snake", 301.0f, 400.0f);
  c.sandbox_made = true;
  // One step takes the age to 10.02, just past the decay time of 10.
  c.age_secs = 9.97f;
  c.decay_secs = 10.0f;
  // The reference c is not used after this call, because adding a corpse may move the stored ones
  // and leave it dangling.
  add_corpse(w, 71, "kept", 301.0f, 400.0f).sandbox_made = false;
  w.target = target::Corpse{70};
  bool busy = false;
  step_world_upkeep(w, 0.05f, 1.0, busy);
  ASSERT_EQ(w.corpses.size(), 1u);
  EXPECT_EQ(w.corpses[0].corpse_id, 71u);
  EXPECT_FALSE(w.target.has_value());
}

TEST(WorldUpkeep, CorpseWithAnEmptyCountdownGoes) {
  VectorWorld w = quiet_world(false);
  WorldCorpse& c = add_corpse(w, 70, "a_desert_snake", 301.0f, 400.0f);
  c.sandbox_made = true;
  // Decay is far off, so only the countdown of 0.03 can remove this corpse within the step.
  c.decay_secs = 100.0f;
  c.empty_timer = 0.03f;
  add_corpse(w, 71, "kept", 301.0f, 400.0f);
  w.target = target::Corpse{71};  // a corpse still there stays targeted
  bool busy = false;
  step_world_upkeep(w, 0.05f, 1.0, busy);
  ASSERT_EQ(w.corpses.size(), 1u);
  EXPECT_EQ(w.corpses[0].corpse_id, 71u);
  EXPECT_TRUE(w.target.has_value());
}

TEST(WorldUpkeep, RelayCorpsesAreTheRelays) {
  VectorWorld w = quiet_world(true);
  WorldCorpse& c = add_corpse(w, 70, "a_desert_snake", 301.0f, 400.0f);
  // Long past its decay time, yet it stays: in relay mode this step does not remove a corpse for
  // its age.
  c.age_secs = 50.0f;
  c.decay_secs = 10.0f;
  bool busy = false;
  step_world_upkeep(w, 0.05f, 1.0, busy);
  EXPECT_EQ(w.corpses.size(), 1u);
}

TEST(WorldUpkeep, NpcTurnsBackAfterTalking) {
  VectorWorld w = quiet_world(false);
  w.npcs[1].home_yaw = 1.0f;
  w.npcs[1].facing_yaw = 2.5f;
  // The first step leaves 0.03 and the character still turned. The second reaches zero, stops
  // there, and sets the facing back to home at once instead of easing.
  w.npcs[1].convo_reset_timer = 0.08f;
  bool busy = false;
  step_world_upkeep(w, 0.05f, 1.0, busy);
  EXPECT_EQ(w.npcs[1].facing_yaw, 2.5f);
  step_world_upkeep(w, 0.05f, 1.05, busy);
  EXPECT_EQ(w.npcs[1].facing_yaw, 1.0f);
  EXPECT_EQ(w.npcs[1].convo_reset_timer, 0.0f);
}

TEST(WorldUpkeep, RemoteSitFadeAndSentinelsOnlineEase) {
  VectorWorld w = quiet_world(true);
  RemoteOperator& op = add_remote_operator(w, "sitter", 310.0f, 400.0f);
  op.sitting = true;
  w.sentinels[0].target_x = w.sentinels[0].x + 5.0f;
  const f32 sentinel_x = w.sentinels[0].x;
  bool busy = false;
  step_world_upkeep(w, 0.11f, 1.0, busy);
  // 0.11 seconds gives a fifth of the way, so sitting down fully takes 0.55 seconds.
  EXPECT_NEAR(op.sit_blend, 0.2f, 1e-6f);
  EXPECT_GT(w.sentinels[0].x, sentinel_x);

  VectorWorld offline = quiet_world(false);
  offline.sentinels[0].target_x = offline.sentinels[0].x + 5.0f;
  const f32 resting = offline.sentinels[0].x;
  step_world_upkeep(offline, 0.11f, 1.0, busy);
  // Offline the same target offset must not move the sentinel at all, so the comparison is exact.
  EXPECT_EQ(offline.sentinels[0].x, resting);
}

}  // namespace
}  // namespace talvo
