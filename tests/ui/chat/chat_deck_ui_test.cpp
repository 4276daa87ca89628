// The chat deck drawn in real ImGui frames: the input line's Enter and IME
// rules, the tab labels, the LED tray, the sender menu and a break-out
// window's drag.
#include "chat_frames.hpp"

#include <algorithm>
#include <functional>

#include "client/chat/chat_windows.hpp"
#include "client/input/chat_window_ops.hpp"
#include "client/world/party_commands.hpp"
#include "proto/class_id.hpp"
#include "ui/chat/chat_deck_window.hpp"
#include "wire/character_skills.hpp"

namespace talvo::test {
namespace {

constexpr const char* kDeckWindow = "BASE // TERMINAL###quorvalen_base_terminal";

class ChatDeckUi : public ChatFrames {
 public:
  ChatPrompts& prompts() { return app_->input_routing.chat; }
  ChatDeck& deck() { return app_->chat_deck; }
  // Enter opens the Base Terminal's prompt; it holds the keyboard two frames on.
  void open_prompt() {
    step(enter_key());
    step();
    step();
    ASSERT_TRUE(app_->gui_focus.has_focus(kChatInputId));
  }
  const ChatLine& last_line() { return deck().lines.back(); }
  // Hover, press, release on the last widget probed under `name`.
  bool click_on_last(std::string_view name, Button button) {
    std::optional<ProbedWidget> w;
    for (const ProbedWidget& p : probed_)
      if (p.label == name) w = p;
    if (!w) return false;
    const ImVec2 c = centre(*w);
    step({}, c);
    step({}, c, button);
    step({}, c);
    return true;
  }
  bool has_line(std::string_view text) {
    return std::any_of(deck().lines.begin(), deck().lines.end(), [&](const ChatLine& l) { return l.text == text; });
  }
  // New lines scroll the list a frame or two after they arrive.
  void settle() {
    for (int i = 0; i < 4; ++i) step();
  }
};

TEST_F(ChatDeckUi, EnterSubmitsTheTrimmedLineClearsAndReleasesTheField) {
  enter_world();
  open_prompt();
  type("  hi there  ");
  EXPECT_EQ(prompts().input_text, "  hi there  ");
  const std::size_t before = deck().lines.size();
  step(enter_key());
  EXPECT_EQ(deck().lines.size(), before + 1);
  EXPECT_EQ(last_line().text, "hi there");  // said offline
  EXPECT_EQ(last_line().kind.tag, ChatLineTag::Say);
  EXPECT_TRUE(prompts().input_text.empty());
  step();
  EXPECT_FALSE(app_->gui_focus.has_focus(kChatInputId));
  EXPECT_FALSE(prompts().focused_prompt.has_value());
}

TEST_F(ChatDeckUi, EnterWhileAnInputMethodComposesSubmitsNothing) {
  enter_world();
  open_prompt();
  type("ok");
  const std::size_t before = deck().lines.size();
  std::vector<SDL_Event> events = {composition_event("\xe3\x81\x8b")};
  for (const SDL_Event& e : enter_key()) events.push_back(e);
  step(events);
  EXPECT_EQ(deck().lines.size(), before);
  EXPECT_EQ(prompts().input_text, "ok");
  // The composition over, Enter submits.
  step({composition_event("")});
  step(enter_key());
  EXPECT_EQ(last_line().text, "ok");
}

TEST_F(ChatDeckUi, BlankLinesSubmitNothingAndTheOpeningEnterNeverSubmits) {
  enter_world();
  prompts().input_text = "/who";  // left from before; Enter only opens the prompt
  const std::size_t before = deck().lines.size();
  open_prompt();
  EXPECT_EQ(deck().lines.size(), before);
  EXPECT_EQ(prompts().input_text, "/who");
  step(enter_key());  // now it runs
  const std::size_t after_who = deck().lines.size();
  EXPECT_GT(after_who, before);
  step();
  open_prompt();
  type("   ");
  step(enter_key());
  EXPECT_EQ(deck().lines.size(), after_who);
  EXPECT_TRUE(prompts().input_text.empty());
}

TEST_F(ChatDeckUi, TheSlashKeyOpensThePromptWithTheCursorAfterTheSlash) {
  enter_world();
  prompts().input_text = "unfinished";
  step({key_event(SDLK_SLASH, SDL_SCANCODE_SLASH, true), text_event("/"),
        key_event(SDLK_SLASH, SDL_SCANCODE_SLASH, false)});
  step();
  step();
  type("help");
  EXPECT_EQ(prompts().input_text, "/help");
}

TEST_F(ChatDeckUi, TabLabelsAt434And435) {
  enter_world();
  struct Case {
    f32 width;
    std::vector<const char*> shown, hidden;
  };
  const Case cases[] = {
      {434.0f, {"ALL", "#OOC", "GRP", "#ARENA", "HMG", ">_SYS"}, {"GROUP", "HMG_FEED", ">_ SYS"}},
      {435.0f, {"ALL", "#OOC", "GROUP", "#ARENA", "HMG_FEED", ">_ SYS"}, {"GRP", "HMG", ">_SYS"}},
  };
  for (const Case& c : cases) {
    ImGui::SetWindowSize(kDeckWindow, ImVec2(c.width, 195.0f));
    step();
    step();
    for (const char* l : c.shown) EXPECT_TRUE(find(l).has_value()) << c.width << " " << l;
    for (const char* l : c.hidden) EXPECT_FALSE(find(l).has_value()) << c.width << " " << l;
  }
}

TEST_F(ChatDeckUi, ClickingATabFiltersTheListInTheSameFrame) {
  enter_world();
  push_chat_line(deck(), "[00:00:00]", ChatLineKind::of(ChatLineTag::Arena), std::string("vel"), "gate", 0.0);
  step();
  EXPECT_TRUE(find("name:vel").has_value());
  click_on("GRP");
  EXPECT_EQ(prompts().selected_tab, 2);
  EXPECT_FALSE(find("name:vel").has_value());
  // The "^" beside #ARENA breaks the channel out: its lines leave the deck.
  click_on("#ARENA");
  std::vector<ProbedWidget> ups;
  for (const ProbedWidget& w : probed_)
    if (w.label == "^") ups.push_back(w);
  ASSERT_EQ(ups.size(), 5u);  // none beside ALL
  const ImVec2 c = centre(ups[2]);
  step({}, c);
  step({}, c, Button::Primary);
  step({}, c);
  ASSERT_EQ(deck().breakout_windows.size(), 1u);
  EXPECT_EQ(chat_window_id(deck().breakout_windows[0].filter), "chan_arena");
  step();
  // Drawn once, in the break-out window.
  int names = 0;
  for (const ProbedWidget& w : probed_) names += w.label == "name:vel";
  EXPECT_EQ(names, 1);
}

TEST_F(ChatDeckUi, TrayShowsIdleThenPillsWithUnreadCountsAndRestoresOnClick) {
  enter_world();
  EXPECT_TRUE(find("LED TRAY // IDLE").has_value());
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterArena{}}, 0.0);
  step();
  step();
  ASSERT_TRUE(click_on("minimise:chan_arena"));
  ASSERT_TRUE(deck().breakout_windows[0].minimised);
  EXPECT_FALSE(prompts().focused_prompt.has_value() &&
               same_prompt(*prompts().focused_prompt, WindowPrompt{ChatFilterArena{}}));
  settle();
  EXPECT_TRUE(find("#arena").has_value());
  EXPECT_FALSE(find("<").has_value());  // one pill: no arrows
  for (int i = 0; i < 3; ++i)
    push_chat_line(deck(), "[00:00:00]", ChatLineKind::of(ChatLineTag::Arena), std::nullopt, "tick", 0.0);
  step();
  EXPECT_TRUE(find("#arena (3)").has_value());
  // A pal's tell adds a lit tell pill after it.
  deck().pals.insert("kaz");
  push_chat_line(deck(), "[00:00:00]", ChatLineKind{ChatLineTag::TellIn, "kaz", 0}, std::string("kaz"), "yo", 0.0);
  step();
  const std::optional<ProbedWidget> arena = find("#arena (3)"), tell = find("[ >_ kaz \u00b7 1 ]");
  ASSERT_TRUE(arena && tell);
  EXPECT_LT(arena->max.x, tell->min.x);  // list order, left to right
  EXPECT_TRUE(find(">").has_value());
  EXPECT_TRUE(find("<").has_value());
  EXPECT_FALSE(find("LED TRAY // IDLE").has_value());
  ASSERT_TRUE(click_on("#arena (3)"));
  EXPECT_FALSE(deck().breakout_windows[0].minimised);
  EXPECT_EQ(deck().breakout_windows[0].unread, 0u);
  ASSERT_TRUE(prompts().focused_prompt.has_value());
  EXPECT_TRUE(same_prompt(*prompts().focused_prompt, WindowPrompt{ChatFilterArena{}}));
}

