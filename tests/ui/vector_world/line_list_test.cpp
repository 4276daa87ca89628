// The line list: pushes, the far-to-near sort on the total-order key, the
// painting of every shape kind, and the golden dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <limits>
#include <random>

#include "base/float.hpp"
#include "ui/vector_world/display_list_dump.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

constexpr Rgba kLineRed{200, 10, 10, 255};
constexpr Rgba kLineWhite{255, 255, 255, 255};

// Segments whose x0 carries the push index, so paint order shows in the recording.
ViewportLineList list_of_depths(std::span<const f32> depths) {
  ViewportLineList list(16);
  for (std::size_t i = 0; i < depths.size(); ++i)
    list.push_segment(depths[i], {static_cast<f32>(i), 0}, {0, 0}, 1.0f, kLineRed);
  return list;
}

// Reads the push index back from the x of each painted line, so it only suits lists built from
// segments that carry it. Sorting also paints and empties the list, which means a list can be read
// this way once.
std::vector<int> painted_indices(ViewportLineList& list) {
  RecordingPainter p;
  sort_viewport_lines(list, p);
  std::vector<int> out;
  for (const auto& l : p.lines) out.push_back(static_cast<int>(l.a.x));
  return out;
}

TEST(SortViewportLines, FarFirstInTotalOrder) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const f32 inf = std::numeric_limits<f32>::infinity();
  struct Case {
    const char* name;
    std::vector<f32> depths;
    std::vector<int> painted;
  };
  // Depths sort by total order, largest first, with ties in push order. In the second case that
  // gives positive NaN (3), +infinity (2), 1.0 (4), -infinity (0) and negative NaN (1). In the
  // first, +0.0 is painted before -0.0 although the two compare equal with `==`.
  const Case cases[] = {
      {"signed zeros", {5.0f, +0.0f, -0.0f, 7.0f}, {3, 0, 1, 2}},
      {"NaNs beyond the infinities", {-inf, std::copysign(nan, -1.0f), inf, nan, 1.0f}, {3, 2, 4, 0, 1}},
      {"negative depths last", {-1.0f, 2.0f, -3.0f, 0.5f}, {1, 3, 0, 2}},
      {"equal depths in push order", {4.0f, 9.0f, 4.0f, 4.0f, 9.0f}, {1, 4, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    ViewportLineList list = list_of_depths(c.depths);
    EXPECT_EQ(painted_indices(list), c.painted) << c.name;
  }
}

TEST(SortViewportLines, EmptyAndSingleItemResetTheList) {
  ViewportLineList empty(8);
  RecordingPainter p;
  sort_viewport_lines(empty, p);
  EXPECT_TRUE(p.calls.empty());
  // Even with nothing to paint the counter must be at zero, because the next pass numbers its
  // items from it.
  EXPECT_EQ(empty.sequence_counter(), 0u);

  ViewportLineList one(8);
  one.push_disc(3.0f, {1, 2}, 4.0f, kLineRed);
  EXPECT_EQ(one.sequence_counter(), 1u);
  sort_viewport_lines(one, p);
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<RecordingPainter::Disc>(p.calls[0]));
  EXPECT_TRUE(one.empty());
  // The counter went to 1 with the push and has to return to 0 with the sort. Ties are broken by
  // sequence, so each pass starts its own numbering.
  EXPECT_EQ(one.sequence_counter(), 0u);
}

TEST(SortViewportLines, KeepsItsStorageAcrossPasses) {
  ViewportLineList list(kOutdoorLineRoom);
  const std::size_t room = list.capacity();
  EXPECT_GE(room, kOutdoorLineRoom);
  RecordingPainter p;
  for (int pass = 0; pass < 3; ++pass) {
    // Each pass asks for a different room than the list was built with. The capacity check after
    // the loop shows that this neither shrinks nor reallocates the storage.
    list.begin_pass(kHallLineRoom);
    // The remainder gives 97 different depths for 3000 items, so each sort has many ties to keep
    // in order.
    for (std::size_t i = 0; i < 3000; ++i) list.push_segment(static_cast<f32>(i % 97), {}, {}, 1.0f, kLineRed);
    // The last of 3000 items has sequence 2999 in each of the three passes, which holds only if
    // the numbering restarts at zero.
    EXPECT_EQ(list.items().back().sequence, 2999u);
    sort_viewport_lines(list, p);
  }
  EXPECT_EQ(list.capacity(), room);
  // Pushing past the reservation grows the list; nothing is dropped.
  for (std::size_t i = 0; i < kOutdoorLineRoom + 10; ++i) list.push_segment(1.0f, {}, {}, 1.0f, kLineRed);
  EXPECT_EQ(list.size(), kOutdoorLineRoom + 10);
}

