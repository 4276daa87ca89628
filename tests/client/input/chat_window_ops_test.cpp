/*
 * Drives the chat window operations directly, with no GUI, and checks where each one leaves the
 * windows and the keyboard focus. The deck holds what belongs to the windows and the session, such
 * as places, unread counts, ignored names and pending requests. The prompts hold the typed text,
 * the prompt being composed in and a cursor placement still to be applied. Most operations change
 * both, and they find a window by its filter, not by its index. Each test starts from a fresh
 * pair, so no order between tests matters.
 */
#include <gtest/gtest.h>

#include "client/chat/chat_windows.hpp"
#include "client/input/chat_window_ops.hpp"

namespace talvo {
namespace {

// The alias is trimmed, loses its @ and is lower-cased. The cursor index is 6 for "/tell " plus 4
// for the name plus 1 for the last space, 11 in all; in UTF-8 the accented letter takes two bytes,
// so a byte count would give 12.
TEST(ChatDeckAction, TellPrefillsTheBaseTerminalWithTheCursorAtTheEnd) {
  ChatDeck deck;
  ChatPrompts prompts;
  // Starts on another prompt, so that the switch to the base terminal can be seen.
  prompts.compose_target = WindowPrompt{ChatFilterOoc{}};
  apply_chat_deck_action(deck, prompts, ChatActionTell{" @Kaz\u00e9 "}, 0.0);
  EXPECT_EQ(prompts.input_text, "/tell kaz\u00e9 ");
  ASSERT_TRUE(prompts.pending_cursor.has_value());
  EXPECT_TRUE(std::holds_alternative<BasePrompt>(prompts.pending_cursor->prompt));
  // Counted in characters, not bytes.
  EXPECT_EQ(std::get<CursorAtIndex>(prompts.pending_cursor->placement).index, 11u);
  EXPECT_TRUE(std::holds_alternative<BasePrompt>(prompts.compose_target));
  ASSERT_TRUE(prompts.focused_prompt.has_value());
  EXPECT_TRUE(std::holds_alternative<BasePrompt>(*prompts.focused_prompt));
}

TEST(ChatDeckAction, NamesGoToTheOperationsAsArguments) {
  ChatDeck deck;
  ChatPrompts prompts;
  // An alias that would split or inject were it pasted into a command line.
  const std::string alias = "@Kaz ; /camp";
  apply_chat_deck_action(deck, prompts, ChatActionIgnore{alias}, 0.0);
  EXPECT_TRUE(deck.ignored.contains("kaz ; /camp"));
  // Had the alias been run as a command line, the part after the semicolon would have set this.
  EXPECT_FALSE(deck.requests.camp_request);
  apply_chat_deck_action(deck, prompts, ChatActionIgnore{alias}, 0.0);  // a toggle
  EXPECT_FALSE(deck.ignored.contains("kaz ; /camp"));
  apply_chat_deck_action(deck, prompts, ChatActionInspect{" @Vel"}, 0.0);
  apply_chat_deck_action(deck, prompts, ChatActionInvite{"VEL rA"}, 0.0);
  // Names are normalised before they are stored: outer spaces and a leading @ go and letters
  // become lower case, but the space inside "VEL rA" stays.
  EXPECT_EQ(deck.requests.inspect_request, NameRequest::named("vel"));
  EXPECT_EQ(deck.requests.invite_request, NameRequest::named("vel ra"));
  EXPECT_TRUE(prompts.input_text.empty());
}

TEST(ChatDeckAction, BreakOutOpensOrRestoresAndFocusesTheWindow) {
  ChatDeck deck;
  ChatPrompts prompts;
  apply_chat_deck_action(deck, prompts, ChatActionBreakOut{ChatFilterTell{"kaz"}}, 0.0);
  deck.breakout_windows[0].minimised = true;
  deck.breakout_windows[0].unread = 4;
  // The tell filter matches without regard to case, so "KAZ" finds the window of "kaz" instead of
  // opening a second one. Breaking out an existing window also restores it and clears its unread
  // count.
  apply_chat_deck_action(deck, prompts, ChatActionBreakOut{ChatFilterTell{"KAZ"}}, 0.0);
  ASSERT_EQ(deck.breakout_windows.size(), 1u);
  EXPECT_FALSE(deck.breakout_windows[0].minimised);
  EXPECT_EQ(deck.breakout_windows[0].unread, 0u);
  ASSERT_TRUE(prompts.pending_cursor.has_value());
  EXPECT_TRUE(std::holds_alternative<CursorAtEnter>(prompts.pending_cursor->placement));
  EXPECT_TRUE(same_prompt(prompts.compose_target, WindowPrompt{ChatFilterTell{"kaz"}}));
}

// Both ways of putting a window away must hand composing back to the base terminal and drop the
// focus, or keys would go to a prompt that is not drawn. They differ in the draft: closing
// discards it, minimising keeps it.
TEST(ChatWindowOps, MinimisingOrClosingTheFocusedWindowLeavesNoChatPromptFocused) {
  for (bool close : {false, true}) {
    ChatDeck deck;
    ChatPrompts prompts;
    open_breakout_window(deck, ChatFilterGroup{});
    // Three different places, so the checks below can tell which one survives. Minimising drops
    // the snap and drag places and keeps the shown one.
    deck.breakout_windows[0].shown_position = ChatPos{5, 6};
    deck.breakout_windows[0].snap_position = ChatPos{1, 2};
    deck.breakout_windows[0].drag_position = ChatPos{3, 4};
    prompts.window_inputs["chan_group"] = "half a line";
    prompts.focused_prompt = prompts.compose_target = WindowPrompt{ChatFilterGroup{}};
    if (close) {
      close_breakout_window(deck, prompts, ChatFilterGroup{});
      EXPECT_TRUE(deck.breakout_windows.empty());
      EXPECT_FALSE(prompts.window_inputs.contains("chan_group"));
    } else {
      minimise_breakout_window(deck, prompts, ChatFilterGroup{});
      ASSERT_EQ(deck.breakout_windows.size(), 1u);
      EXPECT_TRUE(deck.breakout_windows[0].minimised);
      EXPECT_FALSE(deck.breakout_windows[0].snap_position.has_value());
      EXPECT_FALSE(deck.breakout_windows[0].drag_position.has_value());
      EXPECT_EQ(deck.breakout_windows[0].shown_position, (ChatPos{5, 6}));  // where it comes back
      EXPECT_EQ(prompts.window_inputs["chan_group"], "half a line");
    }
    EXPECT_FALSE(prompts.focused_prompt.has_value()) << close;
    EXPECT_TRUE(std::holds_alternative<BasePrompt>(prompts.compose_target)) << close;
  }
}

// The shown place has to survive the whole trip to the tray and back, while the count of lines
// missed there is cleared on return.
TEST(ChatWindowOps, RestoringFromTheTrayFocusesThePrompt) {
  ChatDeck deck;
  ChatPrompts prompts;
  open_breakout_window(deck, ChatFilterArena{});
  deck.breakout_windows[0].shown_position = ChatPos{300, 200};
  minimise_breakout_window(deck, prompts, ChatFilterArena{});
  deck.breakout_windows[0].unread = 3;
  restore_breakout_window(deck, prompts, ChatFilterArena{});
  EXPECT_FALSE(deck.breakout_windows[0].minimised);
  EXPECT_EQ(deck.breakout_windows[0].unread, 0u);
  EXPECT_EQ(deck.breakout_windows[0].shown_position, (ChatPos{300, 200}));
  ASSERT_TRUE(prompts.focused_prompt.has_value());
  EXPECT_TRUE(same_prompt(*prompts.focused_prompt, WindowPrompt{ChatFilterArena{}}));
  // A pill whose window went away restores nothing.
  restore_breakout_window(deck, prompts, ChatFilterSys{});
  EXPECT_EQ(deck.breakout_windows.size(), 1u);
}

}  // namespace
// The windows' places are the deck's: a sign-out and the next session's
// start keep them; a closed window's place goes with its record.
TEST(ChatWindowOps, PlacesOutliveSessionsButNotTheWindowsClose) {
  ChatDeck deck;
  ChatPrompts prompts;
  open_breakout_window(deck, ChatFilterSys{});
  deck.breakout_windows[0].shown_position = ChatPos{300, 200};
  deck.deck_window.placed = true;
  deck.deck_window.pos = ChatPos{50, 60};
  clear_chat_outbox(deck);
  // Starting the next session must leave the window list and the places alone, even though it
  // resets the deck for a named operator.
  reset_chat_deck(deck, "kaz");
  ASSERT_EQ(deck.breakout_windows.size(), 1u);
  EXPECT_EQ(deck.breakout_windows[0].shown_position, (ChatPos{300, 200}));
  EXPECT_TRUE(deck.deck_window.placed);
  EXPECT_EQ(deck.deck_window.pos, (ChatPos{50, 60}));
  close_breakout_window(deck, prompts, ChatFilterSys{});
  // Opens the same filter again after its record was removed, so the new window starts with no
  // place instead of the old 300, 200.
  open_breakout_window(deck, ChatFilterSys{});
  ASSERT_EQ(deck.breakout_windows.size(), 1u);
  EXPECT_FALSE(deck.breakout_windows[0].shown_position.has_value());
  // The slot is not the index in the list: this is the only window, at index 0, yet its slot is 1.
  EXPECT_EQ(deck.breakout_windows[0].cascade_slot, 1u);
}

}  // namespace talvo
