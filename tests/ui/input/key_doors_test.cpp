// Keys whose frames fall unevenly, and readers of keys outside the routing:
// what is typed does the same however the frames fall, and the toolkit
// holds no key down after its release.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "client/chat/chat_deck.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/chat_window_ops.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "ui/input/routed_frame_test.hpp"

#include <imgui_internal.h>

namespace talvo::test::key_doors {
namespace {

class KeyDoors : public RoutedFrameTest {
 protected:
  ClientApp& enter_world() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.world->avatar_x = 30.0f;
    app.world->avatar_z = 30.0f;
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    idle();
    app.gui_focus.surrender_focus();
    idle();
    return app;
  }
  bool chat_focused() const {
    return chat_has_keyboard_focus(app_->chat_deck, app_->input_routing.chat, app_->gui_focus);
  }
  std::string line() const { return app_->input_routing.chat.input_text; }
  static std::vector<int> toolkit_keys_down() {
    std::vector<int> out;
    const ImGuiIO& io = ImGui::GetIO();
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
      if (io.KeysDown[k]) out.push_back(k);
    return out;
  }
  // A key pressed and let go in the world, the Enter that opens the line
  // in the same frame, and the key's character a frame behind them.
  void key_then_enter_its_character_late(SDL_Keycode key, const char* text) {
    std::vector<SDL_Event> first = {key_event(key, true), key_event(key, false)};
    for (const SDL_Event& e : typed(SDLK_RETURN)) first.push_back(e);
    routed_frame(first);
    routed_frame({text_event(text)});
    idle();
  }
};

// The world's letter keys (glide, hail, consider, the nearest target,
// interact) act once per press: held, they act once, and the letters their
// repeats type go nowhere. A letter whose text comes a frame after its
// key-down, behind an Enter that opened the line, is the world's, not the
// line's.
TEST_F(KeyDoors, TheWorldsLetterKeysActOncePerPressAndKeepTheirLetters) {
  struct Row {
    SDL_Keycode key;
    const char* text;
  };
  const Row rows[] = {{SDLK_g, "g"}, {SDLK_h, "h"}, {SDLK_c, "c"}, {SDLK_BACKQUOTE, "`"}, {SDLK_l, "l"}};
  ClientApp& app = enter_world();
  app.chat_deck->ambient_next_at = 1e12;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Held: what the press did, the repeats do not do again.
    app.world->auto_run_mode = 0;
    app.world->target = target::SelfOperator{};
    idle();
    app.chat_deck->lines.clear();
    routed_frame({key_event(row.key, true), text_event(row.text)});
    const u8 glide = app.world->auto_run_mode;
    const std::size_t lines = app.chat_deck->lines.size();
    for (int i = 0; i < 5; ++i) routed_frame({repeat_event(row.key), text_event(row.text)});
    routed_frame({key_event(row.key, false)});
    idle();
    EXPECT_EQ(app.world->auto_run_mode, glide) << "the repeats glided";
    EXPECT_EQ(app.chat_deck->lines.size(), lines) << "the repeats wrote to the log";
    EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
    // The letter a frame late, behind the Enter that opened the line.
    key_then_enter_its_character_late(row.key, row.text);
    EXPECT_TRUE(chat_focused());
    EXPECT_EQ(line(), "");
    routed_frame(typed_line("ab"));
    idle();
    EXPECT_EQ(line(), "ab");
    close_chat_input(app.input_routing.chat, app.gui_focus);
    app.input_routing.chat.input_text.clear();
    idle();
  }
}

// Enter held on a pal's row opens a tell to them; held on, its repeats
// neither close that line nor open it again.
TEST_F(KeyDoors, EnterHeldOnAPalOpensOneTell) {
  ClientApp& app = enter_world();
  app.pals.pals = {PalEntryWire{.alias = "kes", .online = true}};
  app.pals.selected = 0;
  app.pals.drawer_open = true;
  idle(20);
  routed_frame({key_event(SDLK_RETURN, true)});
  for (int i = 0; i < 40; ++i) routed_frame({repeat_event(SDLK_RETURN)});
  routed_frame({key_event(SDLK_RETURN, false)});
  idle();
  EXPECT_TRUE(chat_focused()) << "the tell's line closed";
  EXPECT_TRUE(app.gui_focus.wants_keyboard());
  EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
  routed_frame(typed_line("abc"));
  idle();
  const std::string* text = composed_text(app.chat_deck, app.input_routing.chat);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "abc");
}