// The tray's box and every pill keep their whole outline: each rectangle's
// right and bottom edges lie inside the clip of the window it is drawn in,
// at fractional widths too.
TEST_F(ChatDeckUi, TrayOutlinesLieInsideTheirWindowsClip) {
  enter_world();
  const auto check = [&](const char* window, std::string_view probe) {
    SCOPED_TRACE(probe);
    const std::optional<ProbedWidget> box = find(probe);
    ASSERT_TRUE(box.has_value());
    ImGuiWindow* w = nullptr;
    for (ImGuiWindow* x : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(x->Name) == window) w = x;
    ASSERT_NE(w, nullptr);
    std::size_t checked = 0;
    for (const ImDrawCmd& cmd : w->DrawList->CmdBuffer) {
      if (cmd.ElemCount == 0) continue;
      ++checked;
      EXPECT_LE(cmd.ClipRect.x, box->min.x);
      EXPECT_LE(cmd.ClipRect.y, box->min.y);
      EXPECT_GE(cmd.ClipRect.z, box->max.x) << "the right edge is clipped away";
      EXPECT_GE(cmd.ClipRect.w, box->max.y) << "the bottom edge is clipped away";
    }
    EXPECT_GT(checked, 0u);
  };
  check("##quorvalen_led_tray", "LED TRAY // IDLE");
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterArena{}}, 0.0);
  step();
  step();
  ASSERT_TRUE(click_on("minimise:chan_arena"));
  deck().pals.insert("kaz");
  push_chat_line(deck(), "[00:00:00]", ChatLineKind{ChatLineTag::TellIn, "kaz", 0}, std::string("kaz"), "yo", 0.0);
  settle();
  check("##quorvalen_led_tray_pills", "pill:#arena");
  check("##quorvalen_led_tray_pills", "pill:[ >_ kaz \u00b7 1 ]");
}

