// Real ImGui frames over a ClientApp, fed through the input layer: SDL
// events become the frame's input, the client routes it, and only what is
// left reaches ImGui. A text field of the test shows what ImGui received.
#include <SDL.h>

#include <imgui_internal.h>

#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/input/imgui_feed.hpp"
#include "ui/input/sdl_input.hpp"
#include "ui/ui_test_support.hpp"
#include "ui/windows/exchange_windows.hpp"

namespace talvo::test {
namespace {

constexpr WidgetId kField = widget_id("test_text_field");

// SDL's key map is filled only with its video subsystem; the tests name
// both.
SDL_Scancode scancode_of(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (key - SDLK_a));
  switch (key) {
    case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case SDLK_TAB: return SDL_SCANCODE_TAB;
    case SDLK_RETURN: return SDL_SCANCODE_RETURN;
    case SDLK_F11: return SDL_SCANCODE_F11;
    case SDLK_INSERT: return SDL_SCANCODE_INSERT;
    case SDLK_DELETE: return SDL_SCANCODE_DELETE;
    case SDLK_HOME: return SDL_SCANCODE_HOME;
    case SDLK_END: return SDL_SCANCODE_END;
    default: return SDL_SCANCODE_UNKNOWN;
  }
}

SDL_Event key_event(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode_of(key);
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event text_event(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
  return e;
}

// A typed key: its press, its text (when it types one) and its release.
std::vector<SDL_Event> typed(SDL_Keycode key, const char* text = nullptr) {
  std::vector<SDL_Event> out = {key_event(key, true)};
  if (text != nullptr) out.push_back(text_event(text));
  out.push_back(key_event(key, false));
  return out;
}

class RoutedFrames : public UiFrameTest {
 protected:
  // One frame: events routed, the rest fed, the client's frame plus a text
  // field of the test.
  void routed_frame(const std::vector<SDL_Event>& events) {
    ClientApp& app = *app_;
    FrameIo fio;
    app.frame_input = collect_input_frame(events, carry_);
    route_client_input(app, fio, nullptr);
    feed_.feed(events, app.frame_input, finish_input_frame(app.frame_input, carry_));
    ImGui::NewFrame();
    run_client_frame(app, fio);
    ImGui::SetNextWindowPos(ImVec2(300, 300));
    ImGui::Begin("test_window");
    focus_widget_before(app.gui_focus, kField);
    ImGui::InputText("##field", buffer_, sizeof buffer_);
    focus_widget_after(app.gui_focus, kField);
    field_id_ = ImGui::GetItemID();
    enter_seen_ = enter_seen_ || ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, false);
    ImGui::End();
    ImGui::Render();
    clock_.advance(1.0 / 60.0);
  }
  bool field_active() const { return ImGui::GetActiveID() == field_id_ && field_id_ != 0; }

  void enter_world_offline() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    routed_frame({});
    app.gui_focus.request_focus(kField);
    routed_frame({});
    routed_frame({});
    ASSERT_TRUE(field_active());
  }

  ImGuiFeed feed_;
  char buffer_[64] = {};
  ImGuiID field_id_ = 0;
  bool enter_seen_ = false;
};

TEST_F(RoutedFrames, AHotkeyLetterNeverReachesTheFocusedField) {
  enter_world_offline();
  ClientApp& app = *app_;
  for (auto [key, text] : {std::pair{SDLK_a, "a"}, {SDLK_c, "c"}, {SDLK_b, "b"}}) routed_frame(typed(key, text));
  EXPECT_STREQ(buffer_, "ab");  // C is the consider key: its letter was taken
  EXPECT_TRUE(field_active());
  // The first Escape is the field's, taken by the routing: the field lets
  // the keyboard go and keeps its text, the inspect window stays; the next
  // Escape closes the window.
  app.inspect_target_alias = "night_owl";  // a sandbox operator's profile shows
  app.inspect_window_open = true;
  routed_frame(typed(SDLK_ESCAPE));
  EXPECT_TRUE(app.inspect_window_open);
  EXPECT_FALSE(field_active());
  EXPECT_STREQ(buffer_, "ab");
  routed_frame(typed(SDLK_ESCAPE));
  EXPECT_FALSE(app.inspect_window_open);
  EXPECT_STREQ(buffer_, "ab");
  app.gui_focus.request_focus(kField);
  routed_frame({});
  routed_frame({});
  ASSERT_TRUE(field_active());
  // Tab is the world's: the focus goes to the sink, out of the field.
  routed_frame(typed(SDLK_TAB));
  routed_frame({});
  EXPECT_FALSE(field_active());
  EXPECT_TRUE(app.gui_focus.has_focus(kWorldTabSink));
}

