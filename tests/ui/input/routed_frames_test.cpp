// Real ImGui frames over a ClientApp, fed through the input layer: SDL
// events become the frame's input, the client routes it, and only what is
// left reaches ImGui. A text field of the test shows what ImGui received.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>

#include <fmt/format.h>

#include <imgui_internal.h>

#include "client/chat/chat_deck.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "client/input/chat_focus.hpp"
#include "client/inventory/merchant_rules.hpp"
#include "client/session/relay_control.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/input/imgui_feed.hpp"
#include "ui/input/sdl_input.hpp"
#include "ui/input/routed_frame_support.hpp"
#include "ui/ui_test_support.hpp"
#include "ui/windows/exchange_windows.hpp"

namespace talvo::test {
namespace {

constexpr WidgetId kField = widget_id("test_text_field");

class RoutedFrames : public UiFrameTest {
 protected:
  // One frame: events routed, the rest fed, the client's frame plus a text
  // field of the test.
  void routed_frame(const std::vector<SDL_Event>& events) {
    ClientApp& app = *app_;
    routed_client_frame(app, carry_, feed_, events);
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
  // Frames with no new events: at least `frames`, and on while events a
  // frame left wait (the window's loop draws again at once for them).
  void settle(int frames = 2) {
    for (int i = 0; i < frames || (feed_.events_left() && i < 4096); ++i) routed_frame({});
  }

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
  // The key after the Escape waits for the next frame: the Escape changed
  // who types.
  routed_frame(events);
  EXPECT_TRUE(app.inspect_window_open);  // the field took the Escape
  EXPECT_FALSE(field_active());
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]);
  routed_frame({});
  EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_A]);
  EXPECT_STREQ(buffer_, "x");
  // The same frame again, the field left: the Escape is the inspect
  // window's, and still never the toolkit's.
  routed_frame(events);
  EXPECT_FALSE(app.inspect_window_open);
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]);
  routed_frame({});
  EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_A]);
}

// Escape in a trade coin field lets the keyboard go and keeps the typed
// amount, as any field does: the toolkit never sees it (its own Escape
// would give back the amount held before, another offer); the trade stays.
TEST_F(RoutedFrames, EscapeInATradeCoinFieldKeepsTheTypedAmount) {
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
  ASSERT_NE(before, "7");
  routed_frame(typed(SDLK_ESCAPE));
  routed_frame({});
  EXPECT_EQ(app.trade.coin_texts[2], "7");
  EXPECT_FALSE(trade_coin_input_focused(app));
  EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]);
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
  app.frame_input = collect_input_frame(feed_.with_left(h), carry_);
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

// [SECTION] Windows that open on their own

// A focused text field and how to read it.
enum class Field : u8 { ChatLine, Bio, TradeCoin, MacroLabel };

// What opens a window without the operator asking, as the relay's message
// or the world's event does, and the window it opens.
struct Opener {
  const char* name;
  const char* window;
  std::function<void(ClientApp&, int)> open;
};

// An XP gain to level 2 without a class, offline: the class choice is due.
void open_class_choice(ClientApp& app) {
  app.sheet->level = 2;
  app.sheet->class_id = ClassId::None;
}

// Standing at the Red Pyramid, inside the Hall, where the prompt stays open.
void open_portal_prompt(ClientApp& app) {
  app.world->avatar_x = 52.0f;
  app.world->avatar_z = 167.0f;
  app.world_actions.arena_portal_prompt = true;
}

