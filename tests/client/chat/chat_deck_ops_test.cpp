/*
 * Drives the free functions that act on a ChatDeck, a plain state object that each test sets up,
 * passes through one or more calls and reads back field by field. What the player types becomes
 * log lines while the deck is offline, and waits in outbox or pending_tells while it is online.
 * Relay events and pongs go the other way, into lines and the ping counters. The current time is
 * an argument in seconds, so tests choose the moment instead of sleeping. PingTest starts from a
 * running session; the single ping test sets awaited_seq on a fresh deck instead.
 */
#include <gtest/gtest.h>

#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_events.hpp"

namespace talvo {
namespace {

TEST(ChatWindowFilter, TagsTitlesAndIds) {
  struct Case {
    ChatWindowFilter filter;
    const char* tag;
    const char* title;
    const char* id;
  };
  // The three functions treat a tell alias differently. Tag and title drop leading @ signs but
  // keep the case, while the id lowers the case and keeps the signs: "@@Kaz Ra" gives "Kaz Ra" and
  // "tell_@@kaz ra". None of them trims, so in " @Kaz" the space comes first and shields the @.
  const Case cases[] = {
      {ChatFilterOoc{}, "#ooc", "CHAN // #OOC", "chan_ooc"},
      {ChatFilterGroup{}, "group", "CHAN // GROUP", "chan_group"},
      {ChatFilterArena{}, "#arena", "CHAN // #ARENA", "chan_arena"},
      {ChatFilterHmg{}, "hmg_feed", "FEED // HMG_VALIDATOR", "chan_hmg"},
      {ChatFilterSys{}, ">_ sys", "LOG // >_ SYS", "chan_sys"},
      {ChatFilterTell{"Kaz"}, "Kaz", "TELL // Kaz", "tell_kaz"},
      {ChatFilterTell{"@@Kaz Ra"}, "Kaz Ra", "TELL // Kaz Ra", "tell_@@kaz ra"},
      {ChatFilterTell{" @Kaz"}, " @Kaz", "TELL //  @Kaz", "tell_ @kaz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat_window_tag(c.filter), c.tag) << c.id;
    EXPECT_EQ(chat_window_title(c.filter), c.title) << c.id;
    EXPECT_EQ(chat_window_id(c.filter), c.id);
  }
}

TEST(ChatWindowFilter, ParsesTheWinWord) {
  struct Case {
    const char* word;
    std::string id;
  };
  // Case, outer spaces and the aliases of a channel are folded, and a word that matches no channel
  // becomes a tell. The space in ">_ SYS" matters: without it the word is taken as an alias and
  // yields "tell_>_sys". Even an empty word gives a filter, a tell with an empty alias.
  const Case cases[] = {
      {"ooc", "chan_ooc"},       {"#OOC", "chan_ooc"},        {"  #ARENA  ", "chan_arena"}, {"arena", "chan_arena"},
      {"Party", "chan_group"},   {"#group", "chan_group"},    {"GROUP", "chan_group"},      {"hmg", "chan_hmg"},
      {"#hmg", "chan_hmg"},      {"HMG_FEED", "chan_hmg"},    {"sys", "chan_sys"},          {">_ SYS", "chan_sys"},
      {"console", "chan_sys"},   {">_sys", "tell_>_sys"},     {" @@Kaz ", "tell_kaz"},      {"", "tell_"},
      {"#shout", "tell_#shout"},
  };
  for (const Case& c : cases) EXPECT_EQ(chat_window_id(parse_window_filter(c.word)), c.id) << c.word;
  // The ids above can't show this, because chat_window_id lowers the case itself. Here the stored
  // alias must already be trimmed, free of @ and in lower case.
  EXPECT_EQ(std::get<ChatFilterTell>(parse_window_filter(" @@KaZ ")).alias, "kaz");
}

TEST(ChatDeckOps, SayLines) {
  ChatDeck offline;
  // Blank input must leave neither a log line nor an entry in said_lines.
  send_say_line(offline, " \t ", 0.0);
  EXPECT_TRUE(offline.lines.empty());
  EXPECT_TRUE(offline.said_lines.empty());
  send_say_line(offline, "  hi there ", 0.0);
  ASSERT_EQ(offline.lines.size(), 1u);
  EXPECT_EQ(offline.lines[0].kind.tag, ChatLineTag::Say);
  EXPECT_EQ(offline.lines[0].sender, "local_op");
  EXPECT_EQ(offline.lines[0].text, "hi there");
  EXPECT_EQ(offline.said_lines, std::deque<std::string>{"hi there"});

  ChatDeck online;
  online.online = true;
  send_say_line(online, " hi ", 0.0);
  ASSERT_EQ(online.outbox.size(), 1u);
  EXPECT_EQ(online.outbox[0], ClientWsMsg(client_msg::Chat{"#say", "hi"}));
  // Online, sending only fills the outbox; no local line is written at that moment.
  EXPECT_TRUE(online.lines.empty());
}

TEST(ChatDeckOps, OfflineTellsGetCannedAnswersExceptToLocalOp) {
  ChatDeck deck;
  // A tell to local_op is logged as outgoing under the folded alias, but schedules no canned
  // answer.
  queue_tell(deck, "LOCAL_OP", "note to self", 10.0);
  ASSERT_EQ(deck.lines.size(), 1u);
  EXPECT_EQ(deck.lines[0].kind, (ChatLineKind{ChatLineTag::TellOut, "local_op", 0}));
  EXPECT_TRUE(deck.scheduled_lines.empty());
  EXPECT_EQ(deck.reply_alias, "local_op");

  queue_tell(deck, "@Vex", "ready?", 10.0);
  ASSERT_EQ(deck.scheduled_lines.size(), 1u);
  // This reference points into scheduled_lines, so it is read before the next queue_tell adds an
  // entry, which may move the storage.
  const ScheduledChatLine& answer = deck.scheduled_lines[0];
  EXPECT_EQ(answer.text, kSandboxTellReplies[1]);  // the counter is read after its increment
  EXPECT_EQ(answer.sender, "vex");
  // The answer falls due 1.5 seconds after the tell: 10.0 + 1.5.
  EXPECT_EQ(answer.due, 11.5);
  EXPECT_EQ(answer.kind, (ChatLineKind{ChatLineTag::TellIn, "vex", 0}));
  queue_tell(deck, "vex", "again", 10.0);
  EXPECT_EQ(deck.scheduled_lines[1].text, kSandboxTellReplies[2]);
}

TEST(ChatDeckOps, OnlineTellsWaitForTheFlush) {
  ChatDeck deck;
  deck.online = true;
  queue_tell(deck, " @Vex ", "psst", 0.0);
  ASSERT_EQ(deck.pending_tells.size(), 1u);
  EXPECT_EQ(deck.pending_tells[0].alias, "vex");
  EXPECT_EQ(deck.pending_tells[0].text.view(), "psst");
  EXPECT_TRUE(deck.lines.empty());
  // The reply target is set when the tell is queued, before the flush and before any line exists.
  EXPECT_EQ(deck.reply_alias, "vex");
}

TEST(ChatDeckOps, TellLineDirection) {
  struct Case {
    const char* from;
    const char* to;
    TellOrigin origin;
    ChatLineTag tag;
    const char* peer;
  };
  // Direction follows the origin, not a comparison with the deck's own alias. An own tell is
  // TellOut unless sender and recipient are the same name ignoring case, as in "Me" to "ME", which
  // is shown as received. The stored peer is the other side, folded to lower case without @.
  const Case cases[] = {
      {"Ora", "Me", TellOrigin::Peer, ChatLineTag::TellIn, "ora"},
      {"Me", "@Ora", TellOrigin::Own, ChatLineTag::TellOut, "ora"},
      {"Me", "ME", TellOrigin::Own, ChatLineTag::TellIn, "me"},
      // The alias alone never makes a tell ours.
      {"Me", "Ora", TellOrigin::Peer, ChatLineTag::TellIn, "me"},
  };
  for (const Case& c : cases) {
    ChatDeck deck;
    push_tell_line(deck, c.from, c.to, "t", 3723000, c.origin, TellMark::None, 0.0);
    ASSERT_EQ(deck.lines.size(), 1u);
    EXPECT_EQ(deck.lines[0].kind.tag, c.tag) << c.from << "->" << c.to;
    EXPECT_EQ(deck.lines[0].kind.peer, c.peer);
    // The stamp comes from the sent time in milliseconds, not from the 0.0 passed as now: 3723000
    // = 1 h (3600000) + 2 min (120000) + 3 s (3000).
    EXPECT_EQ(deck.lines[0].stamp, "[01:02:03]");
    // Only received tells carry a sender; an outgoing one names the other side through kind.peer
    // alone.
    EXPECT_EQ(deck.lines[0].sender.has_value(), c.tag == ChatLineTag::TellIn);
  }
}

// A warning about the peer rides beside the text: the quoted words stay the
// peer's (or ours) byte for byte, and a peer who types the warning's words
// gets no mark.
TEST(ChatDeckOps, TellMarksStayOutOfTheText) {
  struct Case {
    TellOrigin origin;
    const char* text;
    TellMark mark;
  };
  const Case cases[] = {
      {TellOrigin::Peer, "t", TellMark::UnverifiedSigner},
      {TellOrigin::Peer, "t", TellMark::KeyChanged},
      {TellOrigin::Own, "t", TellMark::KeyChanged},
      {TellOrigin::Peer, "[KEY CHANGED] t", TellMark::None},
      {TellOrigin::Peer, "[UNVERIFIED SIGNER] t", TellMark::None},
  };
  for (const Case& c : cases) {
    ChatDeck deck;
    // Sender and recipient swap with the origin, so "me" is always this player's side.
    push_tell_line(deck, c.origin == TellOrigin::Own ? "me" : "Ora", c.origin == TellOrigin::Own ? "Ora" : "me",
                   c.text, 0, c.origin, c.mark, 0.0);
    ASSERT_EQ(deck.lines.size(), 1u);
    EXPECT_EQ(deck.lines[0].text, c.text);
    EXPECT_EQ(deck.lines[0].kind.mark, c.mark) << c.text;
    EXPECT_EQ(deck.lines[0].kind.tag, c.origin == TellOrigin::Own ? ChatLineTag::TellOut : ChatLineTag::TellIn);
  }
}

class PingTest : public ::testing::Test {
 protected:
  ChatDeck deck;
  void SetUp() override {
    deck.online = true;
    deck.ping.running = true;
  }
};

TEST_F(PingTest, OneProbePerSecond) {
  // The return value is the number of seconds to wait before the next call.
  EXPECT_EQ(send_ping_probe(deck, 10.0, 111), 1.0);
  EXPECT_EQ(deck.outbox.size(), 1u);
  EXPECT_EQ(deck.outbox[0], ClientWsMsg(client_msg::Ping{1, 111}));
  // Only 0.25 s have passed, so nothing is sent and 0.75 s remain.
  EXPECT_DOUBLE_EQ(*send_ping_probe(deck, 10.25, 0), 0.75);
  EXPECT_EQ(send_ping_probe(deck, 10.0, 0), 1.0);  // same instant
  EXPECT_EQ(send_ping_probe(deck, 9.0, 0), 1.0);   // the clock went back
  EXPECT_EQ(deck.outbox.size(), 1u);
  // Exactly one second after the probe at 10.0 is enough, and the early calls in between have not
  // pushed the due time back.
  EXPECT_EQ(send_ping_probe(deck, 11.0, 222), 1.0);
  EXPECT_EQ(deck.outbox.size(), 2u);
  EXPECT_EQ(deck.ping.sent, 2u);
}

TEST_F(PingTest, SequenceWrapsToOneAndCountersSaturate) {
  // Both counters start at the largest 32-bit value. The next sequence must skip 0, which marks
  // keepalive pongs, while sent stays at the top instead of restarting from 0.
  deck.ping.seq = 4294967295u;
  deck.ping.sent = 4294967295u;
  send_ping_probe(deck, 0.0, 0);
  EXPECT_EQ(deck.ping.seq, 1u);
  EXPECT_EQ(deck.ping.sent, 4294967295u);
}

TEST_F(PingTest, OfflineEndsTheSession) {
  deck.online = false;
  // An empty result means there is no next probe to wait for, unlike a number of seconds.
  EXPECT_EQ(send_ping_probe(deck, 0.0, 0), std::nullopt);
  EXPECT_FALSE(deck.ping.running);
  ASSERT_EQ(deck.lines.size(), 1u);
  EXPECT_EQ(deck.lines[0].kind.tag, ChatLineTag::Reply);
}

TEST_F(PingTest, PongsBuildTheStatistics) {
  send_ping_probe(deck, 0.0, 0);
  record_pong(deck, 0, 1'000'000, 1'005'000, 0.0);  // keepalive: last_rtt only
  EXPECT_EQ(deck.last_rtt_ms, 5.0);
  EXPECT_EQ(deck.ping.received, 0u);
  // Timestamps are microseconds, so this pong took 20.0 ms. Jitter is the distance from the
  // previous round trip, and the keepalive's 5.0 ms serves as the first one: |20 - 5| = 15, then
  // |10 - 20| = 10.
  record_pong(deck, 1, 1'000'000, 1'020'000, 0.0);
  record_pong(deck, 2, 1'000'000, 1'010'000, 0.0);
  ASSERT_EQ(deck.lines.size(), 2u);
  EXPECT_EQ(deck.lines[0].text, "Reply from talvo-relay: seq=1 time=20.0 ms jitter=15.0 ms");
  EXPECT_EQ(deck.lines[1].text, "Reply from talvo-relay: seq=2 time=10.0 ms jitter=10.0 ms");
  // Average time is (20 + 10) / 2 = 15.0 and average jitter (15 + 10) / 2 = 12.5. The keepalive's
  // 5.0 ms is not the minimum, as it was never counted as received.
  EXPECT_EQ(*finish_ping_session(deck, 0.0),
            "--- talvo-relay ping statistics: 1 transmitted, 2 received, min/avg/max/jitter = 10.0 / 15.0 / 20.0 / "
            "12.5 ms ---");
  // Finishing ends the session, so a second call has nothing to report.
  EXPECT_EQ(finish_ping_session(deck, 0.0), std::nullopt);
}

TEST_F(PingTest, NoReplyGivesZeros) {
  send_ping_probe(deck, 0.0, 0);
  // With no pong there is nothing to average, and the summary must still print zeros.
  EXPECT_EQ(*finish_ping_session(deck, 0.0),
            "--- talvo-relay ping statistics: 1 transmitted, 0 received, min/avg/max/jitter = 0.0 / 0.0 / 0.0 / 0.0 ms ---");
}

TEST(ChatDeckOps, SinglePingReplyAndStrayPongs) {
  ChatDeck deck;
  deck.ping.awaited_seq = 7;
  // Pong 6 is not the awaited one, so it writes no line.
  record_pong(deck, 6, 0, 1000, 0.0);
  EXPECT_TRUE(deck.lines.empty());
  record_pong(deck, 7, 2000, 1000, 0.0);  // a clock behind the probe counts as 0
  ASSERT_EQ(deck.lines.size(), 1u);
  EXPECT_EQ(deck.lines[0].text, "Reply from talvo-relay: seq=7 time=0.0 ms");
  EXPECT_FALSE(deck.ping.awaited_seq);
}

TEST(ChatDeckOps, ClearChatOutboxKeepsTheLog) {
  // new_chat_deck writes one seed line, which is the single line still expected after the clear.
  ChatDeck deck = new_chat_deck(0.0);
  deck.online = true;
  deck.own_alias = "vex";
  deck.outbox.push_back(client_msg::Chat{"#say", "x"});
  queue_tell(deck, "ora", "secret", 0.0);
  deck.scheduled_lines.push_back({"later", std::nullopt, 5.0, ChatLineKind::of(ChatLineTag::Say)});
  deck.said_lines.push_back("said");
  deck.ambient_next_at = 3.0;
  clear_chat_outbox(deck);
  EXPECT_FALSE(deck.online);
  EXPECT_EQ(deck.own_alias, "local_op");
  EXPECT_TRUE(deck.outbox.empty() && deck.pending_tells.empty() && deck.scheduled_lines.empty());
  EXPECT_FALSE(deck.ambient_next_at);
  EXPECT_EQ(deck.lines.size(), 1u);
  EXPECT_EQ(deck.said_lines.size(), 1u);
  EXPECT_FALSE(deck.reply_alias);  // the next session's R answers nobody of this one
}

TEST(ChatFrames, ChannelKinds) {
  struct Case {
    const char* channel;
    ChatLineTag tag;
  };
  // Names match after trimming and ignoring case; an empty or unknown channel falls back to Ooc.
  const Case cases[] = {{"#say", ChatLineTag::Say},     {" #SHOUT ", ChatLineTag::Shout}, {"#Arena", ChatLineTag::Arena},
                        {"#ooc", ChatLineTag::Ooc},     {"", ChatLineTag::Ooc},           {"#trade", ChatLineTag::Ooc}};
  for (const Case& c : cases) EXPECT_EQ(chat_channel_kind(c.channel), c.tag) << c.channel;
}

TEST(ChatFrames, BroadcastAndGroupLines) {
  ChatDeck deck;
  deck.ignored.insert("mute");
  // The ignore set holds folded names, so "@Mute" must be folded before the lookup.
  apply_chat_broadcast(deck, server_msg::ChatBroadcast{ChatWireEvent{"#shout", "@Mute", "loud", 0}}, 0.0);
  EXPECT_TRUE(deck.lines.empty());
  apply_chat_broadcast(deck, server_msg::ChatBroadcast{ChatWireEvent{"#shout", "Kaz", "loud", 3723000}}, 0.0);
  ASSERT_EQ(deck.lines.size(), 1u);
  EXPECT_EQ(deck.lines[0].kind.tag, ChatLineTag::Shout);
  EXPECT_EQ(deck.lines[0].stamp, "[01:02:03]");
  EXPECT_EQ(deck.lines[0].sender, "Kaz");
  apply_group_chat_message(deck, server_msg::GroupChatMessage{"@@Vex ", "on me", 0}, 0.0);
  EXPECT_EQ(deck.lines[1].kind.tag, ChatLineTag::Group);
  // The shown name loses its @ signs and outer spaces but keeps its case.
  EXPECT_EQ(deck.lines[1].sender, "Vex");
}

}  // namespace
}  // namespace talvo
