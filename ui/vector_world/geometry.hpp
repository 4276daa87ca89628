/*
 * Gives Vec3f its arithmetic, cross product and length, and adds scalar clamp and fract, usable
 * from several sources because each is inline or constexpr.
 */
#pragma once
// Points and small scalar helpers shared by the world's drawers.
#include <cmath>

#include "base/float.hpp"
#include "base/types.hpp"
#include "base/vec3f.hpp"
#include "proto/terrain.hpp"  // smoothstep

namespace talvo {


constexpr Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3f operator*(f32 s, Vec3f a) { return {s * a.x, s * a.y, s * a.z}; }
constexpr Vec3f cross(Vec3f a, Vec3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline f32 length(Vec3f a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// A NaN fails both comparisons and comes back unchanged.
constexpr f32 clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Truncation goes toward zero, so the sign stays: -1.25 gives -0.25.
inline f32 fract(f32 x) { return x - std::trunc(x); }

}  // namespace talvo
