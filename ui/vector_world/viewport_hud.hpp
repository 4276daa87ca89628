#pragma once
// Everything the world viewport paints over its scene: the status lines at
// the top left, the heads-up stack at the bottom (hud_painter.hpp), the
// status-effect column at the right and the interaction prompt above the
// stack. Texts and places come from client/world/hud_texts.hpp.
#include <optional>
#include <string_view>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/world/hud_texts.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/viewport_rect.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

struct VectorWorld;

// The interaction prompt: its text and colour as the click targeting chose
// them.
struct HudPrompt {
  std::string_view text;
  Rgba colour;
};

struct HudOverlayInput {
  u8 palette = 0;
  bool japanese = false;
  std::optional<ScreenPoint> pointer;  // when the GUI knows where it is
  std::optional<HudPrompt> prompt;
};

struct HudOverlayResult {
  f32 hud_top = 0.0f;  // the top edge of the bottom stack
  std::optional<PromptBox> prompt;
};

HudOverlayResult paint_hud_overlay(const VectorWorld& world, Painter& painter, const ViewportRect& viewport,
                                   const OperatorFrameStats& stats, const HudOverlayInput& in);

}  // namespace talvo
