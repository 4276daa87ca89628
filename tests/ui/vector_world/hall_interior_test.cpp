/*
 * Checks the Hall's monuments, first through the plain functions that choose rows, find the
 * nearest monument and fade labels, then through paint_hall_interior as a whole. The fixture
 * paints into a RecordingPainter and keeps the pick boxes and the nearest monument, which the
 * tests read back after each call. The eye decides what is in view, while the avatar's position
 * decides label brightness and nearness, so the two are passed separately.
 */
#include "ui/vector_world/hall_interior.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

// The default score serves the tests that care about rank and board alone.
HmgLedgerRow row(std::string name, i32 rank, u8 board, std::string score = "1,000") {
  HmgLedgerRow r;
  r.name = std::move(name);
  r.rank = rank;
  r.board_kind = board;
  r.score_text = std::move(score);
  return r;
}

// The entries are pointers to ledger rows, so the ledger must stay alive and unchanged while they
// are read.
std::vector<std::string> names(const std::vector<const HmgLedgerRow*>& rows) {
  std::vector<std::string> out;
  for (const HmgLedgerRow* r : rows) out.push_back(r->name);
  return out;
}

TEST(MonumentRows, ByBoardAndRankUpToTheMonumentsCount) {
  // The boards are mixed and the ranks out of order, so neither the filter nor the sort can
  // succeed by accident. Board 0 has five rows and its stele takes ranks 1 to 3; board 2 has three
  // and its plaque takes two.
  const std::vector<HmgLedgerRow> rows = {row("e", 5, 0), row("c", 3, 0), row("p", 1, 2), row("a", 1, 0),
                                          row("d", 4, 0), row("b", 2, 0), row("q", 2, 2), row("r", 3, 2)};
  struct Case {
    u8 monument;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, {"a", "b", "c"}},  // a stele shows three, in rank order
      {1, {}},               // no rows of its board
      {2, {"p", "q"}},       // a plaque shows two
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(monument_rows(kHallMonuments[c.monument], rows)), c.expected) << int(c.monument);
  // A rank of 7 still shows: the rank orders the rows, and the limit is on how many there are.
  const std::vector<HmgLedgerRow> one = {row("solo", 7, 1)};
  EXPECT_EQ(names(monument_rows(kHallMonuments[1], one)), std::vector<std::string>{"solo"});
  // Equal ranks keep their order.
  const std::vector<HmgLedgerRow> tied = {row("x", 2, 3), row("y", 2, 3)};
  EXPECT_EQ(names(monument_rows(kHallMonuments[3], tied)), (std::vector<std::string>{"x", "y"}));
}

TEST(NearestMonument, WithinReachTheEarlierWinsATie) {
  struct Case {
    f32 x, z;
    std::optional<u8> expected;
  };
  // The reach is 5.5. Both 61.25 and 5.5 are exact as floats, so the last case lies on the bound
  // itself and not a rounding error away from it.
  const Case cases[] = {
      {52.0f, 158.0f, 0},          // equally far from both steles
      {54.0f, 158.0f, 1},
      {44.0f, 152.0f, 2},
      {52.0f, 145.0f, std::nullopt},
      {61.25f - 5.5f, 152.0f, 3},  // the bound counts
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_monument(c.x, c.z), c.expected) << c.x << ", " << c.z;
}

TEST(MonumentLabelBrightness, FadesToAFloor) {
  // Brightness falls by 1/30 per unit and stops at 0.42: 3 units give 0.9 and 15 give 0.5, while
  // 18 would give 0.4 and is held at the floor.
  for (const auto& [d, k] : {std::pair{0.0f, 1.0f}, {3.0f, 0.9f}, {15.0f, 0.5f}, {18.0f, 0.42f}, {26.0f, 0.42f}})
    EXPECT_NEAR(monument_label_brightness(d), k, 1e-6f) << d;
}

// Standing in the Hall looking north at the steles.
class HallInteriorTest : public ::testing::Test {
 protected:
  const ViewportScreen screen = ViewportScreen::for_viewport({0.0f, 0.0f, 1280.0f, 720.0f});
  RecordingPainter painter;
  std::vector<PickBox> boxes;
  std::optional<u8> nearest;
  std::vector<HmgLedgerRow> rows;

  // The ledger comes from the rows member, so a test fills that before calling. Painter and boxes
  // are emptied first, so what a test finds comes from the latest paint.
  void paint(Vec3f eye, f32 avatar_x, f32 avatar_z, ViewportPalette palette = ViewportPalette::Tactical) {
    const ViewportCamera camera(eye, 0.0f, 0.0f);
    painter.clear();
    boxes.clear();
    paint_hall_interior(painter, {screen, camera, palette, 3.0f, avatar_x, avatar_z, rows}, boxes, nearest);
  }
  // Matches the whole string and returns null if it was not painted. The pointer leads into the
  // painter's list and must not be used after another paint.
  const RecordingPainter::Text* text(std::string_view s) const {
    for (const auto& t : painter.texts)
      if (t.text == s) return &t;
    return nullptr;
  }
};

