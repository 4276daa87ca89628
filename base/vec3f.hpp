#pragma once
// A point or direction in world units, y up: one type for the drawers and
// the audio's listener and sources.
#include "base/types.hpp"

namespace talvo {

struct Vec3f {
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
  friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

}  // namespace talvo
