// A virtual controller through SDL's real GameController path: hot-plug
// into a user index, its buttons, sticks and triggers in the state record,
// and the poll that turns them into the frame's controller record.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/input/sdl_pads.hpp"

namespace talvo {
namespace {

// Fixture that gives each test its own SDL session and SdlPads. Hot-plug reaches pads_ as SDL
// events handed over by pump(), so a test pumps after it attaches or detaches a device and before
// it asks pads_ about it.
class VirtualPad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before SDL_Init, because the joystick drivers start there.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");  // nothing but the virtual pad
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    pads_ = std::make_unique<SdlPads>();
  }
  void TearDown() override {
    // Destroyed while SDL is still running, before the device goes and SDL_Quit ends the subsystem
    // its controllers belong to.
    pads_.reset();
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    SDL_Quit();
  }
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) pads_->handle_event(e);
  }
  SDL_Joystick* attach() {
    // Returns a device index, not an instance ID. With the full axis and button counts, the
    // SDL_CONTROLLER_ constants serve directly as the virtual joystick's indices.
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(device_, 0) << SDL_GetError();
    pump();
    SDL_GameController* pad = pads_->controller(0);
    EXPECT_NE(pad, nullptr);
    // A function that returns a value cannot use ASSERT, so a failed attach comes back as null for
    // the caller to assert on.
    return pad != nullptr ? SDL_GameControllerGetJoystick(pad) : nullptr;
  }
  // Virtual axes rest at 0, which a trigger reads as half way: rest them.
  static void rest_triggers(SDL_Joystick* joy) {
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }

  std::unique_ptr<SdlPads> pads_;
  int device_ = -1;
};

TEST_F(VirtualPad, ButtonsSticksAndTriggersReachTheFrame) {
  SDL_Joystick* joy = attach();
  ASSERT_NE(joy, nullptr);
  rest_triggers(joy);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_BACK, 1);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // The virtual setters only store values; this update moves them into the joystick state that the
  // controller reads.
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();

  const std::optional<RawPadState> raw = pads_->get_state(0);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->buttons, pad_button::kA | pad_button::kBack);
  EXPECT_EQ(raw->left_x, 32767);
  // Flipping -32768 gives 32768, one past the 16-bit maximum, so the expected value is 32767.
  EXPECT_EQ(raw->left_y, 32767);  // up is positive in the record
  EXPECT_EQ(raw->right_trigger, 255);
  EXPECT_EQ(raw->left_trigger, 0);
  EXPECT_FALSE(pads_->get_state(1));

  PadPollState state;
  const PadPoll poll = poll_gamepads(state, pads_.get(), 1.0);
  EXPECT_TRUE(poll.frame.active && poll.frame.a && poll.frame.back && poll.frame.right_trigger_pressed);
  // Both axes at full would make a vector about 1.41 long; the frame's stick is expected on the
  // unit circle.
  EXPECT_NEAR(std::hypot(poll.frame.left_stick_x, poll.frame.left_stick_y), 1.0f, 1e-4f);
  EXPECT_GT(poll.frame.left_stick_y, 0.0f);
  EXPECT_TRUE(poll.repaint_now);
  EXPECT_EQ(state.active_pad, 0);
}

TEST_F(VirtualPad, UnpluggedPadIsGoneAndPluggedPadFound) {
  EXPECT_FALSE(pads_->get_state(0));
  SDL_Joystick* joy = attach();
  ASSERT_NE(joy, nullptr);
  EXPECT_TRUE(pads_->get_state(0));
  ASSERT_EQ(SDL_JoystickDetachVirtual(device_), 0);
  // Keeps TearDown from detaching an index that is no longer this test's device.
  device_ = -1;
  pump();
  EXPECT_FALSE(pads_->get_state(0));
  EXPECT_EQ(pads_->controller(0), nullptr);
}

TEST_F(VirtualPad, FourPadsAtMostAFifthWaitsForAFreeIndex) {
  std::vector<int> devices;
  for (int i = 0; i < 5; ++i)
    devices.push_back(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0));
  pump();
  std::vector<SDL_JoystickID> open;
  for (u8 i = 0; i < kPadCount; ++i) {
    ASSERT_NE(pads_->controller(i), nullptr) << int(i);
    // Instance IDs stay with a device, while device indices shift when another one is detached.
    open.push_back(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_->controller(i))));
  }
  // Unplug the pad at index 1: the waiting one takes its place.
  const int index_1_device = [&] {
    // Turns the instance ID back into the device index that detaching takes.
    for (int d : devices)
      if (SDL_JoystickGetDeviceInstanceID(d) == open[1]) return d;
    return -1;
  }();
  ASSERT_GE(index_1_device, 0);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index_1_device), 0);
  pump();
  ASSERT_NE(pads_->controller(1), nullptr);
  const SDL_JoystickID now_1 = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_->controller(1)));
  // An ID outside the first four can only be the fifth pad's.
  EXPECT_TRUE(std::find(open.begin(), open.end(), now_1) == open.end());
  EXPECT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_->controller(0))), open[0]);
  // This test never sets device_, so it detaches its own pads; index 0 is always the next one
  // left.
  pads_.reset();
  while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
}

}  // namespace
}  // namespace talvo
