// The title bar driven through real frames: tabs, window buttons, the
// language and palette switches, the sign-in button and the relay label.
#include "ui/shell/chrome.hpp"

#include <algorithm>
#include <cmath>

#include "client/chat/chat_deck.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui_test_support.hpp"

namespace talvo::test {
namespace {

// Drives the title bar through whole ImGui frames: a test builds the app with make_app, clicks a
// widget by its probed label or moves the pointer with frame, then reads the app's state or the
// window commands in the returned FrameIo. Labels are matched with their padding spaces, so a
// reworded label breaks the lookup. Other tests call the label, palette or emblem functions
// directly, or measure the vertices ImGui produced. State carries over between the steps of a
// test, so their order matters.
class ChromeTest : public UiFrameTest {};

TEST_F(ChromeTest, TabsChooseTheScreen) {
  ClientApp& app = make_app();
  EXPECT_EQ(app.screen_tab, ScreenTab::Library);
  click(" SETTINGS ");
  EXPECT_EQ(app.screen_tab, ScreenTab::Settings);
  click(" VIEWPORT ");
  EXPECT_EQ(app.screen_tab, ScreenTab::Viewport);
  click(" LIBRARY ");
  EXPECT_EQ(app.screen_tab, ScreenTab::Library);
}

TEST_F(ChromeTest, LanguageButtonFlipsEveryText) {
  ClientApp& app = make_app();
  ASSERT_FALSE(app.japanese);
  click(" EN ");
  EXPECT_TRUE(app.japanese);
  // The lookups need a frame drawn wholly after the flip, when the labels are in the new language.
  frame();
  EXPECT_TRUE(find(kUiStringsJa[UiText::TabLibrary]).has_value());
  EXPECT_TRUE(find(" JP ").has_value());
  EXPECT_TRUE(find("配色: タクティカル").has_value());
  // The button is labelled with the language in force, so the way back is under another label than
  // the way in.
  click(" JP ");
  EXPECT_FALSE(app.japanese);
}

TEST_F(ChromeTest, PaletteButtonCyclesAndRestyles) {
  ClientApp& app = make_app();
  const char* labels[] = {"MODE: TACTICAL", "MODE: PURE RED", "MODE: ELECTRIC", "MODE: OASIS"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(app.palette, i);
    // The label names the palette in force before the click. The last round starts at 3, and (3 +
    // 1) % 4 brings it back to 0.
    click(labels[i]);
    const u8 next = static_cast<u8>((i + 1) % 4);
    EXPECT_EQ(app.palette, next);
    // The text colour shows that the click restyled ImGui as well as changing the index.
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(text), to_imu32(kStylePalettes[next].accent)) << "palette " << int(next);
  }
}

TEST_F(ChromeTest, PureRedDiffersFromTacticalOnlyInThePressedOutline) {
  const StylePalette& a = kStylePalettes[0];
  const StylePalette& b = kStylePalettes[1];
  EXPECT_EQ(a.accent, b.accent);
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_EQ(a.hover_fill, b.hover_fill);
  EXPECT_NE(a.active_outline, b.active_outline);
}

// Vertices of the frame's draw data in `colour` that lie on the outline of
// the rectangle [min, max] (within 1.5 px of one of its edges).
int outline_vertices(ImVec2 min, ImVec2 max, Rgba colour) {
  const ImU32 want = to_imu32(colour);
  const ImDrawData* data = ImGui::GetDrawData();
  int n = 0;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      // Exact packed colours are compared, so the fringe vertices ImGui adds for anti-aliasing,
      // which have zero alpha, do not count for an opaque colour.
      if (v.col != want) continue;
      const bool in_x = v.pos.x > min.x - 1.5f && v.pos.x < max.x + 1.5f;
      const bool in_y = v.pos.y > min.y - 1.5f && v.pos.y < max.y + 1.5f;
      // This alone would accept points on the endless line through an edge. With a box from x 100
      // to 180, a vertex at x 300 level with the top passes here but fails in_x.
      const bool on_edge = std::fabs(v.pos.x - min.x) < 1.5f || std::fabs(v.pos.x - max.x) < 1.5f ||
                           std::fabs(v.pos.y - min.y) < 1.5f || std::fabs(v.pos.y - max.y) < 1.5f;
      if (in_x && in_y && on_edge) ++n;
    }
  return n;
}

