// Controller maths and polling: dead zone, triggers, press edges, the scan
// timing and the choice of the active pad, with a scripted pad source.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "client/input/gamepad.hpp"

namespace talvo {
namespace {

i16 pct(f64 p) { return static_cast<i16>(std::lround(32767.0 * p / 100.0)); }

TEST(GamepadMaths, StickDeadZoneAndRescale) {
  struct Case {
    i16 x, y;
    f32 length;
  };
  const Case cases[] = {
      {pct(10), 0, 0.0f},          // inside the dead zone
      {pct(16), 0, 0.0f},          // on its edge, still zero
      {0, pct(-16), 0.0f},
      {pct(58), 0, 0.5f},          // (0.58 - 0.16) / 0.84
      {0, pct(-58), 0.5f},
      {32767, 0, 1.0f},
      {-32768, 0, 1.0f},           // the extra negative step is clamped
      {32767, 32767, 1.0f},        // the corner is length 1, not (1, 1)
      {-32768, -32768, 1.0f},
  };
  for (const Case& c : cases) {
    const Stick s = normalise_stick(c.x, c.y);
    EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y), c.length, 1e-3f) << c.x << ", " << c.y;
  }
  const Stick corner = normalise_stick(32767, 32767);
  EXPECT_NEAR(corner.x, corner.y, 1e-6f);  // pointing at 45 degrees
  EXPECT_NEAR(corner.x, std::sqrt(0.5f), 1e-4f);
}

TEST(GamepadMaths, Triggers) {
  const std::array<std::pair<u8, f32>, 6> cases = {{{0, 0.0f}, {30, 0.0f}, {31, 1.0f / 225.0f}, {142, 112.0f / 225.0f},
                                                     {143, 113.0f / 225.0f}, {255, 1.0f}}};
  for (auto [raw, want] : cases) EXPECT_NEAR(normalise_trigger(raw), want, 1e-6f) << int(raw);
  EXPECT_LE(normalise_trigger(142), kRightTriggerPress);  // 142 is not yet a press, 143 is
  EXPECT_GT(normalise_trigger(143), kRightTriggerPress);
}

// Pads by user index; counts the calls.
struct ScriptedPads final : PadSource {
  std::array<std::optional<RawPadState>, kPadCount> pads{};
  u32 calls = 0;
  std::optional<RawPadState> get_state(u8 index) override {
    ++calls;
    return pads[index];
  }
};

struct PollTest : ::testing::Test {
  ScriptedPads src;
  PadPollState state;
  f64 now = 100.0;
  GamepadFrame poll(f64 dt = 0.016) {
    now += dt;
    return poll_gamepads(state, &src, now).frame;
  }
};

TEST_F(PollTest, ButtonsCountOncePerPressAndTheRightTriggerHasHysteresis) {
  src.pads[0] = RawPadState{};
  src.pads[0]->buttons = pad_button::kA | pad_button::kDpadUp;
  GamepadFrame f = poll();
  EXPECT_TRUE(f.active && f.a && f.dpad_up);
  f = poll();
  EXPECT_FALSE(f.a);  // held, not pressed again
  EXPECT_TRUE(f.dpad_up);  // held counts
  const std::array<std::pair<u8, bool>, 5> trigger = {{{142, false}, {143, true}, {200, false}, {142, false}, {143, true}}};
  for (auto [raw, pressed] : trigger) {
    src.pads[0]->right_trigger = raw;
    EXPECT_EQ(poll().right_trigger_pressed, pressed) << int(raw);
  }
}

TEST_F(PollTest, FullScanEveryHalfSecondOtherwiseOnlyConnectedPads) {
  src.pads[1] = RawPadState{};
  poll();
  EXPECT_EQ(src.calls, 4u);  // the first frame scans all four
  EXPECT_EQ(state.active_pad, 1);
  src.pads[3] = RawPadState{};  // plugged in after the scan
  src.calls = 0;
  poll(0.3);
  EXPECT_EQ(src.calls, 1u);  // only the connected one
  EXPECT_FALSE(state.pad_slots[3].connected);
  poll(0.25);  // 0.55 s after the scan
  EXPECT_TRUE(state.pad_slots[3].connected);
  src.pads[1].reset();  // unplugged: dropped on its next poll
  poll();
  EXPECT_FALSE(state.pad_slots[1].connected);
  EXPECT_EQ(state.active_pad, 3);
  // A clock before the last scan counts as less than the interval.
  src.calls = 0;
  poll(-10.0);
  EXPECT_EQ(src.calls, 1u);
}

TEST_F(PollTest, ActivePadHysteresis) {
  src.pads[0] = RawPadState{};
  src.pads[1] = RawPadState{};
  poll();
  EXPECT_EQ(state.active_pad, 0);  // both idle: the first present
  src.pads[1]->left_trigger = 255;  // clearly busier
  poll();
  EXPECT_EQ(state.active_pad, 1);
  src.pads[0]->right_trigger = 250;  // within 0.05 of pad 1: pad 1 stays
  poll();
  EXPECT_EQ(state.active_pad, 1);
  src.pads[1]->left_trigger = 0;
  src.pads[0]->right_trigger = 0;
  poll();
  EXPECT_EQ(state.active_pad, 1);  // both idle: the last active stays
  src.pads[0]->left_x = pct(100);
  src.pads[1]->left_x = pct(90);  // 1.0 against 0.881
  poll();
  EXPECT_EQ(state.active_pad, 0);
}

TEST_F(PollTest, AReconnectedPadCountsHeldButtonsAsPressedOnce) {
  src.pads[2] = RawPadState{pad_button::kB, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(poll().b);
  EXPECT_FALSE(poll().b);
  src.pads[2].reset();
  EXPECT_FALSE(poll(0.6).active);
  src.pads[2] = RawPadState{pad_button::kB, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(poll(0.6).b);
}

TEST_F(PollTest, RepaintOnlyWhileThePadShowsInputAndNothingWithoutSource) {
  src.pads[0] = RawPadState{};
  EXPECT_FALSE(poll_gamepads(state, &src, now += 0.016).repaint_now);
  src.pads[0]->left_y = pct(50);
  EXPECT_TRUE(poll_gamepads(state, &src, now += 0.016).repaint_now);
  PadPollState fresh;
  const PadPoll none = poll_gamepads(fresh, nullptr, now);
  EXPECT_EQ(none.frame, GamepadFrame{});
  EXPECT_FALSE(none.repaint_now);
}

}  // namespace
}  // namespace talvo
