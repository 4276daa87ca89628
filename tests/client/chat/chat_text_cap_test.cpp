// The cap on a stored chat line, the one-pass placeholder fill, and the
// replacement of bytes that are no UTF-8 when a line is taken from input.
#include <gtest/gtest.h>

#include <string>

#include "base/unicode.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_text_cap.hpp"

namespace talvo {
namespace {

const std::string kMark(kChatLineCutMark);

TEST(ChatTextCap, KeepsFourKibibytesAndMarksTheCutAtACharacterBoundary) {
  struct Case {
    std::string text;
    std::string kept;
  };
  const std::string a4095(4095, 'a'), a4096(4096, 'a');
  const Case cases[] = {
      {"", ""},
      {a4096, a4096},
      {a4096 + "b", a4096 + kMark},
      {a4096 + std::string(500000, 'b'), a4096 + kMark},
      // A two-byte letter across the cap is left out whole.
      {a4095 + "\u00e9" + "tail", a4095 + kMark},
      // A three-byte one that ends right at the cap stays.
      {std::string(4093, 'a') + "\u2026" + "x", std::string(4093, 'a') + "\u2026" + kMark},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    cap_chat_text(t);
    EXPECT_EQ(t, c.kept) << c.text.size();
    EXPECT_TRUE(is_valid_utf8(t));
  }
}

TEST(ChatTextCap, EveryLineTheLogStoresIsCappedRelayAndLocalAlike) {
  ChatDeck deck;
  const std::string huge(300000, 'z');
  push_chat_line(deck, "[00:00:00]", ChatLineKind::of(ChatLineTag::Say), huge, huge, 0.0);
  ChatLineKind tell = ChatLineKind::of(ChatLineTag::TellIn);
  tell.peer = huge;
  push_chat_line(deck, "[00:00:00]", tell, std::nullopt, huge, 0.0);
  push_sys_line(deck, huge, 0.0);
  ASSERT_EQ(deck.lines.size(), 3u);
  const std::string capped = std::string(kChatLineTextCap, 'z') + kMark;
  for (const ChatLine& l : deck.lines) EXPECT_EQ(l.text, capped);
  EXPECT_EQ(deck.lines[0].sender, capped);
  EXPECT_EQ(deck.lines[1].kind.peer, capped);
  // Offline, a said line is logged as the own say line: capped the same way.
  ChatDeck offline;
  ChatCommandEnv env;
  run_slash_command(offline, "/say " + huge, ChatInputDeck{0}, env);
  ASSERT_FALSE(offline.lines.empty());
  EXPECT_EQ(offline.lines.back().text, capped);
}

TEST(ChatTextCap, ReplaceEachIsOnePassAndStopsPastItsLimit) {
  struct Case {
    std::string_view text, from, to;
    std::size_t limit;
    std::string out;
  };
  const Case cases[] = {
      {"a%tb%t", "%t", "Kaz", 100, "aKazbKaz"},
      {"%t%t", "%t", "%t%t", 100, "%t%t%t%t"},  // inserted text is not searched again
      {"x%", "%t", "K", 100, "x%"},
      {"%t%t%t%t", "%t", "abc", 4, "abcabc"},  // a prefix of the whole, past the limit
      {"", "%t", "K", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_each(c.text, c.from, c.to, c.limit), c.out) << c.text;
}

// 100,000 placeholders made a 5 MB line in half a second; the line now grows
// only to the cap.
TEST(ChatTextCap, PlaceholdersExpandOnlyToTheCap) {
  std::string line = "/say ";
  for (int i = 0; i < 100000; ++i) line += "%t";
  for (const char* target : {"", "Kazimir", "K"}) {
    ChatDeck deck;
    deck.online = true;
    deck.target_name = target;
    ChatCommandEnv env;
    run_slash_command(deck, line, ChatInputDeck{0}, env);
    ASSERT_EQ(deck.outbox.size(), 1u) << target;
    const std::string& said = std::get<client_msg::Chat>(deck.outbox.front()).text;
    // The whole typed line is capped, "/say " included.
    EXPECT_EQ(said.size(), kChatLineTextCap - 5 + kMark.size()) << target;
    EXPECT_TRUE(said.ends_with(kMark)) << target;
  }
}

}  // namespace
}  // namespace talvo
