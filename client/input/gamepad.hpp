#pragma once
// Game controllers: up to four pads, each read as the XInput-style state
// record (button bits, two 8-bit triggers, four signed 16-bit axes). Once
// per frame `poll_gamepads` polls them, picks the pad the operator is using
// and turns its state into a `GamepadFrame`: sticks after a radial dead
// zone, triggers, the buttons pressed in this poll and two held D-pad
// directions. The platform side only fills `RawPadState` through a
// `PadSource`; the maths and timing here take the clock as an argument.
#include <array>
#include <optional>

#include "base/types.hpp"

namespace talvo {

inline constexpr u8 kPadCount = 4;
inline constexpr f64 kPadScanInterval = 0.5;  // seconds between full scans
inline constexpr f32 kStickDeadZone = 0.16f;
inline constexpr f32 kTriggerFloor = 30.0f;   // raw values up to this read 0
inline constexpr f32 kTriggerSpan = 225.0f;
inline constexpr f32 kRightTriggerPress = 0.5f;
inline constexpr f32 kActivityMargin = 0.05f;  // a busier pad takes over only beyond this

// Button bits of the state record.
namespace pad_button {
inline constexpr u16 kDpadUp = 0x0001;
inline constexpr u16 kDpadDown = 0x0002;
inline constexpr u16 kDpadLeft = 0x0004;
inline constexpr u16 kDpadRight = 0x0008;
inline constexpr u16 kStart = 0x0010;
inline constexpr u16 kBack = 0x0020;
inline constexpr u16 kLeftStick = 0x0040;
inline constexpr u16 kRightStick = 0x0080;
inline constexpr u16 kLeftShoulder = 0x0100;
inline constexpr u16 kRightShoulder = 0x0200;
inline constexpr u16 kA = 0x1000;
inline constexpr u16 kB = 0x2000;
inline constexpr u16 kX = 0x4000;
inline constexpr u16 kY = 0x8000;
}  // namespace pad_button

struct RawPadState {
  u16 buttons = 0;
  u8 left_trigger = 0;
  u8 right_trigger = 0;
  i16 left_x = 0, left_y = 0;  // y up is positive
  i16 right_x = 0, right_y = 0;
};

// The platform's controllers by user index 0 to 3; none: no pad there.
class PadSource {
 public:
  virtual ~PadSource() = default;
  virtual std::optional<RawPadState> get_state(u8 index) = 0;
};

struct PadSlot {
  u16 previous_buttons = 0;  // of the last successful poll
  bool connected = false;
  bool right_trigger_held = false;  // above 0.5 at the last poll
  bool operator==(const PadSlot&) const = default;
};

// Kept across frames (by the application); frames that do not poll leave it
// as it is, so button edges resume against the last polled state.
struct PadPollState {
  std::array<PadSlot, kPadCount> pad_slots{};
  std::optional<f64> pad_scan_at;  // monotonic seconds of the last full scan
  std::optional<u8> active_pad;
};

// The active controller's record for one frame, fields in table order.
// With `active` false every field is zero.
struct GamepadFrame {
  f32 left_stick_x = 0.0f, left_stick_y = 0.0f;
  f32 right_stick_x = 0.0f, right_stick_y = 0.0f;
  f32 left_trigger = 0.0f, right_trigger = 0.0f;
  bool active = false;
  bool a = false, b = false, x = false, y = false;  // pressed
  bool left_shoulder = false, right_shoulder = false;
  bool right_trigger_pressed = false;  // rose above 0.5 in this poll
  bool left_stick_button = false, right_stick_button = false;
  bool back = false, start = false;
  bool dpad_up = false, dpad_down = false;  // held
  bool dpad_left = false, dpad_right = false;  // pressed
  bool operator==(const GamepadFrame&) const = default;
};

struct Stick {
  f32 x = 0.0f;
  f32 y = 0.0f;
};

// Radial dead zone of 0.16, the rest rescaled to 0..1, never longer than 1.
Stick normalise_stick(i16 raw_x, i16 raw_y);
// (raw - 30) / 225 clamped to 0..1.
f32 normalise_trigger(u8 raw);

// The frame shows anything: a stick off zero, a pressed field, D-pad up or
// down held, a trigger above zero.
bool gamepad_shows_input(const GamepadFrame& frame);

struct PadPoll {
  GamepadFrame frame;
  bool repaint_now = false;  // a pad in use keeps frames coming
};

// One frame's poll at monotonic time `now`. A null source polls nothing
// and gives an all-zero frame.
PadPoll poll_gamepads(PadPollState& state, PadSource* source, f64 now);

}  // namespace talvo
