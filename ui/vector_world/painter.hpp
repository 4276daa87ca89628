#pragma once
// The small painter the world's drawers paint through. The ImGui draw list is
// one implementation (imgui_painter.hpp); tests and benchmarks record the
// calls instead (recording_painter.hpp).
//
// Colours are straight alpha, the toolkit's form; a colour given
// premultiplied is converted once with premultiplied_to_straight.
#include <cmath>
#include <span>
#include <string_view>

#include "base/types.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/font_family.hpp"

namespace talvo {

// A screen point in pixels, y down.
struct PaintPoint {
  f32 x = 0.0f, y = 0.0f;
  friend bool operator==(const PaintPoint&, const PaintPoint&) = default;
  friend bool finite(PaintPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }
};

// Where a text's anchor falls on its box, per axis: the left (top) edge, the
// centre, or the right (bottom) edge.
enum class TextAlign : u8 { Start = 0, Centre = 1, End = 2 };

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) = 0;
  virtual void rect_filled(PaintPoint min, PaintPoint max, Rgba colour) = 0;
  virtual void rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) = 0;
  // A closed path through `points` (convex), filled, then outlined at
  // `outline_width` (no outline when it is 0 or less).
  virtual void polygon(std::span<const PaintPoint> points, Rgba fill, Rgba outline, f32 outline_width) = 0;
  virtual void disc(PaintPoint centre, f32 radius, Rgba fill) = 0;
  // Lays the text out at `size` in the family and places it so the anchor
  // falls on the aligned edge or centre of its box.
  virtual void text(FontFamily family, f32 size, PaintPoint anchor, TextAlign horizontal, TextAlign vertical,
                    std::string_view text, Rgba colour) = 0;
  // The width and height the text takes at `size` in the family.
  virtual PaintPoint text_size(FontFamily family, f32 size, std::string_view text) = 0;
  // Narrows the clip rectangle to its intersection with (min, max) until the
  // matching pop_clip_rect; every push must be popped.
  virtual void push_clip_rect(PaintPoint min, PaintPoint max) = 0;
  virtual void pop_clip_rect() = 0;

  // Proportional text centred on `centre`.
  void text_centred(PaintPoint centre, std::string_view s, f32 points, Rgba colour) {
    text(FontFamily::Proportional, points, centre, TextAlign::Centre, TextAlign::Centre, s, colour);
  }
};

}  // namespace talvo