// A frame's SDL events include ones that make no input (a repaint request
// from a worker, a window event): the routing's answer still lands on the
// keys it was given for. The taken Escape stays away from the toolkit (the
// field lets the keyboard go with its text, not reverted as a seen Escape
// would), and the key pressed after it reaches the toolkit.
TEST_F(RoutedFrames, EventsWithoutInputLeaveTheRoutingsAnswerOnItsOwnKeys) {
  enter_world_offline();
  ClientApp& app = *app_;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;  // an Escape ImGui sees ends the field's edit
  routed_frame(typed(SDLK_x, "x"));
  ASSERT_STREQ(buffer_, "x");
  app.inspect_target_alias = "night_owl";  // a sandbox operator's profile shows
  app.inspect_window_open = true;
  SDL_Event repaint{};
  repaint.type = SDL_USEREVENT;
  SDL_Event exposed{};
  exposed.type = SDL_WINDOWEVENT;
  exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
  std::vector<SDL_Event> events = {repaint, exposed};
  for (const SDL_Event& e : typed(SDLK_ESCAPE)) events.push_back(e);
  for (const SDL_Event& e : typed(SDLK_a, "a")) events.push_back(e);
  routed_frame(events);
  EXPECT_TRUE(app.inspect_window_open);  // the field took the Escape
  EXPECT_FALSE(field_active());
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_A]);
  routed_frame({});
  EXPECT_STREQ(buffer_, "x");
  // The same frame again, the field left: the Escape is the inspect
  // window's, and still never the toolkit's.
  routed_frame(events);
  EXPECT_FALSE(app.inspect_window_open);
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_A]);
}

// A trade coin field keeps its Escape: the toolkit sees it, and the field
// gives back the amount it held when it took the keyboard; the trade stays.
TEST_F(RoutedFrames, EscapeInATradeCoinFieldUndoesTheTypedAmount) {
  enter_world_offline();
  ClientApp& app = *app_;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  app.sheet->coins = 100000;
  start_artisan_trade(app, false);
  routed_frame({});
  app.gui_focus.request_focus(widget_id("quorvalen_trade_coin_in/vesp"));
  routed_frame({});
  routed_frame({});
  ASSERT_TRUE(trade_coin_input_focused(app));
  const std::string before = app.trade.coin_texts[2];
  routed_frame({text_event("7")});
  routed_frame({});
  ASSERT_EQ(app.trade.coin_texts[2], "7");  // the focus selected the field's text
  routed_frame(typed(SDLK_ESCAPE));
  routed_frame({});
  EXPECT_EQ(app.trade.coin_texts[2], before);
  EXPECT_FALSE(trade_coin_input_focused(app));
  EXPECT_TRUE(app.trade.open);
}

