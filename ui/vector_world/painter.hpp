#pragma once
// The small painter the world's drawers paint through. The ImGui draw list is
// one implementation; tests record the calls instead.
#include <string>
#include <vector>

#include <imgui.h>

#include "base/types.hpp"
#include "ui/style.hpp"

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
