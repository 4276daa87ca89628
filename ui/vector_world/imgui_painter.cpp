#include "ui/vector_world/imgui_painter.hpp"

namespace talvo {

void DrawListPainter::line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) {
  list_->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), to_imu32(colour), width);
}

void DrawListPainter::rect_filled(PaintPoint min, PaintPoint max, Rgba colour) {
  list_->AddRectFilled(ImVec2(min.x, min.y), ImVec2(max.x, max.y), to_imu32(colour));
}

void DrawListPainter::rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) {
  list_->AddRect(ImVec2(min.x, min.y), ImVec2(max.x, max.y), to_imu32(colour), 0.0f, 0, width);
}

void DrawListPainter::text_centred(PaintPoint centre, std::string_view text, f32 points, Rgba colour) {
  ImFont* font = fonts_.proportional.back();
  for (std::size_t i = 0; i < kBakedFontSizes.size(); ++i)
    if (kBakedFontSizes[i] >= points) {
      font = fonts_.proportional[i];
      break;
    }
  if (font == nullptr) font = ImGui::GetFont();
  const char* b = text.data();
  const char* e = text.data() + text.size();
  const ImVec2 size = font->CalcTextSizeA(points, FLT_MAX, 0.0f, b, e);
  list_->AddText(font, points, ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), to_imu32(colour), b, e);
}

}  // namespace talvo