TEST_F(ChatDeckUi, SenderMenuRowsCallTheOperationsWithTheAliasAsCarried) {
  enter_world();
  const std::string alias = "@Kaz Ra ";
  struct Case {
    const char* row;
    std::function<void(ChatDeckUi&)> check;
  };
  const Case cases[] = {
      {"> Ignore / Unignore @Kaz Ra ", [](ChatDeckUi& t) { EXPECT_TRUE(t.deck().ignored.contains("kaz ra")); }},
      {"> Ignore / Unignore @Kaz Ra ", [](ChatDeckUi& t) { EXPECT_FALSE(t.deck().ignored.contains("kaz ra")); }},
      // The in-world screen carries out a request in the frame that raised
      // it: the answers show the alias the row carried.
      {"> Inspect @Kaz Ra ", [](ChatDeckUi& t) { EXPECT_TRUE(t.has_line("Unknown operator kaz ra.")); }},
      {"> Invite @Kaz Ra ", [](ChatDeckUi& t) { EXPECT_TRUE(t.has_line(kInviteOfflineLine)); }},
      {"> Tell @Kaz Ra ", [](ChatDeckUi& t) { EXPECT_EQ(t.prompts().input_text, "/tell kaz ra "); }},
      {"> Break Out Window",
       [](ChatDeckUi& t) {
         ASSERT_EQ(t.deck().breakout_windows.size(), 1u);
         EXPECT_EQ(chat_window_id(t.deck().breakout_windows[0].filter), "tell_kaz ra");
       }},
  };
  for (const Case& c : cases) {
    push_chat_line(deck(), "[00:00:00]", ChatLineKind::of(ChatLineTag::Ooc), alias, "hello", 0.0);
    settle();
    // The newest line: only the lines in view are drawn.
    ASSERT_TRUE(click_on_last("name:Kaz Ra ", Button::Secondary)) << c.row;
    step();
    ASSERT_TRUE(click_on(c.row)) << c.row;
    c.check(*this);
  }
}

