#pragma once
// The heads-up stack at the bottom of the world viewport: the vitals panel
// (HP, SRC and OXY bars), the party panel, the target frame, the casting bar
// and one chip on top (a hover tooltip, the crystal spring soak or the oasis
// attunement). It only reads the world.
#include <optional>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/viewport_rect.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

struct VectorWorld;

// Paints the stack and returns the y of its top edge, so the interaction
// prompt can sit above it. `hover` is the pointer when the GUI knows it.
f32 paint_viewport_hud(const VectorWorld& world, Painter& painter, const ViewportRect& viewport,
                       const OperatorFrameStats& stats, u8 palette, bool japanese, std::optional<ScreenPoint> hover);

}  // namespace talvo
