// The chat commands on a headless client state: every command word with its
// aliases, the ping and its round trip on a manual clock, names from the
// relay that could pose as commands, and the requests that go out over a
// real session to the test relay.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "support/zone_guard.hpp"
#include "commands_fixture.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/relay_session_support.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Microseconds since the Unix epoch. It is the same instant as the 1'700'000'000.0 seconds the
// ping test sets and the 2023-11-14 22:13:20 UTC in the expected /ntp line, so the three have to
// change together.
constexpr u64 kStartUs = 1'700'000'000'000'000;  // the fixture's manual clock

using testing::ZoneGuard;

// Copies the queue into a vector so that one EXPECT_EQ against a brace-written list checks
// contents, count and order together.
std::vector<ClientWsMsg> outbox_of(const ChatDeck& deck) { return {deck.outbox.begin(), deck.outbox.end()}; }

// Keeps only the text of each line. Tags, stamps and marks are not compared by the tests that use
// this.
std::vector<std::string> texts_of(const ChatDeck& deck) {
  std::vector<std::string> out;
  for (const ChatLine& l : deck.lines) out.push_back(l.text);
  return out;
}

// [SECTION] Every word

using Requests = std::function<void(ChatDeckRequests&)>;
// The default for WordCase::requests. It has to be a callable that does nothing, because the loop
// calls the member for each row and calling an empty std::function throws.
void none(ChatDeckRequests&) {}

// One row of the command table. Each spelling in words runs with the same arguments and must give
// exactly the same result, which is how the aliases are shown to be equal.
struct WordCase {
  std::vector<std::string> words;  // the command's words, each run alone
  std::string args;
  // Copied into the deck's online flag, which decides between a message for the relay and a local
  // answer.
  bool online;
  std::vector<std::string> lines;  // what the log shows afterwards
  std::vector<ClientWsMsg> outbox;
  Requests requests;               // the requests expected, from none
  // Aliases as the deck stores them, without the @ and in lower case: "@Kaz" is expected as "kaz".
  std::vector<std::string> tells;  // aliases of tells waiting to be sealed
  std::size_t scheduled;           // lines waiting for their time

  // The defaults let a row stop at its last expectation. A row that needs a later one must fill
  // the places between, as the offline /tell does with {}, none, {} to reach its count of 1.
  WordCase(std::vector<std::string> w, std::string a, bool on, std::vector<std::string> l = {},
           std::vector<ClientWsMsg> o = {}, Requests r = none, std::vector<std::string> t = {}, std::size_t n = 0)
      : words(std::move(w)), args(std::move(a)), online(on), lines(std::move(l)), outbox(std::move(o)),
        requests(std::move(r)), tells(std::move(t)), scheduled(n) {}
};

class ChatCommandLineTest : public CommandsTest {};

