#pragma once
// The bell's damped sines, one table for the frame-by-frame recipe and its
// block form: both must ring with the same bits.
#include "base/types.hpp"
#include "ui/audio/engine_state.hpp"

namespace talvo {

struct BellPartial {
  f32 w;  // rad/s
  bool wobble;
  f32 amplitude;
  f32 tau;
};
inline constexpr BellPartial bell_partials[] = {
    {8284.443f, false, 0.22f, 0.95f}, {5529.203f, true, 0.46f, 1.45f},  {8315.921f, true, 0.31f, 1.08f},
    {11058.406f, true, 0.26f, 0.86f}, {20789.805f, true, 0.12f, 0.34f}, {13767.716f, true, 0.17f, 0.54f},
};

// Partials and the two strike tones as damped sines: (w, wobble,
// amplitude, tau). The strike tones share one decay and carry its 0.42.
inline constexpr BellPartial bell_oscillators[DampedPartials::count] = {
    bell_partials[0], bell_partials[1], bell_partials[2], bell_partials[3], bell_partials[4], bell_partials[5],
    {8284.443f, false, 0.65f * 0.42f, 0.018f}, {5529.203f, false, 0.55f * 0.42f, 0.018f}};

}  // namespace talvo