const std::vector<Opener>& openers() {
  static const std::vector<Opener> all = {
      {"trade (with the character window)", "##quorvalen_player_trade",
       [](ClientApp& app, int) { apply_trade_state(app, server_msg::TradeState{.peer_alias = "Kes"}); }},
      {"corpse loot", "##quorvalen_corpse_loot",
       [](ClientApp& app, int n) {
         apply_corpse_opened(app, server_msg::CorpseOpened{.corpse_id = 40u + static_cast<u64>(n),
                                                           .corpse_name = "kes",
                                                           .items = {"snake_scales"}});
       }},
      {"ledger", "##quorvalen_hmg_ledger", [](ClientApp& app, int) { app.world_actions.ledger.open = true; }},
      {"merchant", "##quorvalen_merchant",
       [](ClientApp& app, int) {
         app.world->avatar_x = KRAA_VEK_PLACE.x;
         app.world->avatar_z = KRAA_VEK_PLACE.z + 3.0f;
         app.world_actions.merchant.trader = Trader::KraaVek;
         app.sheet->merchant_open = true;
       }},
      {"inspect", "quorvalen_peer_inspect",
       [](ClientApp& app, int) { apply_inspect_result(app, server_msg::InspectResult{.alias = "Kes", .level = 3}); }},
      {"resurrection prompt", "##quorvalen_resurrection_prompt",
       [](ClientApp& app, int n) {
         apply_resurrection_offer(app, server_msg::ResurrectionOffer{.caster_name = "Kes",
                                                                     .corpse_id = 70u + static_cast<u64>(n),
                                                                     .exp_restore_pct = 50});
       }},
      {"group invitation", "##quorvalen_party_invite_prompt",
       [](ClientApp& app, int) { apply_party_invite_received(app, server_msg::PartyInviteReceived{"Kes"}); }},
      {"class choice", "##quorvalen_class_choice", [](ClientApp& app, int) { open_class_choice(app); }},
      {"arena portal prompt", "##quorvalen_arena_portal_prompt", [](ClientApp& app, int) { open_portal_prompt(app); }},
  };
  return all;
}

std::string lowered(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class WindowsOpeningOnTheirOwn : public RoutedFrames {
 protected:
  void enter_world() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    routed_frame({});
    routed_frame({});
  }
  static bool shown(const char* window) {
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w != nullptr && w->WasActive && !w->Hidden;
  }
  // Everything the openers opened goes; the field's own window stays.
  void close_all(Field f) {
    ClientApp& app = *app_;
    release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
    app.gui_focus.surrender_focus();
    app.trade = {};
    app.sheet->trade_open = false;
    app.world_actions.loot = {};
    app.world_actions.ledger = {};
    app.sheet->merchant_open = false;
    app.inspect_window_open = false;
    app.world_actions.resurrection_offer.reset();
    app.pending_party_invite.reset();
    app.sheet->class_id = ClassId::Guardian;
    app.world_actions.arena_portal_prompt = false;
    app.sheet->character_window_open = false;
    if (f == Field::Bio) {
      app.sheet->character_window_open = true;
      app.sheet->character_tab = CharacterTab::Bio;
    }
    if (f == Field::TradeCoin) {
      app.sheet->coins = 10'000'000;  // the purse allows what is typed
      start_artisan_trade(app, false);
    }
    routed_frame({});
    routed_frame({});
  }
  WidgetId field_id(Field f) const {
    switch (f) {
      case Field::ChatLine: return kChatInputId;
      case Field::Bio: return kBioTextFieldId;
      case Field::TradeCoin: return widget_id("quorvalen_trade_coin_in/vesp");
      case Field::MacroLabel: return kHotbarFocusId;
    }
    return 0;
  }
  std::string field_text(Field f) const {
    const ClientApp& app = *app_;
    switch (f) {
      case Field::ChatLine: return app.input_routing.chat.input_text;
      case Field::Bio: return app.sheet->bio;
      case Field::TradeCoin: return app.trade.coin_texts[2];
      case Field::MacroLabel: return app.macros.editor ? app.macros.editor->working.label : std::string();
    }
    return {};
  }
  void focus(Field f) {
    ClientApp& app = *app_;
    if (f == Field::ChatLine) {
      app.input_routing.chat.input_text.clear();
      routed_frame(typed(SDLK_RETURN));
    } else {
      if (f == Field::Bio) app.sheet->bio.clear();
      if (f == Field::MacroLabel) app.macros.editor->working.label.clear();
      app.gui_focus.request_focus(field_id(f));
    }
    routed_frame({});
    routed_frame({});
    ASSERT_TRUE(app.gui_focus.has_focus(field_id(f)));
  }

  // For each opener: the field holds the keyboard, the window opens, and
  // the keys typed after it are the field's: G (glide), I (inventory) and
  // a digit (a macro) start nothing.
  void every_opener_leaves_the_keyboard_with(Field f) {
    ClientApp& app = *app_;
    const bool digits = f == Field::TradeCoin;
    int n = 0;
    for (const Opener& o : openers()) {
      const std::string_view window = o.window;
      if (f == Field::TradeCoin && window == "##quorvalen_player_trade") continue;
      // The class choice stops the macro windows: the editor's field is not
      // drawn while it is up.
      if (f == Field::MacroLabel && window == "##quorvalen_class_choice") continue;
      SCOPED_TRACE(o.name);
      close_all(f);
      focus(f);
      routed_frame(typed(digits ? SDLK_1 : SDLK_a, digits ? "1" : "a"));
      o.open(app, n++);
      routed_frame({});
      routed_frame({});
      ASSERT_TRUE(shown(o.window));
      const u8 glide = app.world->auto_run_mode;
      const bool inventory = app.sheet->character_window_open;
      for (auto [key, text] : {std::pair{SDLK_g, "g"}, {SDLK_i, "i"}, {SDLK_2, "2"}}) routed_frame(typed(key, text));
      EXPECT_TRUE(app.gui_focus.has_focus(field_id(f)));
      EXPECT_NE(lowered(field_text(f)).find(digits ? "12" : "agi2"), std::string::npos) << field_text(f);
      EXPECT_EQ(app.world->auto_run_mode, glide);
      EXPECT_EQ(app.sheet->character_window_open, inventory);
      EXPECT_TRUE(shown(o.window));
    }
  }
};

