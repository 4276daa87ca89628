#pragma once
// The small painter the world's drawers paint through. The ImGui draw list is
// one implementation (imgui_painter.hpp); tests record the calls instead.
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "ui/shell/colour.hpp"

namespace talvo {

struct PaintPoint {
  f32 x = 0.0f, y = 0.0f;
  friend bool operator==(const PaintPoint&, const PaintPoint&) = default;
};

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) = 0;
  virtual void rect_filled(PaintPoint min, PaintPoint max, Rgba colour) = 0;
  virtual void rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) = 0;
  // Text centred on `centre` at `points`.
  virtual void text_centred(PaintPoint centre, std::string_view text, f32 points, Rgba colour) = 0;
};

// Keeps every call, in order, for checks without a GL context.
class RecordingPainter final : public Painter {
 public:
  struct Line {
    PaintPoint a, b;
    Rgba colour;
    f32 width;
  };
  struct Text {
    PaintPoint centre;
    std::string text;
    f32 points;
    Rgba colour;
  };
  void line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) override { lines.push_back({a, b, colour, width}); }
  void rect_filled(PaintPoint, PaintPoint, Rgba) override { ++rects; }
  void rect(PaintPoint, PaintPoint, Rgba, f32) override { ++rects; }
  void text_centred(PaintPoint centre, std::string_view text, f32 points, Rgba colour) override {
    texts.push_back({centre, std::string(text), points, colour});
  }

  std::vector<Line> lines;
  std::vector<Text> texts;
  int rects = 0;
};

}  // namespace talvo
