// The shared item painters through the recording painter, and the worn
// slots, wrapped text and menu row in headless ImGui frames.
#include <gtest/gtest.h>

#include "client/sheet/inventory_item.hpp"
#include "client/sheet/sheet_fixtures.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/windows/item_painters.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {
namespace {

using sheet_test::item;

// Matches the whole string exactly and returns the first hit, or null when nothing was drawn with
// it, so a test can also check that a text is absent. The pointer reaches into the painter's own
// list and is good only while that painter lives and records nothing more.
const RecordingPainter::Text* find_text(const RecordingPainter& p, std::string_view s) {
  for (const auto& t : p.texts)
    if (t.text == s) return &t;
  return nullptr;
}

TEST(ItemIcon, GlyphCodeAndCountByKind) {
  // `lines` and `polygons` are exact numbers of draw calls for the icon, and `colour` is that of
  // its first line, so reordering the strokes of a glyph can break a row even if the picture is
  // the same.
  struct Case {
    std::string_view key;
    u32 count;
    std::size_t lines;
    std::size_t polygons;
    Rgba colour;
  };
  const WindowColours& wc = window_colours(0);
  const ItemColours& ic = item_colours(0);
  const std::vector<Case> cases = {
      {"tattered_deck_key", 1, 3, 1, wc.highlight},   {"ruined_rat_pelt", 3, 3, 0, ic.accent},
      {"tattered_tunic", 1, 1, 1, wc.primary},        {"mirage_carp", 1, 6, 0, wc.highlight},
      {"rusted_titan_bolt", 1, 4, 0, ic.relic},       {"a_rat_tail", 1, 3, 0, wc.primary},
      {"cracked_staff", 1, 1, 1, wc.highlight},       {"an_empty_carapace", 1, 4, 0, ic.accent},
  };
  for (const Case& c : cases) {
    RecordingPainter p;
    const InventoryItem it = item(c.key, c.count);
    paint_item_icon(p, {100, 200, 134, 234}, it, 0);
    // Stops the test on a mismatch because front() on the next line needs at least one recorded
    // line.
    ASSERT_EQ(p.lines.size(), c.lines) << c.key;
    EXPECT_EQ(p.lines.front().colour, c.colour) << c.key;
    EXPECT_EQ(std::ranges::count_if(p.calls, [](const auto& k) { return std::holds_alternative<RecordingPainter::Polygon>(k); }),
              static_cast<long>(c.polygons))
        << c.key;
    const RecordingPainter::Text* code = find_text(p, it.short_code);
    ASSERT_NE(code, nullptr) << c.key;
    // The icon box is 34 wide from x 100, so the code is centred at 117, and it sits 6.5 above the
    // bottom edge at 234.
    EXPECT_EQ(code->anchor, (PaintPoint{117, 227.5f}));
    EXPECT_EQ(code->colour, it.slot ? wc.primary : wc.highlight);
    EXPECT_EQ(code->family, FontFamily::Monospace);
    // Only the pelt has a count of 2 or more, and it is 3, so one literal serves the whole table.
    // A new row with another count of at least 2 would need its own label here.
    const RecordingPainter::Text* count = find_text(p, "x3");
    EXPECT_EQ(count != nullptr, c.count >= 2) << c.key;
    if (count) {
      // Top right corner of the box, 2.5 in from the right edge at 134 and 2 below the top at 200.
      EXPECT_EQ(count->anchor, (PaintPoint{131.5f, 202}));
    }
  }
  // The container's body is a rectangle around the glyph centre (117, 213).
  RecordingPainter p;
  paint_item_icon(p, {100, 200, 134, 234}, item("an_empty_carapace"), 0);
  // The body has to be the first call recorded; get_if gives null if anything else is drawn before
  // it.
  const auto* body = std::get_if<RecordingPainter::Rect>(&p.calls.front());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->min, (PaintPoint{111, 209.5f}));
  EXPECT_EQ(body->max, (PaintPoint{123, 218.5f}));
}

