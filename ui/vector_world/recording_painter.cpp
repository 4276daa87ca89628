/*
 * Stores painter calls as values in one ordered list instead of drawing them. Lines and texts are
 * also copied to lists of their own, and rectangles are counted. Clips nest: a pushed one is
 * narrowed by the one in force, and a recorded line carries the result.
 */
#include "ui/vector_world/recording_painter.hpp"

#include <algorithm>

namespace talvo {

void RecordingPainter::line(PaintPoint a, PaintPoint b, Rgba colour, f32 width) {
  Line l{a, b, colour, width, clip_stack.empty() ? std::nullopt : std::optional<Clip>(clip_stack.back())};
  calls.emplace_back(l);
  lines.push_back(l);
}

void RecordingPainter::rect_filled(PaintPoint min, PaintPoint max, Rgba colour) {
  calls.emplace_back(Rect{min, max, colour, 0.0f, true});
  ++rects;
}

void RecordingPainter::rect(PaintPoint min, PaintPoint max, Rgba colour, f32 width) {
  calls.emplace_back(Rect{min, max, colour, width, false});
  ++rects;
}

void RecordingPainter::polygon(std::span<const PaintPoint> points, Rgba fill, Rgba outline, f32 outline_width) {
  // The points are copied, since the span only views the caller's storage.
  calls.emplace_back(Polygon{{points.begin(), points.end()}, fill, outline, outline_width});
}

void RecordingPainter::disc(PaintPoint centre, f32 radius, Rgba fill) { calls.emplace_back(Disc{centre, radius, fill}); }

void RecordingPainter::text(FontFamily family, f32 size, PaintPoint anchor, TextAlign horizontal, TextAlign vertical,
                            std::string_view s, Rgba colour) {
  Text t{family, size, anchor, horizontal, vertical, std::string(s), colour};
  calls.emplace_back(t);
  texts.push_back(std::move(t));
}

PaintPoint RecordingPainter::text_size(FontFamily, f32 size, std::string_view s) {
  return {0.5f * size * static_cast<f32>(s.size()), size};
}

void RecordingPainter::push_clip_rect(PaintPoint min, PaintPoint max) {
  calls.emplace_back(ClipPush{min, max});
  Clip c{min, max};
  if (!clip_stack.empty()) {
    const Clip& o = clip_stack.back();
    // Disjoint rectangles leave min beyond max, such as x from 20 to 10, which Clip::empty
    // reports. The call list keeps the rectangle as it was pushed.
    c = {{std::max(o.min.x, min.x), std::max(o.min.y, min.y)}, {std::min(o.max.x, max.x), std::min(o.max.y, max.y)}};
  }
  clip_stack.push_back(c);
}

void RecordingPainter::pop_clip_rect() {
  calls.emplace_back(ClipPop{});
  // A pop without a matching push is still recorded but leaves the empty stack alone.
  if (!clip_stack.empty()) clip_stack.pop_back();
}

void RecordingPainter::clear() {
  calls.clear();
  lines.clear();
  texts.clear();
  rects = 0;
  clip_stack.clear();
}

}  // namespace talvo
