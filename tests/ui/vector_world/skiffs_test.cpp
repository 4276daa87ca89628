// Sand skiffs: captions, flames, ground ring scale, pushes per hull, the
// cull and caption reach, and which skiffs are pickable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/clock.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/skiffs.hpp"

#include "figure_test_support.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

// A hull without a pilot shows its plain name, whatever the aft flag says. Once piloted, the
// single-seater falls silent, while the tandem keeps a caption as long as its aft seat is free to
// offer.
TEST(SkiffCaption, ByHullPilotAndAftSeat) {
  struct Case {
    u8 slot;
    bool pilot, aft;
    std::string_view want;
  } cases[] = {
      {0, false, false, "SAND_SKIFF // MK-I"},
      {1, false, true, "SAND_SKIFF // MK-I"},
      {1, true, false, ""},
      {2, false, false, "SAND_SKIFF // MK-II TANDEM"},
      {2, false, true, "SAND_SKIFF // MK-II TANDEM"},
      {2, true, false, "SAND_SKIFF // MK-II TANDEM \u00b7 OPEN AFT SEAT"},
      {2, true, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(skiff_caption(c.slot, c.pilot, c.aft), c.want);
}

// Arguments are slot, thrust and clock. At full thrust the tandem's flame is 0.1 shorter than slot
// 0's; at zero thrust the length is 0.35, here at clock 3.
TEST(SkiffFlame, FullThrustTipsAtClockZero) {
  EXPECT_NEAR(skiff_flame_length(0, 1.0f, 0.0f), 1.30f, 1e-6f);
  EXPECT_NEAR(skiff_flame_length(2, 1.0f, 0.0f), 1.20f, 1e-6f);
  EXPECT_NEAR(skiff_flame_length(1, 0.0f, 3.0f), 0.35f, 1e-6f);
}

// Up to a clearance of 0.6, the height at which place() rests a skiff, the ring is at full size
// and strength. Far up it levels off at 0.42 and 0.18 instead of vanishing.
TEST(SkiffRing, ShrinksAndFadesWithClearance) {
  struct Case {
    f32 clearance, size, strength;
  } cases[] = {{0.0f, 1.0f, 1.0f}, {0.6f, 1.0f, 1.0f}, {5.0f, 0.431f, 0.2747f}, {1000.0f, 0.42f, 0.18f}};
  for (const Case& c : cases) {
    const RingScale r = skiff_ring_scale(c.clearance);
    EXPECT_NEAR(r.size, c.size, 5e-4f) << c.clearance;
    EXPECT_NEAR(r.strength, c.strength, 5e-5f) << c.clearance;
  }
}

class SkiffTest : public ::testing::Test {
 protected:
  Stage stage;
  // Pins world time to 0, the same time given to dry_around, so the ground found dry in SetUp is
  // still dry when the skiffs are drawn.
  ScopedWorldTime time{0.0};
  f32 x = 0.0f, z = -60.0f;
  void SetUp() override {
    // Tries x from 120 to 390 in steps of 10 and keeps the first dry spot. Since no candidate is
    // 0, x still being 0 afterwards means that none was found.
    for (f32 cx = 120.0f; cx < 400.0f; cx += 10.0f)
      if (figure_test::dry_around(cx, z, 0.0)) {
        x = cx;
        break;
      }
    ASSERT_NE(x, 0.0f);
    // In relay mode slot 0 is read from the skiff table like the others; offline it takes the
    // piloted pose instead, as the last test shows.
    stage.world.relay_mode = true;
    stage.look_at(x, z, 9.0f, 2.5f, -0.15f);
    // Parks all three hulls some 5000 units off, far past the 195 cull, so a test sees only the
    // one it places at x, z.
    for (u8 i = 0; i < 3; ++i) place(i, x + 5000.0f + 10.0f * i, z);
  }
  // Resets the whole slot, occupants and speed included, so a pilot or a speed must be set after
  // this call. hover_height is a world height, hence ground level plus 0.6.
  void place(u8 slot, f32 px, f32 pz) {
    SkiffSlot& s = stage.world.skiffs[slot];
    s.x = px;
    s.z = pz;
    s.yaw = 1.3f;
    s.hover_height = skiff_ground_level(px, pz) + 0.6f;
    s.pitch = 0.0f;
    s.forward_speed = 0.0f;
    s.bank = 0.0f;
    s.pilot_id.reset();
    s.passenger_id.reset();
    s.skiff_id = slot;
  }
  // Begins a new pass each time, so segment and text counts belong to this draw alone.
  std::vector<SkiffPick> draw() {
    stage.lines.begin_pass(4096);
    std::vector<SkiffPick> picks;
    draw_skiffs(stage.scene(), picks);
    return picks;
  }
};

// A resting single-seater takes 79 segments and the tandem 102; flames add 4. They need a pilot
// and forward speed: slot 1 has them at 1.25 but not at 1.2 or in reverse, while the tandem
// already has them at 1.1.
TEST_F(SkiffTest, PushesPerHullAndFlames) {
  struct Case {
    u8 slot;
    bool pilot;
    f32 speed;
    std::size_t segments;
    std::size_t texts;
  } cases[] = {
      {0, false, 0.0f, 79, 1},  {2, false, 0.0f, 102, 1}, {1, true, 10.0f, 83, 0},  {1, true, 1.25f, 83, 0},
      {1, true, 1.2f, 79, 0},   {1, true, -8.0f, 79, 0},  {2, true, 1.1f, 106, 1},  {1, false, 10.0f, 79, 1},
  };
  for (const Case& c : cases) {
    for (u8 i = 0; i < 3; ++i) place(i, x + 5000.0f + 10.0f * i, z);
    place(c.slot, x, z);
    if (c.pilot) stage.world.skiffs[c.slot].pilot_id = "someone";
    stage.world.skiffs[c.slot].forward_speed = c.speed;
    const std::vector<SkiffPick> picks = draw();
    EXPECT_EQ(stage.segments(), c.segments) << int(c.slot) << " at " << c.speed;
    EXPECT_EQ(stage.texts().size(), c.texts) << int(c.slot);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].slot, c.slot);
  }
}