TEST_F(HallInteriorTest, LabelsShowWithin26UnitsOfTheAvatar) {
  const HallMonument& stele = kHallMonuments[0];
  // The eye stays where it is in both paints and the avatar alone moves, which shows that the 26
  // units are measured from the avatar. The bound itself still shows the label.
  paint({stele.x, 23.6f, 145.0f}, stele.x, stele.z - 26.0f);
  const RecordingPainter::Text* title = text("STELE I");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->colour, (Rgba{6, 79, 45, 255}));  // accent x 0.42
  EXPECT_EQ(title->vertical, TextAlign::End);
  EXPECT_NE(text("LAST STAND // ALPHA TEST"), nullptr);
  // The ledger is empty here, so this notice stands where the rows would be.
  EXPECT_NE(text("NO VERIFIED DEFEATS"), nullptr);
  paint({stele.x, 23.6f, 145.0f}, stele.x, stele.z - 26.01f);
  EXPECT_EQ(text("STELE I"), nullptr);
}

TEST_F(HallInteriorTest, RowsOfTheBoardInRankOrder) {
  rows = {row("@zed", 2, 0, "900"), row("amy", 1, 0, "1,200"), row("kim", 3, 0, "10"), row("lou", 4, 0, "5")};
  const HallMonument& stele = kHallMonuments[0];
  // Three units away gives the brightness 0.9 that both row colours below are scaled by.
  paint({stele.x, 23.6f, 152.0f}, stele.x, stele.z - 3.0f, ViewportPalette::PureRed);
  const RecordingPainter::Text* first = text("#1 amy  1,200");
  // The at-sign of "@zed" is dropped in the painted row.
  const RecordingPainter::Text* second = text("#2 zed  900");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(text("#3 kim  10"), nullptr);
  EXPECT_EQ(text("#4 lou  5"), nullptr);
  // Rank 1 in the accent, the others in the row colour, both at 0.9.
  EXPECT_EQ(first->colour, (Rgba{202, 25, 36, 255}));
  EXPECT_EQ(second->colour, (Rgba{178, 64, 70, 255}));
  // Screen y grows downwards, so rank 2 stands below rank 1.
  EXPECT_GT(second->anchor.y, first->anchor.y);
  EXPECT_EQ(nearest, std::optional<u8>{0});
}

TEST_F(HallInteriorTest, MonumentBoxesNeedTheFaceCentreInFront) {
  paint({52.0f, 23.6f, 138.0f}, 52.0f, 145.0f);
  std::vector<u8> tags;
  for (const PickBox& b : boxes) tags.push_back(b.target);
  EXPECT_EQ(tags, (std::vector<u8>{0, 1, 2, 3}));
  for (const PickBox& b : boxes) {
    EXPECT_LT(b.x0, b.x1);
    EXPECT_LT(b.y0, b.y1);
  }
  // Nose to the stele's face: its centre lies 0.2 deep.
  const HallMonument& stele = kHallMonuments[0];
  // The eye is still in front of the face, but too close for a box. Boxes of other monuments may
  // remain, so the check looks for tag 0 alone.
  paint({stele.x, 23.6f, stele.z - 0.2f}, stele.x, stele.z - 0.2f);
  EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), [](const PickBox& b) { return b.target == 0; }));
}

TEST_F(HallInteriorTest, ColumnsAndMonumentsAreBlackOccluders) {
  paint({52.0f, 23.6f, 140.0f}, 52.0f, 140.0f);
  ASSERT_FALSE(painter.calls.empty());
  std::size_t polygons = 0;
  // The painter records different kinds of call in one list, so the polygons are picked out before
  // their fill and outline are checked.
  for (const auto& c : painter.calls)
    if (const auto* p = std::get_if<RecordingPainter::Polygon>(&c)) {
      ++polygons;
      EXPECT_EQ(p->fill, (Rgba{0, 0, 0, 255}));
      EXPECT_GT(p->outline_width, 1.0f);
    }
  EXPECT_GT(polygons, 4u);
  EXPECT_LE(polygons, 52u);
  // The portal label is above the portal and in front.
  EXPECT_NE(text("MORROWGALE // ARENA PORTAL"), nullptr);
  // Beyond 48 deep it is not shown.
  paint({52.0f, 23.6f, 169.5f - 48.5f}, 52.0f, 140.0f);
  // The portal stands at z 169.5, so it was 29.5 deep in the first paint and is 48.5 deep in this
  // one.
  EXPECT_EQ(text("MORROWGALE // ARENA PORTAL"), nullptr);
}

}  // namespace
}  // namespace talvo