// A tell window's prompt as the compose target: Enter opens it, and the
// line goes out to the window's peer however the frames fall.
TEST_F(KeyDoors, ATellWindowsLineGoesOutHoweverTheFramesFall) {
  ClientApp& app = enter_world();
  const ChatWindowFilter filter = ChatFilterTell{"kes"};
  apply_chat_deck_action(app.chat_deck, app.input_routing.chat, ChatActionBreakOut{filter}, app.now());
  idle();
  release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
  app.gui_focus.surrender_focus();
  idle(3);
  const auto run = [&](const std::vector<std::vector<SDL_Event>>& frames) {
    app.chat_deck->lines.clear();
    for (const auto& f : frames) routed_frame(f);
    idle(3);
    std::vector<std::string> out;
    for (const ChatLine& l : app.chat_deck->lines)
      if (l.kind.tag == ChatLineTag::TellOut) out.push_back(l.kind.peer + ": " + l.text);
    app.chat_deck->scheduled_lines.clear();
    release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
    app.gui_focus.surrender_focus();
    idle(3);
    return out;
  };
  std::vector<std::vector<SDL_Event>> slow;
  for (const char c : std::string_view("\nhi\n")) {
    slow.push_back(typed_line(std::string_view(&c, 1)));
    slow.emplace_back();
    slow.emplace_back();
  }
  const std::vector<std::string> want = {"kes: hi"};
  EXPECT_EQ(run(slow), want) << "slowly";
  EXPECT_EQ(run({typed_line("\nhi\n")}), want) << "one frame";
  std::vector<std::vector<SDL_Event>> each;
  for (const char c : std::string_view("\nhi\n")) each.push_back(typed_line(std::string_view(&c, 1)));
  EXPECT_EQ(run(each), want) << "a key a frame";
}

// The window loses the keyboard while Enter, which opened the line, is
// still down; no key-up comes. Back in the window the toolkit holds no key
// and the line takes what is typed.
TEST_F(KeyDoors, FocusLostWhileAKeyIsDown) {
  enter_world();
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_Event gained = lost;
  gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  routed_frame({key_event(SDLK_RETURN, true)});
  routed_frame({repeat_event(SDLK_RETURN), lost});
  idle();
  routed_frame({gained});
  idle();
  EXPECT_EQ(toolkit_keys_down(), std::vector<int>{});
  routed_frame(typed_line("abc"));
  idle();
  EXPECT_EQ(line(), "abc");
}

// The window loses the keyboard and gets it back while a line is typed in
// its field: the toolkit drops every key and character of the frame the
// loss falls in, so what was typed around it lands as it does typed slowly.
TEST_F(KeyDoors, TheLineTypedAroundALossOfTheKeyboardIsWhole) {
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_Event gained = lost;
  gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  std::vector<SDL_Event> stream = typed_line("ab");
  stream.push_back(lost);
  stream.push_back(gained);
  for (const SDL_Event& e : typed_line("cd")) stream.push_back(e);
  enter_world();
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "in one frame" : "an event a frame");
    routed_frame(typed_line("\n"));
    idle();
    ASSERT_TRUE(chat_focused());
    if (fast) {
      routed_frame(stream);
    } else {
      for (const SDL_Event& e : stream) routed_frame({e});
    }
    idle();
    EXPECT_EQ(line(), "abcd");
    routed_frame(typed_line("\n"));  // sent: the next line starts empty
    idle();
  }
}

// A "/" typed on the keypad opens the line with no press of the slash key.
// The slash key pressed later in the world, its character a frame behind
// its press, still gives the line one "/".
TEST_F(KeyDoors, AKeypadSlashLeavesTheSlashKeyItsOwnCharacter) {
  ClientApp& app = enter_world();
  app.chat_deck->ambient_next_at = 1e12;
  routed_frame({key_event(SDLK_KP_DIVIDE, true), text_event("/"), key_event(SDLK_KP_DIVIDE, false)});
  idle();
  ASSERT_TRUE(chat_focused());
  ASSERT_EQ(line(), "/");
  routed_frame(typed_line("\b\x1b"));
  idle();
  ASSERT_FALSE(chat_focused());
  app.input_routing.chat.input_text.clear();
  idle();
  routed_frame({key_event(SDLK_SLASH, true)});
  routed_frame({text_event("/"), key_event(SDLK_SLASH, false)});
  idle();
  EXPECT_TRUE(chat_focused());
  EXPECT_EQ(line(), "/") << "the slash key's own character was typed into the line it opened";
}

