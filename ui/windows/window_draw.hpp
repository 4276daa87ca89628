#pragma once
// Pieces the game windows share: monospaced text at a point and a filled box
// with a square outline on a draw list, and monospaced text on a painter.
#include <string_view>

#include <imgui.h>

#include "ui/shell/font_family.hpp"
#include "ui/shell/style.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

inline void text(ImDrawList* dl, const UiFonts& f, ImVec2 at, TextAnchor a, std::string_view s, f32 pt, Rgba c) {
  draw_text_at(dl, f, at, a, s, pt, c, FontFamily::Monospace);
}

inline void box(ImDrawList* dl, ImVec2 min, ImVec2 max, Rgba fill, Rgba border, f32 width = 1.0f) {
  dl->AddRectFilled(min, max, to_imu32(fill));
  dl->AddRect(min, max, to_imu32(border), 0.0f, 0, width);
}

inline void text(Painter& p, f32 size, PaintPoint at, TextAlign h, TextAlign v, std::string_view s, Rgba c) {
  p.text(FontFamily::Monospace, size, at, h, v, s, c);
}

}  // namespace talvo