TEST_F(ChatCommandLineTest, EveryCommandWordWithItsAliases) {
  // The /ntp line prints local time and the zone offset, so without a fixed zone the expected text
  // would depend on the machine running the test.
  ZoneGuard zone("UTC0");
  ScopedWorldTime world_time(25200.0);
  ClientState& s = offline_state();
  // These give the /xp row its numbers: level 1 takes 20 XP, so 30 in total is 10 into level 2,
  // and 10 of 60 is 16.7%.
  s.sheet.level = 2;
  s.sheet.xp = 30;

  // Expected online and offline alike: no pong has been handled, so there is no round trip to
  // print, and in zone UTC0 the local and UTC times agree.
  const std::string ntp_line = "[SYS] // NTP SYNC [stratum-1]: 2023-11-14 22:13:20 Local (UTC+00:00 | 22:13:20 UTC)"
                               " // RTT: not measured";
  const std::string clock_line =
      "[SYS] // UMBRA CIVIC CLOCK: Cycle 04/11 · 12:00 UST // LIBRATION TIDE: EBBING (-0.69m · Coastal Shoals Exposed)";
  const std::vector<std::string> roster = {
      "OPERATORS IN TALVO VIEWPORT (OFFLINE SANDBOX):", "  OASIS  oasis_warden // North Lagoon Shore",
      "  OASIS  night_owl // West Palm Grove", "  OASIS  dune_scout // East Shoreline",
      "  OASIS  local_op (Unranked) // Sector [+00, +00]"};
  // Many words appear twice, because online they queue a message and offline they write a line or
  // schedule one. Some details are deliberate: /vifs counts slots from 1 while the request counts
  // from 0, so 3 becomes 2; /hail keeps the name as typed, while /invite and /assist lower it;
  // /ntp probes with seq 0, whereas /ping numbers its own from 1.
  const std::vector<WordCase> cases = {
      // Channels and tells.
      {{"say", "s"}, "hi", true, {}, {client_msg::Chat{"#say", "hi"}}},
      {{"say", "s"}, "hi", false, {"hi"}},
      {{"shout", "sh"}, "hey", true, {}, {client_msg::Chat{"#shout", "hey"}}},
      {{"shout", "sh"}, "hey", false, {"hey"}},
      {{"ooc"}, "yo", true, {}, {client_msg::Chat{"#ooc", "yo"}}},
      {{"group", "g", "gsay"}, "go", true, {}, {client_msg::GroupChat{"go"}}},
      {{"group", "g", "gsay"}, "go", false, {"go"}},
      {{"tell", "t", "msg"}, "@Kaz hi", true, {}, {}, none, {"kaz"}},
      {{"tell", "t", "msg"}, "@Kaz hi", false, {"hi"}, {}, none, {}, 1},
      {{"reply", "r"}, "hi", false, {"No recent /tell target in session memory."}},
      {{"anon"}, "", true, {"You are now ANONYMOUS."}, {client_msg::UpdateProfile{std::nullopt, "anon"}}},
      {{"win"}, "group", false, {"Breakout micro-terminal active -> CHAN // GROUP"}},
      {{"clear"}, "", false, {}},
      {{"sim"}, "", true, {"TALVO relay connected — simulated bot burst is disabled online."}},
      {{"sim"}, "", false,
       {"SIM_BURST // Queued 3 events (+0.9s #arena, +2.2s HmG, +3.7s /tell). Minimize a /win terminal to test LED "
        "pills."},
       {}, none, {}, 3},
      // Rosters, lists and party answers.
      {{"who"}, "all", true, {}, {client_msg::Who{}}},
      {{"who"}, "", false, roster},
      {{"friend", "friends"}, "@Bob", false, {"[FRIEND] // Added bob to /who all friend watchlist."}, {},
       [](ChatDeckRequests& r) { r.watchlist_dirty = true; }},
      {{"ignore"}, "Bob", true, {"Ignoring all incoming transmissions from bob."}},
      {{"pal", "pals"}, "", true, {}, {}, [](ChatDeckRequests& r) { r.pals_request = true; }},
      {{"pal", "pals"}, "@Bob", true, {}, {client_msg::PalRequest{"bob"}}},
      {{"pal", "pals"}, "accept Bob", false, {"[PAL] // Mutual Pal link established with bob (Offline Sandbox)."}},
      {{"accept"}, "", true, {}, {client_msg::PartyAccept{}}},
      {{"accept"}, "", false, {"Group invites require an active TALVO relay connection."}},
      {{"decline"}, "", true, {}, {client_msg::PartyDecline{}}},
      {{"decline"}, "", false, {"No pending group invite."}},
      {{"leave"}, "", true, {}, {client_msg::PartyLeave{}}},
      {{"leave"}, "", false, {"You are not in a group."}},
      {{"disband"}, "", true, {}, {client_msg::PartyDisband{}}},
      {{"disband"}, "", false, {"You are not in a group."}},
      // Information.
      {{"help", "?"}, "", false, {std::string(kHelpLine)}},
      {{"xp", "exp"}, "", false, {"LEVEL 2 — 10 / 60 XP (16.7%) | TOTAL: 30 XP"}},
      {{"time"}, "", false, {clock_line}},
      {{"ntp"}, "", true, {ntp_line}, {client_msg::Ping{0, kStartUs}}},
      {{"ntp"}, "", false, {ntp_line}},
      {{"ping"}, "", true, {}, {client_msg::Ping{1, kStartUs}}},
      {{"ping"}, "", false, {"Cannot /ping talvo-relay while disconnected (Offline Sandbox)."}},
      // World requests.
      {{"con", "consider"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.consider_request = true; }},
      {{"loc", "location"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.loc_request = true; }},
      {{"loot"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.loot_request = true; }},
      {{"corpse"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.corpse_request = true; }},
      {{"played"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.played_request = true; }},
      {{"afk"}, "", true, {}, {}, [](ChatDeckRequests& r) { r.afk_request = true; }},
      {{"camp"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.camp_request = true; }},
      {{"fish"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.fish_request = true; }},
      {{"book", "spellbook"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.book_request = true; }},
      {{"sit"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.posture_request = kPostureSit; }},
      {{"stand"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.posture_request = kPostureStand; }},
      {{"vifs"}, "3", false, {}, {}, [](ChatDeckRequests& r) { r.vifs_slot_request = 2; }},
      {{"cast"}, "ward", false, {}, {}, [](ChatDeckRequests& r) { r.ability_request = 3; }},
      {{"doability"}, "kick", false, {}, {}, [](ChatDeckRequests& r) { r.ability_request = 0; }},
      {{"hail"}, "@Bob", true, {}, {client_msg::Chat{"#say", "Hail, Bob"}},
       [](ChatDeckRequests& r) { r.hail_request = NameRequest::named("Bob"); }},
      {{"hail"}, "", false, {"Hail"}, {}, [](ChatDeckRequests& r) { r.hail_request = NameRequest::for_target(); }},
      {{"invite", "inv"}, "@Bob", false, {}, {},
       [](ChatDeckRequests& r) { r.invite_request = NameRequest::named("bob"); }},
      {{"follow"}, "", false, {}, {}, [](ChatDeckRequests& r) { r.follow_request = NameRequest::for_target(); }},
      {{"assist"}, "Kaz", false, {}, {}, [](ChatDeckRequests& r) { r.assist_request = NameRequest::named("kaz"); }},
      {{"trade"}, "", true, {}, {}, [](ChatDeckRequests& r) { r.trade_request = NameRequest::for_target(); }},
      {{"inspect"}, "kaz", false, {}, {},
       [](ChatDeckRequests& r) { r.inspect_request = NameRequest::named("kaz"); }},
      {{"consent"}, "Kaz", false, {}, {}, [](ChatDeckRequests& r) { r.consent_request = "kaz"; }},
      {{"deny"}, "", false, {"USAGE: /deny <player_name>"}},
  };

  // Records each word that was run, for the comparison with the interpreter's own word list after
  // the loop.
  std::set<std::string> covered;
  for (const WordCase& c : cases) {
    for (const std::string& word : c.words) {
      covered.insert(word);
      // A fresh deck for each word, so that lines, requests and the ping counter do not carry
      // over; a second /ping on the same deck would no longer have seq 1. The rest of the state,
      // such as the sheet, is shared by the whole table.
      s.chat_deck = ChatDeck{};
      // Only the deck's flag changes. The state itself stays the offline one, so online rows check
      // what is queued and not what is sent.
      s.chat_deck.online = c.online;
      // The blank is added only when there are arguments, so a bare command is run without
      // trailing space.
      const std::string line = "/" + word + (c.args.empty() ? "" : " " + c.args);
      run_slash_command(s, line, ChatInputDeck{0});
      const ChatDeck& deck = s.chat_deck;
      SCOPED_TRACE(line + (c.online ? " (online)" : " (offline)"));
      EXPECT_EQ(texts_of(deck), c.lines);
      EXPECT_EQ(outbox_of(deck), c.outbox);
      // The row changes a default set of requests, so the comparison also fails when a command
      // raises a request the row does not name.
      ChatDeckRequests expected;
      c.requests(expected);
      EXPECT_EQ(deck.requests, expected);
      std::vector<std::string> tells;
      for (const PendingTell& t : deck.pending_tells) tells.push_back(t.alias);
      EXPECT_EQ(tells, c.tells);
      EXPECT_EQ(deck.scheduled_lines.size(), c.scheduled);
    }
  }
  // The sets must match both ways: a word added to kSlashWords without a row fails here, and so
  // does a row for a word that is not in the list.
  std::set<std::string> all;
  for (const SlashWord& w : kSlashWords) all.insert(std::string(w.word));
  EXPECT_EQ(covered, all);
  // Comparing the sets cannot notice a word removed from both the list and the table; the fixed
  // count does. It counts distinct words and must be changed when a word is added or removed.
  EXPECT_EQ(all.size(), 60u);
  // The commands touched the deck only.
  EXPECT_TRUE(sent().empty());
}

