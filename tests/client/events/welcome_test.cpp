// The welcome: session binding, same-character reconnects, identity
// completion, recent chat, the ledger's top entries and the arena flag.
#include <fmt/format.h>

#include "client/chat/chat_text_cap.hpp"
#include "events_fixture.hpp"

namespace talvo::test {
namespace {

std::string welcome(std::string_view char_id, std::string_view alias, std::string_view extra = "",
                    std::string_view recent = "[]") {
  return fmt::format(
      R"({{"type":"welcome","operator_id":"{}","char_id":"{}","zvid":"ZVID-9","alias":"{}","server_unix_ms":0,)"
      R"("online_count":4,"oasis_state":{{"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":0,)"
      R"("equipped_json":{{"items":[]}},"bags_json":[null,null],"last_x":10.0,"last_z":-20.0}},)"
      R"("recent_chat":{},"hmg_top":[]{}}})",
      LOCAL_ID, char_id, alias, recent, extra);
}

using WelcomeTest = EventsTest;

TEST_F(WelcomeTest, FirstWelcomeBindsTheSessionAndPlacesTheAvatar) {
  apply(welcome("Char-1", "Vexy"));
  EXPECT_EQ(state.relay.op.session_operator_id, std::optional<std::string>("Char-1"));
  EXPECT_EQ(state.relay.op.session_alias, std::optional<std::string>("Vexy"));
  EXPECT_EQ(state.identity.alias, std::optional<std::string>(LOCAL_ALIAS));  // a stored alias stays
  EXPECT_EQ(state.identity.zvid, std::optional<std::string>("ZVID-9"));
  EXPECT_TRUE(state.relay.link.connected);
  EXPECT_TRUE(state.relay.link.state_received);  // the world's keys and screen run online from here
  EXPECT_TRUE(state.relay.link.world_synced);
  EXPECT_FLOAT_EQ(state.world->avatar_x, 10.0f);  // the saved place: the welcome gave none
  EXPECT_EQ(state.sheet->level, 5);
  EXPECT_EQ(state.chat_deck->lines.back().text, "TALVO RELAY ONLINE // Vexy // 4 CONNECTED // E2EE TELL ACTIVE");
}

TEST_F(WelcomeTest, SameCharacterInOtherLetterCaseOnlyRefreshesLevelAndXp) {
  apply(welcome("Char-1", "Vexy"));
  state.world->avatar_x = 33.0f;
  state.sheet->coins = 77;
  const std::size_t mark = lines().size();
  apply(welcome("CHAR-1", "Vexy", R"(,"self_xp":0)"));
  EXPECT_TRUE(lines_since(mark).empty());  // no online line
  EXPECT_FLOAT_EQ(state.world->avatar_x, 33.0f);  // already placed: kept
  EXPECT_EQ(state.sheet->coins, 77);
}

TEST_F(WelcomeTest, RecentChatKeepsTheLast500AndSkipsIgnoredSenders) {
  set_chat_history_limit(state.chat_deck, 500);
  push_tell_line(state.chat_deck, "Ora", "Vex", "secret", 0, TellOrigin::Peer, TellMark::None, state.now());
  std::string recent = "[";
  for (int i = 0; i < 600; ++i) {
    if (i) recent += ',';
    recent += fmt::format(R"({{"channel":" #SAY ","from_alias":"{}","text":"line {}","ts_unix_ms":1700000000000}})",
                          i == 599 ? "Troll" : "Ora", i);
  }
  recent += "]";
  state.chat_deck->ignored.insert("troll");
  apply(welcome("Char-1", "Vexy", "", recent));
  const ChatLog& log = state.chat_deck->lines;
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log.back().text, "TALVO RELAY ONLINE // Vexy // 4 CONNECTED // E2EE TELL ACTIVE");
  EXPECT_EQ(log[log.size() - 2].text, "line 598");
  EXPECT_EQ(log[log.size() - 2].kind.tag, ChatLineTag::Say);
  EXPECT_EQ(log.front().text, "line 100");  // the tell line was pushed out by the limit
}

// A relay line of any length is stored as its first 4 KiB and the cut mark,
// its sender too.
TEST_F(WelcomeTest, RecentChatLinesAreCappedAsTheyArrive) {
  const std::string huge(200000, 'q');
  apply(welcome("Char-1", "Vexy", "",
                fmt::format(R"([{{"channel":"#say","from_alias":"{}","text":"{}","ts_unix_ms":1700000000000}}])", huge,
                            huge)));
  const std::string capped = std::string(kChatLineTextCap, 'q') + std::string(kChatLineCutMark);
  const ChatLog& log = state.chat_deck->lines;
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].text, capped);
  EXPECT_EQ(log[log.size() - 2].sender, capped);
}
}  // namespace
}  // namespace talvo::test