TEST_F(ChatDeckUi, APrimaryClickOnANameStartsATell) {
  enter_world();
  push_chat_line(deck(), "[00:00:00]", ChatLineKind::of(ChatLineTag::Shout), std::string("@@Vel"), "ho", 0.0);
  push_chat_line(deck(), "[00:00:00]", ChatLineKind::of(ChatLineTag::Say), std::string("Sayer"), "hi", 0.0);
  settle();
  EXPECT_FALSE(find("name:Sayer").has_value());  // say lines have no clickable name
  ASSERT_TRUE(click_on("name:Vel"));
  EXPECT_EQ(prompts().input_text, "/tell vel ");
  for (int i = 0; i < 3; ++i) step();
  type("x");
  EXPECT_EQ(prompts().input_text, "/tell vel x");
}

TEST_F(ChatDeckUi, ABreakOutWindowFollowsItsTitleBarAndSnapsToTheScreenEdge) {
  enter_world();
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterGroup{}}, 0.0);
  step();
  step();
  step();
  const std::optional<ProbedWidget> bar = find("title:chan_group");
  ASSERT_TRUE(bar.has_value());
  const ImGuiWindow* w = ImGui::FindWindowByName("CHAN // GROUP###quorvalen_eq_breakout_chan_group");
  ASSERT_NE(w, nullptr);
  const ImVec2 start = w->Pos;  // slot 0 of the viewport below the top bar
  // Press without moving: the prompt takes the keyboard.
  const ImVec2 c = centre(*bar);
  step({}, c);
  step({}, c, Button::Primary);
  step({}, c);
  step();
  ASSERT_TRUE(prompts().focused_prompt.has_value());
  EXPECT_TRUE(same_prompt(*prompts().focused_prompt, WindowPrompt{ChatFilterGroup{}}));
  EXPECT_EQ(w->Pos.x, start.x);
  // Drag left to 7 points from the screen's edge: it snaps onto the edge.
  const f32 dx = -(start.x - 7.0f);
  step({}, c);
  step({}, c, Button::Primary);
  for (int i = 1; i <= 4; ++i) step({}, ImVec2(c.x + dx * i / 4.0f, c.y + 30.0f * i / 4.0f), Button::Primary);
  step({}, ImVec2(c.x + dx, c.y + 30.0f));
  step();
  EXPECT_FLOAT_EQ(w->Pos.x, 0.0f);
  EXPECT_NEAR(w->Pos.y, start.y + 30.0f, 0.5f);
  ASSERT_TRUE(deck().breakout_windows[0].shown_position.has_value());
  EXPECT_EQ(*deck().breakout_windows[0].shown_position, (ChatPos{w->Pos.x, w->Pos.y}));
  EXPECT_FALSE(deck().breakout_windows[0].drag_position.has_value());  // the drag is over
  // Minimised and restored, it comes back where it was left.
  ASSERT_TRUE(click_on("minimise:chan_group"));
  settle();
  ASSERT_TRUE(click_on("group"));
  step();
  EXPECT_FLOAT_EQ(w->Pos.x, 0.0f);
  EXPECT_NEAR(w->Pos.y, start.y + 30.0f, 0.5f);
}