TEST_F(RoutedFrames, TheInventoryKeysLettersNeverReachAField) {
  enter_world_offline();
  ClientApp& app = *app_;
  app.gui_focus.surrender_focus();
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Inventory;
  app.sheet->selection = {InventoryArea::General, 1};
  routed_frame({});
  routed_frame({});
  ASSERT_FALSE(field_active());
  ASSERT_TRUE(app.sheet->inventory_focus);
  // H moves the selection; its typed h goes with the key, so ImGui is never
  // handed it.
  const std::vector<SDL_Event> h = typed(SDLK_h, "h");
  FrameIo fio;
  app.frame_input = collect_input_frame(h, carry_);
  route_client_input(app, fio, nullptr);
  const std::vector<bool> forward = finish_input_frame(app.frame_input, carry_);
  ASSERT_EQ(forward.size(), h.size());
  EXPECT_FALSE(forward[1]);
  EXPECT_EQ(app.sheet->selection, (InventorySelection{InventoryArea::General, 0}));
  routed_frame({});
  // While a field holds the keyboard, the letters are the field's.
  app.gui_focus.request_focus(kField);
  routed_frame({});
  routed_frame({});
  ASSERT_TRUE(field_active());
  routed_frame(typed(SDLK_h, "h"));
  EXPECT_STREQ(buffer_, "h");
  EXPECT_EQ(app.sheet->selection, (InventorySelection{InventoryArea::General, 0}));
}

TEST_F(RoutedFrames, AKeyTappedWithinOneFrameStillCountsForImGui) {
  enter_world_offline();
  app_->gui_focus.surrender_focus();
  routed_frame({});
  ASSERT_FALSE(field_active());
  // Enter opens the chat prompt (consumed); no ImGui item sees it.
  routed_frame(typed(SDLK_RETURN));
  EXPECT_FALSE(enter_seen_);
  EXPECT_TRUE(app_->input_routing.chat.focused_prompt.has_value());
  // On the library screen Enter is nobody's hotkey: ImGui sees the tap,
  // its release held for the next frame.
  app_->screen_tab = ScreenTab::Library;
  routed_frame(typed(SDLK_RETURN));
  EXPECT_TRUE(enter_seen_);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN]);
  routed_frame({});
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN]);
}

TEST_F(RoutedFrames, F11SwitchesTheLibraryToTheWorldViewInFullscreen) {
  env_["TALVO_SKIP_SELF_UPDATE"] = "1";
  ClientApp& app = make_app();
  ASSERT_EQ(app.screen_tab, ScreenTab::Library);
  routed_frame(typed(SDLK_F11));
  EXPECT_EQ(app.screen_tab, ScreenTab::Viewport);
  EXPECT_TRUE(app.fullscreen);
  routed_frame(typed(SDLK_F11));
  EXPECT_FALSE(app.fullscreen);
  EXPECT_EQ(app.screen_tab, ScreenTab::Viewport);
}

// The editing keys reach the macro editor through the input layer, in
// both of its modes.
TEST_F(RoutedFrames, EditingKeysReachTheMacroEditor) {
  env_["TALVO_SKIP_SELF_UPDATE"] = "1";
  ClientApp& app = make_app();
  app.account.offline_chosen = true;
  app.screen_tab = ScreenTab::Viewport;
  routed_frame({});
  open_vifs_editor_on(app, 2);
  ASSERT_TRUE(app.macros.editor.has_value());
  VifsEditor& ed = *app.macros.editor;
  ed.working.lines[0] = "abcd";
  ed.row = 0;
  ed.col = 1;
  routed_frame(typed(SDLK_END));
  EXPECT_EQ(ed.col, 3u);
  routed_frame(typed(SDLK_HOME));
  EXPECT_EQ(ed.col, 0u);
  routed_frame(typed(SDLK_DELETE));
  EXPECT_EQ(ed.working.lines[0], "bcd");
  // Insert does nothing in NORMAL mode; in INSERT mode End goes past the
  // last character and Delete at the end joins the next line.
  routed_frame(typed(SDLK_INSERT));
  EXPECT_EQ(ed.mode, VifsMode::Normal);
  ed.mode = VifsMode::Insert;
  ed.working.lines[1] = "ef";
  routed_frame(typed(SDLK_END));
  EXPECT_EQ(ed.col, 3u);
  routed_frame(typed(SDLK_DELETE));
  EXPECT_EQ(ed.working.lines[0], "bcdef");
}

}  // namespace
}  // namespace talvo::test