TEST_F(ChromeTest, ButtonOutlinesTakeTheHoveredAndPressedColoursOfThePalette) {
  ClientApp& app = make_app();
  for (u8 p = 0; p < kPaletteCount; ++p) {
    app.palette = p;
    // Setting the index bypasses the palette button, so the style has to be applied by hand.
    apply_style(p, ImGui::GetStyle());
    frame();
    frame();
    const std::optional<ProbedWidget> tab = find(" SETTINGS ");
    ASSERT_TRUE(tab.has_value());
    const StateOutlines o = state_outlines(p);
    frame(centre(*tab), false);
    frame(centre(*tab), false);
    EXPECT_GT(outline_vertices(tab->min, tab->max, o.hovered), 0) << "hovered, palette " << int(p);
    // The button stays down: the pressed outline shows while the click is still incomplete.
    frame(centre(*tab), true);
    EXPECT_GT(outline_vertices(tab->min, tab->max, o.pressed), 0) << "pressed, palette " << int(p);
    frame(ImVec2(640, 600), false);  // released away from the tab: no click
    frame();
    EXPECT_EQ(outline_vertices(tab->min, tab->max, o.hovered), 0) << "idle, palette " << int(p);
    // Still Library, so the release elsewhere cancelled the press. A completed click would have
    // opened Settings and changed the start of the next round.
    EXPECT_EQ(app.screen_tab, ScreenTab::Library);
  }
  // The palette's own outlines, not one pair for all.
  EXPECT_EQ(state_outlines(0).hovered, state_outlines(1).hovered);
  EXPECT_NE(state_outlines(0).pressed, state_outlines(1).pressed);
}

TEST_F(ChromeTest, FullscreenTurnsLibraryIntoViewportOnly) {
  ClientApp& app = make_app();
  FrameIo io = click(" □ ");
  EXPECT_TRUE(app.fullscreen);
  EXPECT_EQ(app.screen_tab, ScreenTab::Viewport);
  // This must stop the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(io.commands.fullscreen.has_value());
  EXPECT_TRUE(*io.commands.fullscreen);

  io = click(" □ ");
  EXPECT_FALSE(app.fullscreen);
  EXPECT_EQ(app.screen_tab, ScreenTab::Viewport);  // turning it off never changes the tab
  EXPECT_FALSE(*io.commands.fullscreen);

  // Fullscreen is off again here, so the click turns it on, and a tab other than Library has to
  // survive that.
  app.screen_tab = ScreenTab::Settings;
  click(" □ ");
  EXPECT_EQ(app.screen_tab, ScreenTab::Settings);
}

TEST_F(ChromeTest, WindowButtonsRequestCloseAndMinimise) {
  make_app();
  EXPECT_TRUE(click(" × ").commands.close);
  EXPECT_TRUE(click(" _ ").commands.minimise);
}

TEST_F(ChromeTest, DoubleClickOnTheBarTogglesFullscreenAndPressStartsAMove) {
  ClientApp& app = make_app();
  const ImVec2 empty(640, 20);  // between the tabs and the window controls
  frame(empty);
  FrameIo press = frame(empty, true);
  EXPECT_TRUE(press.commands.start_move);
  frame(empty, false);
  // Same spot, shortly after the first press: the double click takes effect on the press, before
  // any release, and must not start a move as well.
  FrameIo second = frame(empty, true);
  EXPECT_TRUE(app.fullscreen);
  EXPECT_FALSE(second.commands.start_move);
  frame(empty, false);
  // Fullscreen: a press moves nothing.
  clock_.advance(2.0);
  // The two seconds just added exceed ImGui's default double-click time of 0.30 s, so the next
  // press is a fresh single click.
  frame(empty);
  EXPECT_FALSE(frame(empty, true).commands.start_move);
}

TEST_F(ChromeTest, SignInRaisesThePanelRequestAndClearsItsStatus) {
  ClientApp& app = make_app();
  // An error is planted first; otherwise the check that the click clears it would pass without
  // proof.
  app.account.error = "old failure";
  click(" SIGN IN ");
  EXPECT_TRUE(app.auth_panel.account_panel_open);
  EXPECT_FALSE(app.account.error.has_value());
}

TEST_F(ChromeTest, UnreadChatMarksTheViewportTab) {
  ClientApp& app = make_app();
  // The app is still on Library, so the line arrives while the chat is out of view and counts as
  // unread.
  push_log_line(app.chat_deck, ChatLineKind::of(ChatLineTag::Say), std::string("bob"), "hi", 0.0);
  frame();
  EXPECT_TRUE(find(" VIEWPORT • ").has_value());
  click(" VIEWPORT • ");
  EXPECT_EQ(app.chat_deck->unread_count, 0u);
  // The dot is part of the label, so it takes another frame to drop out after the count is reset.
  frame();
  EXPECT_TRUE(find(" VIEWPORT ").has_value());
}

TEST_F(ChromeTest, RelayLabelOpensSettingsWhenSignedIn) {
  ClientApp& app = make_app();
  app.account.signed_in = true;
  app.identity.alias = "  @@Vexa";
  frame();
  EXPECT_FALSE(find(" SIGN IN ").has_value());
  // The stored alias loses its outer spaces and at-signs, and the button then pads the rest with
  // one space on both sides.
  click(" Vexa ");
  EXPECT_EQ(app.screen_tab, ScreenTab::Settings);
}

