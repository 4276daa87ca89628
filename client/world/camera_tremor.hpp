#pragma once
// The outdoor camera's shake near a sandworm: an offset of the camera eye
// that grows as the avatar nears the danger ring, zero inside an enclosed
// area. Pure reads of the world.
#include "base/types.hpp"
#include "proto/regions.hpp"

namespace talvo {

struct VectorWorld;

// The enclosed area the avatar stands in: taken at its eye's plane point
// and at its feet on the ground (ground height plus the jump).
InteriorArea avatar_interior_area(const VectorWorld& world);

// Shake size at plane distance `distance` from the ring centre, for a ring
// of `radius`; `active` strengthens it. 0 beyond 45 and for a distance that
// is not a number; at most 0.3.
f32 tremor_amplitude(f32 distance, f32 radius, bool active);

struct CameraTremor {
  f32 dx = 0.0f, dy = 0.0f, dz = 0.0f;
  // Within 45 of the ring: the view keeps moving without input, so the
  // caller repaints unless the frame is paused.
  bool wants_repaint = false;
};

// The offset of this frame at the world clock.
CameraTremor camera_tremor(const VectorWorld& world);

}  // namespace talvo
