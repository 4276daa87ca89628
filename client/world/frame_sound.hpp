#pragma once
// What the audio engine hears of the world each frame: up to three other
// skiffs' engines (nearest first), the listener's ear and facing, the motion
// of the operator's own skiff or body, the water over the listener and the
// sandworm's danger ring. The frame copies these into its output record;
// nothing here changes the world.
#include <array>

#include "base/types.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr std::size_t FRAME_SOUND_SOURCES = 3;

// Defaults are the values of a frame that drew nothing.
struct FrameSoundValues {
  u64 source_count = 0;
  // x, y, z, then x velocity, vertical speed, z velocity.
  std::array<std::array<f32, 6>, FRAME_SOUND_SOURCES> sources{};
  std::array<bool, FRAME_SOUND_SOURCES> source_tandem{};
  std::array<f32, 3> listener_position{0.0f, 0.0f, -13.4f};
  std::array<f32, 3> listener_right{1.0f, 0.0f, 0.0f};
  // Plane velocity x, vertical speed, plane velocity z, clearance.
  std::array<f32, 4> body_motion{0.0f, 0.0f, 0.0f, 0.6f};
  std::array<f32, 2> skiff_audio_factors{};  // engine load, water drag; 0..1
  f32 listener_depth = 0.0f;
  std::array<f32, 4> sandworm_rumble{148.0f, 0.0f, -96.0f, 0.0f};  // x, y, z, radius
  bool in_hall = false;
  bool aboard = false;
  bool aboard_tandem = false;
  bool sandworm_present = false;
  u8 sandworm_phase = 0;  // 1 while the sandworm's ring is active
};

// in_hall: the Hall test that chose this frame's drawing pass.
FrameSoundValues frame_sound_values(const VectorWorld& world, bool in_hall);

}  // namespace talvo
