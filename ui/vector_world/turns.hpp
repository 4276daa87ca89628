#pragma once
// Half and whole turns in radians, for the figures and the scenery.
#include <numbers>

#include "base/types.hpp"

namespace talvo {

inline constexpr f32 kPi = std::numbers::pi_v<f32>;
inline constexpr f32 kTurn = 2.0f * kPi;

}  // namespace talvo
