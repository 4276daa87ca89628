// The log's version: every way the lines can change moves it, so a reader
// that keeps something made from the lines (the chat windows' layouts) can
// trust it while it stands; appends and trims from the front keep the
// rewrite version and count the trimmed lines, everything else rewrites.
#include "client/chat/chat_deck.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "chat_line_kinds.hpp"
#include "client/chat/chat_commands.hpp"

namespace talvo {
namespace {

// A deck of `n` lines alternating say and system, limit 2000.
ChatDeck deck_with_lines(std::size_t n) {
  ChatDeck deck;
  set_chat_history_limit(deck, 2000);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 2 == 0) push_log_line(deck, say(), std::string("ora"), "chat " + std::to_string(i), 0.0);
    else push_sys_line(deck, "sys " + std::to_string(i), 0.0);
  }
  return deck;
}

enum class Change : u8 { None, Grown, Rewritten };

TEST(ChatLogVersion, EveryChangeOfTheLinesMovesIt) {
  struct Case {
    const char* what;
    std::size_t lines;
    std::function<void(ChatDeck&)> change;
    Change expect;
    u64 trimmed = 0;  // for Grown
  };
  const Case cases[] = {
      {"append", 4, [](ChatDeck& d) { push_sys_line(d, "new", 0.0); }, Change::Grown},
      {"append at the limit trims the oldest", 2000, [](ChatDeck& d) { push_sys_line(d, "new", 0.0); },
       Change::Grown, 1},
      {"a lower history limit trims", 600, [](ChatDeck& d) { set_chat_history_limit(d, 500); }, Change::Grown, 100},
      {"a line from an ignored sender", 4,
       [](ChatDeck& d) {
         d.ignored.insert("bob");
         push_log_line(d, say(), std::string("@Bob"), "hello", 0.0);
       },
       Change::None},
      {"a filter that selects nothing", 4, [](ChatDeck& d) { clear_log_lines(d.lines, ChatFilterArena{}); },
       Change::None},
      {"a window's /clear", 4,
       [](ChatDeck& d) { run_slash_command(d, "/clear", ChatInputWindow{ChatFilterSys{}}, ChatCommandEnv{}); },
       Change::Rewritten},
      {"the Base Terminal's /clear", 4,
       [](ChatDeck& d) { run_slash_command(d, "/clear", ChatInputDeck{0}, ChatCommandEnv{}); }, Change::Rewritten},
      {"clear_log_lines", 4, [](ChatDeck& d) { clear_log_lines(d.lines, ChatFilterOoc{}); }, Change::Rewritten},
      {"a session's first start drops the chatter", 4, [](ChatDeck& d) { reset_chat_deck(d, "kaz"); },
       Change::Rewritten},
      {"clear", 4, [](ChatDeck& d) { d.lines.clear(); }, Change::Rewritten},
      {"clear of an empty log", 0, [](ChatDeck& d) { d.lines.clear(); }, Change::Rewritten},
      {"erase_if", 4, [](ChatDeck& d) { d.lines.erase_if([](const ChatLine& l) { return l.text == "sys 1"; }); },
       Change::Rewritten},
      {"a line edited in place", 4, [](ChatDeck& d) { d.lines.edit()[1].text[0] = 'S'; }, Change::Rewritten},
      {"another deck assigned", 4, [](ChatDeck& d) { d = deck_with_lines(4); }, Change::Rewritten},
      {"another deck moved in", 4,
       [](ChatDeck& d) {
         ChatDeck other = deck_with_lines(4);
         d = std::move(other);
       },
       Change::Rewritten},
      {"a copy of its own lines assigned", 4,
       [](ChatDeck& d) {
         const ChatLog copy = d.lines;
         d.lines = copy;
       },
       Change::Rewritten},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_with_lines(c.lines);
    const u64 version = deck.lines.version(), rewrite = deck.lines.rewrite_version(), trimmed = deck.lines.trimmed();
    c.change(deck);
    switch (c.expect) {
      case Change::None:
        EXPECT_EQ(deck.lines.version(), version) << c.what;
        break;
      case Change::Grown:
        EXPECT_NE(deck.lines.version(), version) << c.what;
        EXPECT_EQ(deck.lines.rewrite_version(), rewrite) << c.what;
        EXPECT_EQ(deck.lines.trimmed(), trimmed + c.trimmed) << c.what;
        break;
      case Change::Rewritten:
        EXPECT_NE(deck.lines.version(), version) << c.what;
        EXPECT_NE(deck.lines.rewrite_version(), rewrite) << c.what;
        EXPECT_EQ(deck.lines.trimmed(), 0u) << c.what;
        break;
    }
  }
}

// Two logs never share a version, whether copied, moved or built apart, so
// a reader that finds the same version in the same place has the same lines.
TEST(ChatLogVersion, NoTwoLogsShareOne) {
  ChatDeck a = deck_with_lines(3), b = deck_with_lines(3);
  EXPECT_NE(a.lines.version(), b.lines.version());
  const ChatLog copy = a.lines;
  EXPECT_NE(copy.version(), a.lines.version());
  const u64 before = a.lines.version();
  const ChatLog moved = std::move(a.lines);
  EXPECT_NE(moved.version(), before);
  EXPECT_NE(a.lines.version(), before);  // the emptied log changed too
  EXPECT_TRUE(a.lines.empty());
  EXPECT_EQ(moved.size(), 3u);
}

// Between rewrites the line at index i is the (trimmed() + i)-th appended.
TEST(ChatLogVersion, TrimmedCountsPlaceEachLine) {
  ChatDeck deck;
  set_chat_history_limit(deck, 500);
  for (int i = 0; i < 1200; ++i) push_sys_line(deck, std::to_string(i), 0.0);
  ASSERT_EQ(deck.lines.size(), 500u);
  EXPECT_EQ(deck.lines.trimmed(), 700u);
  EXPECT_EQ(deck.lines.front().text, "700");
}

}  // namespace
}  // namespace talvo