TEST_F(WindowsOpeningOnTheirOwn, LeaveTheKeyboardWithTheChatLine) {
  enter_world();
  every_opener_leaves_the_keyboard_with(Field::ChatLine);
}

TEST_F(WindowsOpeningOnTheirOwn, LeaveTheKeyboardWithTheBioField) {
  enter_world();
  every_opener_leaves_the_keyboard_with(Field::Bio);
}

TEST_F(WindowsOpeningOnTheirOwn, LeaveTheKeyboardWithTheTradeCoinField) {
  enter_world();
  every_opener_leaves_the_keyboard_with(Field::TradeCoin);
}

TEST_F(WindowsOpeningOnTheirOwn, LeaveTheKeyboardWithTheMacroEditorsField) {
  enter_world();
  open_vifs_editor_on(*app_, 2);
  ASSERT_TRUE(app_->macros.editor.has_value());
  every_opener_leaves_the_keyboard_with(Field::MacroLabel);
}

// [SECTION] World letters under a prompt that holds the keyboard

// What the world's letters change, read between frames.
struct WorldMark {
  f32 x = 0.0f, z = 0.0f;
  u8 glide = 0;
  bool auto_attack = false, sitting = false, ducking = false;
  bool character_window = false;
  CharacterTab tab = CharacterTab::Inventory;
  InventorySelection selection;
  std::size_t lines = 0;
  std::string input;
  bool chat_focus = false;
  std::optional<WorldTarget> target;
  bool operator==(const WorldMark&) const = default;
};

std::ostream& operator<<(std::ostream& os, const WorldMark& m) {
  return os << "at " << m.x << "," << m.z << " glide " << int(m.glide) << " attack " << m.auto_attack << " sit "
            << m.sitting << " duck " << m.ducking << " window " << m.character_window << " tab " << int(m.tab)
            << " selection " << int(m.selection.index) << " lines " << m.lines << " input '" << m.input << "' chat "
            << m.chat_focus << " target " << m.target.has_value();
}

// A prompt that comes up on its own and holds the keyboard while it is up;
// `place` stands the avatar where the prompt stays open.
struct HeldPrompt {
  const char* name;
  const char* window;
  std::function<void(ClientApp&)> place;
  std::function<void(ClientApp&)> open;
};

const std::vector<HeldPrompt>& held_prompts() {
  static const std::vector<HeldPrompt> all = {
      {"class choice", "##quorvalen_class_choice", [](ClientApp&) {}, open_class_choice},
      {"arena portal prompt", "##quorvalen_arena_portal_prompt",
       [](ClientApp& app) {
         app.world->avatar_x = 52.0f;
         app.world->avatar_z = 167.0f;
       },
       open_portal_prompt},
  };
  return all;
}

// A letter of the world and what it does with nothing up; `setup` gives it
// something to act on.
struct WorldLetter {
  SDL_Keycode key;
  const char* text;
  const char* does;
  std::function<void(ClientApp&)> setup;
};

