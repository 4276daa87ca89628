// Party, who, inspect, notices, played time, pals, quests and pong.
#include <fmt/format.h>

#include "events_fixture.hpp"

namespace talvo::test {
namespace {

using SocialTest = EventsTest;

// The invite has to survive the first update and go with the second, so the order of the three
// frames is the test.
TEST_F(SocialTest, PartyOfTwoClearsThePendingInviteAPartyOfOneKeepsIt) {
  apply(R"({"type":"party_invite_received","inviter_alias":"Ora"})");
  apply(R"({"type":"party_state_update","members":[{"operator_id":"a","alias":"A","hp":1,"max_hp":1,"level":1}]})");
  EXPECT_EQ(state.pending_party_invite, std::optional<std::string>("Ora"));
  apply(R"({"type":"party_state_update","members":[{"operator_id":"a","alias":"A","hp":1,"max_hp":1,"level":1},{"operator_id":"b","alias":"B","hp":1,"max_hp":1,"level":1}]})");
  EXPECT_FALSE(state.pending_party_invite.has_value());
  // Two, not three: the second update's members are not appended to the one already listed.
  EXPECT_EQ(state.world->party_members.size(), 2u);
}

TEST_F(SocialTest, WhoListLines) {
  // Taken before the frame, so that only the lines this frame adds are compared.
  std::size_t mark = lines().size();
  apply(R"({"type":"who_list","operators":[]})");
  // An empty list still gives two lines, the header with a count of 0 and a placeholder.
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{
                                   "OPERATORS IN TALVO VIEWPORT (0 PUBLIC):",
                                   "  (No public operators listed \u2014 anonymous/ghost operators omitted)"}));
  mark = lines().size();
  apply(R"({"type":"who_list","operators":[)"
        R"({"alias":"@@Kai","role":"user","client_kind":"COMMS_MOBILE","level":0,"sector_id":"term01"},)"
        R"({"alias":"Ora","role":"user","client_kind":"desktop","level":123,"class_id":"Conduit","is_afk":true,"sector_id":"term01"},)"
        R"({"alias":"@","role":"user","client_kind":"desktop","level":7,"class_id":"bard"}]})");
  // Each row covers several rules. Kai loses the leading @@, shows RECON for the mobile client
  // although a sector is given, and level 0 reads 01. Ora shows the sector, a three-digit level,
  // the class in capitals and the AFK mark. The alias "@" strips to nothing, so the name is blank;
  // without a sector the row says OASIS, and the class "bard" is not shown.
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{"OPERATORS IN TALVO VIEWPORT (3 PUBLIC):",
                                                         "  RECON  Kai // LVL 01", "  TERM-01 Ora // LVL 123 // CONDUIT AFK",
                                                         "  OASIS   // LVL 07"}));
  EXPECT_EQ(state.chat_deck->lines.back().kind.tag, ChatLineTag::Reply);
}

TEST_F(SocialTest, WhoListWithTheFriendFilterCountsWatchedOperators) {
  // Watchlist names are in lower case without an @, and " @KAI " must still match "kai". The
  // header's 2 is the size of the watchlist, with the absent zed in it; the 1 counts matches, and
  // Ora gets no row. The row itself keeps the alias with its spaces and @.
  state.chat_deck->watchlist = {"kai", "zed"};
  state.chat_deck->who_friend_filter = true;
  const std::size_t mark = lines().size();
  apply(R"({"type":"who_list","operators":[{"alias":" @KAI ","role":"u","client_kind":"desktop","level":2},{"alias":"Ora","role":"u","client_kind":"desktop","level":2}]})");
  EXPECT_EQ(lines_since(mark), (std::vector<std::string>{"FRIENDS IN TALVO VIEWPORT (1 ONLINE / 2 WATCHED):",
                                                         "  OASIS   @KAI  // LVL 02"}));
  // The filter lasts for one answer; the next list is complete unless it is set again.
  EXPECT_FALSE(state.chat_deck->who_friend_filter);
}

// Level 0 and a blank bio fall back to defaults. Of the four items two become rows: slot -1 and
// the bare number 5 are dropped, while slot 99 is kept and comes out as 20.
TEST_F(SocialTest, InspectResultRows) {
  apply(R"({"type":"inspect_result","alias":"Ora","level":0,"bio":"   ","equipped_json":{"items":[)"
        R"({"id_key":"tattered_tunic","slot":3},{"slot":99,"item_name":"Relic"},{"slot":-1,"item_name":"x"},5]}})");
  ASSERT_TRUE(state.inspect_view.has_value());
  const InspectView& v = *state.inspect_view;
  EXPECT_EQ(v.level_text, "OPERATOR // LVL 01");
  EXPECT_EQ(v.bio, "ORLEM // TALVO Operator.");
  ASSERT_EQ(v.worn.size(), 2u);
  EXPECT_EQ(v.worn[0].slot, static_cast<u64>(EquipSlot::Chest));
  EXPECT_EQ(v.worn[1], (InspectWornRow{20, "*EQP", "Relic", "VERIFIED OPERATOR GEAR"}));
  EXPECT_TRUE(state.inspect_window_open);
  EXPECT_EQ(state.inspect_target_alias, std::optional<std::string>("Ora"));
  EXPECT_EQ(state.chat_deck->lines.back().text, "You inspect Ora.");
}

