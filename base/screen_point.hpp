#pragma once
// A point on the screen in pixels, shared by the window placements of the
// sheet and the pointer state of the world.
#include "base/types.hpp"

namespace talvo {

struct ScreenPoint {
  f32 x = 0.0f, y = 0.0f;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

}  // namespace talvo
