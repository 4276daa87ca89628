#pragma once
// Where the world is seen from each frame: the avatar's eye, the view yaw and
// pitch with small sways of the body (sitting down, a swing, an ability, a
// hit), and either a first-person camera at the eye or an orbit camera
// behind the avatar kept out of the Hall's and the hut's walls, under cave
// ceilings and above the ground or the water.
#include "base/types.hpp"
#include "proto/regions.hpp"

namespace talvo {

struct VectorWorld;

struct CameraView {
  WorldPoint eye;     // the avatar's eye point
  f32 yaw = 0.0f;     // view yaw in [0, 2pi)
  f32 yaw_sin = 0.0f;
  f32 yaw_cos = 1.0f;
  f32 pitch = 0.0f;
  WorldPoint camera;  // where the view is taken from
  bool eye_in_hut = false;
  f32 ground = 0.0f;  // ground height under the avatar
};

// The hut's octagon around (235, -195) and its door.
bool eye_in_hut(WorldPoint eye, f32 ground_at_avatar);

// `in_hall` is the Hall mask of the frame: the avatar inside the Hall
// rectangle.
CameraView place_camera(const VectorWorld& world, bool in_hall);

}  // namespace talvo
