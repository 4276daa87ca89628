// A held key through the real input layer while what reads it changes: the
// press's reader keeps its repeats until the key is released, whichever
// window, line or prompt comes up or goes meanwhile.
#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "ui/input/routed_frame_test.hpp"
#include "ui/windows/exchange_windows.hpp"

namespace talvo::test::held_keys {
namespace {

// A key pressed, with the character it types.
std::vector<SDL_Event> down(SDL_Keycode key, const char* text = nullptr) {
  std::vector<SDL_Event> out = {key_event(key, true)};
  if (text != nullptr) out.push_back(text_event(text));
  return out;
}

// One auto-repeat of a held key, with the character it types.
std::vector<SDL_Event> repeat(SDL_Keycode key, const char* text = nullptr) {
  std::vector<SDL_Event> out = {repeat_event(key)};
  if (text != nullptr) out.push_back(text_event(text));
  return out;
}

class HeldKeyConsumers : public RoutedFrameTest {
 protected:
  // The key held over `frames` frames of auto-repeat, then released.
  void hold(SDL_Keycode key, const char* text, int frames) {
    routed_frame(down(key, text));
    for (int i = 0; i < frames; ++i) routed_frame(repeat(key, text));
    routed_frame({key_event(key, false)});
    idle();
  }
  ClientApp& enter_world() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.world->avatar_x = 30.0f;
    app.world->avatar_z = 30.0f;
    idle();
    app.gui_focus.surrender_focus();
    idle();
    return app;
  }
  bool chat_focused() const {
    return chat_has_keyboard_focus(app_->chat_deck, app_->input_routing.chat, app_->gui_focus);
  }
  std::string line() const { return app_->input_routing.chat.input_text; }
  bool line_field_holds_keyboard() const {
    return app_->gui_focus.wants_keyboard() && app_->gui_focus.has_focus(kChatInputId);
  }
  // The keys the toolkit holds down.
  static std::vector<int> toolkit_keys_down() {
    std::vector<int> out;
    const ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
      if (io.KeysDown[k]) out.push_back(k);
    return out;
  }
  // A chat line opened now takes "abc" typed key by key once its field holds
  // the keyboard, and keeps it (a key the toolkit thinks down would make the
  // field let go); nothing of it acts in the world.
  void a_line_opened_next_keeps_abc() {
    ClientApp& app = *app_;
    app.input_routing.chat.input_text.clear();
    const bool book = app.field_book.open;
    routed_frame(typed_line("\n"));
    idle();
    ASSERT_TRUE(line_field_holds_keyboard());
    for (const char* c : {"a", "b", "c"}) routed_frame(typed_line(c));
    idle();
    EXPECT_EQ(line(), "abc");
    EXPECT_TRUE(line_field_holds_keyboard());
    EXPECT_EQ(app.field_book.open, book) << "b opened the Field Book";
    close_chat_input(app.input_routing.chat, app.gui_focus);
    idle();
  }
  // What the client sent, by type.
  std::vector<std::string> sent_types() {
    std::vector<std::string> out;
    if (!app_->relay_session) return out;
    for (const ClientWsMsg& m : app_->relay_session->queue.take_all())
      std::visit([&](const auto& x) { out.emplace_back(x.tag); }, m);
    return out;
  }
  void go_online() {
    ClientApp& app = *app_;
    app.account.signed_in = true;
    app.relay_session = RelaySessionHandle{RelayCommandQueue{}, RelayStopSignal{}, next_relay_generation()};
    app.relay.link.connected = true;
    app.relay.link.state_received = true;
    app.chat_deck->online = true;
    idle();
    (void)sent_types();
  }

};

// [SECTION] The chat line's keys

// Enter held: the press that opens the line leaves it open and empty, and
// the press that sends a line sends it once and leaves the line closed; the
// repeats neither send the empty line nor open it again.
TEST_F(HeldKeyConsumers, EnterHeldOpensOrSendsOnce) {
  ClientApp& app = enter_world();
  for (const int repeats : {1, 2, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} repeats", repeats));
    hold(SDLK_RETURN, nullptr, repeats);
    EXPECT_TRUE(chat_focused()) << "the Enter that opened the line closed it again";
    routed_frame(typed_line("hi"));
    idle();
    ASSERT_EQ(line(), "hi");
    const std::size_t lines = app.chat_deck->lines.size();
    hold(SDLK_RETURN, nullptr, repeats);
    EXPECT_EQ(app.chat_deck->lines.size(), lines + 1) << "the line went out once";
    EXPECT_FALSE(chat_focused()) << "the Enter that sent the line opened it again";
    if (chat_focused()) {
      close_chat_input(app.input_routing.chat, app.gui_focus);
      idle();
    }
  }
}

// R held with someone to reply to: the line opens with the tell to them,
// and R's repeats type nothing into it.
TEST_F(HeldKeyConsumers, ReplyKeyHeldTypesNothingIntoTheLine) {
  ClientApp& app = enter_world();
  app.chat_deck->reply_alias = "Kes";
  hold(SDLK_r, "r", 6);
  EXPECT_TRUE(chat_focused());
  EXPECT_EQ(line(), "/tell kes ");
  routed_frame(typed_line("hi"));
  idle();
  EXPECT_EQ(line(), "/tell kes hi");
}

// Escape held in the chat line: the press closes the line, and its repeats
// close none of the windows behind it.
TEST_F(HeldKeyConsumers, EscapeHeldInTheLineClosesOnlyTheLine) {
  ClientApp& app = enter_world();
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Bio;
  app.inspect_target_alias = "night_owl";
  app.inspect_window_open = true;
  idle();
  routed_frame({key_event(SDLK_RETURN, true), key_event(SDLK_RETURN, false)});
  idle();
  ASSERT_TRUE(chat_focused());
  hold(SDLK_ESCAPE, nullptr, 6);
  EXPECT_FALSE(chat_focused());
  EXPECT_TRUE(app.inspect_window_open);
  EXPECT_TRUE(app.sheet->character_window_open);
}

// "/" and what is typed after it in one frame: the line holds it all and
// no letter acts in the world.
TEST_F(HeldKeyConsumers, LettersAfterTheSlashInItsFrameAreTheLines) {
  ClientApp& app = enter_world();
  app.chat_deck->reply_alias = "Kes";
  app.world->target = target::SelfOperator{};
  idle();
  const std::size_t lines = app.chat_deck->lines.size();
  routed_frame(typed_line("/hail gr"));
  idle();
  EXPECT_EQ(line(), "/hail gr");
  EXPECT_EQ(app.chat_deck->lines.size(), lines) << "a letter wrote to the log (hail, consider)";
  EXPECT_EQ(app.world->auto_run_mode, 0) << "g started the glide";
}

// [SECTION] The game windows' keys

// E held in the corpse loot takes its last item; the window closes, and the
// repeats that follow are not the character window's (which would open the
// selected bag).
TEST_F(HeldKeyConsumers, EHeldInTheLootIsNotTheInventorysWhenTheLootCloses) {
  ClientApp& app = enter_world();
  app.sheet->general[0] = item_from_key("reinforced_field_pack", 1);
  app.sheet->selection = {InventoryArea::General, 0};
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Inventory;
  corpse_in_reach(app, true);
  app.world->corpses.back().items = {"snake_scales"};
  idle();
  routed_frame(typed_line("e"));
  idle();
  ASSERT_TRUE(app.world_actions.loot.open);
  ASSERT_EQ(app.input_routing.key_pane, std::optional<u8>(1));
  const std::optional<u8> bag = app.sheet->open_bag;
  routed_frame(down(SDLK_e, "e"));
  EXPECT_FALSE(app.world_actions.loot.open) << "the last item was taken";
  for (int i = 0; i < 6; ++i) {
    routed_frame(repeat(SDLK_e, "e"));
    EXPECT_EQ(app.sheet->open_bag, bag) << "the loot's E acted in the character window, repeat " << i;
  }
  routed_frame({key_event(SDLK_e, false)});
  idle();
  EXPECT_EQ(app.sheet->open_bag, bag);
  // A press of its own in the character window is the window's (U, as the
  // emptied corpse in reach keeps E for the world).
  routed_frame(typed_line("u"));
  EXPECT_NE(app.sheet->open_bag, bag);
}

// [SECTION] Held keys through the SDL layer: whoever reads the repeats, the
// toolkit sees every release of a press it saw

// A text field and the windows open behind it.
enum class HeldIn : u8 { ChatLine, Bio, TradeCoin, MacroLabel };

// Escape held in each text field: the press makes the field let go (a coin
// field's toolkit gives back its amount), the repeats close nothing behind
// it and end no trade; once released the toolkit holds no key down, and a
// chat line opened next keeps what is typed into it.
TEST_F(HeldKeyConsumers, EscapeHeldInAFieldClosesNothingBehindIt) {
  struct Row {
    const char* name;
    HeldIn field;
  };
  const Row rows[] = {{"chat line", HeldIn::ChatLine},
                      {"BIO", HeldIn::Bio},
                      {"trade coin field", HeldIn::TradeCoin},
                      {"macro editor's label", HeldIn::MacroLabel}};
  ClientApp& app = enter_world();
  go_online();
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;  // an Escape the toolkit sees ends a field's edit
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  const WidgetId coin = widget_id("quorvalen_trade_coin_in/vesp");
  for (const Row& row : rows) {
    for (const int repeats : {1, 6}) {
      SCOPED_TRACE(fmt::format("{}, {} repeats", row.name, repeats));
      app.inspect_target_alias = "night_owl";
      app.inspect_window_open = true;
      app.world_actions.ledger.open = true;
      app.sheet->character_window_open = true;
      app.sheet->character_tab = row.field == HeldIn::Bio ? CharacterTab::Bio : CharacterTab::Inventory;
      if (row.field == HeldIn::TradeCoin) apply_trade_state(app, server_msg::TradeState{.peer_alias = "Kes"});
      if (row.field == HeldIn::MacroLabel) open_vifs_editor_on(app, 2);
      idle();
      switch (row.field) {
        case HeldIn::ChatLine: routed_frame(typed_line("\n")); break;
        case HeldIn::Bio: app.gui_focus.request_focus(kBioTextFieldId); break;
        case HeldIn::TradeCoin: app.gui_focus.request_focus(coin); break;
        case HeldIn::MacroLabel: app.gui_focus.request_focus(kHotbarFocusId); break;
      }
      idle();
      ASSERT_TRUE(app.gui_focus.wants_keyboard());
      if (row.field == HeldIn::TradeCoin) ASSERT_TRUE(trade_coin_input_focused(app));
      (void)sent_types();
      hold(SDLK_ESCAPE, nullptr, repeats);
      EXPECT_FALSE(app.gui_focus.wants_keyboard()) << "the field kept the keyboard";
      EXPECT_TRUE(app.inspect_window_open);
      EXPECT_TRUE(app.world_actions.ledger.open);
      EXPECT_TRUE(app.sheet->character_window_open);
      if (row.field == HeldIn::TradeCoin) EXPECT_TRUE(app.trade.open);
      EXPECT_EQ(sent_types(), std::vector<std::string>{});
      EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
      if (row.field == HeldIn::MacroLabel) app.macros.editor.reset();
      if (row.field == HeldIn::TradeCoin) {
        app.trade = {};
        app.sheet->trade_open = false;
      }
      app.inspect_window_open = false;
      app.world_actions.ledger.open = false;
      app.sheet->character_window_open = false;
      idle();
      a_line_opened_next_keeps_abc();
    }
  }
}

// Enter held to send a line while the pals drawer is open on a pal request:
// the line goes out once, and the repeats are the line's: the request is
// neither accepted nor is a tell opened.
TEST_F(HeldKeyConsumers, EnterHeldToSendIsNotThePalsDrawers) {
  ClientApp& app = enter_world();
  go_online();
  for (const int repeats : {1, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} repeats", repeats));
    app.pals.drawer_open = false;
    idle();
    routed_frame(typed_line("\n"));
    idle();
    routed_frame(typed_line("hi"));
    idle();
    ASSERT_EQ(line(), "hi");
    app.pals.incoming = {"kes"};
    app.pals.selected = 0;
    app.pals.drawer_open = true;
    idle(20);  // the drawer slides out
    (void)sent_types();
    hold(SDLK_RETURN, nullptr, repeats);
    idle();
    EXPECT_EQ(sent_types(), std::vector<std::string>{"chat"});
    EXPECT_EQ(app.pals.incoming, std::vector<std::string>{"kes"});
    EXPECT_FALSE(chat_focused()) << "a tell was opened";
    EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
  }
  app.pals.drawer_open = false;
  idle(20);
  a_line_opened_next_keeps_abc();
}

// R held with someone to reply to, its letters coming right after each
// key-down, before it, or a frame later: the line holds the tell to them
// and no "r" of the repeats.
TEST_F(HeldKeyConsumers, ReplyKeyHeldTypesNothingWhenEverItsLettersCome) {
  enum class Letters : u8 { After, Before, FrameLater };
  ClientApp& app = enter_world();
  for (const Letters when : {Letters::After, Letters::Before, Letters::FrameLater}) {
    for (const int repeats : {1, 5}) {
      SCOPED_TRACE(fmt::format("letters {}, {} repeats",
                               when == Letters::After ? "after" : when == Letters::Before ? "before" : "a frame later",
                               repeats));
      app.chat_deck->reply_alias = "Kes";
      idle();
      // The key-down of each frame: the press, then the repeats.
      for (int i = 0; i <= repeats; ++i) {
        const SDL_Event key = i == 0 ? key_event(SDLK_r, true) : repeat_event(SDLK_r);
        std::vector<SDL_Event> events;
        if (when == Letters::Before) events = {text_event("r"), key};
        else if (when == Letters::After) events = {key, text_event("r")};
        else if (i == 0) events = {key};
        else events = {text_event("r"), key};
        routed_frame(events);
      }
      std::vector<SDL_Event> up = {key_event(SDLK_r, false)};
      if (when == Letters::FrameLater) up.insert(up.begin(), text_event("r"));
      routed_frame(up);
      idle();
      EXPECT_EQ(line(), "/tell kes ");
      EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
      routed_frame(typed_line("abc"));
      idle();
      EXPECT_EQ(line(), "/tell kes abc");
      close_chat_input(app.input_routing.chat, app.gui_focus);
      idle();
    }
  }
  a_line_opened_next_keeps_abc();
}

// E held by a corpse opens its loot; Enter pressed while E is still held
// opens the chat line, and the E's repeats type nothing into it.
TEST_F(HeldKeyConsumers, EHeldThenEnterTypesNoEIntoTheLine) {
  ClientApp& app = enter_world();
  corpse_in_reach(app, true);
  idle();
  routed_frame(down(SDLK_e, "e"));
  ASSERT_TRUE(app.world_actions.loot.open);
  for (int i = 0; i < 3; ++i) routed_frame(repeat(SDLK_e, "e"));
  std::vector<SDL_Event> frame = repeat(SDLK_e, "e");
  frame.push_back(key_event(SDLK_RETURN, true));
  frame.push_back(key_event(SDLK_RETURN, false));
  for (const SDL_Event& e : repeat(SDLK_e, "e")) frame.push_back(e);
  routed_frame(frame);
  for (int i = 0; i < 5; ++i) routed_frame(repeat(SDLK_e, "e"));
  routed_frame({key_event(SDLK_e, false)});
  idle();
  EXPECT_TRUE(chat_focused());
  EXPECT_EQ(line(), "");
  EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
  close_chat_input(app.input_routing.chat, app.gui_focus);
  idle();
  a_line_opened_next_keeps_abc();
}

}  // namespace
}  // namespace talvo::test::held_keys
