#pragma once
// Number helpers: saturating casts (a plain cast of an out-of-range float is
// undefined behaviour), NaN-ignoring min/max, and the IEEE total-order key.
#include <bit>
#include <cmath>
#include <concepts>
#include <limits>

#include "base/types.hpp"

namespace talvo {

// Truncates toward zero; NaN gives 0; out-of-range values saturate.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) {
  if (std::isnan(v)) return 0;
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  // max() + 1 is a power of two and exact in F; anything at or above it saturates.
  constexpr F hi_excl = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi_excl) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// A 64-bit sum or product narrowed to 32 bits, saturating instead of wrapping.
constexpr i32 saturate_i32(i64 v) {
  return static_cast<i32>(v < std::numeric_limits<i32>::min()   ? std::numeric_limits<i32>::min()
                          : v > std::numeric_limits<i32>::max() ? std::numeric_limits<i32>::max()
                                                                : v);
}

// min/max that return the other operand when one is NaN.
inline f32 nan_min(f32 a, f32 b) { return std::fmin(a, b); }
inline f32 nan_max(f32 a, f32 b) { return std::fmax(a, b); }
inline f64 nan_min(f64 a, f64 b) { return std::fmin(a, b); }
inline f64 nan_max(f64 a, f64 b) { return std::fmax(a, b); }

// A key whose unsigned order is the IEEE 754 totalOrder of the floats:
// -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
constexpr u32 total_order_key(f32 v) {
  const u32 bits = std::bit_cast<u32>(v);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}
constexpr u64 total_order_key(f64 v) {
  const u64 bits = std::bit_cast<u64>(v);
  return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

// a < b in IEEE total order.
template <std::floating_point F>
constexpr bool total_order_less(F a, F b) { return total_order_key(a) < total_order_key(b); }

// Clamp to [0, 1]; NaN gives 0.
constexpr f32 clamp01(f32 v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace talvo
