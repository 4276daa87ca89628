#pragma once
// Kraa'Vek, the oasis trader: a reptilian figure at a fixed spot, turned the
// way its NPC record faces, with its name tag and one click target.
#include <optional>

#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo {

inline constexpr f32 kMerchantX = 8.5f;
inline constexpr f32 kMerchantZ = -15.0f;

// The pick (target KraaVek) or none when it is culled, out of its depth
// window or off screen.
std::optional<FigurePick> draw_merchant(const FigureScene& scene);

}  // namespace talvo