// One row of inputs for relay_label_text with the text it must give; an empty optional means that
// alias is not known.
struct LabelCase {
  const char* name;
  std::optional<std::string> alias;
  std::optional<std::string> welcome;
  bool refused;
  PrivacyMode privacy;
  std::string expected;
};

TEST_F(ChromeTest, RelayLabelTexts) {
  ClientApp& app = make_app();
  // In the first row trimming gives "@@ Vexa" and dropping the at-signs leaves " Vexa". The inner
  // space stays, because trimming comes first and is not repeated.
  const LabelCase cases[] = {
      {"stored alias trimmed and at-signs dropped", "  @@ Vexa ", std::nullopt, false, PrivacyMode::Public, " Vexa"},
      {"welcome alias wins", "stored", "welcomed", false, PrivacyMode::Public, "welcomed"},
      {"refused shows the stored alias", "stored", "welcomed", true, PrivacyMode::Public, "stored"},
      {"nothing known", std::nullopt, std::nullopt, false, PrivacyMode::Public, "operator"},
      {"ghost", "vexa", std::nullopt, false, PrivacyMode::Ghost, "vexa · GHOST"},
  };
  // All four inputs are overwritten per row, so nothing leaks from the row before.
  for (const LabelCase& c : cases) {
    app.identity.alias = c.alias;
    app.relay.op.session_alias = c.welcome;
    app.relay.op.refused = c.refused;
    app.identity.privacy_mode = c.privacy;
    EXPECT_EQ(relay_label_text(app), c.expected) << c.name;
  }
}

TEST_F(ChromeTest, RelayHoverShowsTheRoundTripOnlyOnceMeasured) {
  ClientApp& app = make_app();
  app.relay_base = "https://relay.test";
  EXPECT_EQ(relay_label_hover(app), "TALVO RELAY: https://relay.test\nClick for IDENTITY & PRIVACY settings");
  // Until this is set the hover text leaves the round trip out, rather than showing a zero.
  app.relay.link.rtt_ms = 42;
  EXPECT_EQ(relay_label_hover(app), "TALVO RELAY: https://relay.test // RTT: 42ms\nClick for IDENTITY & PRIVACY settings");
}

TEST(BrandEmblem, TipsStayOnTheCircleWhileTheWidthBreathes) {
  for (f32 t : {0.0f, 0.7f, 3.1f, 12.0f}) {
    const EmblemGeometry g = brand_emblem_geometry(ImVec2(100, 100), 11.0f, t, Rgba{225, 28, 40, 255});
    // Top and bottom tips lie on the rotated y axis at distance r.
    for (int tip : {0, 8}) {
      const f32 dx = g.outer[tip].x - 100, dy = g.outer[tip].y - 100;
      // The tips turn with time, so their distance from the centre is compared, not their
      // coordinates. Floats near 100 are about 0.000008 apart, so the tolerance covers rounding
      // and little else.
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 11.0f, 1e-4f) << "t " << t;
    }
  }
  const EmblemGeometry still = brand_emblem_geometry(ImVec2(0, 0), 10.0f, 0.0f, Rgba{225, 28, 40, 255});
  EXPECT_EQ(still.colour, (Rgba{225, 28, 40, 255}));
}

// The emblem as painted: no vertex further from its box than the 1.5 px
// fringe of an anti-aliased 1-px line (mitred tips reached 6 px past it).
TEST_F(ChromeTest, EmblemPaintsNothingOutsideItsBox) {
  make_app();
  for (f32 t : {0.0f, 0.4f, 1.3f, 2.2f, 3.1f, 5.0f, 7.7f, 12.0f}) {
    // The frame is opened by hand and must be closed by Render before the next round calls
    // NewFrame.
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // Vertices already in the list are not the emblem's; measuring starts behind them.
    const int first = dl->VtxBuffer.Size;
    const ImVec2 min(100, 50), max(122, 72);
    draw_brand_emblem(dl, min, max, t, kChromePalettes[0].accent);
    // Largest overshoot past any side of the box: a vertex at x 123 gives 123 - 122 = 1, while one
    // inside gives negative values and leaves the zero.
    f32 worst = 0.0f;
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
      const ImVec2 p = dl->VtxBuffer[i].pos;
      worst = std::max({worst, min.x - p.x, p.x - max.x, min.y - p.y, p.y - max.y});
    }
    // Without this an emblem that drew nothing would pass, since worst would stay at zero.
    EXPECT_GT(dl->VtxBuffer.Size - first, 32);
    EXPECT_LE(worst, 1.55f) << "t " << t;
    ImGui::Render();
  }
}

}  // namespace
}  // namespace talvo::test