// Short lists sort by insertion, long ones by radix: both must agree with a
// stable sort on (depth descending in total order, sequence ascending).
TEST(SortViewportLines, AgreesWithAStableSortAtEverySize) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<u32> bits;
  std::uniform_int_distribution<int> small(0, 12);
  for (std::size_t n : {2u, 19u, 20u, 21u, 64u, 1000u, 6000u}) {
    // Round 0 uses raw bit patterns, round 1 whole numbers from 0 to 12, and round 2 those numbers
    // times -0.5, so from -0.0 down to -6. With 13 possible values, a list of 19 or more must
    // contain ties in the last two rounds.
    for (int round = 0; round < 3; ++round) {
      std::vector<f32> depths(n);
      for (f32& d : depths) {
        // Random bit patterns (NaNs included), and many ties.
        d = round == 0 ? std::bit_cast<f32>(bits(rng)) : static_cast<f32>(small(rng)) * (round == 1 ? 1.0f : -0.5f);
      }
      ViewportLineList list(n);
      for (std::size_t i = 0; i < n; ++i) list.push_segment(depths[i], {static_cast<f32>(i), 0}, {}, 1.0f, kLineRed);
      std::vector<int> expected(n);
      for (std::size_t i = 0; i < n; ++i) expected[i] = static_cast<int>(i);
      // The arguments are swapped inside the comparison, so larger keys come first. Equal keys
      // stay in index order because the sort is stable. The keys are compared rather than the
      // floats, since NaN has no consistent order under `<`.
      std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return total_order_key(depths[b]) < total_order_key(depths[a]);
      });
      EXPECT_EQ(painted_indices(list), expected) << n << " round " << round;
    }
  }
}

TEST(TotalOrderKey, MatchesStrongOrderOnRandomBitPatterns) {
  std::mt19937 rng(25);
  std::uniform_int_distribution<u32> bits;
  // Random patterns, plus the zeros, infinities and NaN edges.
  std::vector<u32> patterns = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                               0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x00000001u, 0x80000001u};
  for (int i = 0; i < 20000; ++i) patterns.push_back(bits(rng));
  // Neighbours are compared, so the order of the listed patterns matters: the first pair is +0.0
  // against -0.0 and the second -0.0 against +infinity.
  for (std::size_t i = 0; i + 1 < patterns.size(); ++i) {
    const f32 a = std::bit_cast<f32>(patterns[i]);
    const f32 b = std::bit_cast<f32>(patterns[i + 1]);
    // For IEEE floats this is the standard total order, which separates the two zeros and ranks
    // NaNs by sign and payload. The integer key has to give the same answer, equality included.
    const std::strong_ordering want = std::strong_order(a, b);
    const std::strong_ordering got = total_order_key(a) <=> total_order_key(b);
    ASSERT_EQ(got, want) << std::hex << patterns[i] << " " << patterns[i + 1];
  }
}