const std::vector<WorldLetter>& world_letters() {
  const auto target_self = [](ClientApp& app) { app.world->target = target::SelfOperator{}; };
  static const std::vector<WorldLetter> all = {
      {SDLK_c, "c", "consider", target_self},
      {SDLK_g, "g", "glide", nullptr},
      {SDLK_h, "h", "hail", nullptr},
      {SDLK_i, "i", "inventory", nullptr},
      {SDLK_l, "l", "interact with the target", target_self},
      {SDLK_r, "r", "reply", [](ClientApp& app) { app.chat_deck->reply_alias = "Kes"; }},
      {SDLK_k, "k", "skills", nullptr},
      {SDLK_m, "m", "skills", nullptr},
      {SDLK_q, "q", "auto-attack", target_self},
      {SDLK_x, "x", "sit", nullptr},
      {SDLK_z, "z", "duck", nullptr},
      {SDLK_w, "w", "forward", nullptr},
      {SDLK_j, "j", "the open inventory's selection",
       [](ClientApp& app) {
         app.sheet->character_window_open = true;
         app.sheet->character_tab = CharacterTab::Inventory;
         app.sheet->selection = {InventoryArea::General, 0};
       }},
  };
  return all;
}

class WorldLettersUnderAPrompt : public WindowsOpeningOnTheirOwn {
 protected:
  WorldMark mark() const {
    const ClientApp& app = *app_;
    const VectorWorld& w = app.world;
    return {w.avatar_x,
            w.avatar_z,
            w.auto_run_mode,
            w.auto_attack,
            w.sitting,
            w.ducking,
            app.sheet->character_window_open,
            app.sheet->character_tab,
            app.sheet->selection,
            app.chat_deck->lines.size(),
            app.input_routing.chat.input_text,
            chat_has_keyboard_focus(app.chat_deck, app.input_routing.chat, app.gui_focus),
            w.target};
  }
  // Nothing up, the avatar standing still, no target, an empty chat line.
  void reset() {
    ClientApp& app = *app_;
    close_all(Field::ChatLine);
    VectorWorld& w = app.world;
    w.auto_run_mode = 0;
    w.auto_run = false;
    w.auto_attack = false;
    w.sitting = false;
    w.ducking = false;
    w.target.reset();
    app.chat_deck->reply_alias.reset();
    app.input_routing.chat.input_text.clear();
  }
  // The letter held for a frame, as a hand presses it; the mark before and
  // after.
  std::pair<WorldMark, WorldMark> press_letter(const WorldLetter& l) {
    routed_frame({});
    routed_frame({});
    const WorldMark before = mark();
    routed_frame({key_event(l.key, true), text_event(l.text)});
    routed_frame({});
    routed_frame({key_event(l.key, false)});
    routed_frame({});
    return {before, mark()};
  }
};

// Under the class choice and the arena portal prompt every letter of the
// world does nothing, as each does something with the prompt away.
TEST_F(WorldLettersUnderAPrompt, DoNothing) {
  enter_world();
  ClientApp& app = *app_;
  for (const HeldPrompt& p : held_prompts()) {
    for (const WorldLetter& l : world_letters()) {
      SCOPED_TRACE(fmt::format("{}: {} ({})", p.name, l.text, l.does));
      reset();
      p.place(app);
      if (l.setup) l.setup(app);
      const auto [free_before, free_after] = press_letter(l);
      ASSERT_NE(free_after, free_before) << "the letter does nothing with the prompt away";
      reset();
      p.place(app);
      p.open(app);
      if (l.setup) l.setup(app);
      const auto [before, after] = press_letter(l);
      ASSERT_TRUE(shown(p.window));
      EXPECT_EQ(after, before);
    }
  }
}

// [SECTION] A held key stays with whoever took its press

InventoryItem make_item(std::string_view key, u32 count = 1) {
  ItemSlot item = item_from_key(key, count);
  EXPECT_TRUE(item.has_value()) << key;
  return item ? *item : InventoryItem{};
}