// A world key's character a frame behind the Enter that opened the line is
// the world's, not the line's, whatever came before it: a keypad key typing
// the same character (its character with it or a frame later), or an input
// method's character with no key at all and another key pressed since (with
// none since, the character reads as the press's own, typed ahead of it).
TEST_F(KeyDoors, AWorldKeysLateCharacterIsItsOwnWhateverCameBefore) {
  struct Row {
    const char* what;
    std::vector<std::vector<SDL_Event>> before;
    SDL_Keycode key;
    const char* text;
  };
  const std::vector<Row> rows = {
      {"a keypad 1", {{key_event(SDLK_KP_1, true), text_event("1"), key_event(SDLK_KP_1, false)}}, SDLK_1, "1"},
      {"a keypad 1, its character a frame later",
       {{key_event(SDLK_KP_1, true), key_event(SDLK_KP_1, false)}, {text_event("1")}},
       SDLK_1,
       "1"},
      {"an input method's y, then another key", {{text_event("y")}, {}, typed(SDLK_o, "o"), {}}, SDLK_y, "y"},
      {"an input method's y, another key in the same frame", {{text_event("y"), key_event(SDLK_o, true)}, {text_event("o"), key_event(SDLK_o, false)}}, SDLK_y, "y"},
  };
  ClientApp& app = enter_world();
  app.chat_deck->ambient_next_at = 1e12;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::vector<SDL_Event>& f : row.before) routed_frame(f);
    idle();
    ASSERT_FALSE(chat_focused());
    key_then_enter_its_character_late(row.key, row.text);
    EXPECT_TRUE(chat_focused());
    EXPECT_EQ(line(), "") << "the world's character typed into the line";
    close_chat_input(app.input_routing.chat, app.gui_focus);
    app.input_routing.chat.input_text.clear();
    idle();
  }
}

// The line left open after a stream, and its text; the line is closed
// and emptied for the next run.
struct LineAfter {
  bool open = false;
  std::string text;
  bool operator==(const LineAfter&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LineAfter& l) {
  return os << (l.open ? "open '" : "closed '") << l.text << "'";
}

// Each event in a frame of its own, two idle frames after each: the pace
// every other split must match.
std::vector<std::vector<SDL_Event>> slowly(const std::vector<SDL_Event>& events) {
  std::vector<std::vector<SDL_Event>> out;
  for (const SDL_Event& e : events) {
    out.push_back({e});
    out.emplace_back();
    out.emplace_back();
  }
  return out;
}

// The events cut before each index in `cuts`.
std::vector<std::vector<SDL_Event>> cut_at(const std::vector<SDL_Event>& events, std::vector<std::size_t> cuts) {
  std::vector<std::vector<SDL_Event>> out(1);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (std::ranges::find(cuts, i) != cuts.end()) out.emplace_back();
    out.back().push_back(events[i]);
  }
  return out;
}

class SplitDoors : public KeyDoors {
 protected:
  LineAfter run(const std::vector<std::vector<SDL_Event>>& frames) {
    ClientApp& app = *app_;
    app.chat_deck->reply_alias = "kes";
    for (const std::vector<SDL_Event>& f : frames) routed_frame(f);
    idle(3);
    LineAfter out{chat_focused(), line()};
    close_chat_input(app.input_routing.chat, app.gui_focus);
    app.input_routing.chat.input_text.clear();
    idle(3);
    return out;
  }
  // The stream typed slowly, then in every split given: each the same.
  void expect_splits_as_slow(const std::vector<SDL_Event>& events,
                             const std::vector<std::pair<const char*, std::vector<std::vector<SDL_Event>>>>& splits) {
    const LineAfter slow = run(slowly(events));
    for (const auto& [what, frames] : splits) EXPECT_EQ(run(frames), slow) << what;
  }
};

// The reply key typed twice, each time with its character ahead of its
// press (an input method commits it first). The first R opens the line; the
// second R's character then lands in it, however the frames fall: the frame
// that starts with the first R's press, its character a frame before it,
// keeps only that press's characters (none: its one came ahead).
TEST_F(SplitDoors, AReplyKeysCharacterAheadOfItsPressLeavesTheNextOneToTheLine) {
  ClientApp& app = enter_world();
  app.chat_deck->ambient_next_at = 1e12;
  const std::vector<SDL_Event> events = {text_event("r"), key_event(SDLK_r, true), key_event(SDLK_r, false),
                                         text_event("r"), key_event(SDLK_r, true), key_event(SDLK_r, false)};
  expect_splits_as_slow(events, {{"one frame", {events}},
                                 {"each key with its character", cut_at(events, {3})},
                                 {"the first character alone", cut_at(events, {1})},
                                 {"the first character alone, then each key", cut_at(events, {1, 3})}});
}