// A break-out window's place is the deck's record of it: the window shows
// where the record says, the record keeps where it was shown through a
// sign-out and the next session's start, and a closed window's place goes
// with it.
TEST_F(ChatDeckUi, ABreakOutWindowsPlaceLivesInTheDeckUntilTheWindowCloses) {
  enter_world();
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterGroup{}}, 0.0);
  step();
  step();
  const ImGuiWindow* w = ImGui::FindWindowByName("CHAN // GROUP###quorvalen_eq_breakout_chan_group");
  ASSERT_NE(w, nullptr);
  const ImVec2 cascade = w->Pos;
  ASSERT_TRUE(deck().breakout_windows[0].shown_position.has_value());
  EXPECT_EQ(*deck().breakout_windows[0].shown_position, (ChatPos{cascade.x, cascade.y}));
  // A snapped place written into the record is forced once.
  deck().breakout_windows[0].snap_position = ChatPos{300.0f, 200.0f};
  step();
  EXPECT_FLOAT_EQ(w->Pos.x, 300.0f);
  EXPECT_FLOAT_EQ(w->Pos.y, 200.0f);
  EXPECT_FALSE(deck().breakout_windows[0].snap_position.has_value());
  EXPECT_EQ(deck().breakout_windows[0].shown_position, (ChatPos{300.0f, 200.0f}));
  clear_chat_outbox(deck());
  reset_chat_deck(deck(), "kaz");
  step();
  EXPECT_EQ(deck().breakout_windows[0].shown_position, (ChatPos{300.0f, 200.0f}));
  EXPECT_FLOAT_EQ(w->Pos.x, 300.0f);
  // Closed, then opened again: a new record, at the next cascade place.
  ASSERT_TRUE(click_on("close:chan_group"));
  settle();
  ASSERT_TRUE(deck().breakout_windows.empty());
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterGroup{}}, 0.0);
  ASSERT_FALSE(deck().breakout_windows[0].shown_position.has_value());
  step();
  step();
  EXPECT_FLOAT_EQ(w->Pos.x, cascade.x + 24.0f);  // slot 1
  EXPECT_FLOAT_EQ(w->Pos.y, cascade.y + 24.0f);
  EXPECT_EQ(deck().breakout_windows[0].shown_position, (ChatPos{w->Pos.x, w->Pos.y}));
}

// The Base Terminal's place is the deck's too: a drag writes it, and a move
// written there is where the window goes.
TEST_F(ChatDeckUi, TheBaseTerminalsPlaceLivesInTheDeck) {
  enter_world();
  step();
  const ImGuiWindow* w = ImGui::FindWindowByName(kDeckWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(deck().deck_window.placed);
  const std::optional<ProbedWidget> grip = find("deck_grip");
  ASSERT_TRUE(grip.has_value());
  const ImVec2 start = w->Pos, c = centre(*grip);
  step({}, c);
  step({}, c, Button::Primary);
  for (int i = 1; i <= 4; ++i) step({}, ImVec2(c.x - 60.0f * i / 4.0f, c.y - 80.0f * i / 4.0f), Button::Primary);
  step({}, ImVec2(c.x - 60.0f, c.y - 80.0f));
  step();
  EXPECT_NEAR(w->Pos.x, start.x - 60.0f, 0.5f);
  EXPECT_NEAR(w->Pos.y, start.y - 80.0f, 0.5f);
  EXPECT_TRUE(deck().deck_window.placed);
  EXPECT_EQ(deck().deck_window.pos, (ChatPos{w->Pos.x, w->Pos.y}));
  deck().deck_window.move_to = ChatPos{200.0f, 150.0f};
  step();
  EXPECT_FLOAT_EQ(w->Pos.x, 200.0f);
  EXPECT_FLOAT_EQ(w->Pos.y, 150.0f);
  EXPECT_EQ(deck().deck_window.pos, (ChatPos{200.0f, 150.0f}));
}

TEST_F(ChatDeckUi, TellWindowsShowTheKeyStateChannelWindowsNoBadge) {
  enter_world();
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterSys{}}, 0.0);
  step();
  step();
  EXPECT_FALSE(find("E2EE").has_value());
  apply_chat_deck_action(deck(), prompts(), ChatActionBreakOut{ChatFilterTell{"kaz"}}, 0.0);
  step();
  step();
  EXPECT_TRUE(find("E2EE").has_value());
  // The badge reads the pin store, not the log: it outlives a cleared log.
  ASSERT_TRUE(app_->tell_pins.pin(TellPin{"op-kaz", std::string(64, 'a'), "kaz"}));
  ASSERT_TRUE(app_->tell_pins.set_key_changed("op-kaz", true));
  deck().lines.clear();
  step();
  EXPECT_TRUE(find("E2EE!").has_value());
  ASSERT_TRUE(app_->tell_pins.set_key_changed("op-kaz", false));
  step();
  EXPECT_FALSE(find("E2EE!").has_value());
  EXPECT_TRUE(find("E2EE").has_value());
}

TEST_F(ChatDeckUi, NothingOfTheChatInATinyViewport) {
  enter_world();
  ImGui::GetIO().DisplaySize = ImVec2(199, 400);
  step();
  step();
  EXPECT_FALSE(find("ALL").has_value());
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  step();
  EXPECT_TRUE(find("ALL").has_value());
}

}  // namespace
}  // namespace talvo::test