// Everything a trade or a take changes, read between frames.
struct Belongings {
  i64 coins = 0;
  std::vector<std::string> packs;  // "key x count" per general slot, "-" for none
  bool cursor = false;
  std::size_t corpse_items = 0;
  bool operator==(const Belongings&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Belongings& b) {
  os << b.coins << " coins, cursor " << b.cursor << ", corpse items " << b.corpse_items << ", packs";
  for (const std::string& p : b.packs) os << " " << p;
  return os;
}

// What the client sent, by type.
std::vector<std::string> sent_types(ClientApp& app) {
  std::vector<std::string> out;
  if (!app.relay_session) return out;
  for (const ClientWsMsg& m : app.relay_session->queue.take_all())
    std::visit([&](const auto& x) { out.emplace_back(x.tag); }, m);
  return out;
}

class HeldKeys : public RoutedFrames {
 protected:
  ClientApp& enter(bool online) {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    if (online) {
      app.account.signed_in = true;
      app.relay_session = RelaySessionHandle{RelayCommandQueue{}, RelayStopSignal{}, next_relay_generation()};
      app.relay.link.connected = true;
    }
    app.sheet->coins = 100000;
    app.sheet->general[0] = make_item("snake_scales", 5);
    routed_frame({});
    routed_frame({});
    (void)sent_types(app);
    return app;
  }
  Belongings belongings() const {
    const ClientApp& app = *app_;
    Belongings b{app.sheet->coins, {}, app.sheet->cursor.has_value(), 0};
    for (const ItemSlot& s : app.sheet->general)
      b.packs.push_back(s ? fmt::format("{} x {}", s->id_key, s->count) : "-");
    for (const WorldCorpse& c : app.world->corpses)
      b.corpse_items += static_cast<std::size_t>(std::ranges::count_if(c.items, [](const auto& k) { return k.has_value(); }));
    return b;
  }
  void press_e() { routed_frame({key_event(SDLK_e, true), text_event("e")}); }
  // One auto-repeat of the held E per frame, with the letter it types.
  void repeat_e(int frames) {
    for (int i = 0; i < frames; ++i) routed_frame({repeat_event(SDLK_e), text_event("e")});
  }
  void release_e() {
    routed_frame({key_event(SDLK_e, false)});
    routed_frame({});
  }
};

// E held by the trader or a corpse: the press opens the window, and the
// repeats that arrive while it is up neither trade, take, nor greet or open
// again. Online, the relay hears the greeting or the opening once.
TEST_F(HeldKeys, TheEThatOpensAWindowDoesNothingMoreWhileHeld) {
  enum class Opens : u8 { TraderBuy, TraderSell, Corpse };
  for (const bool online : {false, true}) {
    for (const Opens what : {Opens::TraderBuy, Opens::TraderSell, Opens::Corpse}) {
      SCOPED_TRACE(fmt::format("{}, {}", online ? "online" : "offline",
                               what == Opens::Corpse ? "corpse" : what == Opens::TraderBuy ? "BUY tab" : "SELL tab"));
      ClientApp& app = enter(online);
      if (what == Opens::Corpse) {
        corpse_in_reach(app, !online);
      } else {
        app.world->avatar_x = KRAA_VEK_PLACE.x;
        app.world->avatar_z = KRAA_VEK_PLACE.z + 3.0f;
        app.world_actions.merchant.tab = what == Opens::TraderBuy ? MERCHANT_TAB_BUY : MERCHANT_TAB_SELL;
      }
      routed_frame({});
      const Belongings before = belongings();
      press_e();
      if (what == Opens::Corpse && online) {
        EXPECT_EQ(sent_types(app), std::vector<std::string>{"open_corpse"});
        apply_corpse_opened(app, server_msg::CorpseOpened{.corpse_id = 31, .corpse_name = "desert_snake",
                                                          .items = {"snake_scales", "snake_egg"}});
      } else if (online) {
        EXPECT_EQ(sent_types(app), std::vector<std::string>{"request_merchant_stock"});
      }
      const bool trader = what != Opens::Corpse;
      ASSERT_TRUE(trader ? app.sheet->merchant_open : app.world_actions.loot.open);
      repeat_e(20);
      EXPECT_EQ(belongings(), before);
      EXPECT_EQ(sent_types(app), std::vector<std::string>{});
      EXPECT_TRUE(trader ? app.sheet->merchant_open : app.world_actions.loot.open);
      release_e();
      EXPECT_EQ(belongings(), before);
      EXPECT_EQ(sent_types(app), std::vector<std::string>{});
      if (!trader) continue;
      // Pressed inside the open window, the held E is the window's: the
      // press and each of its repeats trade.
      press_e();
      repeat_e(3);
      release_e();
      if (online && what == Opens::TraderSell) {
        // The slot sold waits for the relay's answer: the repeats are refused.
        EXPECT_EQ(sent_types(app), std::vector<std::string>{"merchant_sell"});
      } else if (online) {
        EXPECT_EQ(sent_types(app), std::vector<std::string>(4, "merchant_buy"));
      } else if (what == Opens::TraderBuy) {
        EXPECT_EQ(app.sheet->coins, 100000 - 4 * 13);  // four Micro-Darts
      } else {
        EXPECT_EQ(belongings().packs[0], "snake_scales x 1");
      }
      EXPECT_TRUE(app.sheet->merchant_open);
    }
  }
}

// A key the world was using when a window opened (D turning the avatar)
// does nothing in the window while it stays held: the window reads the
// presses made in it.
TEST_F(HeldKeys, AKeyHeldBeforeAWindowOpenedIsNotTheWindows) {
  ClientApp& app = enter(false);
  app.sheet->general[0] = make_item("snake_scales", 5);
  app.sheet->selection = {InventoryArea::General, 0};
  routed_frame({key_event(SDLK_d, true), text_event("d")});
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Inventory;
  routed_frame({});
  for (int i = 0; i < 5; ++i) routed_frame({repeat_event(SDLK_d), text_event("d")});
  EXPECT_EQ(belongings().packs[0], "snake_scales x 5");
  routed_frame({key_event(SDLK_d, false)});
  routed_frame(typed(SDLK_d, "d"));  // a press of its own destroys
  EXPECT_EQ(belongings().packs[0], "-");
}

// With the character window open, E by something the world can act on is
// the world's: the selected pack item (here a bag, which E would open) is
// left alone. With nothing on offer, E is the inventory's.
TEST_F(HeldKeys, EByAnInteractionIsTheWorldsWithTheCharacterWindowOpen) {
  struct Offer {
    const char* name;
    std::function<void(ClientApp&)> place;
    std::function<bool(const ClientApp&)> acted;
  };
  const auto stand_at = [](f32 x, f32 z) {
    return [x, z](ClientApp& app) {
      app.world->avatar_x = x;
      app.world->avatar_z = z;
    };
  };
  const auto targets = [](WorldTarget t) {
    return [t](const ClientApp& app) { return app.world->target == t; };
  };
  const std::vector<Offer> offers = {
      {"Kraa'Vek", stand_at(KRAA_VEK_PLACE.x, KRAA_VEK_PLACE.z + 3.0f),
       [](const ClientApp& app) { return app.sheet->merchant_open && app.world_actions.merchant.trader == Trader::KraaVek; }},
      {"Kael'Zir", stand_at(KAEL_ZIR_PLACE.x, KAEL_ZIR_PLACE.z + 3.0f),
       [](const ClientApp& app) { return app.sheet->merchant_open && app.world_actions.merchant.trader == Trader::KaelZir; }},
      {"a corpse of the sandbox", [](ClientApp& app) { corpse_in_reach(app, true); },
       [](const ClientApp& app) { return app.world_actions.loot.open; }},
      {"a ground item of the sandbox",
       [](ClientApp& app) {
         app.world->avatar_x = 30.0f;
         app.world->avatar_z = 30.0f;
         GroundItem g;
         g.id_key = "snake_egg";
         g.ground_id = 77;
         g.x = 31.0f;
         g.z = 30.0f;
         g.sandbox_made = true;
         app.world->ground_items.push_back(g);
       },
       [](const ClientApp& app) { return app.world->ground_items.empty(); }},
      {"Emissary Vael'Kor", stand_at(55.0f, 139.0f), targets(target::EmissaryVaelKor{})},
      {"Ascetic Vael'Thun", stand_at(43.8f, 142.0f), targets(target::AsceticVaelThun{})},
      {"the arena portal", stand_at(52.0f, 167.0f),
       [](const ClientApp& app) { return app.world_actions.arena_portal_prompt; }},
      {"a plaque", stand_at(44.0f, 152.0f), [](const ClientApp& app) { return app.world_actions.ledger.open; }},
      {"a skiff to board",
       [](ClientApp& app) {
         app.world->avatar_x = app.world->piloted_skiff.x + 1.0f;
         app.world->avatar_z = app.world->piloted_skiff.z;
       },
       [](const ClientApp& app) { return app.world->piloting; }},
  };
  for (const Offer& o : offers) {
    SCOPED_TRACE(o.name);
    ClientApp& app = enter(false);
    app.sheet->general[0] = make_item("reinforced_field_pack");
    app.sheet->selection = {InventoryArea::General, 0};
    app.sheet->character_window_open = true;
    app.sheet->character_tab = CharacterTab::Inventory;
    o.place(app);
    routed_frame({});
    routed_frame({});
    ASSERT_TRUE(app.sheet->inventory_focus);
    ASSERT_FALSE(o.acted(app));
    const std::optional<u8> bag = app.sheet->open_bag;
    routed_frame(typed(SDLK_e, "e"));
    routed_frame({});
    EXPECT_TRUE(o.acted(app));
    EXPECT_EQ(app.sheet->open_bag, bag) << "the inventory took the E too";
  }
  // Nothing on offer: the E opens the selected bag.
  ClientApp& app = enter(false);
  app.sheet->general[0] = make_item("reinforced_field_pack");
  app.sheet->selection = {InventoryArea::General, 0};
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Inventory;
  app.world->avatar_x = 30.0f;
  app.world->avatar_z = 30.0f;
  routed_frame({});
  routed_frame({});
  routed_frame(typed(SDLK_e, "e"));
  EXPECT_EQ(app.sheet->open_bag, std::optional<u8>(0));
}

// [SECTION] Keys typed in the frame of the Enter that opens the chat line

class TypedWithTheEnter : public WorldLettersUnderAPrompt {
 protected:
  // Something for the letters to act on: a target (c, l), a reply partner
  // (r) and a corpse in reach (e), as each would with no chat line up.
  void give_the_letters_work() {
    ClientApp& app = *app_;
    app.world->avatar_x = 30.0f;
    app.world->avatar_z = 30.0f;
    app.world->target = target::SelfOperator{};
    app.chat_deck->reply_alias = "Kes";
  }
  bool line_focused() const { return app_->gui_focus.has_focus(kChatInputId) && app_->gui_focus.wants_keyboard(); }
};

// Enter and a tell typed in one frame, in two (the Enter alone first, or
// split inside the words): the chat line holds every letter, in order, and
// no letter acts in the world.
TEST_F(TypedWithTheEnter, EveryLetterLandsInTheChatLine) {
  enter_world();
  ClientApp& app = *app_;
  struct Split {
    const char* name;
    std::vector<std::string_view> frames;  // what each frame types after the Enter of the first
  };
  const std::vector<Split> splits = {
      {"one frame", {"/tell bea hi"}},
      {"the Enter alone, then the line", {"", "/tell bea hi"}},
      {"split inside the words", {"/tell b", "ea hi"}},
      {"a frame between", {"", "", "/tell bea hi"}},
      {"a word a frame", {"", "/tell", " bea", " hi"}},
      {"a slip taken back", {"/tell bew", "\ba hi"}},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(split.name);
    reset();
    give_the_letters_work();
    routed_frame({});
    routed_frame({});
    const WorldMark before = mark();
    for (std::size_t i = 0; i < split.frames.size(); ++i) {
      std::vector<SDL_Event> events;
      if (i == 0)
        for (const SDL_Event& e : typed(SDLK_RETURN)) events.push_back(e);
      for (const SDL_Event& e : typed_line(split.frames[i])) events.push_back(e);
      routed_frame(events);
    }
    settle();
    EXPECT_EQ(app.input_routing.chat.input_text, "/tell bea hi");
    EXPECT_TRUE(line_focused());
    WorldMark after = mark();
    EXPECT_EQ(after.lines, before.lines) << "a letter wrote to the log (hail, reply, consider)";
    after.input = before.input;
    after.chat_focus = before.chat_focus;
    EXPECT_EQ(after, before);
    // More typed into the focused line lands after what was typed.
    routed_frame(typed_line(" there"));
    settle(0);
    EXPECT_EQ(app.input_routing.chat.input_text, "/tell bea hi there");
  }
}

}  // namespace
}  // namespace talvo::test
