/*
 * Turns painter calls into commands on an ImGui draw list, converting points to ImVec2 and colours
 * to packed values on the way. The list and the fonts are held from outside, and the scratch path
 * is the one thing this code keeps between calls. Measuring and drawing text go through the same
 * font choice and the same size, so a measured extent matches what is later drawn.
 */
#include "ui/vector_world/imgui_painter.hpp"

namespace talvo {

namespace {

ImVec2 v(PaintPoint p) { return ImVec2(p.x, p.y); }

f32 align_offset(TextAlign a, f32 extent) {
  switch (a) {
    case TextAlign::Start: return 0.0f;
    case TextAlign::Centre: return 0.5f * extent;
    case TextAlign::End: return extent;
  }
  return 0.0f;
}

}  // namespace

void DrawListPainter::line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) {
  list_->AddLine(v(a), v(b), to_imu32(colour), width);
}

void DrawListPainter::rect_filled(PaintPoint min, PaintPoint max, Rgba colour) {
  list_->AddRectFilled(v(min), v(max), to_imu32(colour));
}

void DrawListPainter::rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) {
  list_->AddRect(v(min), v(max), to_imu32(colour), 0.0f, 0, width);
}

// Fewer than three points draw nothing. ImGui's fill expects a convex shape, and an outline width
// of zero leaves the fill alone.
void DrawListPainter::polygon(std::span<const PaintPoint> points, Rgba fill, Rgba outline, f32 outline_width) {
  if (points.size() < 3) return;
  path_.clear();
  for (PaintPoint p : points) path_.push_back(v(p));
  const int n = static_cast<int>(path_.size());
  list_->AddConvexPolyFilled(path_.data(), n, to_imu32(fill));
  if (outline_width > 0.0f) list_->AddPolyline(path_.data(), n, to_imu32(outline), ImDrawFlags_Closed, outline_width);
}

void DrawListPainter::disc(PaintPoint centre, f32 radius, Rgba fill) {
  list_->AddCircleFilled(v(centre), radius, to_imu32(fill));
}

ImFont* DrawListPainter::font_for(FontFamily family, f32 size) const {
  ImFont* font = pick_font(fonts_, size, family).font;
  // Falls back on ImGui's current font, because the callers use the result without a null check.
  return font != nullptr ? font : ImGui::GetFont();
}

void DrawListPainter::text(FontFamily family, f32 size, PaintPoint anchor, TextAlign horizontal, TextAlign vertical,
                           std::string_view s, Rgba colour) {
  ImFont* font = font_for(family, size);
  const char* b = s.data();
  const char* e = s.data() + s.size();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e);
  // ImGui places text by its top left corner, so a centred text 80 wide anchored at x = 200 starts
  // at x = 160.
  const ImVec2 at(anchor.x - align_offset(horizontal, extent.x), anchor.y - align_offset(vertical, extent.y));
  list_->AddText(font, size, at, to_imu32(colour), b, e);
}

PaintPoint DrawListPainter::text_size(FontFamily family, f32 size, std::string_view s) {
  const ImVec2 extent = font_for(family, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
  return {extent.x, extent.y};
}

// The final true intersects with the clip already in force, so a nested rectangle can only shrink
// the area.
void DrawListPainter::push_clip_rect(PaintPoint min, PaintPoint max) { list_->PushClipRect(v(min), v(max), true); }

void DrawListPainter::pop_clip_rect() { list_->PopClipRect(); }

}  // namespace talvo
