#pragma once
// A Painter that keeps every call, in order, for checks without a GL
// context; the benchmarks paint into it too.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/vector_world/painter.hpp"

namespace talvo {

class RecordingPainter final : public Painter {
 public:
  // The clip rectangle in force; none while nothing narrows it.
  struct Clip {
    PaintPoint min, max;
    // Whether nothing at all can show through it.
    bool empty() const { return !(min.x < max.x && min.y < max.y); }
    friend bool operator==(const Clip&, const Clip&) = default;
  };
  struct Line {
    PaintPoint a, b;
    Rgba colour;
    f32 width = 0.0f;
    std::optional<Clip> clip;
  };
  struct Rect {
    PaintPoint min, max;
    Rgba colour;
    f32 width = 0.0f;  // 0 when filled
    bool filled = false;
  };
  struct Polygon {
    std::vector<PaintPoint> points;
    Rgba fill, outline;
    f32 outline_width = 0.0f;
  };
  struct Disc {
    PaintPoint centre;
    f32 radius = 0.0f;
    Rgba fill;
  };
  struct Text {
    FontFamily family = FontFamily::Proportional;
    f32 size = 0.0f;
    PaintPoint anchor;
    TextAlign horizontal = TextAlign::Start, vertical = TextAlign::Start;
    std::string text;
    Rgba colour;
  };
  struct ClipPush {
    PaintPoint min, max;
  };
  struct ClipPop {};
  using Call = std::variant<Line, Rect, Polygon, Disc, Text, ClipPush, ClipPop>;

  void line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) override;
  void rect_filled(PaintPoint min, PaintPoint max, Rgba colour) override;
  void rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) override;
  void polygon(std::span<const PaintPoint> points, Rgba fill, Rgba outline, f32 outline_width) override;
  void disc(PaintPoint centre, f32 radius, Rgba fill) override;
  void text(FontFamily family, f32 size, PaintPoint anchor, TextAlign horizontal, TextAlign vertical,
            std::string_view text, Rgba colour) override;
  // A fixed metric: 0.5 * size per byte wide, size high.
  PaintPoint text_size(FontFamily family, f32 size, std::string_view text) override;
  void push_clip_rect(PaintPoint min, PaintPoint max) override;
  void pop_clip_rect() override;

  // Forgets the calls, keeping the storage.
  void clear();

  // Every call in order; the line and text calls also alone.
  std::vector<Call> calls;
  std::vector<Line> lines;
  std::vector<Text> texts;
  int rects = 0;
  // Pushed clip rectangles not yet popped, innermost last.
  std::vector<Clip> clip_stack;
};

}  // namespace talvo
