/*
 * Checks the world's random generator and several effects on the world state: sky particles,
 * casts, heal flashes, the artisan's turn and the status log. The particle test leans on the
 * generator: it copies the state before the call, draws the same numbers from a reference and
 * derives the expected values from them. The number and order of draws are therefore part of the
 * behaviour under test.
 */
#include "client/world/world_casts.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "client/world/status_log.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo {
namespace {

// The world's generator written out again from its definition, to check the
// library's against.
struct ReferenceXorshift {
  u64 x;
  double next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The result is bits 16 to 47 of the new state divided by 2^32, so it is at least 0 and always
    // below 1.
    return static_cast<double>(static_cast<u32>(x >> 16)) / 4294967296.0;
  }
};

TEST(WorldXorshift, GoldenValuesFromTheFixedSeed) {
  VectorWorld w = make_vector_world(0.0);
  // First draws from 0x5a17c0de9e3779b9, worked out by hand once.
  EXPECT_EQ(world_random(w), 2298147830.0 / 4294967296.0);
  EXPECT_EQ(w.rng_state, 0xb53488faf3f6590aull);
  EXPECT_EQ(world_random(w), 3764674262.0 / 4294967296.0);
  EXPECT_EQ(w.rng_state, 0x2631e0645ed6b738ull);
  EXPECT_EQ(world_random(w), 4213857677.0 / 4294967296.0);

  ReferenceXorshift ref{0x5a17c0de9e3779b9ull};
  // Skips the three draws already checked above, which brings the reference to the world's current
  // state.
  for (int i = 0; i < 3; ++i) ref.next();
  for (int i = 0; i < 1000; ++i) {
    const double u = world_random(w);
    ASSERT_EQ(u, ref.next()) << "draw " << i + 3;
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_EQ(w.rng_state, ref.x);
}

TEST(EmitParticles, SevenDrawsOneStreakAndWithAFlareOneFlare) {
  VectorWorld w = make_vector_world(0.0);
  w.avatar_x = 30.0f;
  w.avatar_z = -70.0f;
  // Copied before the call, because emitting moves the world's state on.
  ReferenceXorshift ref{w.rng_state};

  emit_particles(w, true);
  double u[7];
  for (double& v : u) v = ref.next();
  EXPECT_EQ(w.rng_state, ref.x);
  ASSERT_EQ(w.sky_streaks.size(), 2u);
  ASSERT_EQ(w.sky_flares.size(), 1u);
  const SkyStreak& s = w.sky_streaks.back();
  EXPECT_TRUE(s.with_flare);
  EXPECT_NEAR(s.dir_y, 0.34 + 0.6 * u[1], 1e-6);
  EXPECT_NEAR(std::sqrt(s.dir_x * s.dir_x + s.dir_y * s.dir_y + s.dir_z * s.dir_z), 1.0, 1e-6);
  EXPECT_NEAR(s.life, 6.0 * u[6] + 8.0, 1e-5);
  EXPECT_NEAR(s.size, (2.5 + 0.7 * u[2]) * 0.18, 1e-6);
  const double spin = 0.45 + 0.75 * u[4];
  // The same draw gives the size and the sign of the spin. For u[4] = 0.25 the size is 0.45 +
  // 0.1875 = 0.6375, and 25 is odd, so the spin is -0.6375.
  EXPECT_NEAR(s.spin, static_cast<int>(100.0 * u[4]) % 2 ? -spin : spin, 1e-6);
  EXPECT_EQ(s.age, 0.0f);

  const SkyFlare& f = w.sky_flares.back();
  EXPECT_TRUE(f.active);
  EXPECT_NEAR(f.life, 2.4 + 2.4 * u[6], 1e-5);
  const double dx = f.x - w.avatar_x;
  const double dz = f.z - w.avatar_z;
  // The flare lies 420 from the avatar's x and z, with its height measured from 0.
  EXPECT_NEAR(std::sqrt(dx * dx + f.y * f.y + dz * dz), 420.0, 1e-3);

  emit_particles(w, false);
  // Seven draws are used up without a flare as well, so the flag does not shift the random
  // sequence that follows.
  for (int i = 0; i < 7; ++i) ref.next();
  EXPECT_EQ(w.rng_state, ref.x);
  EXPECT_EQ(w.sky_streaks.size(), 3u);
  EXPECT_EQ(w.sky_flares.size(), 1u);
  EXPECT_FALSE(w.sky_streaks.back().with_flare);
  EXPECT_GE(w.sky_streaks.back().dir_y, 0.26f);
}

TEST(Casts, BeginAndEnd) {
  VectorWorld w = make_vector_world(0.0);
  w.avatar_x = 4.0f;
  begin_cast(w, static_cast<u8>(AbilityId::ReviveSpark), false, std::string("Kaz"));
  EXPECT_EQ(w.cast_duration, 6.0f);
  EXPECT_EQ(w.cast_start.x, 4.0f);
  EXPECT_EQ(w.cast_target_name, "Kaz");
  // No end_cast comes in between: the new cast replaces the running one, and its duration of 1.5
  // takes the place of 6.
  begin_cast(w, static_cast<u8>(AbilityId::Mend), true, std::nullopt);
  EXPECT_EQ(w.cast_duration, 1.5f);
  EXPECT_TRUE(w.cast_on_self);
  w.cast_elapsed = 1.0f;
  w.cast_complete_flash = 0.6f;
  end_cast(w);
  EXPECT_EQ(w.cast_kind, NO_CAST);
  EXPECT_EQ(w.cast_elapsed, 0.0f);
  EXPECT_EQ(w.cast_complete_flash, 0.0f);
  EXPECT_FALSE(w.cast_target_name);
  EXPECT_TRUE(w.cast_on_self);  // kept until the next cast
  EXPECT_EQ(w.cast_duration, 1.5f);
}

TEST(MarkHealEffect, LocalOrEveryRemoteRecordWithTheId) {
  VectorWorld w = make_fixture_world(true);  // local id "op-local"
  // This remote record carries our own id, to show that a local match lights only our own flash.
  add_remote_operator(w, "a", 0, 0).operator_id = "op-local";
  add_remote_operator(w, "b", 0, 0).operator_id = "x";
  add_remote_operator(w, "c", 0, 0).operator_id = "x";

  mark_heal_effect(w, "op-local");
  EXPECT_EQ(w.self_heal_flash, 0.85f);
  EXPECT_EQ(w.remote_operators[0].heal_flash, 0.0f);

  mark_heal_effect(w, "x");
  EXPECT_EQ(w.remote_operators[1].heal_flash, 0.85f);
  EXPECT_EQ(w.remote_operators[2].heal_flash, 0.85f);

  w.self_heal_flash = 0.0f;
  // A heal without an id counts as our own.
  mark_heal_effect(w, std::nullopt);
  EXPECT_EQ(w.self_heal_flash, 0.85f);

  // Without a local id any id is someone else's.
  w.local_operator_id.reset();
  w.self_heal_flash = 0.0f;
  mark_heal_effect(w, "op-local");
  EXPECT_EQ(w.self_heal_flash, 0.0f);
  EXPECT_EQ(w.remote_operators[0].heal_flash, 0.85f);
}

TEST(TurnArtisanToAvatar, FacesTheAvatarAndRestartsTheTimer) {
  VectorWorld w = make_vector_world(0.0);
  w.avatar_x = 414.5f;
  w.avatar_z = 2590.0f;  // due north of her
  turn_artisan_to_avatar(w);
  // Yaw is the angle from north toward east, so an avatar 10 to the north gives 0 and one 10 to
  // the east gives pi/2.
  EXPECT_NEAR(w.npcs[4].facing_yaw, 0.0f, 1e-6);
  EXPECT_EQ(w.npcs[4].convo_reset_timer, 15.0f);
  w.avatar_x = 424.5f;
  w.avatar_z = 2580.0f;  // due east
  turn_artisan_to_avatar(w);
  EXPECT_NEAR(w.npcs[4].facing_yaw, std::numbers::pi_v<f32> / 2, 1e-6);
  // Only the artisan's conversation timer is restarted; this other character's stays at 0.
  EXPECT_EQ(w.npcs[2].convo_reset_timer, 0.0f);
}

TEST(StatusLog, KeepsTheNewestLinesUpToTheLimit) {
  StatusLog log;
  // The 25 lines beyond the limit push out the oldest 25, numbered 0 to 24.
  for (std::size_t i = 0; i < STATUS_LOG_LIMIT + 25; ++i) log.push("line " + std::to_string(i));
  ASSERT_EQ(log.lines.size(), STATUS_LOG_LIMIT);
  EXPECT_EQ(log.lines.front(), "line 25");
  EXPECT_EQ(log.lines.back(), "line " + std::to_string(STATUS_LOG_LIMIT + 24));
}

}  // namespace
}  // namespace talvo
