#pragma once
// The per-pass list of screen shapes that the world's drawers push, each
// with a depth and a sequence number, and its flush: sorted far to near
// (ties in push order) and painted through a Painter.
//
// A list is meant to live as long as the world view and be refilled every
// pass: begin_pass empties it and keeps its storage, so an ordinary frame
// allocates nothing. Point lists and texts of the shapes live in the list's
// own pools and are named by index ranges, so a push never allocates per
// shape and the shapes stay small, trivially copyable values.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "ui/vector_world/painter.hpp"

namespace talvo {

// Room reserved per pass: inside the Hall, and everywhere else.
inline constexpr std::size_t kHallLineRoom = 4800;
inline constexpr std::size_t kOutdoorLineRoom = 5600;

// A run of points in a list's point pool.
struct PointRange {
  u32 first = 0, count = 0;
  friend bool operator==(const PointRange&, const PointRange&) = default;
};
// A run of bytes in a list's text pool.
struct TextRange {
  u32 offset = 0, size = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct ScreenTriangle {
  PaintPoint p0, p1, p2;
  friend bool operator==(const ScreenTriangle&, const ScreenTriangle&) = default;
};

// One edge line of a filled quad.
struct QuadEdge {
  PaintPoint p0, p1;
  f32 width = 0.0f;
  Rgba colour;
  friend bool operator==(const QuadEdge&, const QuadEdge&) = default;
};
struct QuadSeam {
  PaintPoint p0, p1;
  friend bool operator==(const QuadSeam&, const QuadSeam&) = default;
};

// A text laid out by its pusher (who sized a box around it); it can be
// pushed any number of times within the pass without a copy.
struct LaidOutText {
  FontFamily family = FontFamily::Proportional;
  f32 size = 0.0f;
  TextRange text;
  PaintPoint extent;  // width and height
};

namespace shape {

struct Segment {
  PaintPoint p0, p1;
  f32 width = 0.0f;
  Rgba colour;
};
// Painted with the clip rectangle narrowed to (clip_min, clip_max).
struct ClippedSegment {
  PaintPoint clip_min, clip_max;
  PaintPoint p0, p1;
  f32 width = 0.0f;
  Rgba colour;
};
struct Polygon {
  PointRange points;
  f32 outline_width = 0.0f;
  Rgba outline_colour, fill_colour;
};
struct Disc {
  PaintPoint centre;
  f32 radius = 0.0f;
  Rgba fill_colour;
};
// Triangles (three points each, in the point pool) filled opaque black, then
// the seam as a black line 1.1 px wide, then the present edges in order.
struct FilledQuad {
  PointRange triangles;
  u32 first_edge = 0;
  u8 edge_count = 0;
  std::optional<QuadSeam> seam;
};
struct TextLabel {
  FontFamily family = FontFamily::Proportional;
  f32 size = 0.0f;
  TextRange text;
  PaintPoint anchor;
  TextAlign horizontal = TextAlign::Start, vertical = TextAlign::Start;
  Rgba colour;
};
// A black box with the given alpha, a 1 px border, then the text.
struct BoxedLabel {
  LaidOutText text;
  PaintPoint box_min, box_max, text_position;
  Rgba border_colour, text_colour;
  u8 backdrop_alpha = 0;
};

}  // namespace shape

// Declared in kind order: index() is the kind number.
using ViewportShape = std::variant<shape::Segment, shape::ClippedSegment, shape::Polygon, shape::Disc,
                                   shape::FilledQuad, shape::TextLabel, shape::BoxedLabel>;

inline constexpr std::array<std::string_view, std::variant_size_v<ViewportShape>> kShapeKindNames = {
    "segment", "clipped_segment", "polygon", "disc", "filled_quad", "text", "boxed_label"};

struct ViewportLine {
  ViewportShape shape;
  f32 depth = 0.0f;  // larger is farther
  u32 sequence = 0;  // the list's counter at the push
};

class ViewportLineList {
 public:
  explicit ViewportLineList(std::size_t room = kOutdoorLineRoom) { begin_pass(room); }

  // Empties the list, counter 0, with room for `room` items (and their
  // points and texts); storage already there is kept.
  void begin_pass(std::size_t room);

  // Every push takes the counter as the item's sequence number, then counts
  // on. Pushing never fails and never drops an item.
  void push(const ViewportShape& shape, f32 depth);
  void push_segment(f32 depth, PaintPoint p0, PaintPoint p1, f32 width, Rgba colour);
  void push_clipped_segment(f32 depth, PaintPoint clip_min, PaintPoint clip_max, PaintPoint p0, PaintPoint p1,
                            f32 width, Rgba colour);
  void push_polygon(f32 depth, std::span<const PaintPoint> points, f32 outline_width, Rgba outline_colour,
                    Rgba fill_colour);
  void push_disc(f32 depth, PaintPoint centre, f32 radius, Rgba fill_colour);
  void push_filled_quad(f32 depth, std::span<const ScreenTriangle> triangles,
                        const std::array<std::optional<QuadEdge>, 4>& edges, std::optional<QuadSeam> seam);
  void push_text(f32 depth, FontFamily family, f32 size, std::string_view text, PaintPoint anchor,
                 TextAlign horizontal, TextAlign vertical, Rgba colour);
  void push_boxed_label(f32 depth, const LaidOutText& text, PaintPoint box_min, PaintPoint box_max,
                        PaintPoint text_position, Rgba border_colour, Rgba text_colour, u8 backdrop_alpha);

  // Keeps the text in the pool and measures it with the painter's fonts.
  LaidOutText lay_out(Painter& painter, FontFamily family, f32 size, std::string_view text);

  std::span<const ViewportLine> items() const { return items_; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  u32 sequence_counter() const { return counter_; }
  std::size_t capacity() const { return items_.capacity(); }

  std::span<const PaintPoint> points(PointRange r) const { return {points_.data() + r.first, r.count}; }
  std::span<const QuadEdge> edges(const shape::FilledQuad& q) const { return {edges_.data() + q.first_edge, q.edge_count}; }
  std::string_view text(TextRange r) const { return std::string_view(text_).substr(r.offset, r.size); }

  // The item indices in paint order: depth in IEEE total order, farthest
  // first (+0 before -0, +NaN before +inf, -NaN after -inf), equal depths in
  // push order. The list is left as it is.
  std::vector<u32> paint_order() const;

 private:
  friend void sort_viewport_lines(ViewportLineList& list, Painter& painter);

  PointRange store_points(std::span<const PaintPoint> points);
  TextRange store_text(std::string_view text);

  std::vector<ViewportLine> items_;
  u32 counter_ = 0;
  std::vector<PaintPoint> points_;
  std::vector<QuadEdge> edges_;
  std::string text_;
  std::vector<u64> order_, scratch_;
};

// Fills `order` with one entry per item in paint order: far first in IEEE
// total order, ties by index. An entry's low 32 bits are the item's index.
// `scratch` is working room; both keep their storage for the next call.
// Items pushed into one list have sequence number = index, so ties come out
// in push order.
void far_to_near_order(std::span<const ViewportLine> items, std::vector<u64>& order, std::vector<u64>& scratch);

// Sorts the list into paint order, paints every item into the painter as
// its shape says, and leaves the list empty with its counter at 0 (storage
// kept).
void sort_viewport_lines(ViewportLineList& list, Painter& painter);

// Paints one item: the pools it names belong to `list`.
void paint_viewport_line(const ViewportLineList& list, const ViewportLine& line, Painter& painter);

}  // namespace talvo
