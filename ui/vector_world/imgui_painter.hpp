#pragma once
// The Painter over an ImGui draw list: the one drawer-side file that knows
// the toolkit.
#include <imgui.h>

#include "ui/shell/style.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

// Paints into an ImGui draw list; text uses the nearest baked font, scaled.
class DrawListPainter final : public Painter {
 public:
  DrawListPainter(ImDrawList* list, const UiFonts& fonts) : list_(list), fonts_(fonts) {}
  void line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) override;
  void rect_filled(PaintPoint min, PaintPoint max, Rgba colour) override;
  void rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) override;
  void text_centred(PaintPoint centre, std::string_view text, f32 points, Rgba colour) override;

 private:
  ImDrawList* list_;
  const UiFonts& fonts_;
};

}  // namespace talvo
