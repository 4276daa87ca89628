#pragma once
// The world view's keys and game controller, read once per frame: the
// movement axes and the pressed and held flags that later steps of the
// frame consume, and the immediate actions (target keys, consider, the
// skills window, ducking, the controller's GLIDE cycle and target cycling).
//
// Keys come from the frame's `InputFrame` after the hotkey routing; only the
// Tab family, Backtick, Alt+digits and an E with something in reach to act
// on are consumed here, every other key is read and left for others.
#include <vector>

#include "base/types.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/gamepad.hpp"
#include "client/input/input_frame.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr std::string_view kConcentrationBrokenLine = "[SYS] // Your concentration is broken!";
inline constexpr std::string_view kNoLongerFollowingLine = "You are no longer auto-following.";

// The frame's input values; all zero while the world takes no input.
struct WorldKeys {
  f32 forward = 0.0f;  // -1..1, W positive
  f32 turn = 0.0f;     // -1..1, D positive
  f32 strafe = 0.0f;   // -1..1, right positive
  f32 orbit_h = 0.0f;  // right arrow - left arrow
  f32 orbit_v = 0.0f;  // up arrow - down arrow
  f32 look_turn = 0.0f;
  f32 look_pitch = 0.0f;
  bool zoom_in_held = false;   // D-pad up
  bool zoom_out_held = false;  // D-pad down
  bool interact_pressed = false;
  bool jump_pressed = false;
  bool ascend_held = false;
  bool descend_held = false;
  bool sit_pressed = false;
  bool auto_attack_pressed = false;
  bool fishing_pressed = false;
  bool turn_keys_held = false;  // Shift with A or D: turning in place is slow
  bool pad_context_pressed = false;  // the controller's X
  bool pad_trigger_crossed = false;  // the right trigger crossed 0.5
  bool swimming = false;
};

struct WorldKeyGates {
  bool world_input_suspended = false;
  bool keyboard_claimed = false;  // another element owns the keyboard
  bool game_window_open = false;
  bool pad_cancel_unused = false;
  // Something is within reach to interact with (or the operator is aboard),
  // so E does not sidestep.
  bool interaction_on_offer = false;
};

struct WorldKeyResult {
  WorldKeys keys;
  bool open_skills = false;
  bool frame_busy = false;
};

// The pier ramp and deck: the avatar stands on them at or above this
// height. None away from the pier.
std::optional<f32> pier_walk_height(f32 x, f32 z);

// Deep enough water that the avatar swims at feet height h.
bool in_swimming_water(f32 x, f32 h, f32 z);

// The swimming test of the key step (false aboard a skiff); clears ducking
// when it says swimming.
bool swimming_test(VectorWorld& world);

// Reads the keys and the controller. Events (consider, the broken
// concentration line, the cast cancel, the follow notice) are appended to
// `events`.
WorldKeyResult read_world_keys(VectorWorld& world, InputFrame& frame, FocusPort& gui, const GamepadFrame& pad,
                               const WorldKeyGates& gates, std::vector<WorldEvent>& events);

// The controller's GLIDE cycle (also the HUD button): off, cruise, full.
void cycle_glide(VectorWorld& world, std::vector<WorldEvent>& events);
// The cycle alone: true when it ended auto-follow, which the caller reports.
bool cycle_glide_mode(VectorWorld& world);

}  // namespace talvo
