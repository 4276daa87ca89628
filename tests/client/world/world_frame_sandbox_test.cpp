// The offline sandbox as the world frame runs it: whole frames with a fixed
// world and a seeded rule generator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/random.hpp"
#include "client/world/auto_attack_swing.hpp"
#include "client/world/click_targeting.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_frame.hpp"
#include "client/world/world_tables.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

// Keeps the world, the pointer state, the generator and the output from frame to frame. Tests
// arrange w, call frame() and read out before the next call, since out holds the events of the
// latest frame only.
class SandboxFrames : public ::testing::Test {
 protected:
  // Declared first, so that the world below is built and run under the fixed world time.
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);
  WorldPointerState ps;
  SimpleFocus gui;
  OperatorFrameStats stats;
  WorldFrameOutput out;
  WorldFrameInput in;
  Xoshiro256 random{2024};
  Instant now = 10.0;

  void SetUp() override {
    in.viewport = {0.0f, 0.0f, 800.0f, 600.0f};
    // The input points at the member, so assigning a new generator to random reseeds the frames
    // without touching in.
    in.random = &random;
    stats.level = 8;
    stats.hp = stats.max_hp = 400;
    w.avatar_x = 150.0f;
    w.avatar_z = -60.0f;
    w.camera_distance = 5.0f;
  }
  void frame() {
    // A thirtieth of a second per frame: 300 frames are ten seconds of play.
    now += 1.0 / 30.0;
    in.now = now;
    InputFrame keys;
    run_world_frame(out, w, ps, in, keys, gui, stats);
    finish_world_frame(out, w, ps, in, ClickMaterial{});
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> l;
    for (const WorldEvent& e : out.events)
      if (const auto* line = std::get_if<world_event::LogLine>(&e)) l.push_back(line->text);
    return l;
  }
};

// Two runs of the same frames from the same world and seed say the same.
TEST_F(SandboxFrames, ASeededRunRepeatsExactly) {
  auto run = [&](u64 seed) {
    w = make_fixture_world(false);
    // Comes after the new world is assigned, because it writes the avatar's position and the
    // camera distance into w.
    SetUp();
    random = Xoshiro256{seed};
    // Clearing the previous frame and setting the time back give both runs the same first step. A
    // leftover time would change that step and everything after it.
    w.previous_frame.reset();
    now = 10.0;
    // A scorpion slot beside the operator, a sidewinder biting nearby.
    CreatureSlot& s = w.creature_slots[6 + 7];
    s.x = w.avatar_x + 2.0f;
    s.z = w.avatar_z;
    std::vector<std::string> all;
    for (int i = 0; i < 300; ++i) {
      frame();
      for (std::string& l : lines()) all.push_back(std::move(l));
    }
    return all;
  };
  const std::vector<std::string> first = run(77);
  // Two empty lists would also be equal, so the first run must have said something.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(run(77), first);
}

TEST_F(SandboxFrames, CreatureEventsComeBeforeTheVitalsOfTheSameFrame) {
  // With the other creatures dead and the worm's return put off, the scorpion is the only one that
  // can write a combat line.
  test::kill_sandbox_creatures(w);
  w.worm_respawn_timer = 1e9f;
  CreatureSlot& s = w.creature_slots[6 + 4];  // level 8
  s.hp = s.max_hp = 148;
  s.x = w.avatar_x + 2.0f;
  s.z = w.avatar_z;
  s.aggro = true;
  w.poison_secs = 3;
  w.poison_fraction = 0.99f;  // the venom ticks in every frame
  stats.skills[4] = 0;        // no dodging, no skill-ups that matter
  // Whether a sting lands or poisons is left to chance, so the order is checked over many
  // attempts.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Without this the scorpion would strike once and then wait. The poison is set again too, as
    // each tick uses some of it up: 0.99 plus a thirtieth passes a full second.
    s.attack_cooldown = 0.0f;
    w.poison_secs = 3;
    w.poison_fraction = 0.99f;
    frame();
    const std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 1u);
    EXPECT_EQ(l.front().rfind("[COMBAT] // a_desert_scorpion", 0), 0u) << l.front();
    // The venom's damage (one point) follows the scorpion's event, unless
    // the sting poisoned afresh and the count restarted.
    ASSERT_FALSE(out.events.empty());
    if (w.poison_secs == 12) continue;
    const auto* venom = std::get_if<world_event::PlayerDamaged>(&out.events.back());
    ASSERT_NE(venom, nullptr);
    EXPECT_EQ(venom->amount, 1);
  }
}

