// Roster, list and party commands: /who, /friend, /ignore, the /pal family
// and the party answers. Online they ask the relay; offline the sandbox
// answers from its canned roster and edits the pal set locally. The
// watchlist and the ignore set are local in both modes.
#include <array>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "client/chat/chat_command_args.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_words.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

struct RosterEntry {
  std::string_view name;
  std::string_view line;
};
constexpr std::array<RosterEntry, 3> kSandboxRoster = {{
    {"oasis_warden", "  OASIS  oasis_warden // North Lagoon Shore"},
    {"night_owl", "  OASIS  night_owl // West Palm Grove"},
    {"dune_scout", "  OASIS  dune_scout // East Shoreline"},
}};

// The set is ordered, so the names come out sorted and the same set gives the same text each time.
std::string joined(const std::set<std::string>& set) {
  std::string out;
  for (const std::string& s : set) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

void who_command(ChatDeck& deck, std::string_view rest, const ChatCommandEnv& env) {
  const bool friends = asks_for_friends(rest);
  if (deck.online) {
    // Stored on each online request, so a plain /who also clears the filter left by an earlier
    // friends request. Nothing is printed here in this mode.
    deck.who_friend_filter = friends;
    deck.outbox.push_back(client_msg::Who{});
    return;
  }
  if (friends) {
    // The matches are gathered before anything is printed because the heading needs their count.
    // With night_owl and one name outside the roster watched, it reads 1 ONLINE / 2 WATCHED.
    std::vector<std::string_view> shown;
    for (const RosterEntry& e : kSandboxRoster)
      if (deck.watchlist.contains(std::string(e.name))) shown.push_back(e.line);
    answer(deck, fmt::format("FRIENDS IN TALVO VIEWPORT ({} ONLINE / {} WATCHED):", shown.size(), deck.watchlist.size()),
           env.now);
    for (std::string_view line : shown) answer(deck, std::string(line), env.now);
    if (shown.empty())
      answer(deck, "  (No watched /friend operators currently visible — use /friend <name> to add)", env.now);
    return;
  }
  answer(deck, "OPERATORS IN TALVO VIEWPORT (OFFLINE SANDBOX):", env.now);
  for (const RosterEntry& e : kSandboxRoster) answer(deck, std::string(e.line), env.now);
  // An anonymous user gets the roster without a line for themselves.
  if (deck.anonymous) return;
  const std::string_view afk = deck.afk ? " AFK" : "";
  if (env.in_term01) {
    std::string_view alias = deck.own_alias;
    while (alias.starts_with('@')) alias.remove_prefix(1);
    answer(deck, fmt::format("  TERM-01 {} (Unranked) // Sector TERM-01 (Terminator Shoals){}", alias, afk), env.now);
  } else {
    // The oasis form always shows the sandbox's own default alias.
    answer(deck, fmt::format("  OASIS  local_op (Unranked) // Sector [+00, +00]{}", afk), env.now);
  }
}

void friend_command(ChatDeck& deck, const std::string& alias, f64 now) {
  if (alias.empty()) {
    if (deck.watchlist.empty())
      return answer(deck, "[FRIEND] // Watchlist empty. USAGE: /friend <name>  (filter with /who all friend)", now);
    return answer(deck, fmt::format("[FRIEND] // Watchlist ({}): {}", deck.watchlist.size(), joined(deck.watchlist)),
                  now);
  }
  // Set once for both outcomes, since adding and removing each change the set. The listing above
  // returns earlier and leaves the flag alone.
  deck.requests.watchlist_dirty = true;
  // The erase doubles as the membership test: a count above 0 means the name was there and is now
  // gone, so the same command typed twice restores the list.
  if (deck.watchlist.erase(alias) > 0)
    return answer(deck, fmt::format("[FRIEND] // Removed {} from /who all friend watchlist.", alias), now);
  deck.watchlist.insert(alias);
  answer(deck, fmt::format("[FRIEND] // Added {} to /who all friend watchlist.", alias), now);
}

// /pal's sub-command words, exactly these letters (ASCII case ignored).
std::optional<PalAction> pal_sub_command(std::string_view w) {
  // A word that matches none of these is taken by pal_command as the name for a new request.
  if (ascii_ieq(w, "rm") || ascii_ieq(w, "del") || ascii_ieq(w, "remove")) return PalAction::Remove;
  if (ascii_ieq(w, "accept")) return PalAction::Accept;
  if (ascii_ieq(w, "decline")) return PalAction::Decline;
  return std::nullopt;
}

// The name of a pal action: given, else (accept, decline) the pending
// request when no word was given at all.
void run_pal_action(ChatDeck& deck, PalAction action, std::optional<std::string> name, f64 now) {
  // No name and an empty name differ. Only a missing one lets accept and decline fall back on
  // pending_pal_request; a word that normalizes to nothing stays empty and gets the usage line, so
  // it cannot answer a request by accident. Remove and request turn a missing name into an empty
  // one.
  if (!name) name = (action == PalAction::Accept || action == PalAction::Decline) && deck.pending_pal_request
                        ? *deck.pending_pal_request
                        : std::string();
  const std::string& n = *name;
  switch (action) {
    case PalAction::Remove:
      if (n.empty()) return answer(deck, "USAGE: /pal remove <name>", now);
      // Online, this and the other actions only queue a message; deck.pals is not edited here, and
      // no line is printed. The local edits below belong to the sandbox.
      if (deck.online) return deck.outbox.push_back(client_msg::PalRemove{n});
      deck.pals.erase(n);
      return answer(deck, fmt::format("[PAL] // Removed {} from your mutual Pals.", n), now);
    case PalAction::Accept:
      if (n.empty()) return answer(deck, "[PAL] // No pending Pal link request. USAGE: /pal accept <name>", now);
      if (deck.online) return deck.outbox.push_back(client_msg::PalAccept{n});
      deck.pals.insert(n);
      return answer(deck, fmt::format("[PAL] // Mutual Pal link established with {} (Offline Sandbox).", n), now);
    case PalAction::Decline:
      if (n.empty()) return answer(deck, "[PAL] // No pending Pal link request. USAGE: /pal decline <name>", now);
      if (deck.online) return deck.outbox.push_back(client_msg::PalDecline{n});
      // Offline there is no link to undo, so declining leaves deck.pals as it is and only answers.
      return answer(deck, fmt::format("[PAL] // Declined Pal request from {}.", n), now);
    case PalAction::Request:
      if (n.empty()) {
        // The same flag a bare /pal raises, so a request without a name asks for the pal list
        // instead of printing a usage line.
        deck.requests.pals_request = true;
        return;
      }
      if (deck.online) return deck.outbox.push_back(client_msg::PalRequest{n});
      // The sandbox has nobody to accept, so the request makes the link at once.
      deck.pals.insert(n);
      return answer(deck, fmt::format("[PAL] // Mutual Pal link simulated with {} (Offline Sandbox).", n), now);
  }
}

// The first word is tried as a sub-command and only then as a name. "/pal rm bob" removes bob,
// "/pal bob" sends a request to bob, and "/pal accept" passes no name, so the pending request is
// used.
void pal_command(ChatDeck& deck, const CommandArgs& args, f64 now) {
  const std::optional<std::string_view> w1 = args.first();
  if (!w1) {
    deck.requests.pals_request = true;
    return;
  }
  if (const std::optional<PalAction> sub = pal_sub_command(*w1)) {
    const std::optional<std::string_view> w2 = args.second();
    return run_pal_action(deck, *sub, w2 ? std::optional(normalize_alias(*w2)) : std::nullopt, now);
  }
  run_pal_action(deck, PalAction::Request, normalize_alias(*w1), now);
}

// Msg is built with no arguments, so this suits only messages that need no name or other data.
// Offline the given line is the whole answer.
template <class Msg>
void party_answer(ChatDeck& deck, std::string_view offline_line, f64 now) {
  if (deck.online) deck.outbox.push_back(Msg{});
  else answer(deck, std::string(offline_line), now);
}

}  // namespace