// A world key held while Enter opens the line: its repeats type for
// nobody. A repeat's character that comes ahead of the repeat reaches the
// line when the repeat is a frame later; it must do the same when the
// repeat falls in its frame.
TEST_F(SplitDoors, AWorldKeyHeldIntoTheLineTypesTheSameHoweverItsRepeatsFall) {
  ClientApp& app = enter_world();
  app.chat_deck->ambient_next_at = 1e12;
  std::vector<SDL_Event> events = {key_event(SDLK_g, true), text_event("g")};
  for (const SDL_Event& e : typed(SDLK_RETURN)) events.push_back(e);
  for (const SDL_Event& e : {text_event("g"), repeat_event(SDLK_g), key_event(SDLK_g, false)}) events.push_back(e);
  for (const SDL_Event& e : typed_line("ab")) events.push_back(e);
  expect_splits_as_slow(events, {{"one frame", {events}},
                                 {"the repeat's character with it", cut_at(events, {2, 4, 6, 7})},
                                 {"the repeat's character a frame ahead", cut_at(events, {2, 4, 5, 6, 7})}});
}

// The sign-in form (two fields) over the viewport with no session: what
// each field holds after a stream, typed from no field or from one.
struct FormAfter {
  std::string alias, password;
  bool operator==(const FormAfter&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FormAfter& f) {
  return os << "alias '" << f.alias << "' password '" << f.password << "'";
}

class SignInDoors : public RoutedFrameTest {
 protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.screen_tab = ScreenTab::Viewport;
    idle(3);
  }
  // `lead` is typed slowly first (a Tab into the form, say), then the
  // stream in `frames`.
  FormAfter run(const std::vector<SDL_Event>& lead, const std::vector<std::vector<SDL_Event>>& frames) {
    ClientApp& app = *app_;
    app.gui_focus.surrender_focus();
    idle(3);
    app.auth_panel.auth_sign_in_alias.clear();
    app.auth_panel.auth_sign_in_password.clear();
    // The toolkit starts afresh too: a Tab from no field goes on from the
    // field it last moved to.
    ImGui::GetCurrentContext()->NavId = 0;
    for (const std::vector<SDL_Event>& f : slowly(lead)) routed_frame(f);
    for (const std::vector<SDL_Event>& f : frames) routed_frame(f);
    idle(3);
    return {app.auth_panel.auth_sign_in_alias, app.auth_panel.auth_sign_in_password};
  }
  // Typed slowly, in one frame and an event a frame: each the same.
  void expect_splits_as_slow(const std::vector<SDL_Event>& lead, const std::vector<SDL_Event>& events) {
    const FormAfter slow = run(lead, slowly(events));
    EXPECT_EQ(run(lead, {events}), slow) << "one frame";
    std::vector<std::vector<SDL_Event>> each;
    for (const SDL_Event& e : events) each.push_back({e});
    EXPECT_EQ(run(lead, each), slow) << "an event a frame";
  }
};

std::vector<SDL_Event> joined(std::initializer_list<std::vector<SDL_Event>> parts) {
  std::vector<SDL_Event> out;
  for (const std::vector<SDL_Event>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A Tab (or Shift+Tab) the toolkit reads with no field focused puts the
// keyboard into a field of the form; the keys after it are that field's,
// however the frames fall.
TEST_F(SignInDoors, ATabIntoTheFormFromNoFieldLeavesTheNextKeysToTheField) {
  const std::vector<SDL_Event> shift_tab = {key_event(SDLK_LSHIFT, true, KMOD_LSHIFT),
                                            key_event(SDLK_TAB, true, KMOD_LSHIFT),
                                            key_event(SDLK_TAB, false, KMOD_LSHIFT), key_event(SDLK_LSHIFT, false)};
  const std::pair<const char*, std::vector<SDL_Event>> rows[] = {
      {"Tab", joined({typed(SDLK_TAB), typed_line("ab")})},
      {"Shift+Tab", joined({shift_tab, typed_line("ab")})},
  };
  for (const auto& [what, events] : rows) {
    SCOPED_TRACE(what);
    expect_splits_as_slow({}, events);
  }
}

// Two Tabs in a row from the first field: the second moves the focus again
// (back to the first field, whose text it selects) however the frames fall.
// The first Tab's release, held for the field it moved to, must not reach
// the toolkit in the frame of the second press.
TEST_F(SignInDoors, TwoTabsInARowEachMoveTheFocus) {
  expect_splits_as_slow(typed(SDLK_TAB), joined({typed_line("ab"), typed(SDLK_TAB), typed(SDLK_TAB), typed_line("cd")}));
}

// The window loses the keyboard with the Tab that moved the focus still
// down, and gets it back: the keys after go to the field the Tab moved to.
TEST_F(SignInDoors, TheKeyboardLostWithTheTabDownLeavesTheNextKeysToItsField) {
  expect_splits_as_slow(typed(SDLK_TAB),
                        joined({typed_line("ab"),
                                {key_event(SDLK_TAB, true), window_event(SDL_WINDOWEVENT_FOCUS_LOST),
                                 window_event(SDL_WINDOWEVENT_FOCUS_GAINED)},
                                typed_line("cd")}));
}

}  // namespace
}  // namespace talvo::test::key_doors