TEST(PaintViewportLine, EveryShapeKind) {
  ViewportLineList list(16);
  RecordingPainter sizes;
  // The text is laid out through the list that later paints it, using a painter only for
  // measuring. The recording painter counts half the font size per character: 4 * 6 = 24 wide and
  // 12 high.
  const LaidOutText laid = list.lay_out(sizes, FontFamily::Monospace, 12.0f, "GATE");
  EXPECT_EQ(laid.extent, (PaintPoint{24.0f, 12.0f}));
  const std::array<PaintPoint, 3> tri = {PaintPoint{0, 0}, PaintPoint{10, 0}, PaintPoint{0, 10}};
  // The two triangles share the edge from (4, 0) to (0, 4). The seam pushed with the quad lies on
  // that edge.
  const std::array<ScreenTriangle, 2> quad = {ScreenTriangle{{0, 0}, {4, 0}, {0, 4}}, ScreenTriangle{{4, 0}, {4, 4}, {0, 4}}};
  const QuadEdge e1{{0, 0}, {4, 0}, 1.2f, kLineRed};
  const QuadEdge e3{{0, 4}, {4, 4}, 1.3f, kLineWhite};
  // Pushed nearest first, so the paint order is the reverse of the pushes.
  list.push_boxed_label(1.0f, laid, {5, 5}, {40, 20}, {8, 6}, kLineRed, kLineWhite, 170);
  list.push_text(2.0f, FontFamily::Proportional, 11.0f, "hello", {50, 60}, TextAlign::Centre, TextAlign::End, kLineRed);
  list.push_filled_quad(3.0f, quad, {e1, std::nullopt, e3, std::nullopt}, QuadSeam{{4, 0}, {0, 4}});
  list.push_disc(4.0f, {7, 8}, 2.5f, kLineRed);
  list.push_polygon(5.0f, tri, 1.0f, kLineWhite, kBlack);
  list.push_clipped_segment(6.0f, {0, 0}, {100, 100}, {1, 2}, {3, 4}, 1.5f, kLineRed);
  list.push_segment(7.0f, {1, 1}, {2, 2}, 1.0f, kLineRed);

  RecordingPainter p;
  // The outer clip rectangle is pushed before sorting, so it is call 0 and shifts the shapes by
  // one. The clipped segment needs it in force to show that rectangles intersect.
  p.push_clip_rect({0, 0}, {50, 50});
  sort_viewport_lines(list, p);
  p.pop_clip_rect();
  using R = RecordingPainter;
  // The total is the outer push and pop (2), segment (1), clipped segment (3), polygon (1), disc
  // (1), quad (5), text (1) and boxed label (3). A change to how many calls a shape makes moves
  // the fixed indices below.
  ASSERT_EQ(p.calls.size(), 17u);
  // Segment.
  EXPECT_EQ(std::get<R::Line>(p.calls[1]).b, (PaintPoint{2, 2}));
  // Clipped segment: its rectangle meets the one in force.
  EXPECT_EQ(std::get<R::ClipPush>(p.calls[2]).max, (PaintPoint{100, 100}));
  // The push above records the rectangle as requested, up to (100, 100), while the line records
  // what is left after meeting the outer one, up to (50, 50).
  EXPECT_EQ(std::get<R::Line>(p.calls[3]).clip, (R::Clip{{0, 0}, {50, 50}}));
  EXPECT_TRUE(std::holds_alternative<R::ClipPop>(p.calls[4]));
  // Polygon.
  const auto& poly = std::get<R::Polygon>(p.calls[5]);
  EXPECT_EQ(poly.points, std::vector<PaintPoint>(tri.begin(), tri.end()));
  EXPECT_EQ(poly.outline, kLineWhite);
  EXPECT_EQ(poly.fill, kBlack);
  // Disc.
  EXPECT_EQ(std::get<R::Disc>(p.calls[6]).radius, 2.5f);
  // Filled quad: black triangles without outline, the seam, the present edges in slot order.
  for (int i : {7, 8}) {
    EXPECT_EQ(std::get<R::Polygon>(p.calls[i]).fill, kBlack);
    EXPECT_EQ(std::get<R::Polygon>(p.calls[i]).outline_width, 0.0f);
  }
  // Only the second triangle has (4, 4) as its middle corner, so this shows that the triangles are
  // painted in the order given.
  EXPECT_EQ(std::get<R::Polygon>(p.calls[8]).points[1], (PaintPoint{4, 4}));
  const auto& seam = std::get<R::Line>(p.calls[9]);
  EXPECT_EQ(seam.colour, kBlack);
  EXPECT_FLOAT_EQ(seam.width, 1.1f);
  EXPECT_FLOAT_EQ(std::get<R::Line>(p.calls[10]).width, 1.2f);
  EXPECT_FLOAT_EQ(std::get<R::Line>(p.calls[11]).width, 1.3f);
  // Text.
  const auto& text = std::get<R::Text>(p.calls[12]);
  EXPECT_EQ(text.text, "hello");
  EXPECT_EQ(text.vertical, TextAlign::End);
  // Boxed label: the premultiplied black backdrop, the border, the text at its position.
  const auto& box = std::get<R::Rect>(p.calls[13]);
  EXPECT_TRUE(box.filled);
  EXPECT_EQ(box.colour, (Rgba{0, 0, 0, 170}));
  EXPECT_EQ(std::get<R::Rect>(p.calls[14]).colour, kLineRed);
  EXPECT_FLOAT_EQ(std::get<R::Rect>(p.calls[14]).width, 1.0f);
  const auto& label = std::get<R::Text>(p.calls[15]);
  EXPECT_EQ(label.text, "GATE");
  EXPECT_EQ(label.family, FontFamily::Monospace);
  EXPECT_EQ(label.anchor, (PaintPoint{8, 6}));
  EXPECT_EQ(label.colour, kLineWhite);
}