TEST_F(SandboxFrames, NothingStirsInRelayMode) {
  w = make_fixture_world(true);
  // Replacing w lost the avatar and camera settings, so they are made again.
  SetUp();
  const SidewinderSlot before = w.sidewinders[0];
  w.poison_secs = 5;
  // Two seconds would be enough for a snake to move and for poison to tick, yet in relay mode the
  // local rules must leave both alone.
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(w.sidewinders[0].x, before.x);
  EXPECT_EQ(w.sidewinders[0].z, before.z);
  EXPECT_EQ(w.poison_secs, 5u);
}

TEST_F(SandboxFrames, BusyConditionsAskForTheNextFrameAtOnce) {
  struct Case {
    const char* name;
    void (*arrange)(VectorWorld&);
  };
  const Case cases[] = {
      {"auto-attack on a distant snake",
       [](VectorWorld& w) {
         // The creatures were killed before the cases run, so this one needs HP again to be a live
         // target.
         w.creature_slots[0].hp = 28;
         w.target = target::SandboxLargeSnake{0};
         w.auto_attack = true;
       }},
      {"the OXY meter refilling", [](VectorWorld& w) { w.endurance = 60.0f; }},
      {"a hurt flash", [](VectorWorld& w) { w.hurt_flash = 0.5f; }},
      {"a fresh corpse", [](VectorWorld& w) { add_corpse(w, FIRST_SANDBOX_CORPSE_ID + 5, "x", 0.0f, 0.0f); }},
      {"a surfaced sandworm",
       [](VectorWorld& w) {
         w.worm_hp = 100;
         w.worm_phase = WormPhase::Surfaced;
         w.worm_engaged = true;
         w.worm_x = w.avatar_x + 30.0f;
         w.worm_z = w.avatar_z;
       }},
  };
  test::kill_sandbox_creatures(w);
  w.worm_respawn_timer = 1e9f;
  for (int i = 0; i < 300; ++i) frame();  // the avatar lands, skiffs settle
  // The settled world must ask for a delayed repaint first. Otherwise a Now below would not show
  // that the arranged condition caused it.
  ASSERT_EQ(out.repaint, RepaintRequest::After);
  const VectorWorld settled = w;
  for (const Case& c : cases) {
    // Each case starts from the settled copy, so the conditions do not pile up.
    w = settled;
    c.arrange(w);
    frame();
    EXPECT_EQ(out.repaint, RepaintRequest::Now) << c.name;
  }
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

TEST(HallMask, MarksEachSideOfTheHallRectangle) {
  struct Case {
    f32 x, z;
    u8 mask;
  };
  // Each bit stands for one side: 1 for x up to 62, 2 for z up to 173, 4 for x from 42, 8 for z
  // from 137. Inside, all are set and give 15, edges included. At x = 41.9 the 4 is missing, which
  // leaves 11; at the origin 4 and 8 are missing, which leaves 3.
  for (const Case c : {Case{52, 150, 15}, Case{42, 137, 15}, Case{62, 173, 15}, Case{41.9f, 150, 11},
                       Case{62.1f, 150, 14}, Case{52, 136.9f, 7}, Case{52, 173.1f, 13}, Case{0, 0, 3}})
    EXPECT_EQ(hall_mask(c.x, c.z), c.mask) << c.x << "," << c.z;
}

TEST(FishingInTheFrame, TheLineIsLostSilentlyInTheHallOrAboard) {
  struct Case {
    const char* name;
    f32 x, z;
    bool piloting, aft;
    bool kept;
  };
  const Case cases[] = {
      {"standing at the lagoon", 5.0f, 2.0f, false, false, true},
      {"walked into the Hall", 52.0f, 150.0f, false, false, false},
      {"boarded a skiff", 5.0f, 2.0f, true, false, false},
      {"took an aft seat", 5.0f, 2.0f, false, true, false},
  };
  for (const Case& c : cases) {
    ScopedWorldTime pinned{0.0};
    VectorWorld w = make_fixture_world(false);
    w.fishing_state = FishingState::LineOut;
    // Far longer than the 0.1 second step, so the timer cannot run out here and only the place or
    // the seat can end the fishing.
    w.fishing_timer = 30.0f;
    w.avatar_x = c.x;
    w.avatar_z = c.z;
    w.piloting = c.piloting;
    w.riding_aft = c.aft;
    std::vector<WorldEvent> events;
    // The skiff cases use the same spot as the lagoon case, where the line is kept, so the seat
    // alone makes the difference.
    step_fishing_in_frame(w, hall_mask(c.x, c.z), false, false, 0.1f, false, events);
    EXPECT_EQ(w.fishing_state != FishingState::Idle, c.kept) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
  }
}

}  // namespace
}  // namespace talvo
