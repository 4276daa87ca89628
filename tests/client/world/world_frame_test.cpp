/*
 * Checks how one world frame advances time, takes input and fills its output. The clock tests call
 * advance_frame_clock directly, while the others call run_world_frame and then finish_world_frame
 * through a fixture whose world, pointer state and output last from frame to frame. What one frame
 * leaves behind therefore shapes the next. w.previous_frame carries the time between them: it is
 * empty after a frame that simulated nothing, and the next step is then a sixtieth of a second.
 */
#include "client/world/world_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/clock.hpp"
#include "client/world/click_targeting.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo {
namespace {

TEST(FrameClock, StepsFromThePreviousFrame) {
  struct Step {
    const char* name;
    Instant now;
    bool paused;
    f32 dt;
  };
  // The steps run in order on one world, each measured from the one before. From 100.0 to 100.5 is
  // half a second, capped at 0.1. The jump back from 100.52 gives 0 but still moves the stored
  // time to 100.0, so 100.016 gives 0.016. A pause clears the stored time, so 107.0 counts as a
  // first frame and not as a capped stall.
  const Step steps[] = {
      {"the first frame", 100.0, false, 1.0f / 60.0f},
      {"a stall is capped", 100.5, false, 0.1f},
      {"an ordinary frame", 100.52, false, 0.02f},
      {"a clock running backwards", 100.0, false, 0.0f},
      {"after the backwards step", 100.016, false, 0.016f},
      {"a paused frame", 100.5, true, 0.0f},
      {"the first frame after a pause", 107.0, false, 1.0f / 60.0f},
      {"same instant", 107.0, false, 0.0f},
  };
  VectorWorld w = make_fixture_world(false);
  w.world_clock = 0.0f;
  f32 clock = 0.0f;
  for (const Step& s : steps) {
    const f32 dt = advance_frame_clock(w, s.now, s.paused);
    EXPECT_NEAR(dt, s.dt, 1e-5f) << s.name;
    clock += dt;
    EXPECT_NEAR(w.world_clock, clock, 1e-4f) << s.name;
    EXPECT_EQ(w.previous_frame.has_value(), !s.paused) << s.name;
  }
}

TEST(FrameClock, WorldClockWrapsAtTenThousand) {
  VectorWorld w = make_fixture_world(false);
  w.world_clock = 9999.99f;
  w.previous_frame = 5.0;
  // 9999.99 + 0.02 is 10000.01, which wraps to about 0.01. Floats near 10000 are roughly 0.001
  // apart, so the result is checked as a range.
  advance_frame_clock(w, 5.02, false);
  EXPECT_GT(w.world_clock, 0.0f);
  EXPECT_LT(w.world_clock, 0.02f);
}

class FrameScript : public ::testing::Test {
 protected:
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);
  WorldPointerState ps;
  SimpleFocus gui;
  OperatorFrameStats stats;
  WorldFrameOutput out;
  WorldFrameInput in;
  Instant now = 50.0;

  void SetUp() override {
    w.avatar_x = 30.0f;
    w.avatar_z = 30.0f;
    w.avatar_yaw = 0.0f;
    w.camera_distance = 5.0f;
    in.viewport = {0.0f, 0.0f, 800.0f, 600.0f};
  }
  void frame(InputFrame keys = {}) {
    now += 1.0 / 60.0;
    in.now = now;
    run_world_frame(out, w, ps, in, keys, gui, stats);
    finish_world_frame(out, w, ps, in, ClickMaterial{});
  }
  // The carry is local, so the key counts as held only in the frame it is passed to; a later
  // frame() starts with no keys.
  static InputFrame holding(Key k) {
    InputCarry carry;
    InputFrame f = start_input_frame(carry);
    add_input_event(f, carry, KeyPress{k, true, false, {}}, 0);
    return f;
  }
};

TEST_F(FrameScript, ATinyViewportReturnsTheEmptyOutputAndReleasesTheCursor) {
  // The cursor is captured beforehand, so that giving it up can be seen in the output.
  ps.pointer_captured = true;
  w.pointer_click = ScreenPoint{10.0f, 20.0f};
  w.frame_effects.push_back(WorldEffect{4, false, std::nullopt});
  // 15 wide and 300 high: the width alone makes it too small to draw.
  in.viewport = {100.0f, 100.0f, 115.0f, 400.0f};
  frame(holding(Key::C));
  EXPECT_TRUE(out.events.empty());
  EXPECT_TRUE(out.effects.empty());
  EXPECT_EQ(w.frame_effects.size(), 1u);  // kept for the next full frame
  EXPECT_EQ(out.listener_position.z, -13.4f);
  EXPECT_EQ(out.listener_right.x, 1.0f);
  EXPECT_EQ(out.sandworm_rumble, (std::array<f32, 4>{148.0f, 0.0f, -96.0f, 0.0f}));
  EXPECT_EQ(out.body_motion[3], 0.6f);
  EXPECT_EQ(out.viewport.right, 115.0f);
  EXPECT_FALSE(out.camera.has_value());
  EXPECT_EQ(out.repaint, RepaintRequest::None);
  EXPECT_FALSE(ps.pointer_captured);
  EXPECT_FALSE(w.pointer_click.has_value());
  // The order counts: the cursor is unlocked and shown before it is put back at the stored click
  // point.
  EXPECT_EQ(out.cursor, (std::vector<CursorCommand>{{CursorAction::Unlock, {}},
                                                    {CursorAction::Show, {}},
                                                    {CursorAction::Warp, {10.0f, 20.0f}}}));
  EXPECT_FALSE(w.previous_frame.has_value());  // nothing simulated
}

