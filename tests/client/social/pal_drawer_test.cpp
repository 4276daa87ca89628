/*
 * Checks the pal drawer without drawing anything: how its slide eases per frame, what key presses
 * do to the roster, how counts and details are worded, and where the tab and the drawer land. The
 * key tests follow one chain: a roster yields sorted rows, the selection is an index into those
 * rows, and a press either changes the roster or appends an action to a list. The text and
 * placement tests call functions that work from a roster, an entry or an area alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/social/pal_drawer.hpp"

namespace talvo {
namespace {

// Leaves the sector and AFK fields at their defaults; the DetailText test sets them afterwards.
PalEntryWire pal(std::string alias, bool online, i32 level = 1) {
  PalEntryWire p;
  p.alias = std::move(alias);
  p.online = online;
  p.level = level;
  return p;
}

// [SECTION] Slide

TEST(PalDrawerSlide, FrameTimeIsHeldToItsRange) {
  struct Case {
    f32 dt;
    f32 moved;  // share of the remaining distance
  };
  // The frame time is held to 0.001..0.08 s and multiplied by 11.5. A frame of 0.2 s counts as
  // 0.08, giving 0.92 of the way, and 0.0005 s counts as 0.001, giving 0.0115. Unbounded, 0.2 s
  // would give 2.3 and overshoot the target.
  const Case cases[] = {{0.2f, 0.92f}, {0.08f, 0.92f}, {0.0005f, 0.0115f}, {0.04f, 0.46f}, {1.0f, 0.92f}};
  for (const Case& c : cases) {
    PalRoster r;
    r.drawer_open = true;
    EXPECT_TRUE(step_pal_slide(r, c.dt)) << c.dt;
    EXPECT_NEAR(r.slide, c.moved, 1e-5f) << c.dt;
  }
}

TEST(PalDrawerSlide, ReachesItsTargetAndStopsAskingForFrames) {
  PalRoster r;
  r.drawer_open = true;
  // A step of 1/60 s leaves 1 - 11.5 / 60 = 0.808 of the gap, so about 26 frames bring it within
  // 0.004. The limit of 200 ends the test if the slide never settles.
  int frames = 0;
  while (step_pal_slide(r, 1.0f / 60.0f)) ASSERT_LT(++frames, 200);
  EXPECT_EQ(r.slide, 1.0f);
  EXPECT_GT(frames, 5);
  EXPECT_FALSE(step_pal_slide(r, 1.0f / 60.0f));
  // Within 0.004 of the target snaps without asking for another frame.
  r.drawer_open = false;
  r.slide = 0.004f;
  EXPECT_FALSE(step_pal_slide(r, 0.016f));
  EXPECT_EQ(r.slide, 0.0f);
  // The gap is judged before the move: this step would shrink 0.0041 to about 0.0033, yet the call
  // still asks for another frame.
  r.slide = 0.0041f;
  EXPECT_TRUE(step_pal_slide(r, 0.016f));
}

// [SECTION] Keys

struct KeysFixture : ::testing::Test {
  PalRoster roster;
  std::vector<PalDrawerAction> actions;
  void SetUp() override {
    roster.drawer_open = true;
    // The names go in unsorted, so the row numbers used by the tests below rest on the roster's
    // sorting.
    replace_pal_state(roster, {pal("zed", true), pal("amy", true), pal("bob", false)}, {"yan", "Kit"}, {"out1"});
  }
  // Rebuilds the rows on each press, so the selection is read against the roster as it now stands.
  // Actions pile up across presses.
  void press(const PalDrawerKeys& keys) { apply_pal_drawer_keys(roster, build_pal_rows(roster), keys, actions); }
};

TEST_F(KeysFixture, SelectionMovesWithinTheRows) {
  // Rows: amy zed bob Kit yan out1.
  press({.up = true});
  EXPECT_EQ(roster.selected, 0u);
  for (int i = 0; i < 9; ++i) press({.down = true});
  EXPECT_EQ(roster.selected, 5u);
  // Only the down key acts here. Had the up key been applied too, the selection would have dropped
  // to 4.
  press({.down = true, .up = true});  // J/down is tested first
  EXPECT_EQ(roster.selected, 5u);
  press({.up = true});
  EXPECT_EQ(roster.selected, 4u);
  EXPECT_TRUE(actions.empty());
}

TEST_F(KeysFixture, AnswersAndTellsByTheSelectedRow) {
  using namespace pal_drawer_action;
  struct Case {
    std::size_t selected;
    PalDrawerKeys keys;
    std::vector<PalDrawerAction> expected;
  };
  const Case cases[] = {
      // An online pal selected: A and D answer the first sorted request.
      {0, {.accept = true}, {Accept{"Kit"}}},
      {1, {.decline = true}, {Decline{"Kit"}}},
      // The selected request is the one answered.
      {4, {.accept = true}, {Accept{"yan"}}},
      {4, {.decline = true}, {Decline{"yan"}}},
      // Enter: accept an incoming request, a tell for every other row.
      {4, {.enter = true}, {Accept{"yan"}}},
      {5, {.enter = true}, {OpenTell{"out1"}}},
      {2, {.enter = true}, {OpenTell{"bob"}}},
      // A wins over D, D over Enter.
      {3, {.accept = true, .decline = true, .enter = true}, {Accept{"Kit"}}},
      {0, {.decline = true, .enter = true}, {Decline{"Kit"}}},
  };
  for (const Case& c : cases) {
    roster.selected = c.selected;
    // Presses append, so the previous case's action must be cleared before the lists are compared.
    actions.clear();
    press(c.keys);
    EXPECT_EQ(actions, c.expected) << c.selected;
  }
}

TEST_F(KeysFixture, EscapeClosesAndKeepsTheSelection) {
  roster.selected = 3;
  // Escape is handled before the other keys: the down press does not move the selection, and
  // neither the pulse nor the accept key leaves an action.
  press({.escape = true, .down = true, .link_pulse = true, .accept = true});
  EXPECT_FALSE(roster.drawer_open);
  EXPECT_EQ(roster.selected, 3u);
  EXPECT_TRUE(actions.empty());
}

TEST_F(KeysFixture, LinkPulseTogglesAndReportsEachPress) {
  const bool before = roster.link_pulse;
  press({.link_pulse = true});
  press({.link_pulse = true});
  // Two toggles cancel out, and each action carries the value after its own toggle, not the one
  // before.
  EXPECT_EQ(roster.link_pulse, before);
  EXPECT_EQ(actions, (std::vector<PalDrawerAction>{pal_drawer_action::SetLinkPulse{!before}, pal_drawer_action::SetLinkPulse{before}}));
}

TEST(PalDrawerKeys, NothingToAnswerWithoutRequests) {
  PalRoster roster;
  std::vector<PalDrawerAction> actions;
  // The selection is 0 but there is no row 0, so both keys must cope with an empty list.
  apply_pal_drawer_keys(roster, {}, {.accept = true}, actions);
  apply_pal_drawer_keys(roster, {}, {.enter = true}, actions);
  EXPECT_TRUE(actions.empty());
}

// [SECTION] Texts

TEST(PalDrawerTexts, CountsAreCapped) {
  PalRoster roster;
  std::vector<PalEntryWire> pals;
  for (int i = 0; i < 120; ++i) pals.push_back(pal("p" + std::to_string(i), true));
  std::vector<std::string> incoming;
  for (int i = 0; i < 12; ++i) incoming.push_back("r" + std::to_string(i));
  replace_pal_state(roster, std::move(pals), std::move(incoming), {});
  EXPECT_EQ(pal_drawer_title(roster), "[ P A L S // 99 ]");
  const auto lines = pal_tab_lines(roster);
  EXPECT_EQ(lines[6], "99");
  EXPECT_EQ(lines[7], "+9");
  EXPECT_EQ(pal_tab_hover_text(roster), "[ P A L S // 99 ] // Click or press P to toggle Mutual Pals drawer");
}

TEST(PalDrawerTexts, EmptyRosterTab) {
  PalRoster roster;
  EXPECT_EQ(pal_tab_lines(roster),
            (std::array<std::string, 11>{"[", "P", "A", "L", "S", "//", "00", "\u00b7", "<", "P", "]"}));
  // The arrow is the one that changes with the drawer: "<" while closed, ">" while open.
  roster.drawer_open = true;
  EXPECT_EQ(pal_tab_lines(roster)[8], ">");
}

TEST(PalDrawerTexts, DetailText) {
  struct Case {
    // Levels below 1 are shown as 1, padded to two digits.
    i32 level;
    std::optional<SectorId> sector;
    bool afk;
    std::string_view text;
  };
  const Case cases[] = {
      {7, SectorId::Term01, true, "LV 07 \u00b7 TERM-01 AFK"},
      {7, std::nullopt, true, "LV 07 \u00b7 OASIS AFK"},
      {12, SectorId::Alos04, false, "LV 12 \u00b7 OASIS"},
      {0, std::nullopt, false, "LV 01 \u00b7 OASIS"},
      {-5, std::nullopt, false, "LV 01 \u00b7 OASIS"},
  };
  for (const Case& c : cases) {
    PalEntryWire p = pal("x", true, c.level);
    p.sector_id = c.sector;
    p.is_afk = c.afk;
    EXPECT_EQ(pal_detail_text(p), c.text) << c.level;
  }
}

// [SECTION] Placement

TEST(PalDrawerPlacement, TabRidesOnTheDrawer) {
  // The centre line is the middle of the area less 16: (40 + 720) / 2 - 16 = 364. The tab reaches
  // 92 either way from it, the drawer 178.
  const PalRect area{0, 40, 1280, 720};
  const PalDrawerPlacement closed = place_pal_drawer(area, 0.0f);
  EXPECT_EQ(closed.tab, (PalRect{1258, 380 - 16 - 92, 1280, 380 - 16 + 92}));
  EXPECT_FALSE(closed.drawer_shown);
  const PalDrawerPlacement open = place_pal_drawer(area, 1.0f);
  EXPECT_EQ(open.tab.x0, 1280 - 22 - 252);
  EXPECT_EQ(open.drawer, (PalRect{1280 - 252, 364 - 178, 1280, 364 + 178}));
  EXPECT_TRUE(open.drawer_shown);
  // 6 points of drawer are drawn; 5 are not (0.0219 x 252 = 5.52 rounds to 6).
  EXPECT_TRUE(place_pal_drawer(area, 0.0219f).drawer_shown);
  EXPECT_FALSE(place_pal_drawer(area, 0.0217f).drawer_shown);
  EXPECT_EQ(place_pal_drawer(area, 0.5f).visible, 126.0f);
}

TEST(PalDrawerPlacement, ShortAreaCentresAtTop186) {
  const PalRect area{10, 100, 800, 500};
  // The middle less 16 would be 284, but the centre is held at least 186 below the top, at 286.
  // That puts the drawer at 286 - 178 = 108, still inside the area.
  const PalDrawerPlacement p = place_pal_drawer(area, 1.0f);
  EXPECT_EQ(p.drawer.y0, 108.0f);
  EXPECT_EQ(p.drawer.y1, 464.0f);
  // A narrow area holds the tab at left + 4.
  EXPECT_EQ(place_pal_drawer({0, 0, 200, 600}, 1.0f).tab.x0, 4.0f);
}

TEST(PalDrawerPlacement, SmallestUsableArea) {
  EXPECT_TRUE(pal_area_usable({0, 0, 280, 220}));
  EXPECT_FALSE(pal_area_usable({0, 0, 270, 600}));
  EXPECT_FALSE(pal_area_usable({0, 0, 600, 219}));
}

}  // namespace
}  // namespace talvo
