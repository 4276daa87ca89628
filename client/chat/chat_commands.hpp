#pragma once
// The slash-command interpreter: every line typed into the chat deck or one
// of its break-out windows, and every line run on the operator's behalf
// (the hail key, macros, the speak-with-NPC events). A line is prepared
// (trim, %t placeholders, the ":vifs" shorthand), then said on a channel or
// run as one of the commands below. A command answers in the log, queues a
// relay message on the deck's outbox, or leaves a request in
// `ChatDeck::requests` for the pending world commands of the same frame.
//
//   run_slash_command(deck, "/tell @Kaz hello", ChatInputDeck{0}, env);
//
// Names that come from the relay (sender menus, pal rows, targets) are never
// pasted into a line that is parsed again: their callers use the operations
// at the end of this header, which take the name as an argument.
//
// [SECTION] Sources and environment
// [SECTION] Command words
// [SECTION] The interpreter
// [SECTION] Operations on a name
#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "base/types.hpp"
#include "client/chat/chat_line.hpp"

namespace talvo {

struct ChatDeck;

// [SECTION] Sources and environment

// The Base Terminal's input, with the tab that was selected when the line
// was submitted (0 ALL, 1 #OOC, 2 GROUP, 3 #ARENA, 4 HMG_FEED, 5 SYS).
struct ChatInputDeck {
  u8 tab = 0;
};
// A break-out window's input.
struct ChatInputWindow {
  ChatWindowFilter filter;
};
using ChatInputSource = std::variant<ChatInputDeck, ChatInputWindow>;

inline constexpr u8 kDeckTabGroup = 2;
inline constexpr u8 kDeckTabArena = 3;

// What the commands read beyond the deck, gathered by the caller once per line.
struct ChatCommandEnv {
  f64 now = 0.0;       // monotonic seconds: line stamps' speech, scheduled lines, probe pacing
  u64 unix_us = 0;     // wall clock, microseconds since 1970 (0 before): /ntp and ping probes
  u32 level = 1;       // /xp
  i64 xp_total = 0;    // /xp
  bool in_term01 = false;  // the avatar is on the TERM-01 side: the own line of the offline /who
};

// [SECTION] Command words

enum class SlashCommand : u8 {
  // Channels and tells.
  Say, Shout, Ooc, Group, Tell, Reply, Anon, Win, Clear, Sim,
  // Rosters, lists and party answers.
  Who, Friend, Ignore, Pal, Accept, Decline, Leave, Disband,
  // Information.
  Help, Xp, Time, Ntp, Ping,
  // World requests.
  Con, Loc, Loot, Corpse, Played, Afk, Sit, Stand, Camp, Fish, Book, Vifs, Cast, Doability, Hail, Invite, Follow,
  Assist, Trade, Inspect, Consent, Deny,
};
inline constexpr std::size_t kSlashCommandCount = 45;

struct SlashWord {
  std::string_view word;
  SlashCommand command;
};

// Every command word, shortest first. Matching is exact on the word with its
// ASCII letters lower-cased: no prefixes.
inline constexpr std::array<SlashWord, 60> kSlashWords = {{
    {"g", SlashCommand::Group},        {"r", SlashCommand::Reply},        {"s", SlashCommand::Say},
    {"t", SlashCommand::Tell},         {"?", SlashCommand::Help},         {"xp", SlashCommand::Xp},
    {"sh", SlashCommand::Shout},       {"pal", SlashCommand::Pal},        {"ntp", SlashCommand::Ntp},
    {"con", SlashCommand::Con},        {"afk", SlashCommand::Afk},        {"loc", SlashCommand::Loc},
    {"sit", SlashCommand::Sit},        {"exp", SlashCommand::Xp},         {"inv", SlashCommand::Invite},
    {"say", SlashCommand::Say},        {"ooc", SlashCommand::Ooc},        {"who", SlashCommand::Who},
    {"msg", SlashCommand::Tell},       {"win", SlashCommand::Win},        {"sim", SlashCommand::Sim},
    {"vifs", SlashCommand::Vifs},      {"help", SlashCommand::Help},      {"fish", SlashCommand::Fish},
    {"book", SlashCommand::Book},      {"pals", SlashCommand::Pal},       {"time", SlashCommand::Time},
    {"deny", SlashCommand::Deny},      {"hail", SlashCommand::Hail},      {"loot", SlashCommand::Loot},
    {"cast", SlashCommand::Cast},      {"ping", SlashCommand::Ping},      {"camp", SlashCommand::Camp},
    {"gsay", SlashCommand::Group},     {"tell", SlashCommand::Tell},      {"anon", SlashCommand::Anon},
    {"trade", SlashCommand::Trade},    {"stand", SlashCommand::Stand},    {"leave", SlashCommand::Leave},
    {"group", SlashCommand::Group},    {"shout", SlashCommand::Shout},    {"reply", SlashCommand::Reply},
    {"clear", SlashCommand::Clear},    {"friend", SlashCommand::Friend},  {"played", SlashCommand::Played},
    {"assist", SlashCommand::Assist},  {"corpse", SlashCommand::Corpse},  {"follow", SlashCommand::Follow},
    {"invite", SlashCommand::Invite},  {"accept", SlashCommand::Accept},  {"ignore", SlashCommand::Ignore},
    {"friends", SlashCommand::Friend}, {"consent", SlashCommand::Consent}, {"decline", SlashCommand::Decline},
    {"disband", SlashCommand::Disband}, {"inspect", SlashCommand::Inspect}, {"consider", SlashCommand::Con},
    {"location", SlashCommand::Loc},   {"spellbook", SlashCommand::Book}, {"doability", SlashCommand::Doability},
}};

// The command of a word already folded to lower case; none for any other word.
std::optional<SlashCommand> find_slash_command(std::string_view folded_word);

inline constexpr std::string_view kHelpLine =
    "COMMANDS: /say <msg> | /shout <msg> | /ooc <msg> | /hail [target] | /group (/g) <msg> | /invite [op] | "
    "/assist [op] | /trade [op] | /loot | /fish | /book | /friend [op] | /pal [op|accept|decline|remove] | "
    "/corpse | /consent <op> | /deny <op> | /follow [op] | /accept | /decline | /leave | /disband | /con | /loc | "
    "/time | /ntp | /played | /ping [-t|stop] | /afk | /inspect [op] | /who [all] [friend] | /xp | /sit | /stand | "
    "/camp | /tell <op> <msg> | /r <msg> | /anon | /win <#ooc|group|#arena|hmg|sys|op> | /ignore <op> | /clear";
static_assert(kHelpLine.size() == 529);

inline constexpr std::string_view kNoReplyTargetLine = "No recent /tell target in session memory.";

// [SECTION] The interpreter

// Runs one line. Effects are on the deck only: its log, outbox, requests,
// break-out windows, scheduled lines and ping session.
void run_slash_command(ChatDeck& deck, std::string_view line, const ChatInputSource& source,
                       const ChatCommandEnv& env);

// The local zone's offset from UTC at that instant, in seconds east of
// Greenwich, daylight saving included; clamped to +-14 h. An instant the
// zone rules cannot place takes the offset in force now.
i32 local_utc_offset_secs(i64 unix_seconds);

// [SECTION] Operations on a name
//
// The name is used as given (normalized here), whatever characters it holds.

// Adds the alias to the ignore set, or removes it when it is there; an empty
// alias lists the set.
void toggle_ignore(ChatDeck& deck, std::string_view alias, f64 now);

// The pal requests of the pals drawer and /pal. An empty alias answers the
// usage line (accept and decline fall back to the pending request first).
enum class PalAction : u8 { Request, Accept, Decline, Remove };
void pal_action(ChatDeck& deck, PalAction action, std::string_view alias, f64 now);

// Greets the named one ("Hail, name"), else the current target, else "Hail",
// and asks the world to face whom was greeted.
void hail(ChatDeck& deck, std::string_view name, f64 now);

}  // namespace talvo