void toggle_ignore(ChatDeck& deck, std::string_view alias, f64 now) {
  // Adding and removing both go through the normalized form; otherwise another spelling of an
  // ignored name could miss its entry and be added as a second one.
  const std::string a = normalize_alias(alias);
  if (a.empty()) {
    if (deck.ignored.empty()) return answer(deck, "Ignore list empty. USAGE: /ignore <alias>", now);
    return answer(deck, "Ignored operators: " + joined(deck.ignored), now);
  }
  if (deck.ignored.erase(a) > 0) return answer(deck, fmt::format("Removed {} from ignore filter.", a), now);
  deck.ignored.insert(a);
  answer(deck, fmt::format("Ignoring all incoming transmissions from {}.", a), now);
}

void pal_action(ChatDeck& deck, PalAction action, std::string_view alias, f64 now) {
  const std::string a = normalize_alias(alias);
  // A button with no name behaves as the command with no word.
  run_pal_action(deck, action, a.empty() ? std::nullopt : std::optional(a), now);
}

// Accept and Decline here answer a group invite; a pal request is answered through /pal accept and
// /pal decline. False means the command is not a roster command and the deck is unchanged.
bool run_roster_command(ChatDeck& deck, SlashCommand command, const CommandArgs& args, const ChatCommandEnv& env) {
  const f64 now = env.now;
  switch (command) {
    case SlashCommand::Who:
      who_command(deck, args.rest, env);
      return true;
    case SlashCommand::Friend:
      friend_command(deck, args.first_alias(), now);
      return true;
    case SlashCommand::Ignore:
      toggle_ignore(deck, args.first_alias(), now);
      return true;
    case SlashCommand::Pal:
      pal_command(deck, args, now);
      return true;
    case SlashCommand::Accept:
      party_answer<client_msg::PartyAccept>(deck, "Group invites require an active TALVO relay connection.", now);
      return true;
    case SlashCommand::Decline:
      party_answer<client_msg::PartyDecline>(deck, "No pending group invite.", now);
      return true;
    case SlashCommand::Leave:
      party_answer<client_msg::PartyLeave>(deck, "You are not in a group.", now);
      return true;
    case SlashCommand::Disband:
      party_answer<client_msg::PartyDisband>(deck, "You are not in a group.", now);
      return true;
    default:
      return false;
  }
}

}  // namespace talvo
