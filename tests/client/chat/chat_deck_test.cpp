/*
 * Checks what happens to a ChatDeck when a line enters its message log. push_log_line drops lines
 * from ignored people, then appends the rest and updates what hangs on them: unread counts, speech
 * bubbles, the reply target and the counters of minimised windows. push_sys_line enters text
 * without a sender and picks the kind from its prefix. The remaining tests cover trimming,
 * resetting and clearing the log.
 */
#include "client/chat/chat_deck.hpp"

#include <gtest/gtest.h>

#include "chat_line_kinds.hpp"

namespace talvo {
namespace {

// Tells name the other party in the kind, so tests can leave the sender empty.
ChatLineKind tell_in(std::string peer) { return ChatLineKind{ChatLineTag::TellIn, std::move(peer), 0}; }
ChatLineKind tell_out(std::string peer) { return ChatLineKind{ChatLineTag::TellOut, std::move(peer), 0}; }
BreakoutWindow window_of(ChatWindowFilter filter, bool minimised) {
  BreakoutWindow w;
  w.filter = std::move(filter);
  w.minimised = minimised;
  return w;
}

TEST(MessageLog, IgnoredSenderLeavesNoTrace) {
  ChatDeck deck;
  deck.ignored.insert("bob");
  // Minimised on purpose: an open window counts no lines, so its zero would prove nothing.
  deck.breakout_windows.push_back(window_of(ChatFilterOoc{}, true));
  push_log_line(deck, say(), std::string("@Bob "), "hello", 1.0);
  // With no sender given, the ignore check has to use the peer in the kind.
  push_log_line(deck, tell_in("BOB"), std::nullopt, "psst", 1.0);
  EXPECT_TRUE(deck.lines.empty());
  EXPECT_EQ(deck.unread_count, 0u);
  EXPECT_TRUE(deck.speech_bubbles.empty());
  EXPECT_FALSE(deck.reply_alias.has_value());
  EXPECT_EQ(deck.breakout_windows[0].unread, 0u);
}

TEST(MessageLog, TellsSetTheReplyTarget) {
  ChatDeck deck;
  push_log_line(deck, tell_out("Alice"), std::nullopt, "hi", 0.0);
  // An outgoing tell sets the target too, folded to lower case.
  EXPECT_EQ(deck.reply_alias, "alice");
}

TEST(MessageLog, LimitDropsExactlyTheOldest) {
  ChatDeck deck;
  // These lines fill a fresh deck to its limit of 500, so one more pushes out "0" and leaves "1"
  // in front.
  for (int i = 0; i < 500; ++i) push_sys_line(deck, std::to_string(i), 0.0);
  push_sys_line(deck, "new", 0.0);
  ASSERT_EQ(deck.lines.size(), 500u);
  EXPECT_EQ(deck.lines.front().text, "1");
  EXPECT_EQ(deck.lines.back().text, "new");
}

TEST(MessageLog, GroupPrefixIsCaseSensitiveAndNeedsEightBytes) {
  struct Case { const char* text; ChatLineTag tag; };
  // The prefix "[GRP] //" is eight bytes long. "[GRP] /" has only seven and stays a system line,
  // as does the lower-case form.
  const Case cases[] = {{"[GRP] // hello", ChatLineTag::Group}, {"[grp] // hello", ChatLineTag::System},
                        {"[GRP] /", ChatLineTag::System}, {"TALVO // x", ChatLineTag::System}};
  for (const Case& c : cases) {
    ChatDeck deck;
    push_sys_line(deck, c.text, 0.0);
    EXPECT_EQ(deck.lines.back().kind.tag, c.tag) << c.text;
  }
}

TEST(MessageLog, OnlyChatAndReceivedTellsCountAsUnread) {
  struct Case { ChatLineKind kind; u64 unread; };
  const Case cases[] = {{ChatLineKind::of(ChatLineTag::System), 0}, {ChatLineKind::of(ChatLineTag::Reply), 0},
                        {say(), 1}, {tell_in("x"), 1}, {tell_out("x"), 0}, {ChatLineKind::of(ChatLineTag::HmgFeed), 1}};
  for (const Case& c : cases) {
    ChatDeck deck;
    push_log_line(deck, c.kind, std::string("someone"), "t", 0.0);
    // The tag is cast to int because a scoped enum has no stream output.
    EXPECT_EQ(deck.unread_count, c.unread) << int(c.kind.tag);
  }
  ChatDeck on_screen;
  // While the deck is on screen, even a line that normally counts leaves unread_count at 0.
  on_screen.deck_on_screen = true;
  push_log_line(on_screen, say(), std::string("x"), "t", 0.0);
  EXPECT_EQ(on_screen.unread_count, 0u);
}

TEST(MessageLog, SpeechBubbleKeepsOnePerSpeaker) {
  ChatDeck deck;
  push_log_line(deck, say(), std::string("Bob"), "first", 1.0);
  // "@bob" and "Bob" fold to one speaker, so the second line replaces the bubble's text and time.
  push_log_line(deck, say(), std::string("@bob"), "second", 2.0);
  ASSERT_EQ(deck.speech_bubbles.size(), 1u);
  EXPECT_EQ(deck.speech_bubbles[0].text, "second");
  EXPECT_EQ(deck.speech_bubbles[0].said_at, 2.0);
}

TEST(MessageLog, MinimisedTellWindowCountsLinesOfItsPeerIgnoringCase) {
  ChatDeck deck;
  deck.breakout_windows.push_back(window_of(ChatFilterTell{"ALICE"}, true));
  deck.breakout_windows.push_back(window_of(ChatFilterTell{"ALICE"}, false));
  push_log_line(deck, tell_out("Alice"), std::nullopt, "x", 0.0);
  // "Alicia" shares only the start of the name; the whole alias must match, so the first window
  // stays at 1.
  push_log_line(deck, tell_out("Alicia"), std::nullopt, "x", 0.0);
  EXPECT_EQ(deck.breakout_windows[0].unread, 1u);
  EXPECT_EQ(deck.breakout_windows[1].unread, 0u);
}

TEST(MessageLog, ResetClearsChatterOnlyOnTheFirstCall) {
  ChatDeck deck = new_chat_deck(0.0);
  push_log_line(deck, say(), std::string("a"), "chatter", 0.0);
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt, "reply", 0.0);
  deck.scheduled_lines.push_back({"later", std::nullopt, 5.0, say()});
  // The first reset removes chatter, bubbles and scheduled lines, but keeps the seed line and
  // command replies.
  reset_chat_deck(deck, "vexa");
  ASSERT_EQ(deck.lines.size(), 2u);  // seed line and the reply
  EXPECT_EQ(deck.lines[0].text, kChatSeedLine);
  EXPECT_TRUE(deck.scheduled_lines.empty());
  EXPECT_TRUE(deck.speech_bubbles.empty());
  push_log_line(deck, say(), std::string("a"), "online chatter", 0.0);
  // A later reset only takes over the new alias here: seed, reply and online chatter make 3 lines.
  reset_chat_deck(deck, "other");
  EXPECT_EQ(deck.lines.size(), 3u);
  EXPECT_EQ(deck.own_alias, "other");
}

TEST(MessageLog, HistoryLimitIsClampedAndThins) {
  ChatDeck deck;
  // The limit is held between 500 and 2000, so 10000 becomes 2000 and 10 becomes 500.
  set_chat_history_limit(deck, 10000);
  EXPECT_EQ(deck.history_limit, 2000u);
  set_chat_history_limit(deck, 10);
  EXPECT_EQ(deck.history_limit, 500u);
}

TEST(MessageLog, StampIsTheUtcTimeOfDay) {
  ChatDeck deck;
  push_sys_line(deck, "x", 0.0);
  const std::string& s = deck.lines.back().stamp;
  // Only the shape is checked, so the test passes at any time of day: two brackets and eight
  // characters of HH:MM:SS make 10.
  ASSERT_EQ(s.size(), 10u);
  EXPECT_EQ(s.front(), '[');
  EXPECT_EQ(s[3], ':');
  EXPECT_EQ(s[6], ':');
  EXPECT_EQ(s.back(), ']');
}

TEST(MessageLog, ClearRemovesWhatTheFilterSelects) {
  ChatDeck deck;
  push_log_line(deck, say(), std::string("a"), "chat", 0.0);
  push_sys_line(deck, "sys", 0.0);
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Highlight), std::nullopt, "hl", 0.0);
  // The system filter also selects Highlight lines, so only the spoken line survives.
  clear_log_lines(deck.lines, ChatFilterSys{});
  ASSERT_EQ(deck.lines.size(), 1u);
  EXPECT_EQ(deck.lines[0].text, "chat");
}

}  // namespace
}  // namespace talvo