TEST(StatRow, NamesValuesAndColours) {
  RecordingPainter p;
  paint_stat_row(p, {0, 0, 180, 74}, {7, 12, 250, 75, 75, 75, 75, 80}, 2);
  const WindowColours& wc = window_colours(2);
  // Eight stats give a name and a value each, so even indexes are names and odd ones values:
  // texts[5] is the value of the third stat, 250.
  ASSERT_EQ(p.texts.size(), 16u);
  EXPECT_EQ(p.texts[1].text, "007");
  EXPECT_EQ(p.texts[1].anchor, (PaintPoint{42, 5}));
  EXPECT_EQ(p.texts[3].text, "012");
  // The second stat starts a second column on the same row, at 8 + 88.2 = 96.2 for this width of
  // 180.
  EXPECT_FLOAT_EQ(p.texts[2].anchor.x, 8 + 0.49f * 180);
  EXPECT_EQ(p.texts[5].colour, wc.highlight);  // AGI
  EXPECT_EQ(p.texts[15].colour, item_colours(2).source);  // RES
  EXPECT_EQ(p.texts[7].colour, wc.detail);
  // Index 14 is the name of the eighth stat. With two stats to a row it falls on the fourth row, 3
  // steps of 16.5 below the first, at y 54.5.
  EXPECT_EQ(p.texts[14].anchor.y, 5 + 16.5f * 3);
}

TEST(SplitCoins, LabelsFromTheRight) {
  RecordingPainter p;
  split_coins(p, 400, 50, 12345);
  ASSERT_EQ(p.texts.size(), 4u);
  // Drawn right to left: VECP ends at 400, each earlier one 6 left of the next.
  EXPECT_EQ(p.texts[0].text, "5 VECP");
  EXPECT_EQ(p.texts[0].anchor, (PaintPoint{400, 50}));
  EXPECT_EQ(p.texts[0].horizontal, TextAlign::End);
  // The label before it, "5 VECP", counts as six characters of 4.3, so the next one ends at 400 -
  // 25.8 - 6 = 368.2.
  EXPECT_FLOAT_EQ(p.texts[1].anchor.x, 400 - 6 * 4.3f - 6);
  // The largest coin is not cut to one digit: it takes all the thousands of 12345.
  EXPECT_EQ(p.texts[3].text, "12 VEPP");
  EXPECT_EQ(p.texts[3].colour, kCoinColours[0]);
  // Without this the labels of the first call would still be counted below.
  p.clear();
  // A negative amount is shown as zero. The smallest coin is still drawn then, while the empty
  // larger ones are left out.
  split_coins(p, 400, 50, -5);
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0].text, "0 VECP");
}

TEST(Paperdoll, TicksFigureAndCaption) {
  RecordingPainter p;
  paint_paperdoll(p, {48, 62, 184, 202}, Rgba{1, 2, 3}, "OP // GUARDIAN", 0);
  // Eight lines for the corner ticks come first, two to a corner, then the twenty of the figure,
  // so index 8 is the figure's first stroke.
  ASSERT_EQ(p.lines.size(), 8u + 20u);
  EXPECT_EQ(p.lines[0].a, (PaintPoint{52, 66}));
  EXPECT_EQ(p.lines[0].b, (PaintPoint{58, 66}));
  // The last tick lies 4 inside the right edge at 184 and ends 10 above the bottom at 202: an
  // inset of 4 plus a leg of 6.
  EXPECT_EQ(p.lines[7].b, (PaintPoint{180, 192}));
  EXPECT_EQ(p.lines[8].a, (PaintPoint{116, 76}));
  EXPECT_EQ(p.lines[8].colour, (Rgba{1, 2, 3}));
  EXPECT_EQ(p.lines[12].colour, window_colours(0).highlight);  // visor
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0].anchor, (PaintPoint{116, 194}));
}