TEST(PaintViewportLine, ClippedSegmentOutsideTheClipShowsNothing) {
  ViewportLineList list(4);
  list.push_clipped_segment(1.0f, {200, 200}, {300, 300}, {210, 210}, {250, 250}, 1.0f, kLineRed);
  RecordingPainter p;
  p.push_clip_rect({0, 0}, {100, 100});
  sort_viewport_lines(list, p);
  // The line still reaches the painter. It is the empty intersection of (0, 0)-(100, 100) and
  // (200, 200)-(300, 300) that hides it.
  ASSERT_EQ(p.lines.size(), 1u);
  ASSERT_TRUE(p.lines[0].clip);
  EXPECT_TRUE(p.lines[0].clip->empty());
}

TEST(PaintViewportLine, BoxedLabelWithoutTextPaintsOnlyTheBox) {
  ViewportLineList list(4);
  RecordingPainter p;
  const LaidOutText empty = list.lay_out(p, FontFamily::Proportional, 11.0f, "");
  list.push_boxed_label(1.0f, empty, {0, 0}, {10, 10}, {1, 1}, kLineRed, kLineRed, 0);
  sort_viewport_lines(list, p);
  // The two calls are the backdrop and the border. An empty text makes no call of its own, while a
  // backdrop with alpha 0 is still sent as a fully transparent rectangle.
  ASSERT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(std::get<RecordingPainter::Rect>(p.calls[0]).colour, (Rgba{0, 0, 0, 0}));
}

TEST(DisplayListDump, GoldenInPaintOrder) {
  ViewportLineList list(8);
  const std::array<PaintPoint, 3> tri = {PaintPoint{0.04f, 1.24f}, PaintPoint{10.96f, 0}, PaintPoint{0, 10}};
  list.push_segment(12.345f, {1.26f, 2.0f}, {3.0f, 4.04f}, 1.05f, Rgba{155, 28, 38, 255});
  list.push_polygon(12000.0f, tri, 1.0f, kBlack, kBlack);
  list.push_text(12.345f, FontFamily::Monospace, 11.0f, ">> rat <<", {5, 6}, TextAlign::Centre, TextAlign::End, kLineWhite);
  list.push_disc(-0.0f, {1, 1}, 2.0f, kLineRed);
  // The first column is the paint position and the `#` number the push sequence. Items #0 and #2
  // tie at 12.345 and keep their push order. Coordinates are rounded to one decimal, so 1.26
  // prints as 1.3 and 10.96 as 11.0, and the negative zero depth keeps its sign.
  EXPECT_EQ(dump_display_list(list),
            "0 #1 polygon d=12000.00 [(0.0,1.2) (11.0,0.0) (0.0,10.0)] w=1.00 outline=000000ff fill=000000ff\n"
            "1 #0 segment d=12.35 (1.3,2.0)-(3.0,4.0) w=1.05 9b1c26ff\n"
            "2 #2 text d=12.35 mono 11.0 \">> rat <<\" at (5.0,6.0) align=1,2 ffffffff\n"
            "3 #3 disc d=-0.00 (1.0,1.0) r=2.0 c80a0aff\n");
  // Dumping leaves the list as it was.
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list.sequence_counter(), 4u);
}

}  // namespace
}  // namespace talvo
