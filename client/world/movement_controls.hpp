#pragma once
// What the movement and piloting steps read of one frame's keys, pointer and
// controller, gathered by the key step before the simulation runs.
#include "base/types.hpp"

namespace talvo {

struct MovementControls {
  f32 forward = 0.0f;     // -1..1, the pointer's run-forward already folded in
  f32 turn = 0.0f;        // -1..1
  f32 strafe = 0.0f;      // -1..1
  f32 look_turn = 0.0f;   // controller right stick x
  f32 look_pitch = 0.0f;  // controller right stick y
  bool jump_pressed = false;  // Space went down this frame
  bool ascend_held = false;   // Space held
  bool descend_held = false;
  bool sit_pressed = false;
  bool pointer_steering = false;  // a pointer drag turns the avatar (or the skiff)
  bool turn_keys_held = false;    // Shift with A or D: slow turning
};

// Any of the three movement axes is off centre.
inline bool movement_axis_active(const MovementControls& c) {
  return c.forward != 0.0f || c.turn != 0.0f || c.strafe != 0.0f;
}

}  // namespace talvo