TEST_F(FrameScript, EffectsAreHandedOutExactlyOnce) {
  w.frame_effects.push_back(WorldEffect{4, false, std::nullopt});
  frame();
  EXPECT_EQ(out.effects.size(), 1u);
  EXPECT_TRUE(w.frame_effects.empty());
  // The same output is used again, so the frame must clear the old effects as well as empty the
  // world's queue.
  frame();
  EXPECT_TRUE(out.effects.empty());
}

TEST_F(FrameScript, SuspendedInputStillDrawsButAsksForNothing) {
  in.world_input_suspended = true;
  in.pointer.hovered = true;
  in.pointer.wheel = -50.0f;
  // Both the key and the wheel would act in a normal frame; the unchanged camera distance and the
  // empty events show that neither was read.
  frame(holding(Key::C));
  EXPECT_EQ(w.camera_distance, 5.0f);
  EXPECT_TRUE(out.events.empty());
  EXPECT_TRUE(out.camera.has_value());
  EXPECT_EQ(out.repaint, RepaintRequest::None);
  EXPECT_FALSE(w.previous_frame.has_value());
  // The next frame with input simulates with the first-frame step.
  in.world_input_suspended = false;
  // The input struct is kept between frames, so the old wheel movement would otherwise zoom now.
  in.pointer.wheel = 0.0f;
  const f32 before = w.world_clock;
  frame();
  EXPECT_NEAR(w.world_clock - before, 1.0f / 60.0f, 1e-4f);
}

TEST_F(FrameScript, AClaimedKeyboardLeavesTheWheelWorking) {
  in.keyboard_claimed = true;
  in.pointer.hovered = true;
  in.pointer.wheel = -10.0f;
  frame(holding(Key::C));
  EXPECT_TRUE(out.events.empty());
  // Turning the wheel by -10 moves the camera out by 0.4. A claimed keyboard blocks the key press
  // but not the zoom, which needs only the hovering pointer.
  EXPECT_NEAR(w.camera_distance, 5.4f, 1e-5f);
  EXPECT_EQ(out.repaint, RepaintRequest::Now);
}

TEST_F(FrameScript, RepaintCadence) {
  for (int i = 0; i < 600; ++i) frame();  // the avatar lands, skiffs settle
  frame();
  // With nothing moving, the frame asks for a later repaint. The glow only changes the delay, and
  // a held movement key turns the request into Now.
  EXPECT_EQ(out.repaint, RepaintRequest::After);
  EXPECT_EQ(out.repaint_after, kIdleRepaintDelay);
  w.avatar_x = 12.0f;  // in the oasis glow, beside the spawn lagoon
  w.avatar_z = 0.0f;
  frame();
  EXPECT_EQ(out.repaint, RepaintRequest::After);
  EXPECT_EQ(out.repaint_after, kGlowRepaintDelay);
  frame(holding(Key::W));
  EXPECT_EQ(out.repaint, RepaintRequest::Now);
  // Being minimized outranks the held key: the same key that asked for Now now asks for nothing.
  in.minimized = true;
  frame(holding(Key::W));
  EXPECT_EQ(out.repaint, RepaintRequest::None);
}

TEST_F(FrameScript, StatsAndListener) {
  stats.level = 0;
  stats.skills[kSwimmingSkill] = 300;
  frame();
  EXPECT_EQ(w.local_level, 1);
  // The level is raised from 0 to 1, and the skill is cut to what the level allows: 300 becomes 5
  // at level 1 and 200 at level 60. The 17 further down is below the limit and passes unchanged.
  EXPECT_EQ(w.swim_skill, 5u);
  stats.level = 60;
  frame();
  EXPECT_EQ(w.swim_skill, 200u);
  stats.skills[kSwimmingSkill] = 17;
  frame();
  EXPECT_EQ(w.swim_skill, 17u);
  // A quarter turn takes the listener's right side from +x to -z. The small tolerance is there
  // because the cosine of a rounded half pi is not exactly 0.
  w.avatar_yaw = std::numbers::pi_v<f32> / 2.0f;
  frame();
  EXPECT_NEAR(out.listener_right.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.listener_right.z, -1.0f, 1e-6f);
  EXPECT_EQ(out.listener_position.x, 30.0f);
  EXPECT_FALSE(out.aboard);
}

}  // namespace
}  // namespace talvo
