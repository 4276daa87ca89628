#pragma once
// WorldView: the world's clock and the camera that looks at it, what the
// scenery reads each frame. Part of `VectorWorld`; a file that reads only
// these includes this header and takes the part with `view_of`.
#include "base/types.hpp"
#include "proto/regions.hpp"

namespace talvo {

struct VectorWorld;

struct WorldView {
  f32 world_clock = 0.0f;  // modulo 10000
  f32 camera_yaw_offset = 0.0f;
  f32 camera_pitch = 0.0f;     // -0.65..1.48
  f32 camera_distance = 0.0f;  // 0 first person, else 1.2..12
  WorldPoint camera_eye{};
  bool camera_under_water = false;
};

WorldView& view_of(VectorWorld& world);
const WorldView& view_of(const VectorWorld& world);

}  // namespace talvo
