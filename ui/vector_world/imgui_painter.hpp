#pragma once
// The Painter over an ImGui draw list: the one drawer-side file that knows
// the toolkit.
#include <vector>

#include <imgui.h>

#include "ui/shell/style.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

// Paints into an ImGui draw list; text uses the nearest baked font of its
// family, scaled. Clip rectangles pushed here are popped here.
class DrawListPainter final : public Painter {
 public:
  DrawListPainter(ImDrawList* list, const UiFonts& fonts) : list_(list), fonts_(fonts) {}
  void line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) override;
  void rect_filled(PaintPoint min, PaintPoint max, Rgba colour) override;
  void rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) override;
  void polygon(std::span<const PaintPoint> points, Rgba fill, Rgba outline, f32 outline_width) override;
  void disc(PaintPoint centre, f32 radius, Rgba fill) override;
  void text(FontFamily family, f32 size, PaintPoint anchor, TextAlign horizontal, TextAlign vertical,
            std::string_view text, Rgba colour) override;
  PaintPoint text_size(FontFamily family, f32 size, std::string_view text) override;
  void push_clip_rect(PaintPoint min, PaintPoint max) override;
  void pop_clip_rect() override;

 private:
  ImFont* font_for(FontFamily family, f32 size) const;

  ImDrawList* list_;
  const UiFonts& fonts_;
  std::vector<ImVec2> path_;  // reused for polygons
};

}  // namespace talvo
