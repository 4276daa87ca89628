/*
 * Collects a pass's screen shapes, puts them in far-to-near order and replays them through a
 * Painter. The push functions append small shape values to items_, while point runs, edges and
 * texts go to shared pools that a shape names by index range, so items and pools must be emptied
 * together. At the flush each item becomes one 64-bit key, inverted depth above and item index
 * below; the keys are sorted, not the shapes, and std::visit sends each item to its paint
 * overload.
 */
#include "ui/vector_world/line_list.hpp"

#include <algorithm>
#include <utility>

#include "base/float.hpp"

namespace talvo {

// [SECTION] Pushing

void ViewportLineList::begin_pass(std::size_t room) {
  items_.clear();
  counter_ = 0;
  points_.clear();
  edges_.clear();
  text_.clear();
  items_.reserve(room);
  order_.reserve(room);
  scratch_.reserve(room);
  // Occluder triangles are the main users of the point pool.
  points_.reserve(room);
  edges_.reserve(room / 8);
  text_.reserve(4096);
}

// Items and counter are reset together and grow together, so an item's sequence number equals its
// index; the sort relies on this when it breaks ties by index.
void ViewportLineList::push(const ViewportShape& shape, f32 depth) { items_.push_back({shape, depth, counter_++}); }

PointRange ViewportLineList::store_points(std::span<const PaintPoint> points) {
  // The range is taken before the insert, while the pool's size is still the index of the first
  // new point. Indices stay valid when a later push makes the pool reallocate, which pointers
  // would not.
  const PointRange r{static_cast<u32>(points_.size()), static_cast<u32>(points.size())};
  points_.insert(points_.end(), points.begin(), points.end());
  return r;
}

TextRange ViewportLineList::store_text(std::string_view text) {
  const TextRange r{static_cast<u32>(text_.size()), static_cast<u32>(text.size())};
  text_.append(text);
  return r;
}

void ViewportLineList::push_segment(f32 depth, PaintPoint p0, PaintPoint p1, f32 width, Rgba colour) {
  push(shape::Segment{p0, p1, width, colour}, depth);
}

void ViewportLineList::push_clipped_segment(f32 depth, PaintPoint clip_min, PaintPoint clip_max, PaintPoint p0,
                                            PaintPoint p1, f32 width, Rgba colour) {
  push(shape::ClippedSegment{clip_min, clip_max, p0, p1, width, colour}, depth);
}

void ViewportLineList::push_polygon(f32 depth, std::span<const PaintPoint> points, f32 outline_width,
                                    Rgba outline_colour, Rgba fill_colour) {
  push(shape::Polygon{store_points(points), outline_width, outline_colour, fill_colour}, depth);
}

void ViewportLineList::push_disc(f32 depth, PaintPoint centre, f32 radius, Rgba fill_colour) {
  push(shape::Disc{centre, radius, fill_colour}, depth);
}

void ViewportLineList::push_filled_quad(f32 depth, std::span<const ScreenTriangle> triangles,
                                        const std::array<std::optional<QuadEdge>, 4>& edges,
                                        std::optional<QuadSeam> seam) {
  shape::FilledQuad q;
  q.triangles = {static_cast<u32>(points_.size()), static_cast<u32>(3 * triangles.size())};
  for (const ScreenTriangle& t : triangles) {
    points_.push_back(t.p0);
    points_.push_back(t.p1);
    points_.push_back(t.p2);
  }
  // Only the present edges are kept; they paint in slot order.
  q.first_edge = static_cast<u32>(edges_.size());
  // With only slots 0 and 2 filled, their edges end up side by side and edge_count is 2; the slot
  // number itself is lost.
  for (const std::optional<QuadEdge>& e : edges)
    if (e) {
      edges_.push_back(*e);
      ++q.edge_count;
    }
  q.seam = seam;
  push(q, depth);
}

void ViewportLineList::push_text(f32 depth, FontFamily family, f32 size, std::string_view text, PaintPoint anchor,
                                 TextAlign horizontal, TextAlign vertical, Rgba colour) {
  push(shape::TextLabel{family, size, store_text(text), anchor, horizontal, vertical, colour}, depth);
}

void ViewportLineList::push_boxed_label(f32 depth, const LaidOutText& text, PaintPoint box_min, PaintPoint box_max,
                                        PaintPoint text_position, Rgba border_colour, Rgba text_colour,
                                        u8 backdrop_alpha) {
  push(shape::BoxedLabel{text, box_min, box_max, text_position, border_colour, text_colour, backdrop_alpha}, depth);
}

LaidOutText ViewportLineList::lay_out(Painter& painter, FontFamily family, f32 size, std::string_view text) {
  return {family, size, store_text(text), painter.text_size(family, size, text)};
}

// [SECTION] Sorting

namespace {

// Ascending order of this key is descending depth in IEEE total order.
u64 far_first_key(f32 depth, u32 index) { return (u64{~total_order_key(depth)} << 32) | index; }

// Short lists: insertion in place.
constexpr std::size_t kInsertionSortMax = 20;

// Stable LSD radix sort of the high word, a byte at a time; a byte that
// every key shares costs no pass. Ties keep their input order.
void radix_sort_high_word(std::vector<u64>& keys, std::vector<u64>& scratch) {
  // Needs at least one key, since from[0] is read below; the caller passes more than
  // kInsertionSortMax.
  const std::size_t n = keys.size();
  scratch.resize(n);
  u32 counts[4][256] = {};
  // One sweep fills all four histograms. Reordering the keys between passes doesn't change how
  // often a byte value occurs, so the counts stay good.
  for (u64 k : keys)
    for (int b = 0; b < 4; ++b) ++counts[b][(k >> (32 + 8 * b)) & 0xFF];
  u64* from = keys.data();
  u64* to = scratch.data();
  for (int b = 0; b < 4; ++b) {
    u32* c = counts[b];
    const int shift = 32 + 8 * b;
    if (c[(from[0] >> shift) & 0xFF] == n) continue;
    u32 sum = 0;
    // Turns counts into start positions: 3, 0, 2 become 0, 3, 3. exchange stores the running sum
    // and hands back the old count to add to it.
    for (int d = 0; d < 256; ++d) sum += std::exchange(c[d], sum);
    // Walking forward and bumping the slot keeps equal bytes in their earlier order, on which the
    // pass for the next, more significant byte depends.
    for (std::size_t i = 0; i < n; ++i) to[c[(from[i] >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // Each pass that ran swapped the buffers, so after an odd number of them the result lies in
  // scratch.
  if (from != keys.data()) std::copy(from, from + n, keys.data());
}

}  // namespace

void far_to_near_order(std::span<const ViewportLine> items, std::vector<u64>& order, std::vector<u64>& scratch) {
  const std::size_t n = items.size();
  order.resize(n);
  // Inverting the depth makes far sort as small: depth 20 at index 1 comes before depth 10 at
  // index 0, while equal depths fall back on the lower index.
  for (std::size_t i = 0; i < n; ++i) order[i] = far_first_key(items[i].depth, static_cast<u32>(i));
  // Both branches give the same order: insertion compares whole keys, index included, while the
  // radix sort ignores the index bits and gets its ties from the ascending index order in which
  // the keys were built.
  if (n <= kInsertionSortMax) {
    for (std::size_t i = 1; i < n; ++i) {
      const u64 k = order[i];
      std::size_t j = i;
      for (; j > 0 && order[j - 1] > k; --j) order[j] = order[j - 1];
      order[j] = k;
    }
    return;
  }
  radix_sort_high_word(order, scratch);
}

std::vector<u32> ViewportLineList::paint_order() const {
  std::vector<u64> order, scratch;
  far_to_near_order(items_, order, scratch);
  std::vector<u32> out;
  out.reserve(order.size());
  for (u64 k : order) out.push_back(static_cast<u32>(k));
  return out;
}

// [SECTION] Painting

namespace {

constexpr f32 kSeamWidth = 1.1f;

// One overload per variant alternative; a new shape kind without one fails to compile in
// std::visit.
struct ShapePainter {
  const ViewportLineList& list;
  Painter& painter;

  void operator()(const shape::Segment& s) const { painter.line(s.p0, s.p1, s.colour, s.width); }
  void operator()(const shape::ClippedSegment& s) const {
    painter.push_clip_rect(s.clip_min, s.clip_max);
    painter.line(s.p0, s.p1, s.colour, s.width);
    painter.pop_clip_rect();
  }
  void operator()(const shape::Polygon& s) const {
    painter.polygon(list.points(s.points), s.fill_colour, s.outline_colour, s.outline_width);
  }
  void operator()(const shape::Disc& s) const { painter.disc(s.centre, s.radius, s.fill_colour); }
  void operator()(const shape::FilledQuad& s) const {
    const std::span<const PaintPoint> corners = list.points(s.triangles);
    for (std::size_t i = 0; i + 3 <= corners.size(); i += 3) painter.polygon(corners.subspan(i, 3), kBlack, kBlack, 0.0f);
    // Seam and edges come after the black fill, which would otherwise cover them.
    if (s.seam) painter.line(s.seam->p0, s.seam->p1, kBlack, kSeamWidth);
    for (const QuadEdge& e : list.edges(s)) painter.line(e.p0, e.p1, e.colour, e.width);
  }
  void operator()(const shape::TextLabel& s) const {
    painter.text(s.family, s.size, s.anchor, s.horizontal, s.vertical, list.text(s.text), s.colour);
  }
  void operator()(const shape::BoxedLabel& s) const {
    // The backdrop is black at the given alpha, premultiplied; the painter
    // takes straight alpha.
    painter.rect_filled(s.box_min, s.box_max, premultiplied_to_straight(Rgba{0, 0, 0, s.backdrop_alpha}));
    painter.rect(s.box_min, s.box_max, s.border_colour, 1.0f);
    const std::string_view text = list.text(s.text.text);
    // An empty label still gets its backdrop and border.
    if (!text.empty())
      painter.text(s.text.family, s.text.size, s.text_position, TextAlign::Start, TextAlign::Start, text,
                   s.text_colour);
  }
};

}  // namespace

void paint_viewport_line(const ViewportLineList& list, const ViewportLine& line, Painter& painter) {
  std::visit(ShapePainter{list, painter}, line.shape);
}

void sort_viewport_lines(ViewportLineList& list, Painter& painter) {
  far_to_near_order(list.items_, list.order_, list.scratch_);
  for (u64 k : list.order_) paint_viewport_line(list, list.items_[static_cast<u32>(k)], painter);
  // Emptied after painting: the shapes name the pools until then.
  list.items_.clear();
  list.counter_ = 0;
  list.points_.clear();
  list.edges_.clear();
  list.text_.clear();
}

}  // namespace talvo