// [SECTION] The ping's round trip on a manual clock

TEST_F(ChatCommandLineTest, PingRoundTripsRoundToTheMillisecond) {
  struct Case {
    u32 seq;         // 7: the answer to /ping; 0: the keepalive's
    f64 after_secs;  // from the probe to its pong
    const char* reply;  // empty: no line
    // The end of the line that /ntp prints afterwards, in whole milliseconds.
    const char* ntp_rtt;
  };
  // The two delays lie on either side of a rounding step. 1.499 ms and 1.500 ms both print as 1.5
  // with one decimal in the reply, but as whole milliseconds they become 1 and 2. Cutting off the
  // fraction would give 1 for both, so the pair tells rounding from truncation.
  const Case cases[] = {
      {7, 0.001499, "Reply from talvo-relay: seq=7 time=1.5 ms", "// RTT: 1ms"},
      {7, 0.001500, "Reply from talvo-relay: seq=7 time=1.5 ms", "// RTT: 2ms"},
      {0, 0.001499, "", "// RTT: 1ms"},
      {0, 0.001500, "", "// RTT: 2ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("seq {} after {} s", c.seq, c.after_secs));
    // The previous pass moved the clock on. Setting it back makes this pass's probe carry kStartUs
    // again, as the expected message requires.
    clock_ = ManualClock{1'700'000'000.0};
    ClientState& s = online_state();
    s.chat_deck.online = true;
    // /ping raises the counter before it sends, so starting from 6 gives the probe seq 7.
    s.chat_deck.ping.seq = 6;
    run_slash_command(s, "/ping", ChatInputDeck{0});
    const std::vector<ClientWsMsg> probe = {client_msg::Ping{7, kStartUs}};
    ASSERT_EQ(outbox_of(s.chat_deck), probe);
    EXPECT_EQ(s.chat_deck.ping.awaited_seq, 7u);
    // Must come between the command and the pong, since this advance is the whole round trip being
    // measured.
    clock_.advance(c.after_secs);

    // A round trip reaches the deck in two ways: as an event from the session for the keepalive,
    // or as a pong that answers the operator's /ping. Both must update the figure /ntp shows, but
    // only the second may write a reply line.
    if (c.seq == 0) {
      // The session measures the keepalive's own pong and reports only the round trip.
      const u64 ms = relay_rtt_ms(unix_time_micros(s), kStartUs);
      ASSERT_TRUE(s.net_event_tx.send(NetEvent{current_relay_generation(s.relay_session), net_event::RttMeasured{ms}}));
      EXPECT_EQ(drain_relay_events(s), 1u);
      EXPECT_EQ(s.chat_deck.ping.awaited_seq, 7u);  // still waiting for its own pong
    } else {
      // Seq 7 matches the awaited one, so this pong writes the reply and ends the wait.
      apply_server_ws_msg(s, server_msg::Pong{c.seq, kStartUs, 3});
      EXPECT_FALSE(s.chat_deck.ping.awaited_seq);
    }
    if (*c.reply) {
      ASSERT_FALSE(s.chat_deck.lines.empty());
      EXPECT_EQ(s.chat_deck.lines.back().text, c.reply);
    } else {
      // Other lines may be in the log, so only a ping reply as the last line counts as a failure.
      // The test for empty comes first because back() needs an element.
      EXPECT_TRUE(s.chat_deck.lines.empty() || !s.chat_deck.lines.back().text.starts_with("Reply from"));
    }
    run_slash_command(s, "/ntp", ChatInputDeck{0});
    // Only the end is compared, as the start of the line holds the clock time.
    EXPECT_TRUE(s.chat_deck.lines.back().text.ends_with(c.ntp_rtt)) << s.chat_deck.lines.back().text;
  }
}

// The probe here has seq 1 and the pong seq 9. The mismatch must leave the wait in place, so that
// the real answer can still be matched when it comes.
TEST_F(ChatCommandLineTest, ALateOrForeignPongWritesNothing) {
  ClientState& s = online_state();
  s.chat_deck.online = true;
  run_slash_command(s, "/ping", ChatInputDeck{0});
  const std::size_t before = s.chat_deck.lines.size();
  apply_server_ws_msg(s, server_msg::Pong{9, kStartUs, 0});
  EXPECT_EQ(s.chat_deck.lines.size(), before);
  EXPECT_EQ(s.chat_deck.ping.awaited_seq, 1u);
}

// [SECTION] Names from the relay

TEST_F(ChatCommandLineTest, HostileAliasesAreRefusedWhereTheyArrive) {
  // Covers a blank inside the name, a leading slash, a slash hidden behind an @, a line break, and
  // no name at all.
  for (const char* hostile : {"x /camp", "/camp", "@/camp", "bob\n/camp", ""}) {
    SCOPED_TRACE(hostile);
    ClientState& s = online_state();
    s.chat_deck.online = true;
    const std::size_t lines = s.chat_deck.lines.size();
    apply_server_ws_msg(s, server_msg::ChatBroadcast{ChatWireEvent{"#say", hostile, "hello", 0}});
    apply_server_ws_msg(s, server_msg::GroupChatMessage{hostile, "hello", 0});
    EXPECT_EQ(s.chat_deck.lines.size(), lines);
    apply_server_ws_msg(s, server_msg::PartyInviteReceived{hostile});
    EXPECT_FALSE(s.pending_party_invite);
    // The refused name travels beside a good one, "nia", to show that a bad entry is dropped by
    // itself and the rest of the sync is kept. Pals are held both in the deck and in s.pals, so
    // both are checked.
    server_msg::PalStateSync pals;
    pals.pals.push_back(PalEntryWire{hostile, true});
    pals.pals.push_back(PalEntryWire{"nia", true});
    pals.pending.push_back(PalPendingWire{hostile, true});
    apply_server_ws_msg(s, std::move(pals));
    EXPECT_EQ(s.chat_deck.pals, std::set<std::string>{"nia"});
    EXPECT_FALSE(s.chat_deck.pending_pal_request);
    ASSERT_EQ(s.pals.pals.size(), 1u);
    EXPECT_TRUE(s.pals.incoming.empty());
    // Only the alias is filled in. Getting the alias message, and not one about keys, shows that
    // the name is checked before the sealed content is looked at. Unlike the chat messages above,
    // a refused tell does leave a line.
    server_msg::EncryptedTell tell;
    tell.from_alias = hostile;
    apply_server_ws_msg(s, std::move(tell));
    EXPECT_EQ(s.chat_deck.lines.back().text,
              "E2EE_DECRYPT_FAULT // Refused a /tell whose sender alias has blanks, control characters or a leading /.");
    // Had the alias been stored here, a later /r would be addressed to it.
    EXPECT_FALSE(s.chat_deck.reply_alias);
    // Nothing of it ran as a command.
    run_pending_world_commands(s);
    EXPECT_FALSE(s.camp.active);
  }
  // A usable name still arrives.
  ClientState& s = online_state();
  // The counterpart to the refusals: a leading @ alone does not make a name unusable.
  apply_server_ws_msg(s, server_msg::ChatBroadcast{ChatWireEvent{"#say", "@Kaz", "hello", 0}});
  apply_server_ws_msg(s, server_msg::PartyInviteReceived{"kaz"});
  EXPECT_EQ(s.chat_deck.lines.back().text, "hello");
  EXPECT_EQ(s.pending_party_invite, "kaz");
}

TEST_F(ChatCommandLineTest, ATargetNamedLikeACommandIsOnlyEverAName) {
  for (const char* hostile : {"x /camp", "/camp"}) {
    SCOPED_TRACE(hostile);
    ClientState& s = offline_state();
    // Set directly, past the checks on names from the relay, so what is tested is how the name is
    // substituted and used. If "%t" were expanded before the line is read as a command, the target
    // "/camp" would start camping.
    s.chat_deck.target_name = hostile;
    // A macro's target line, the hail key and the NPC-speech hook.
    run_command_line(s, "%t");
    run_command_line(s, "/hail %t");
    toggle_ignore(s.chat_deck, hostile, s.now());
    run_pending_world_commands(s);
    EXPECT_FALSE(s.camp.active);
    // A request left here would be acted on by a later pass over the pending world commands, so
    // the deck must hold none.
    EXPECT_EQ(s.chat_deck.requests, ChatDeckRequests{});
  }
}

// [SECTION] Lines run for the operator

TEST_F(ChatCommandLineTest, LinesRunForTheOperatorActAtOnce) {
  // Unlike run_slash_command, which leaves its request in the deck, run_command_line also carries
  // it out: camping is active and the requests are empty again with no separate call.
  ClientState& s = offline_state();
  run_command_line(s, "/camp");
  EXPECT_TRUE(s.camp.active);
  EXPECT_EQ(s.chat_deck.requests, ChatDeckRequests{});
  // The hotkeys' chat lines go through the same interpreter.
  HotkeyHooks hooks;
  fill_world_command_hotkeys(hooks, s);
  // Stops the test if the hook was not filled, as calling an empty one on the next line would
  // throw.
  ASSERT_TRUE(hooks.run_slash_command);
  // Text without a slash goes to the channel of the tab passed with it, here the group tab.
  hooks.run_slash_command("hello there", kDeckTabGroup);
  EXPECT_EQ(s.chat_deck.lines.back().kind.tag, ChatLineTag::Group);
  EXPECT_EQ(s.chat_deck.lines.back().text, "hello there");
}

TEST_F(ChatCommandLineTest, CommandsReadTheOperatorFromTheState) {
  ClientState& s = offline_state();
  // The sector in the /who line follows from the avatar's position: this z gives TERM-01, while
  // the roster in the word table shows [+00, +00].
  s.world.avatar_z = 2100.0f;
  s.chat_deck.own_alias = "ava";
  run_slash_command(s, "/who", ChatInputDeck{0});
  EXPECT_EQ(s.chat_deck.lines.back().text, "  TERM-01 ava (Unranked) // Sector TERM-01 (Terminator Shoals)");
  // A level of 0 is shown as level 1, with the 20 XP that level takes.
  s.sheet.level = 0;
  s.sheet.xp = 0;
  run_slash_command(s, "/xp", ChatInputDeck{0});
  EXPECT_TRUE(s.chat_deck.lines.back().text.starts_with("LEVEL 1 — 0 / 20 XP")) << s.chat_deck.lines.back().text;
}

// [SECTION] Over a real session

class ChatCommandRelayTest : public CommandsTest {};

TEST_F(ChatCommandRelayTest, CommandRequestsReachTheRelay) {
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  s.chat_deck.online = true;

  // The spellings vary on purpose: "/SH" shows that command words ignore case, and "@Nia" must go
  // out as "nia". "/afk" stands before "plain words" but reaches the relay after it.
  const char* lines[] = {"/say hello there", "/SH loud", "/g grp", "/who all friend", "/pal @Nia",
                         "/pal accept Kaz", "/pal rm zed", "/anon", "/accept", "/leave", "/ping", "/hail Bob",
                         "/afk", "plain words"};
  // The deck number decides where "plain words" goes: tab 3 sends it to #arena. The lines with a
  // command word name their own channel or message.
  for (const char* line : lines) run_slash_command(s, line, ChatInputDeck{3});
  // Sends the queued messages first. /afk left only a request, which the next call turns into a
  // message, so toggle_afk is last in the expected list; that list depends on this order.
  flush_relay_outbox(s);
  run_pending_world_commands(s);  // the /afk request goes out from the world side

  const std::vector<std::string> expected = {
      R"({"type":"chat","channel":"#say","text":"hello there"})",
      R"({"type":"chat","channel":"#shout","text":"loud"})",
      R"({"type":"group_chat","text":"grp"})",
      R"({"type":"who"})",
      R"({"type":"pal_request","target_alias":"nia"})",
      R"({"type":"pal_accept","target_alias":"kaz"})",
      R"({"type":"pal_remove","target_alias":"zed"})",
      R"({"type":"update_profile","bio":null,"privacy_mode":"anon"})",
      R"({"type":"party_accept"})",
      R"({"type":"party_leave"})",
      fmt::format(R"({{"type":"ping","seq":1,"client_ts_us":{}}})", kStartUs),
      R"({"type":"chat","channel":"#say","text":"Hail, Bob"})",
      R"({"type":"chat","channel":"#arena","text":"plain words"})",
      R"({"type":"toggle_afk"})",
  };
  // The frames arrive on the relay's side some time after the flush, so the test waits for the
  // count before it reads them.
  ASSERT_TRUE(relay_.wait_for_ws_frames(0, expected.size(), testing::kEventWait));
  std::vector<std::string> frames;
  for (const testing::WsFrame& f : relay_.ws_frames(0))
    if (f.kind == testing::WsFrame::Kind::Text) frames.push_back(f.data);
  // Compares the full list of text frames, so a missing, additional or reordered message fails.
  EXPECT_EQ(frames, expected);
  // The word "friend" is not part of the who frame. It stays in the deck as a flag, to filter the
  // roster when the answer comes.
  EXPECT_TRUE(s.chat_deck.who_friend_filter);
}

}  // namespace
}  // namespace talvo::test
