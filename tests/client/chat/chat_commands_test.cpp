// The slash-command interpreter on a bare chat deck: line preparation, the
// routing of plain text, the command word, and the behaviour of each
// command family where it has rules of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/zone_guard.hpp"
#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_words.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo {
namespace {

// Fixed, so that the /ntp lines and the time stamps in Ping messages can be compared exactly.
constexpr u64 kUnixUs = 1'700'000'000'000'000;  // 2023-11-14 22:13:20 UTC

// Only the two clocks are set. Tests that depend on level, XP or zone fill in those fields
// themselves and call run_slash_command directly.
ChatCommandEnv env_at(f64 now = 10.0) {
  ChatCommandEnv env;
  env.now = now;
  env.unix_us = kUnixUs;
  return env;
}

// The online flag decides where a spoken line ends up: in the outbox for the relay, or offline
// straight in the deck's own log.
ChatDeck deck_of(bool online) {
  ChatDeck deck;
  deck.online = online;
  return deck;
}

// Without a source the line counts as typed on tab 0 of the Base Terminal, the ALL tab.
void run(ChatDeck& deck, std::string_view line, ChatInputSource source = ChatInputDeck{0}) {
  run_slash_command(deck, line, source, env_at());
}

std::vector<std::string> texts(const ChatDeck& deck) {
  std::vector<std::string> out;
  for (const ChatLine& l : deck.lines) out.push_back(l.text);
  return out;
}

std::vector<ClientWsMsg> outbox(const ChatDeck& deck) { return {deck.outbox.begin(), deck.outbox.end()}; }

// An empty log gives an empty string, so a missing answer fails the comparison instead of calling
// back() on an empty container.
std::string last_text(const ChatDeck& deck) { return deck.lines.empty() ? std::string() : deck.lines.back().text; }

// [SECTION] Line preparation

TEST(SlashCommandLine, PreparesTheLineBeforeRoutingIt) {
  struct Case {
    const char* line;
    const char* target;
    std::vector<ClientWsMsg> outbox;  // online, Base Terminal on ALL
  };
  // The target "  @@Kaz " loses its blanks and @ signs, so "hit %t now" is said as "hit Kaz now".
  // %x and a lone % are no placeholders and stay. :q and :vifsx are not the editor shorthand,
  // which needs the exact word, so they are spoken like other text.
  const Case cases[] = {
      {" \t\u3000 ", "", {}},
      {"  hello  ", "", {client_msg::Chat{"#say", "hello"}}},
      {"hit %t now", "  @@Kaz ", {client_msg::Chat{"#say", "hit Kaz now"}}},
      {"%T and %t", "", {client_msg::Chat{"#say", "no target and no target"}}},
      {"%x 100% %", "Kaz", {client_msg::Chat{"#say", "%x 100% %"}}},
      // The placeholder can bring white space to an end; the second trim takes it.
      {"%t", "@", {client_msg::Chat{"#say", "no target"}}},
      {":q", "", {client_msg::Chat{"#say", ":q"}}},
      {":vifsx 2", "", {client_msg::Chat{"#say", ":vifsx 2"}}},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(true);
    deck.target_name = c.target;
    run(deck, c.line);
    EXPECT_EQ(outbox(deck), c.outbox) << c.line;
    EXPECT_TRUE(deck.lines.empty()) << c.line;
  }
}

TEST(SlashCommandLine, EditorShorthandOpensTheMacroSlot) {
  ChatDeck deck = deck_of(false);
  run(deck, ":VIFS 4");
  // Players count macro slots from 1 and the request counts from 0, so slot 4 is requested as 3.
  // The shorthand ignores case.
  EXPECT_EQ(deck.requests.vifs_slot_request, 3u);
  // A blank after the colon leaves it after the slash: the empty word.
  run(deck, ": vifs 4");
  EXPECT_EQ(last_text(deck), "Unknown command '/'. Type /help for directory.");
}

// The command word runs up to the first white space and must match in full, so neither /hel nor
// /spellbooks finds a command. Only ASCII letters are lowered: /ÄBC is reported as /Äbc.
TEST(SlashCommandLine, CommandWords) {
  struct Case {
    const char* line;
    const char* answer;  // empty: the command ran without an answer
  };
  // /arena is refused although an arena channel exists; that channel is reached from its tab or
  // window. Taking data() of the help line as a C string relies on a terminating zero behind it.
  const Case cases[] = {
      {"/", "Unknown command '/'. Type /help for directory."},
      {"/ help", "Unknown command '/'. Type /help for directory."},
      {"/sayhello", "Unknown command '/sayhello'. Type /help for directory."},
      {"/HeLp", kHelpLine.data()},
      {"/?", kHelpLine.data()},
      {"/ÄBC", "Unknown command '/Äbc'. Type /help for directory."},
      {"/hel", "Unknown command '/hel'. Type /help for directory."},
      {"/spellbooks", "Unknown command '/spellbooks'. Type /help for directory."},
      {"/arena hi", "Unknown command '/arena'. Type /help for directory."},
      {"/say\u3000wide rest", ""},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(false);
    run(deck, c.line);
    // Only the wide-space case comes here. U+3000 ends the command word just as a blank does, so
    // the rest is spoken.
    if (std::string_view(c.answer).empty()) {
      ASSERT_EQ(deck.lines.size(), 1u) << c.line;
      EXPECT_EQ(deck.lines[0].text, "wide rest");
      EXPECT_EQ(deck.lines[0].kind.tag, ChatLineTag::Say);
      continue;
    }
    ASSERT_EQ(deck.lines.size(), 1u) << c.line;
    EXPECT_EQ(deck.lines[0].text, c.answer) << c.line;
    EXPECT_EQ(deck.lines[0].kind.tag, ChatLineTag::Reply);
    EXPECT_FALSE(deck.lines[0].sender);
  }
  // Pins the length in bytes, not characters; a change to the help text has to change this number
  // as well.
  EXPECT_EQ(kHelpLine.size(), 529u);
}

// Checks the word table in both directions: each word leads to the command in its own row, and
// each command has at least one word, so one added without a word fails here.
TEST(SlashCommandLine, EveryWordFindsOneOfTheCommands) {
  std::vector<bool> reached(kSlashCommandCount, false);
  for (const SlashWord& w : kSlashWords) {
    EXPECT_EQ(find_slash_command(w.word), w.command) << w.word;
    EXPECT_EQ(ascii_lowered(w.word), w.word);
    // Uses the command's enum value as an index, which holds only while the values run from 0 to
    // kSlashCommandCount - 1.
    reached[static_cast<std::size_t>(w.command)] = true;
  }
  for (std::size_t i = 0; i < reached.size(); ++i) EXPECT_TRUE(reached[i]) << i;
  EXPECT_FALSE(find_slash_command(""));
  // The lookup itself is case-sensitive. Lowering the word is the interpreter's job, which is why
  // the table must hold lower-case words only.
  EXPECT_FALSE(find_slash_command("SAY"));
}

// [SECTION] Plain text

TEST(SlashCommandLine, PlainTextGoesWhereItWasTyped) {
  struct Case {
    const char* name;
    ChatInputSource source;
    std::vector<ClientWsMsg> online;
    ChatLineTag offline_tag;
  };
  // The #OOC tab and the ooc window also send to #say; only the /ooc command speaks on #ooc.
  const std::vector<Case> cases = {
      {"ALL", ChatInputDeck{0}, {client_msg::Chat{"#say", "yo"}}, ChatLineTag::Say},
      {"#OOC tab", ChatInputDeck{1}, {client_msg::Chat{"#say", "yo"}}, ChatLineTag::Say},
      {"GROUP tab", ChatInputDeck{2}, {client_msg::GroupChat{"yo"}}, ChatLineTag::Group},
      {"#ARENA tab", ChatInputDeck{3}, {client_msg::Chat{"#arena", "yo"}}, ChatLineTag::Arena},
      {"SYS tab", ChatInputDeck{5}, {client_msg::Chat{"#say", "yo"}}, ChatLineTag::Say},
      {"ooc window", ChatInputWindow{ChatFilterOoc{}}, {client_msg::Chat{"#say", "yo"}}, ChatLineTag::Say},
      {"hmg window", ChatInputWindow{ChatFilterHmg{}}, {client_msg::Chat{"#say", "yo"}}, ChatLineTag::Say},
      {"group window", ChatInputWindow{ChatFilterGroup{}}, {client_msg::GroupChat{"yo"}}, ChatLineTag::Group},
      {"arena window", ChatInputWindow{ChatFilterArena{}}, {client_msg::Chat{"#arena", "yo"}}, ChatLineTag::Arena},
  };
  for (const Case& c : cases) {
    ChatDeck on = deck_of(true);
    run(on, "yo", c.source);
    EXPECT_EQ(outbox(on), c.online) << c.name;
    EXPECT_TRUE(on.lines.empty()) << c.name;

    ChatDeck off = deck_of(false);
    off.own_alias = "ava";
    run(off, "yo", c.source);
    ASSERT_EQ(off.lines.size(), 1u) << c.name;
    EXPECT_EQ(off.lines[0].kind.tag, c.offline_tag) << c.name;
    EXPECT_EQ(off.lines[0].sender, "ava") << c.name;
    EXPECT_TRUE(off.outbox.empty());
    // Only lines said on the say channel reach the sandbox's listeners.
    EXPECT_EQ(off.said_lines.size(), c.offline_tag == ChatLineTag::Say ? 1u : 0u) << c.name;
  }
}

// The window's alias is normalised, so "@Kaz" becomes "kaz", and it also becomes the partner for
// /r. Even online the tell is queued in pending_tells and not placed in the outbox as a plain
// message.
TEST(SlashCommandLine, TextInATellWindowIsATellToItsAlias) {
  ChatDeck deck = deck_of(true);
  run(deck, "psst", ChatInputWindow{ChatFilterTell{"@Kaz"}});
  ASSERT_EQ(deck.pending_tells.size(), 1u);
  EXPECT_EQ(deck.pending_tells[0].alias, "kaz");
  EXPECT_EQ(deck.reply_alias, "kaz");
  EXPECT_TRUE(deck.outbox.empty());
}

// [SECTION] Names from outside never make a command

TEST(SlashCommandLine, ATargetNameCannotRunACommand) {
  for (const char* hostile : {"/camp", "x /camp", "@/camp", ":vifs 1"}) {
    for (const char* line : {"%t", "%T", " %t ", "%t%t"}) {
      ChatDeck deck = deck_of(false);
      deck.target_name = hostile;
      run(deck, line);
      // Comparing the whole request set with a fresh one catches any request, not only the two
      // that these names spell.
      EXPECT_EQ(deck.requests, ChatDeckRequests{}) << hostile << " in " << line;
      ASSERT_EQ(deck.lines.size(), 1u);
      EXPECT_EQ(deck.lines[0].kind.tag, ChatLineTag::Say);
    }
    ChatDeck deck = deck_of(false);
    deck.target_name = hostile;
    // These calls take the name directly instead of going through a typed line, so a name
    // containing a command must stay a name here as well.
    hail(deck, hostile, 0.0);
    toggle_ignore(deck, hostile, 0.0);
    pal_action(deck, PalAction::Accept, hostile, 0.0);
    EXPECT_FALSE(deck.requests.camp_request) << hostile;
    EXPECT_FALSE(deck.requests.vifs_slot_request) << hostile;
    // The hail still carries a name: the text was taken as someone to greet.
    EXPECT_TRUE(deck.requests.hail_request.name) << hostile;
  }
}

// A name with a blank in it is neither cut at the blank nor read as a name plus a command. It is
// only normalised: " @X /camp" loses the outer blank and the @ and is lowered to "x /camp".
TEST(SlashCommandLine, NameOperationsKeepTheWholeName) {
  ChatDeck deck = deck_of(true);
  toggle_ignore(deck, "x /camp", 0.0);
  EXPECT_EQ(deck.ignored, (std::set<std::string>{"x /camp"}));
  pal_action(deck, PalAction::Accept, " @X /camp", 0.0);
  pal_action(deck, PalAction::Decline, "x /camp", 0.0);
  pal_action(deck, PalAction::Remove, "x /camp", 0.0);
  pal_action(deck, PalAction::Request, "x /camp", 0.0);
  const std::vector<ClientWsMsg> expected = {client_msg::PalAccept{"x /camp"}, client_msg::PalDecline{"x /camp"},
                                             client_msg::PalRemove{"x /camp"}, client_msg::PalRequest{"x /camp"}};
  EXPECT_EQ(outbox(deck), expected);
  // A pal button without a name takes the pending request.
  deck.outbox.clear();
  deck.pending_pal_request = "nia";
  pal_action(deck, PalAction::Accept, "", 0.0);
  EXPECT_EQ(outbox(deck),
            std::vector<ClientWsMsg>{client_msg::PalAccept{"nia"}});
}

// Outer white space and leading @ signs are dropped first. What remains must be valid UTF-8, not
// empty, must not start with a slash, and may hold no white space or control characters. A slash
// further in is fine, as in "a/b".
TEST(ChatWords, RelayAliasesThatMayNameSomeone) {
  struct Case {
    const char* alias;
    bool usable;
  };
  // \x takes in as many hex digits as follow it, so new cases must not put a character from 0-9 or
  // a-f straight after such an escape.
  const Case cases[] = {
      {"kaz", true},          {"@Kaz_01", true},     {"Ünal", true},         {"名前", true},
      {"a/b", true},          {"", false},           {"@@", false},          {"/camp", false},
      {"@/camp", false},      {"x /camp", false},    {"x\ty", false},         {"x\u3000y", false},
      {"x\u00a0y", false},     {"x\ny", false},       {"x\x7f", false},       {"x\u0085y", false},
      {"x\x1b[31m", false},   {"\xff", false},       {" @Kaz\t", true},     {"@ /camp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(usable_relay_alias(c.alias), c.usable) << c.alias;
}

// [SECTION] Channels and tells

TEST(ChannelCommands, TellSplitsAliasAndMessage) {
  struct Case {
    const char* line;
    const char* alias;  // empty: the usage line
    const char* text;
  };
  // "/tell @ hi" leaves no alias once the @ is gone and gets the usage line. Without a target, %t
  // expands to "no target", so "/tell %t hi" goes to "no" with the text "target hi".
  const Case cases[] = {
      {"/tell @KaZ  hello  there ", "kaz", "hello  there"},
      {"/t kaz\u3000hi", "kaz", "hi"},
      {"/msg kaz", "", ""},
      {"/tell @ hi", "", ""},
      {"/tell", "", ""},
      {"/tell %t hi", "no", "target hi"},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(true);
    run(deck, c.line);
    if (std::string_view(c.alias).empty()) {
      EXPECT_EQ(last_text(deck), "USAGE: /tell <alias> <message>") << c.line;
      EXPECT_TRUE(deck.pending_tells.empty());
      continue;
    }
    ASSERT_EQ(deck.pending_tells.size(), 1u) << c.line;
    EXPECT_EQ(deck.pending_tells[0].alias, c.alias);
    EXPECT_EQ(deck.pending_tells[0].text.view(), c.text);
  }
}

// The two refusals differ: text without a partner gets the no-target line, and a partner without
// text gets the usage line. Only the third command queues a tell.
TEST(ChannelCommands, ReplyNeedsTextAndAPartner) {
  ChatDeck deck = deck_of(true);
  run(deck, "/r hi");
  EXPECT_EQ(last_text(deck), kNoReplyTargetLine);
  deck.reply_alias = "Kaz";  // as stored, not normalized again
  run(deck, "/r");
  EXPECT_EQ(last_text(deck), "USAGE: /r <message>");
  run(deck, "/reply back at you");
  ASSERT_EQ(deck.pending_tells.size(), 1u);
  EXPECT_EQ(deck.pending_tells[0].alias, "kaz");
  EXPECT_EQ(deck.pending_tells[0].text.view(), "back at you");
}

TEST(ChannelCommands, SpokenLinesAndTheirUsage) {
  struct Case {
    const char* line;
    ClientWsMsg online;
    ChatLineTag offline;
    const char* usage;
  };
  const Case cases[] = {
      {"/say hi", client_msg::Chat{"#say", "hi"}, ChatLineTag::Say, "USAGE: /say <message>"},
      {"/shout hi", client_msg::Chat{"#shout", "hi"}, ChatLineTag::Shout, "USAGE: /shout <message>"},
      {"/ooc hi", client_msg::Chat{"#ooc", "hi"}, ChatLineTag::Ooc, "USAGE: /ooc <message>"},
      {"/group hi", client_msg::GroupChat{"hi"}, ChatLineTag::Group, "USAGE: /group <message>"},
  };
  for (const Case& c : cases) {
    // The command decides the channel, not the tab it was typed on.
    ChatDeck on = deck_of(true);
    run(on, c.line, ChatInputDeck{kDeckTabArena});
    EXPECT_EQ(outbox(on), std::vector<ClientWsMsg>{c.online});
    ChatDeck off = deck_of(false);
    run(off, c.line);
    ASSERT_EQ(off.lines.size(), 1u);
    EXPECT_EQ(off.lines[0].kind.tag, c.offline);
    // With no own_alias set, the offline line is signed with the fallback name local_op.
    EXPECT_EQ(off.lines[0].sender, "local_op");
    // Cuts the example down to its command word, so "/say hi" gives "/say". The blanks added below
    // are trimmed away, which must count as no message at all.
    const std::string bare = std::string(std::string_view(c.line).substr(0, std::string_view(c.line).find(' ')));
    run(on, bare + " \t ");
    EXPECT_EQ(last_text(on), c.usage);
    // Still the one message from the first run, so the usage answer sent nothing.
    EXPECT_EQ(on.outbox.size(), 1u);
  }
}

// Each call flips the state and reports the new value, so two calls end where they began. The
// first field of UpdateProfile stays unset, because only the privacy word is being changed.
TEST(ChannelCommands, AnonFlipsAndTellsTheRelay) {
  ChatDeck deck = deck_of(true);
  run(deck, "/anon");
  run(deck, "/ANON");
  EXPECT_FALSE(deck.anonymous);
  EXPECT_EQ(texts(deck), (std::vector<std::string>{"You are now ANONYMOUS.", "You are no longer ANONYMOUS."}));
  const std::vector<ClientWsMsg> expected = {client_msg::UpdateProfile{std::nullopt, "anon"},
                                             client_msg::UpdateProfile{std::nullopt, "public"}};
  EXPECT_EQ(outbox(deck), expected);
}

// A channel or alias has at most one window. "#ARENA" and "arena" name the same one, so the second
// request restores the first window instead of adding a third.
TEST(ChannelCommands, WinOpensOrRestoresOneWindow) {
  ChatDeck deck = deck_of(false);
  run(deck, "/win");
  EXPECT_EQ(last_text(deck), "USAGE: /win <#ooc | group | #arena | hmg | sys | alias>");
  run(deck, "/win #ARENA");
  run(deck, "/win @Kaz");
  EXPECT_EQ(last_text(deck), "Breakout micro-terminal active -> TELL // kaz");
  // Puts the arena window into the state that reopening must undo: hidden, with four unread lines.
  deck.breakout_windows[0].minimised = true;
  deck.breakout_windows[0].unread = 4;
  run(deck, "/win arena");
  ASSERT_EQ(deck.breakout_windows.size(), 2u);
  EXPECT_FALSE(deck.breakout_windows[0].minimised);
  EXPECT_EQ(deck.breakout_windows[0].unread, 0u);
  // The tell window opened second and has the next cascade slot after the arena window.
  EXPECT_EQ(deck.breakout_windows[1].cascade_slot, 1u);
  EXPECT_EQ(last_text(deck), "Breakout micro-terminal active -> CHAN // #ARENA");
}

// Several words make no alias: no tell window opens for one.
TEST(ChannelCommands, WinRefusesAnAliasNoTellCouldAnswer) {
  // "peer   hello  there" has blanks inside, "@/tell" starts with a slash once the @ is gone, and
  // from "@@" nothing remains. None of them could be the alias of a tell.
  for (const char* line : {"/win peer   hello  there", "/win @/tell", "/win @@"}) {
    SCOPED_TRACE(line);
    ChatDeck deck = deck_of(false);
    run(deck, line);
    EXPECT_TRUE(deck.breakout_windows.empty());
    EXPECT_EQ(last_text(deck), "USAGE: /win <#ooc | group | #arena | hmg | sys | alias>");
  }
}

// A tell window clears only the lines exchanged with its partner, matched without regard to case,
// while the Base Terminal clears the whole log.
TEST(ChannelCommands, ClearEmptiesWhatTheInputShows) {
  // Two tells from different people and one spoken line, enough to show that clearing one
  // conversation spares the other and the channels.
  auto filled = [] {
    ChatDeck deck = deck_of(false);
    push_log_line(deck, ChatLineKind{ChatLineTag::TellIn, "kaz", 0}, std::string("kaz"), "a", 0.0);
    push_log_line(deck, ChatLineKind{ChatLineTag::TellIn, "nia", 0}, std::string("nia"), "b", 0.0);
    push_log_line(deck, ChatLineKind::of(ChatLineTag::Say), std::string("bo"), "c", 0.0);
    return deck;
  };
  ChatDeck window = filled();
  run(window, "/clear", ChatInputWindow{ChatFilterTell{"KAZ"}});
  EXPECT_EQ(texts(window), (std::vector<std::string>{"b", "c"}));
  ChatDeck base = filled();
  // Tab 3 is the arena tab and the log holds no arena lines, yet everything goes: on the Base
  // Terminal the open tab does not narrow /clear.
  run(base, "/clear", ChatInputDeck{3});
  EXPECT_TRUE(base.lines.empty());
}

// The burst is three lines with due times counted from env.now: 0.9, 2.2 and 3.7 seconds after
// 100. They wait in scheduled_lines and are not written to the log by the command itself.
TEST(ChannelCommands, SimSchedulesABurstOffline) {
  ChatDeck deck = deck_of(false);
  run_slash_command(deck, "/sim", ChatInputDeck{0}, env_at(100.0));
  ASSERT_EQ(deck.scheduled_lines.size(), 3u);
  const ScheduledChatLine& arena = deck.scheduled_lines[0];
  EXPECT_DOUBLE_EQ(arena.due, 100.9);
  EXPECT_EQ(arena.sender, "dune_scout");
  EXPECT_EQ(arena.kind.tag, ChatLineTag::Arena);
  EXPECT_DOUBLE_EQ(deck.scheduled_lines[1].due, 102.2);
  EXPECT_FALSE(deck.scheduled_lines[1].sender);
  EXPECT_EQ(deck.scheduled_lines[1].kind.tag, ChatLineTag::HmgFeed);
  const ScheduledChatLine& tell = deck.scheduled_lines[2];
  EXPECT_DOUBLE_EQ(tell.due, 103.7);
  EXPECT_EQ(tell.sender, "oasis_warden");
  EXPECT_EQ(tell.kind, (ChatLineKind{ChatLineTag::TellIn, "oasis_warden", 0}));
  // The next burst's teller alternates; an offline tell in between moves it on.
  run(deck, "/tell kaz hi");
  run(deck, "/sim");
  // The first burst used oasis_warden, so night_owl would be next. The offline tell took that
  // turn, which brings oasis_warden round again, and the burst after it gets night_owl.
  EXPECT_EQ(deck.scheduled_lines.back().sender, "oasis_warden");
  run(deck, "/sim");
  EXPECT_EQ(deck.scheduled_lines.back().sender, "night_owl");

  // Simulated speakers must not mix with real ones, so online the command schedules nothing and
  // says why.
  ChatDeck online = deck_of(true);
  run(online, "/sim");
  EXPECT_TRUE(online.scheduled_lines.empty());
  EXPECT_EQ(last_text(online), "TALVO relay connected — simulated bot burst is disabled online.");
}

// [SECTION] Rosters, lists and party answers

TEST(RosterCommands, OfflineWho) {
  const std::vector<std::string> roster = {
      "OPERATORS IN TALVO VIEWPORT (OFFLINE SANDBOX):", "  OASIS  oasis_warden // North Lagoon Shore",
      "  OASIS  night_owl // West Palm Grove", "  OASIS  dune_scout // East Shoreline"};
  struct Case {
    const char* name;
    bool anonymous;
    bool afk;
    bool term01;
    const char* own;  // empty: no own line
  };
  const Case cases[] = {
      {"oasis", false, false, false, "  OASIS  local_op (Unranked) // Sector [+00, +00]"},
      {"oasis afk", false, true, false, "  OASIS  local_op (Unranked) // Sector [+00, +00] AFK"},
      {"term-01 afk", false, true, true, "  TERM-01 ava (Unranked) // Sector TERM-01 (Terminator Shoals) AFK"},
      {"anonymous", true, true, true, ""},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(false);
    deck.own_alias = "@@ava";
    deck.anonymous = c.anonymous;
    deck.afk = c.afk;
    ChatCommandEnv env = env_at();
    env.in_term01 = c.term01;
    run_slash_command(deck, "/who all", ChatInputDeck{0}, env);
    std::vector<std::string> expected = roster;
    // Tests the first character: an empty string means that no own line is expected.
    if (*c.own) expected.push_back(c.own);
    EXPECT_EQ(texts(deck), expected) << c.name;
  }
}

// The filter word may be friend or friends in any case but must match in full, so "friendly" asks
// for the ordinary list. Offline the sandbox roster is filtered at once; online only the wish is
// remembered, for use when the answer arrives.
TEST(RosterCommands, WhoFriendFilter) {
  ChatDeck deck = deck_of(false);
  run(deck, "/who all FRIENDS");
  EXPECT_EQ(texts(deck), (std::vector<std::string>{
                             "FRIENDS IN TALVO VIEWPORT (0 ONLINE / 0 WATCHED):",
                             "  (No watched /friend operators currently visible — use /friend <name> to add)"}));
  deck.lines.clear();
  // night_owl is in the sandbox roster and zed is not, hence one online out of two watched.
  deck.watchlist = {"night_owl", "zed"};
  run(deck, "/who friend");
  EXPECT_EQ(texts(deck), (std::vector<std::string>{"FRIENDS IN TALVO VIEWPORT (1 ONLINE / 2 WATCHED):",
                                                   "  OASIS  night_owl // West Palm Grove"}));
  ChatDeck online = deck_of(true);
  run(online, "/who friendly");
  EXPECT_FALSE(online.who_friend_filter);
  run(online, "/who Friend");
  EXPECT_TRUE(online.who_friend_filter);
  // Both online calls sent a request; the filter changes how the answer is shown, not whether one
  // is asked for.
  EXPECT_EQ(online.outbox.size(), 2u);
  EXPECT_TRUE(online.lines.empty());
}

// Both commands work as toggles: a name is added the first time and removed the second, whatever
// its case or leading @. Without a name they list the entries in sorted order, or show the usage
// if there are none.
TEST(RosterCommands, FriendAndIgnoreToggleAndList) {
  ChatDeck deck = deck_of(false);
  run(deck, "/friend");
  EXPECT_EQ(last_text(deck), "[FRIEND] // Watchlist empty. USAGE: /friend <name>  (filter with /who all friend)");
  // Listing changes nothing, so the flag that marks the watchlist as changed must stay clear.
  EXPECT_FALSE(deck.requests.watchlist_dirty);
  run(deck, "/friend @Zed");
  run(deck, "/friends bob");
  EXPECT_TRUE(deck.requests.watchlist_dirty);
  run(deck, "/friend");
  EXPECT_EQ(last_text(deck), "[FRIEND] // Watchlist (2): bob, zed");
  run(deck, "/friend ZED");
  EXPECT_EQ(last_text(deck), "[FRIEND] // Removed zed from /who all friend watchlist.");

  run(deck, "/ignore");
  EXPECT_EQ(last_text(deck), "Ignore list empty. USAGE: /ignore <alias>");
  run(deck, "/ignore Zed");
  EXPECT_EQ(last_text(deck), "Ignoring all incoming transmissions from zed.");
  run(deck, "/ignore @bob");
  run(deck, "/ignore");
  EXPECT_EQ(last_text(deck), "Ignored operators: bob, zed");
  run(deck, "/ignore ZED");
  EXPECT_EQ(last_text(deck), "Removed zed from ignore filter.");
  EXPECT_EQ(deck.ignored, (std::set<std::string>{"bob"}));
}

// Each line runs online and offline. Online it only sends a message and leaves deck.pals alone,
// since the link is not settled until the relay answers; offline there is no one to ask, so the
// set changes at once.
TEST(RosterCommands, PalFamily) {
  struct Case {
    const char* line;
    const char* pending;
    std::vector<ClientWsMsg> online;
    const char* offline_answer;  // empty: the pals drawer request
    std::set<std::string> offline_pals;  // starting from {"bob"}
  };
  // "remov" is no subcommand, so it is taken as the name and "bob" is ignored. "/pal accept" alone
  // falls back to the pending request, but "/pal accept @" does not: a name was given, and it is
  // empty. A usable name wins over the pending one, so "/pal Decline Kaz" declines kaz, not nia.
  const std::vector<Case> cases = {
      {"/pal", "", {}, "", {"bob"}},
      {"/pals @", "", {}, "", {"bob"}},
      {"/pal @Nia", "", {client_msg::PalRequest{"nia"}}, "[PAL] // Mutual Pal link simulated with nia (Offline Sandbox).",
       {"bob", "nia"}},
      {"/PAL REMOVE Bob", "", {client_msg::PalRemove{"bob"}}, "[PAL] // Removed bob from your mutual Pals.", {}},
      {"/pal rm", "", {}, "USAGE: /pal remove <name>", {"bob"}},
      {"/pal del zed", "", {client_msg::PalRemove{"zed"}}, "[PAL] // Removed zed from your mutual Pals.", {"bob"}},
      {"/pal remov bob", "", {client_msg::PalRequest{"remov"}},
       "[PAL] // Mutual Pal link simulated with remov (Offline Sandbox).", {"bob", "remov"}},
      {"/pal accept", "", {}, "[PAL] // No pending Pal link request. USAGE: /pal accept <name>", {"bob"}},
      {"/pal accept", "nia", {client_msg::PalAccept{"nia"}},
       "[PAL] // Mutual Pal link established with nia (Offline Sandbox).", {"bob", "nia"}},
      {"/pal accept @", "nia", {}, "[PAL] // No pending Pal link request. USAGE: /pal accept <name>", {"bob"}},
      {"/pal Decline Kaz", "nia", {client_msg::PalDecline{"kaz"}}, "[PAL] // Declined Pal request from kaz.", {"bob"}},
      {"/pal decline", "", {}, "[PAL] // No pending Pal link request. USAGE: /pal decline <name>", {"bob"}},
  };
  for (const Case& c : cases) {
    for (bool online : {true, false}) {
      ChatDeck deck = deck_of(online);
      deck.pals = {"bob"};
      if (*c.pending) deck.pending_pal_request = c.pending;
      run(deck, c.line);
      // An empty offline answer stands for opening the pals drawer, which must happen online as
      // well.
      const bool drawer = std::string_view(c.offline_answer).empty();
      EXPECT_EQ(deck.requests.pals_request, drawer) << c.line;
      if (online && !c.online.empty()) {
        EXPECT_EQ(outbox(deck), c.online) << c.line;
        EXPECT_TRUE(deck.lines.empty()) << c.line;
        EXPECT_EQ(deck.pals, std::set<std::string>{"bob"}) << c.line;
      } else if (!online) {
        EXPECT_EQ(last_text(deck), drawer ? "" : c.offline_answer) << c.line;
        EXPECT_EQ(deck.pals, c.offline_pals) << c.line;
        EXPECT_TRUE(deck.outbox.empty());
      } else {
        // Reached online when the line asks for the drawer or is refused; neither may send
        // anything.
        EXPECT_TRUE(deck.outbox.empty()) << c.line;
      }
    }
  }
}

// [SECTION] Information

TEST(InfoCommands, XpReadsTheLevelItWasGiven) {
  struct Case {
    u32 level;
    i64 xp;
    const char* line;
  };
  const Case cases[] = {
      {0, 5, "LEVEL 1 — 5 / 20 XP (25.0%) | TOTAL: 5 XP"},
      {1, -40, "LEVEL 1 — 0 / 20 XP (0.0%) | TOTAL: 0 XP"},
      {60, 7'000'000, "LEVEL 60 — MAX LEVEL | TOTAL: 6161370 XP"},  // carried onto the current curve
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(false);
    ChatCommandEnv env = env_at();
    env.level = c.level;
    env.xp_total = c.xp;
    run_slash_command(deck, "/exp", ChatInputDeck{0}, env);
    EXPECT_EQ(last_text(deck), c.line);
  }
}

TEST(InfoCommands, TimeIsTheCivicClock) {
  // Three full spans of 7200 seconds and half of a fourth, which the clock shows as cycle 04 at
  // 12:00.
  ScopedWorldTime pinned(7200.0 * 3 + 3600.0);
  ChatDeck deck = deck_of(false);
  run(deck, "/time");
  ASSERT_EQ(deck.lines.size(), 1u);
  // Only the beginning is compared, as this test does not fix the rest of the line.
  EXPECT_TRUE(deck.lines[0].text.starts_with("[SYS] // UMBRA CIVIC CLOCK: Cycle 04/11 · 12:00 UST")) << deck.lines[0].text;
  EXPECT_EQ(deck.lines[0].kind.tag, ChatLineTag::System);
}

using testing::ZoneGuard;

// The local date and time, the offset and the UTC time must agree for the same instant. In Japan
// the date moves on as well: 22:13:20 plus nine hours is 07:13:20 on the 15th.
TEST(InfoCommands, NtpInTheLocalZone) {
  struct Case {
    const char* tz;
    u64 unix_us;
    const char* line;
  };
  // In these zone strings the sign is the reverse of the usual one: they state what to add to
  // local time to reach UTC. So NST3:30 shows as UTC-03:30 and JST-9 as UTC+09:00.
  const Case cases[] = {
      {"NST3:30", kUnixUs,
       "[SYS] // NTP SYNC [stratum-1]: 2023-11-14 18:43:20 Local (UTC-03:30 | 22:13:20 UTC) // RTT: not measured"},
      {"JST-9", kUnixUs,
       "[SYS] // NTP SYNC [stratum-1]: 2023-11-15 07:13:20 Local (UTC+09:00 | 22:13:20 UTC) // RTT: not measured"},
      // Daylight saving follows the instant, not today's rules.
      {"EST5EDT,M3.2.0,M11.1.0", 1'688'212'800'000'000,
       "[SYS] // NTP SYNC [stratum-1]: 2023-07-01 08:00:00 Local (UTC-04:00 | 12:00:00 UTC) // RTT: not measured"},
      {"EST5EDT,M3.2.0,M11.1.0", kUnixUs,
       "[SYS] // NTP SYNC [stratum-1]: 2023-11-14 17:13:20 Local (UTC-05:00 | 22:13:20 UTC) // RTT: not measured"},
  };
  for (const Case& c : cases) {
    ZoneGuard zone(c.tz);
    ChatDeck deck = deck_of(false);
    ChatCommandEnv env = env_at();
    env.unix_us = c.unix_us;
    run_slash_command(deck, "/ntp", ChatInputDeck{0}, env);
    EXPECT_EQ(last_text(deck), c.line) << c.tz;
    EXPECT_EQ(deck.lines.back().kind.tag, ChatLineTag::System);
  }
  ZoneGuard far("UTC-14");
  EXPECT_EQ(local_utc_offset_secs(0), 14 * 3600);
  // An instant this far away has a year too large for the C calendar types, so the conversion
  // fails; the function must still return the zone's offset.
  EXPECT_EQ(local_utc_offset_secs(std::numeric_limits<i64>::max()), 14 * 3600);
}

// Online each /ntp sends a probe, but the line is written at once and can only show a round trip
// measured earlier, hence "not measured" the first time. Milliseconds are rounded, so 17.5 shows
// as 18 and 0.4 as 0. Offline the last value is still shown and no probe goes out.
TEST(InfoCommands, NtpProbesOnlineAndReportsTheLastRoundTrip) {
  ZoneGuard zone("UTC0");
  ChatDeck deck = deck_of(true);
  run(deck, "/ntp");
  EXPECT_TRUE(last_text(deck).ends_with("// RTT: not measured"));
  deck.last_rtt_ms = 17.5;
  run(deck, "/ntp");
  EXPECT_TRUE(last_text(deck).ends_with("// RTT: 18ms"));
  // These probes carry sequence number 0, which /ping never uses for its own.
  const std::vector<ClientWsMsg> probes = {client_msg::Ping{0, kUnixUs}, client_msg::Ping{0, kUnixUs}};
  EXPECT_EQ(outbox(deck), probes);
  ChatDeck offline = deck_of(false);
  offline.last_rtt_ms = 0.4;
  run(offline, "/ntp");
  EXPECT_TRUE(last_text(offline).ends_with("// RTT: 0ms"));
  EXPECT_TRUE(offline.outbox.empty());
}

// Covers single pings, the continuous form and stopping, on one deck in a fixed order: the
// sequence numbers expected at the end depend on each step before them.
TEST(InfoCommands, PingForms) {
  ChatDeck deck = deck_of(true);
  run(deck, "/ping stop");
  EXPECT_EQ(last_text(deck), "No active /ping -t session is running.");
  // The next number would wrap round to 0, which is skipped, so the ping below goes out as number
  // 1.
  deck.ping.seq = std::numeric_limits<u32>::max();
  run(deck, "/ping -tx");  // a single ping: the counter skips 0
  EXPECT_EQ(deck.ping.awaited_seq, 1u);
  EXPECT_FALSE(deck.ping.running);
  deck.last_rtt_ms = 3.0;
  // Case and the extra argument do not matter. Starting a session forgets the last round trip and
  // the single ping still being waited for, so that neither counts towards the new session.
  run(deck, "/PING -T 5");
  EXPECT_TRUE(deck.ping.running);
  EXPECT_FALSE(deck.last_rtt_ms);
  EXPECT_FALSE(deck.ping.awaited_seq);
  EXPECT_EQ(last_text(deck), "PING talvo-relay: continuous telemetry (-t) — press Ctrl+C or /ping stop to halt.");
  run(deck, "/ping -t");  // restarts from zero, no statistics
  EXPECT_EQ(deck.ping.sent, 1u);
  run(deck, "/ping");  // a single ping ends the continuous one first
  EXPECT_FALSE(deck.ping.running);
  EXPECT_TRUE(deck.lines[deck.lines.size() - 1].text.starts_with("--- talvo-relay ping statistics: 1 transmitted, 0"));
  // In order: the single ping after the wrap, the first ping of the session, the first one after
  // its restart, and the closing single ping, which continues the counter at 2. "/ping stop" sent
  // nothing.
  const std::vector<ClientWsMsg> expected = {client_msg::Ping{1, kUnixUs}, client_msg::Ping{1, kUnixUs},
                                             client_msg::Ping{1, kUnixUs}, client_msg::Ping{2, kUnixUs}};
  EXPECT_EQ(outbox(deck), expected);
  EXPECT_EQ(deck.ping.awaited_seq, 2u);

  // Offline only stop works, and it still ends a running ping.
  ChatDeck offline = deck_of(false);
  run(offline, "/ping -t");
  EXPECT_EQ(last_text(offline), "Cannot /ping talvo-relay while disconnected (Offline Sandbox).");
  // Set by hand, because offline a session cannot be started; it stands for one that was running
  // when the connection dropped.
  offline.ping.running = true;
  run(offline, "/ping STOP");
  EXPECT_FALSE(offline.ping.running);
  EXPECT_TRUE(last_text(offline).starts_with("--- talvo-relay ping statistics: 0 transmitted"));
}

// [SECTION] World requests

TEST(WorldRequests, AbilitiesByName) {
  struct Case {
    const char* line;
    u8 ability;  // kNoAbilityRequest: the usage line, the earlier request kept
  };
  const Case cases[] = {
      {"/cast Mend", 2},           {"/cast phase ward", 3},     {"/cast REVIVE", 4},
      {"/cast aegis", 11},         {"/cast kick", kNoAbilityRequest},
      {"/doability kick", 0},      {"/doability Bind_Wound", 6}, {"/doability sense heading", 5},
      {"/doability fishing", 7},   {"/doability bind  wound", kNoAbilityRequest},
      {"/doability mend", kNoAbilityRequest}, {"/doability", kNoAbilityRequest},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(false);
    // A marker no case expects as its result, so a refused command that overwrote the earlier
    // request would be noticed.
    deck.requests.ability_request = 9;
    run(deck, c.line);
    if (c.ability == kNoAbilityRequest) {
      EXPECT_EQ(deck.requests.ability_request, 9) << c.line;
      EXPECT_TRUE(last_text(deck).starts_with("USAGE: /cast <mend")) << c.line;
    } else {
      EXPECT_EQ(deck.requests.ability_request, c.ability) << c.line;
      EXPECT_TRUE(deck.lines.empty()) << c.line;
    }
  }
}

// Slots 1 to 8 are accepted and requested as 0 to 7, and a leading plus is allowed. Anything else
// leaves the request empty and gets an answer instead.
TEST(WorldRequests, VifsSlots) {
  struct Case {
    const char* line;
    std::optional<u64> slot;
  };
  const Case cases[] = {{"/vifs 1", 0}, {"/vifs +3", 2}, {"/vifs 8", 7}, {"/vifs 9", {}},
                        {"/vifs 0", {}}, {"/vifs abc", {}}, {"/vifs", {}}, {"/vifs -1", {}}};
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(false);
    run(deck, c.line);
    EXPECT_EQ(deck.requests.vifs_slot_request, c.slot) << c.line;
    // A line appears in the log exactly when no slot was requested.
    EXPECT_EQ(deck.lines.empty(), c.slot.has_value()) << c.line;
  }
}

// For /invite and /follow the name is optional: without one, or with a bare @, the request means
// the current target. /consent insists on a name, and its refusal leaves the earlier consent for
// kaz in place.
TEST(WorldRequests, NamedRequestsAndConsent) {
  ChatDeck deck = deck_of(false);
  run(deck, "/invite");
  EXPECT_EQ(deck.requests.invite_request, NameRequest::for_target());
  run(deck, "/follow @Bob");
  EXPECT_EQ(deck.requests.follow_request, NameRequest::named("bob"));
  run(deck, "/inv @");
  EXPECT_EQ(deck.requests.invite_request, NameRequest::for_target());
  run(deck, "/consent Kaz");
  run(deck, "/consent");
  EXPECT_EQ(deck.requests.consent_request, "kaz");
  EXPECT_EQ(last_text(deck), "USAGE: /consent <player_name>");
  run(deck, "/sit");
  run(deck, "/stand");
  // There is one posture request, so the later /stand replaces the /sit before it.
  EXPECT_EQ(deck.requests.posture_request, kPostureStand);
}

// The greeting keeps the name's capitals, unlike a tell or an invitation, and only drops blanks
// and @ signs. A name typed on the line comes first, then the target, and with neither the
// greeting is a bare "Hail".
TEST(WorldRequests, HailGreetsTheNameTheTargetOrNoOne) {
  struct Case {
    const char* line;
    const char* target;
    const char* greeting;
    std::optional<std::string> name;
  };
  // Without a target, %t expands to "no target", which must count as no name in any case, or the
  // player would greet someone called that. Typing "No Target" ends the same way.
  const Case cases[] = {
      {"/hail @Bob", "", "Hail, Bob", "Bob"},
      {"/hail", "  @@Kaz", "Hail, Kaz", "Kaz"},
      {"/hail %t", "", "Hail", std::nullopt},
      {"/hail No Target", "", "Hail", std::nullopt},
      {"/hail", "", "Hail", std::nullopt},
  };
  for (const Case& c : cases) {
    ChatDeck deck = deck_of(true);
    deck.target_name = c.target;
    run(deck, c.line);
    const std::vector<ClientWsMsg> said = {client_msg::Chat{"#say", c.greeting}};
    EXPECT_EQ(outbox(deck), said) << c.line;
    // The request is made even when no name was found, so the world side must be ready for a hail
    // without one.
    EXPECT_EQ(deck.requests.hail_request.requested, true);
    EXPECT_EQ(deck.requests.hail_request.name, c.name) << c.line;
  }
}

}  // namespace
}  // namespace talvo
