#pragma once
// World times of the tide's extremes, and a NaN for the inputs that must be refused.
#include <limits>

#include "base/types.hpp"

namespace talvo {

inline constexpr f64 HIGH_TIDE = 0.0;
inline constexpr f64 LOW_TIDE = 39600.0;
inline constexpr f32 NaN = std::numeric_limits<f32>::quiet_NaN();

}  // namespace talvo
