/*
 * Steps advance_fishing through its states: a press at water casts, the line waits out a timer, a
 * bite opens a short window, and a press, a move or a timeout returns to Idle. State lives in the
 * world, and each call answers with events, either a log line or a loot item. The catch table and
 * the random roll are also tested on their own.
 */
#include "client/world/fishing.hpp"

#include <string>

#include <gtest/gtest.h>

#include "action_test_support.hpp"

namespace talvo {
namespace {

using test::ActionRig;

// Returns a marker text when there is not exactly one log line, so a wrong result fails the
// comparison readably instead of indexing an empty vector or throwing from std::get.
std::string only_line(const std::vector<WorldEvent>& events) {
  if (events.size() != 1 || !std::holds_alternative<world_event::LogLine>(events[0])) return "<not one line>";
  return std::get<world_event::LogLine>(events[0]).text;
}

// Spot 0 pins both sides of two borders: 31 is still the carp and 32 the darter, 89 the shard and
// 90 the sandals. The same roll means different things by spot: 89 is the shard in spot 0 but the
// eel in spot 2.
TEST(Fishing, CatchTablesByRoll) {
  struct Case {
    u8 spot;
    u32 roll;
    std::string_view key;
  };
  for (const Case c : {Case{0, 0, "mirage_carp"}, Case{0, 31, "mirage_carp"}, Case{0, 32, "cobalt_darter"},
                       Case{0, 89, "sunken_data_shard"}, Case{0, 90, "tattered_sandals"},
                       Case{1, 45, "blind_crystal_loach"}, Case{1, 86, "sunken_data_shard"},
                       Case{2, 37, "terminator_brine_fin"}, Case{2, 89, "spore_fed_reef_eel"},
                       Case{2, 99, "sunken_data_shard"}}) {
    EXPECT_EQ(fishing_catch_key(c.spot, c.roll), c.key) << int(c.spot) << " r=" << c.roll;
  }
}

// The expected state is worked out by hand with shifts 13, 7 and 17 in that order. The roll drops
// the low 16 bits, cuts the rest to 32 bits and takes the remainder, while the full x is stored as
// the next state. Changing either part changes the rolls a given seed produces.
TEST(Fishing, RollsFollowTheWorldsXorshift) {
  ActionRig rig;
  rig.world.rng_state = 0x9E3779B97F4A7C15ull;
  u64 x = rig.world.rng_state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  EXPECT_EQ(world_roll(rig.world, 100), static_cast<u32>(x >> 16) % 100);
  EXPECT_EQ(rig.world.rng_state, x);
}

// Starts one second before the bite. Tests that switch the state to Bite keep this timer, so their
// window is still open.
struct LineOut : ::testing::Test {
  ActionRig rig;
  void SetUp() override {
    rig.world.fishing_state = FishingState::LineOut;
    rig.world.fishing_timer = 1.0f;
    rig.world.fishing_spot_kind = 0;
  }
};

// A zero step leaves the timer at 1.0. A step of 1.0 uses it up and starts the bite with a fresh
// window, which outlasts 2.7 seconds but not 2.9. The last argument selects the Japanese text.
TEST_F(LineOut, TimersRunOnlyWithPositiveTime) {
  EXPECT_TRUE(advance_fishing(rig.world, false, false, 0.0f, false).empty());
  EXPECT_EQ(rig.world.fishing_timer, 1.0f);
  EXPECT_EQ(only_line(advance_fishing(rig.world, false, false, 1.0f, false)),
            "[FISH] // Something tugs sharply at your line! [PRESS F]");
  EXPECT_EQ(rig.world.fishing_state, FishingState::Bite);
  EXPECT_EQ(rig.world.fishing_timer, FISHING_BITE_WINDOW_SECS);
  EXPECT_TRUE(advance_fishing(rig.world, false, false, 2.7f, false).empty());
  EXPECT_EQ(only_line(advance_fishing(rig.world, false, false, 0.2f, true)),
            "[釣り] // 逃げられた！ エサだけ取られてしまった。");
  EXPECT_EQ(rig.world.fishing_state, FishingState::Idle);
}

TEST_F(LineOut, EarlyPressReelsInEmpty) {
  EXPECT_EQ(only_line(advance_fishing(rig.world, true, false, 0.016f, false)),
            "[FISH] // You reel in your line empty-handed.");
  EXPECT_EQ(rig.world.fishing_state, FishingState::Idle);
}

// Press and movement arrive in the same call, and movement wins: no loot comes out.
TEST_F(LineOut, MovingDuringTheBiteLosesTheCatch) {
  rig.world.fishing_state = FishingState::Bite;
  EXPECT_EQ(only_line(advance_fishing(rig.world, true, true, 0.016f, false)),
            "[FISH] // You reel in your line as you move.");
  EXPECT_EQ(rig.world.fishing_state, FishingState::Idle);
}

TEST_F(LineOut, PressDuringTheBiteLandsACatch) {
  rig.world.fishing_state = FishingState::Bite;
  const auto events = advance_fishing(rig.world, true, false, 0.016f, false);
  ASSERT_EQ(events.size(), 1u);
  const auto* loot = std::get_if<world_event::LootItem>(&events[0]);
  ASSERT_NE(loot, nullptr);
  EXPECT_EQ(loot->item.count, 1u);
  EXPECT_EQ(rig.world.fishing_state, FishingState::Idle);
}

// A press that finds no water must leave auto-attack on; only a real cast clears it.
TEST(Fishing, NoCastInsideTheHall) {
  ActionRig rig;
  rig.world.avatar_x = 50.0f;
  rig.world.avatar_z = 150.0f;
  rig.world.auto_attack = true;
  EXPECT_FALSE(fishing_spot_ahead(rig.world));
  EXPECT_TRUE(advance_fishing(rig.world, true, false, 0.016f, false).empty());
  EXPECT_TRUE(rig.world.auto_attack);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

TEST(Fishing, CastingClearsAutoAttackAndAutoRun) {
  ScopedWorldTime time(1.0e9);
  ActionRig rig;
  bool found = false;
  // Walk up to the spawn lagoon from the south until there is water ahead.
  for (f32 z = -30.0f; z < 0.0f && !found; z += 0.5f) {
    rig.world.avatar_x = 0.0f;
    rig.world.avatar_z = z;
    rig.world.avatar_yaw = 0.0f;
    // The loop's z advances once more before the loop ends, but avatar_z keeps the place where
    // water was found.
    found = fishing_spot_ahead(rig.world);
  }
  ASSERT_TRUE(found);
  rig.world.auto_attack = true;
  rig.world.auto_run = true;
  rig.world.auto_run_mode = 2;
  const auto events = advance_fishing(rig.world, true, false, 0.016f, false);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::get<world_event::LogLine>(events[0]).text.starts_with("[FISH] // You cast your line"));
  EXPECT_EQ(rig.world.fishing_state, FishingState::LineOut);
  EXPECT_FALSE(rig.world.auto_attack);
  EXPECT_FALSE(rig.world.auto_run);
  EXPECT_EQ(rig.world.auto_run_mode, 0);
  // The wait before the bite is checked as a range, 5 to 12 seconds, not as one value.
  EXPECT_GE(rig.world.fishing_timer, 5.0f);
  EXPECT_LE(rig.world.fishing_timer, 12.0f);
}

}  // namespace
}  // namespace talvo
