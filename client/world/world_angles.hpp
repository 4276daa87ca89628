#pragma once
// Heading and ground-plane arithmetic shared by the movement, skiff, camera
// and smoothing steps: headings live in [0, 2pi), differences in [-pi, pi).
#include <cmath>
#include <numbers>

#include "base/types.hpp"

namespace talvo {

inline constexpr f32 PI_F = std::numbers::pi_v<f32>;
inline constexpr f32 TAU_F = 2.0f * std::numbers::pi_v<f32>;

// Distance on the ground between (ax, az) and (bx, bz).
inline f32 plane_distance(f32 ax, f32 az, f32 bx, f32 bz) { return std::hypot(ax - bx, az - bz); }

// a modulo 2pi, a negative remainder moved up by 2pi.
inline f32 wrap_heading(f32 a) {
  f32 r = std::fmod(a, TAU_F);
  if (r < 0.0f) r += TAU_F;
  if (r >= TAU_F) r = 0.0f;  // a tiny negative rounds up to 2pi
  return r;
}

// The signed shortest turn from `from` to `to`, in [-pi, pi).
inline f32 heading_delta(f32 from, f32 to) {
  const f32 pi = std::numbers::pi_v<f32>;
  f32 r = std::fmod(to - from + pi, TAU_F);
  if (r < 0.0f) r += TAU_F;
  return r - pi;
}

}  // namespace talvo
