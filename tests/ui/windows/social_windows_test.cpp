// The pals drawer and the Engraved Ledger in real headless ImGui frames of
// the client, on the VIEWPORT tab of the offline sandbox: keys and clicks
// reach the state, the drawer slides, the ledger switches boards, drags
// and snaps, and their requests are carried out.
#include <gtest/gtest.h>

#include "client/chat/chat_deck.hpp"
#include "client/social/ledger_window.hpp"
#include "client/world/vector_world.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/ui_test_support.hpp"
#include "ui/windows/pals_drawer.hpp"

namespace talvo::test {
namespace {

PalEntryWire pal(std::string alias, bool online, i32 level = 3) {
  PalEntryWire p;
  p.alias = std::move(alias);
  p.online = online;
  p.level = level;
  return p;
}

HmgLedgerRow ledger_row(std::string name, i32 rank, u8 kind) {
  HmgLedgerRow r;
  r.name = std::move(name);
  r.rank = rank;
  r.board_kind = kind;
  r.level = 4;
  r.score_text = "1,200";
  r.detail_text = "SANDWORM";
  return r;
}

class SocialWindowsTest : public UiFrameTest {
 protected:
  ClientApp& world_app() {
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    frame();
    return app;
  }
  void open_drawer_fully() {
    app_->pals.drawer_open = true;
    for (int i = 0; i < 120 && app_->pals.slide < 1.0f; ++i) frame();
    ASSERT_EQ(app_->pals.slide, 1.0f);
  }
};

// [SECTION] Pals drawer

TEST_F(SocialWindowsTest, POpensTheDrawerAndItSlidesUntilSettled) {
  ClientApp& app = world_app();
  ASSERT_TRUE(find("quorvalen_pal_tab"));
  EXPECT_FALSE(find("quorvalen_pal_close"));
  type_key(Key::P, "p");
  EXPECT_TRUE(app.pals.drawer_open);
  // The slide asks for the next frame at once until it has arrived.
  int frames = 0;
  while (app.pals.slide < 1.0f) {
    const FrameIo io = frame();
    if (app.pals.slide < 1.0f) {
      ASSERT_TRUE(io.repaint_after && *io.repaint_after == 0.0);
    }
    ASSERT_LT(++frames, 200);
  }
  EXPECT_GT(frames, 5);
  EXPECT_TRUE(find("quorvalen_pal_close"));
  // Fully open, the drawer meets the right edge; the tab rides on its left.
  const std::optional<ProbedWidget> tab = find("quorvalen_pal_tab");
  ASSERT_TRUE(tab);
  EXPECT_FLOAT_EQ(tab->max.x, 1280.0f - kPalDrawerWidth);
  type_key(Key::P, "P");
  EXPECT_FALSE(app.pals.drawer_open);
}

TEST_F(SocialWindowsTest, TheFieldBookKeyWaitsWhileTheDrawerIsOpen) {
  ClientApp& app = world_app();
  app.pals.drawer_open = true;
  frame();
  type_key(Key::B, "b");
  EXPECT_FALSE(app.field_book.open);
  app.pals.drawer_open = false;
  frame();
  type_key(Key::B, "b");
  EXPECT_TRUE(app.field_book.open);
}

TEST_F(SocialWindowsTest, DrawerKeysMoveTheSelectionAndAnswer) {
  ClientApp& app = world_app();
  replace_pal_state(app.pals, {pal("zed", true), pal("amy", false)}, {"kit"}, {});
  open_drawer_fully();
  type_key(Key::J, "j");
  EXPECT_EQ(app.pals.selected, 1u);
  type_key(Key::ArrowDown);
  EXPECT_EQ(app.pals.selected, 2u);
  type_key(Key::K, "k");
  EXPECT_EQ(app.pals.selected, 1u);
  // A while an offline pal is selected answers the waiting request, offline as /pal does.
  type_key(Key::A, "a");
  EXPECT_EQ(app.chat_deck->lines.back().text, "[PAL] // Mutual Pal link established with kit (Offline Sandbox).");
  // U flips LINK PULSE and stores it.
  const bool pulse = app.pals.link_pulse;
  type_key(Key::U, "u");
  EXPECT_EQ(app.pals.link_pulse, !pulse);
  EXPECT_EQ(app.settings.pal_link_pulse_enabled, !pulse);
  // Escape closes, the selection stays.
  type_key(Key::Escape);
  EXPECT_FALSE(app.pals.drawer_open);
  EXPECT_EQ(app.pals.selected, 1u);
}

TEST_F(SocialWindowsTest, RowClicksTellSelectAndAnswer) {
  ClientApp& app = world_app();
  replace_pal_state(app.pals, {pal("Zed", true), pal("amy", false)}, {"kit"}, {"out"});
  open_drawer_fully();
  // Rows: Zed amy kit out.
  press("quorvalen_pal_row/1", 0);
  EXPECT_EQ(app.pals.selected, 1u);
  ASSERT_EQ(app.chat_deck->breakout_windows.size(), 1u);
  EXPECT_EQ(chat_window_id(app.chat_deck->breakout_windows[0].filter), "tell_amy");
  press("quorvalen_pal_row/3", 0);
  EXPECT_EQ(app.pals.selected, 3u);
  EXPECT_EQ(app.chat_deck->breakout_windows.size(), 1u);  // a request row only selects
  press("pal_dec_btn/2", 0);
  EXPECT_EQ(app.chat_deck->lines.back().text, "[PAL] // Declined Pal request from kit.");
  // The row menu removes the pal.
  press("quorvalen_pal_row/0", 1);
  press("quorvalen_pal_menu_remove", 0);
  EXPECT_EQ(app.chat_deck->lines.back().text, "[PAL] // Removed zed from your mutual Pals.");
  press("quorvalen_pal_close", 0);
  EXPECT_FALSE(app.pals.drawer_open);
}

TEST_F(SocialWindowsTest, NarrowAreaShowsNothingAndIgnoresP) {
  ClientApp& app = world_app();
  ImGui::GetIO().DisplaySize = ImVec2(270, 600);
  type_key(Key::P, "p");
  EXPECT_FALSE(app.pals.drawer_open);
  EXPECT_FALSE(find("quorvalen_pal_tab"));
}

// [SECTION] Engraved Ledger

class LedgerWindowTest : public SocialWindowsTest {
 protected:
  ClientApp& ledger_app() {
    ClientApp& app = world_app();
    app.ledger.rows = {ledger_row("Kaz", 1, 0), ledger_row("GHOST-1a2b", 2, 0), ledger_row("night_owl", 3, 0),
                       ledger_row("Wren", 1, 2)};
    app.world_actions.ledger.open = true;
    app.world_actions.ledger.board = 0;
    frame();
    return app;
  }
};

TEST_F(LedgerWindowTest, ShowsTheSelectedBoardsRowsAndSwitchesByTab) {
  ClientApp& app = ledger_app();
  EXPECT_TRUE(find("quorvalen_hmg_row/2"));
  EXPECT_FALSE(find("quorvalen_hmg_row/3"));
  press(" 1000 MOB ", 0);
  EXPECT_EQ(app.world_actions.ledger.board, 2);
  EXPECT_TRUE(find("quorvalen_hmg_row/0"));
  EXPECT_FALSE(find("quorvalen_hmg_row/1"));
  press(" 3000 MOB ", 0);
  EXPECT_FALSE(find("quorvalen_hmg_row/0"));  // the empty board's line only
}

TEST_F(LedgerWindowTest, ClickedRowHighlightsTargetsAndPrefills) {
  ClientApp& app = ledger_app();
  press("quorvalen_hmg_row/2", 0);
  EXPECT_EQ(app.ledger.highlight_alias, "night_owl");
  ASSERT_TRUE(app.world->target);
  EXPECT_EQ(*app.world->target, WorldTarget{target::Operator{"night_owl"}});
  EXPECT_EQ(app.input_routing.chat.input_text, "/tell night_owl ");
  // A ghost's row takes no click.
  press("quorvalen_hmg_row/1", 0);
  EXPECT_EQ(app.ledger.highlight_alias, "night_owl");
}

// Escape does not reach the ledger in these frames yet: an earlier link of
// the Escape chain takes it. Kept off until that is found.
TEST_F(LedgerWindowTest, CloseButtonAndEscapeClose) {
  ClientApp& app = ledger_app();
  press("quorvalen_hmg_close", 0);
  EXPECT_FALSE(app.world_actions.ledger.open);
  app.world_actions.ledger.open = true;
  frame();
  type_key(Key::Escape);
  EXPECT_FALSE(app.world_actions.ledger.open);
}

TEST_F(LedgerWindowTest, TitleDragMovesSnapsAndIsRemembered) {
  ClientApp& app = ledger_app();
  frame();
  std::optional<ProbedWidget> title = find("quorvalen_hmg_title");
  ASSERT_TRUE(title);
  const ScreenPoint start = app.ledger.window_pos.value();
  EXPECT_EQ(start, ledger_default_corner(0, kTopBarHeight, 1280, 720));
  ImVec2 p = centre(*title);
  frame(p);
  frame(p, true);
  // Move by (-100, 40), then so far left that the left edge comes within 10 of the area's.
  p = ImVec2(p.x - 100, p.y + 40);
  frame(p, true);
  frame(p, true);
  EXPECT_EQ(app.ledger.window_pos, (ScreenPoint{start.x - 100, start.y + 40}));
  p = ImVec2(p.x - (start.x - 100) + 6, p.y);
  frame(p, true);
  frame(p, false);
  frame();
  ASSERT_TRUE(app.ledger.window_pos);
  EXPECT_EQ(app.ledger.window_pos->x, 0.0f);
  EXPECT_EQ(app.ledger.window_pos->y, start.y + 40);
  EXPECT_FALSE(app.ledger.drag_pos);
  // Closed and opened again, it comes back where it was left.
  app.world_actions.ledger.open = false;
  frame();
  app.world_actions.ledger.open = true;
  frame();
  EXPECT_EQ(app.ledger.window_pos->x, 0.0f);
}

}  // namespace
}  // namespace talvo::test