TEST(CornerBrackets, LegLengthFollowsTheSmallerSide) {
  // The leg is not a fixed share of the side: 10 gives 4, 40 gives 8 although the other side is
  // 100, and 20 lands between them at 6.72.
  for (auto [rect, leg] : std::vector<std::pair<PaintRect, f32>>{{{0, 0, 10, 10}, 4.0f}, {{0, 0, 100, 40}, 8.0f}, {{0, 0, 20, 20}, 6.72f}}) {
    RecordingPainter p;
    paint_corner_brackets(p, rect, 0);
    ASSERT_EQ(p.lines.size(), 8u);
    EXPECT_FLOAT_EQ(p.lines[0].b.x - p.lines[0].a.x, leg);
    // The brackets stand 2 outside the rectangle on both axes.
    EXPECT_EQ(p.lines[0].a, (PaintPoint{rect.left - 2, rect.top - 2}));
    EXPECT_EQ(p.lines[0].width, 2.0f);
  }
}

// The toolkit pieces in a bare window of a headless frame.
class ToolkitPieces : public UiFrameTest {
 protected:
  // Runs one whole ImGui frame around `body`. The mouse state must be set before NewFrame, which
  // works out clicks and releases by comparing it with the previous frame. The probe list is
  // cleared first, so afterwards probed_ holds this frame's widgets alone.
  template <class F>
  void window_frame(ImVec2 mouse, bool left_down, bool right_down, F&& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = left_down;
    io.MouseDown[1] = right_down;
    probed_.clear();
    g_widget_probe = &probed_;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("pieces", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
    // Detached again so that nothing drawn outside this frame is recorded into probed_.
    g_widget_probe = nullptr;
  }
};

TEST_F(ToolkitPieces, WornSlotsReportClicksOnlyWhenInteractive) {
  ClientApp& app = make_app();
  // Both entries name slot 9. The doubled slot must not add a widget of its own, which the count
  // of 21 below would show.
  const std::vector<WornSlotEntry> entries = {{"*TTUN", "Tattered_Tunic", "lore", 9}, {"X", "Second", "", 9}};
  // Origin (10, 20), plus the slot's offset (190, 98), plus 16 to reach its middle: (216, 134).
  const ImVec2 chest(10 + 190 + 16, 20 + 98 + 16);
  for (bool interactive : {true, false}) {
    WornSlotsResult last;
    // A left click and then a right click, each as a press frame and a release frame. The leading
    // frame without buttons lets the window exist before the first press, since ImGui picks the
    // hovered window from those it already knows.
    for (auto [down, right] : std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, false}, {false, true}, {false, false}}) {
      window_frame(chest, down, right, [&] {
        const WornSlotsResult r = paint_worn_slots(app.fonts, ImVec2(10, 20), entries, "quorvalen_eq_self_worn", 0, interactive);
        // A click is reported in one frame only, so it is kept here before later frames return an
        // empty result.
        if (r.clicked) last = r;
      });
    }
    EXPECT_EQ(last.clicked, interactive);
    if (interactive) {
      EXPECT_EQ(last.slot, 9);
    }
    EXPECT_EQ(probed_.size(), 21u);
  }
}

TEST_F(ToolkitPieces, MenuRowIsChosenByItsRelease) {
  ClientApp& app = make_app();
  bool chosen = false;
  ImVec2 at;
  // This frame only measures the row; the pointer is outside the window so that nothing can be
  // chosen yet.
  window_frame(ImVec2(-1, -1), false, false, [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 30));
    (void)item_menu_row(app.fonts, "> Destroy Item", 0);
  });
  const std::optional<ProbedWidget> row = find("> Destroy Item");
  ASSERT_TRUE(row);
  EXPECT_FLOAT_EQ(row->max.x - row->min.x, 148.0f);
  EXPECT_FLOAT_EQ(row->max.y - row->min.y, 20.0f);
  at = centre(*row);
  // A secondary button held from before and released over the row chooses it.
  for (bool down : {true, false}) {
    window_frame(at, false, down, [&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 30));
      // The call stands on the left of || so that the row is drawn in each frame, even after it
      // has been chosen.
      chosen = item_menu_row(app.fonts, "> Destroy Item", 0) || chosen;
    });
  }
  EXPECT_TRUE(chosen);
}

}  // namespace
}  // namespace talvo::test