TEST_F(SocialTest, PlayedStatsLine) {
  // 90061 is 86400 + 3600 + 60 + 1, so one day, one hour and one minute; the last second is left
  // out of the text. An alias of only @ signs reads "operator".
  apply(R"({"type":"played_stats","alias":"@@","played_seconds":90061})");
  EXPECT_EQ(state.chat_deck->lines.back().text,
            "[SYS] // OPERATOR LOG [operator]: Total Time Active: 1 days, 1 hours, 1 minutes.");
  // The stored base keeps the full seconds, with the one the text drops.
  EXPECT_EQ(state.played_base_secs, 90061u);
}

TEST_F(SocialTest, PalStateSyncSplitsAndNormalises) {
  apply(R"({"type":"pal_state_sync","pals":[{"alias":"Kai","online":false},{"alias":"kAI","online":true},{"alias":"Ora","online":true}],)"
        R"("pending":[{"alias":"o1","incoming":false},{"alias":" @I1","incoming":true},{"alias":"i2","incoming":true}]})");
  // Kai and kAI fold into one name in this set, while the list checked below keeps all three
  // entries as sent.
  EXPECT_EQ(state.chat_deck->pals, (std::set<std::string>{"kai", "ora"}));
  // The first incoming request, trimmed, without its @ and in lower case; the outgoing o1 before
  // it does not count. The incoming list keeps the raw spelling.
  EXPECT_EQ(state.chat_deck->pending_pal_request, std::optional<std::string>("i1"));
  EXPECT_EQ(state.pals.incoming, (std::vector<std::string>{" @I1", "i2"}));
  EXPECT_EQ(state.pals.outgoing, std::vector<std::string>{"o1"});
  ASSERT_EQ(state.pals.pals.size(), 3u);
  EXPECT_EQ(state.pals.pals[0].alias, "kAI");  // online first
  // A sync without a "pending" list clears the request rather than leaving the old one.
  apply(R"({"type":"pal_state_sync","pals":[]})");
  EXPECT_FALSE(state.chat_deck->pending_pal_request.has_value());
}

TEST_F(SocialTest, PalPulseFollowsTheSettingAndQuestsChime) {
  // The setting silences only the sound: the notice's text is still logged.
  state.settings.pal_link_pulse_enabled = false;
  apply(R"({"type":"pal_event_notice","text":"Kai is online","pulse_online_alias":"Kai"})");
  EXPECT_TRUE(state.sound_cues.empty());
  EXPECT_EQ(state.chat_deck->lines.back().text, "Kai is online");
  state.settings.pal_link_pulse_enabled = true;
  apply(R"({"type":"pal_event_notice","text":"","pulse_online_alias":"Kai"})");
  apply(R"({"type":"quest_completed","quest_name":"q"})");
  // 21 comes from the pal pulse and 20 from the quest, in the order the frames were applied. The
  // pulse sounds even though its notice has no text.
  EXPECT_EQ(sound_kinds(), (std::vector<u8>{21, 20}));
}

TEST_F(SocialTest, SystemNoticeGroupPrefix) {
  apply(R"({"type":"system_notice","text":"[GRP] // hello"})");
  EXPECT_EQ(state.chat_deck->lines.back().kind.tag, ChatLineTag::Group);
  // An empty notice still adds a line, seen by the last tag changing from Group to System.
  apply(R"({"type":"system_notice","text":""})");
  EXPECT_EQ(state.chat_deck->lines.back().kind.tag, ChatLineTag::System);
}

TEST_F(SocialTest, PongRoundTripsNeverGoNegative) {
  state.chat_deck->ping.running = true;
  state.chat_deck->last_rtt_ms = 40.0;
  // 1000.0407 s is 1000040700 us; less the sent 1000000000 that leaves 40700 us, or 40.7 ms.
  // Jitter is the distance from the last round trip, 40.7 - 40.0 = 0.7.
  clock.set_unix(1000.0407);
  apply(R"({"type":"pong","seq":3,"client_ts_us":1000000000})");
  EXPECT_EQ(state.chat_deck->lines.back().text, "Reply from talvo-relay: seq=3 time=40.7 ms jitter=0.7 ms");
  apply(R"({"type":"pong","seq":4,"client_ts_us":99000000000})");  // from the future
  // The send time lies ahead of the clock, so the negative difference is held at 0.0. The jitter
  // of 40.7 shows that the previous reply replaced the 40.0 set above.
  EXPECT_EQ(state.chat_deck->lines.back().text, "Reply from talvo-relay: seq=4 time=0.0 ms jitter=40.7 ms");
}

TEST_F(SocialTest, SingleProbeAnswersOnlyItsOwnSeq) {
  // A single probe waits for seq 6. The pong for 7 must neither print a line nor end the wait, or
  // the real answer would find nothing waiting.
  state.chat_deck->ping.awaited_seq = 6;
  const std::size_t mark = lines().size();
  apply(R"({"type":"pong","seq":7,"client_ts_us":1})");
  EXPECT_TRUE(lines_since(mark).empty());
  EXPECT_EQ(state.chat_deck->ping.awaited_seq, std::optional<u32>(6));
}

}  // namespace
}  // namespace talvo::test
