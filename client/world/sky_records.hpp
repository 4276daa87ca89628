#pragma once
// The sky's streaks and flares.
#include "base/types.hpp"

namespace talvo {

struct SkyStreak {
  f32 dir_x = 0.0f;  // unit direction
  f32 dir_y = 0.0f;
  f32 dir_z = 0.0f;
  f32 age = 0.0f;
  f32 life = 0.0f;
  f32 size = 0.0f;  // angular radius
  f32 start_angle = 0.0f;
  f32 spin = 0.0f;  // angular speed
  f32 angle = 0.0f;
  bool with_flare = false;
};

struct SkyFlare {
  f32 life = 0.0f;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  bool active = false;
};

}  // namespace talvo