// The caption ends just short of 42, while the hull is still drawn at exactly 195. A skiff can be
// picked at 47 but no longer at 195, so being drawn does not imply being pickable.
TEST_F(SkiffTest, CaptionReachCullAndPickDepth) {
  const f32 ex = stage.camera.eye().x, ez = stage.camera.eye().z;
  struct Case {
    f32 d;
    bool caption, drawn, pick;
  } cases[] = {{41.99f, true, true, true}, {42.0f, false, true, true}, {47.0f, false, true, true},
               {195.0f, false, true, false}, {195.01f, false, false, false}};
  // Keeps the eye but looks level along +z, so a skiff at ez + d is straight ahead at horizontal
  // distance d.
  stage.camera = ViewportCamera({ex, stage.camera.eye().y, ez}, 0.0f, 0.0f);
  for (const Case& c : cases) {
    place(1, ex, ez + c.d);
    const std::vector<SkiffPick> picks = draw();
    EXPECT_EQ(!stage.texts().empty(), c.caption) << c.d;
    EXPECT_EQ(stage.segments() > 0, c.drawn) << c.d;
    EXPECT_EQ(picks.size(), c.pick ? 1u : 0u) << c.d;
  }
}

// The player's own hull, found by seat_skiff, draws the tandem's full 102 segments but gives no
// pick, so a click cannot land on the skiff being ridden.
TEST_F(SkiffTest, TheLocalSkiffIsDrawnButNeitherPickedNorCaptioned) {
  place(2, x, z);
  stage.world.piloting = true;
  stage.world.seat_skiff = 2;
  PilotedSkiff& p = stage.world.piloted_skiff;
  p.x = x;
  p.z = z;
  p.yaw = 1.3f;
  p.height = skiff_ground_level(x, z) + 0.6f;
  EXPECT_TRUE(draw().empty());
  EXPECT_TRUE(stage.texts().empty());
  EXPECT_EQ(stage.segments(), 102u);

  // Riding the aft seat works the same.
  stage.world.piloting = false;
  stage.world.riding_aft = true;
  EXPECT_TRUE(draw().empty());
  EXPECT_TRUE(stage.texts().empty());
}

// Slot 0's own entry is still parked far away from SetUp, so the single pick and the 79 segments
// can only come from the piloted pose.
TEST_F(SkiffTest, OfflineSlotZeroRestsAtThePilotedPose) {
  stage.world.relay_mode = false;
  PilotedSkiff& p = stage.world.piloted_skiff;
  p.x = x;
  p.z = z;
  p.yaw = 0.4f;
  p.height = skiff_ground_level(x, z) + 0.6f;
  const std::vector<SkiffPick> picks = draw();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].slot, 0);
  EXPECT_EQ(stage.texts(), std::vector<std::string>{"SAND_SKIFF // MK-I"});
  EXPECT_EQ(stage.segments(), 79u);
}

}  // namespace
}  // namespace talvo
