// World request commands: they only leave a request in the deck for the
// pending world commands, which hold the world, the target and the sandbox.
// Only the usage lines are answered here, and /hail says its greeting.
#include <array>

#include "base/ascii.hpp"
#include "client/chat/chat_command_args.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_words.hpp"
#include "proto/classes.hpp"

namespace talvo {
namespace {

constexpr std::string_view kAbilityUsage =
    "USAGE: /cast <mend | ward | revive | bastion | stride | lance | aegis> or /doability <kick | taunt | bind | "
    "sense | fish>";

struct DoabilityWord {
  std::string_view text;
  AbilityId ability;
};
// The texts must be lower case, because they are compared byte for byte with the lowered argument.
// The array size must equal the number of rows: a spare row would have an empty text and would
// match a bare /doability.
constexpr std::array<DoabilityWord, 10> kDoabilityWords = {{
    {"kick", AbilityId::Kick},
    {"taunt", AbilityId::Taunt},
    {"sense", AbilityId::SenseHeading},
    {"sense heading", AbilityId::SenseHeading},
    {"sense_heading", AbilityId::SenseHeading},
    {"bind", AbilityId::BindWound},
    {"bind wound", AbilityId::BindWound},
    {"bind_wound", AbilityId::BindWound},
    {"fish", AbilityId::Fish},
    {"fishing", AbilityId::Fish},
}};

// Exact words only: "bind  wound" with two blanks is no ability.
std::optional<AbilityId> doability_ability(std::string_view lowered) {
  for (const DoabilityWord& w : kDoabilityWords)
    if (w.text == lowered) return w.ability;
  return std::nullopt;
}

// Both commands end in the same request field and differ only in the table that reads the word. A
// word that is not found gets the usage line and leaves an earlier request as it was.
void ability_command(ChatDeck& deck, SlashCommand command, std::string_view rest, f64 now) {
  const std::string a = ascii_lowered(rest);
  const std::optional<AbilityId> ability =
      command == SlashCommand::Cast ? parse_ability_name(a) : doability_ability(a);
  if (!ability) return answer(deck, std::string(kAbilityUsage), now);
  deck.requests.ability_request = static_cast<u8>(*ability);
}

// An empty alias stands for the current target, so /follow alone asks for the target and /follow
// with a name asks for that name.
NameRequest name_request(const CommandArgs& args) {
  std::string alias = args.first_alias();
  return alias.empty() ? NameRequest::for_target() : NameRequest::named(std::move(alias));
}

// Unlike name_request this has no fallback to the target: without a name the usage line is
// answered and the field keeps its old value.
void named_field(ChatDeck& deck, std::optional<std::string>& field, const CommandArgs& args, std::string_view usage,
                 f64 now) {
  std::string alias = args.first_alias();
  if (alias.empty()) return answer(deck, std::string(usage), now);
  field = std::move(alias);
}

}  // namespace

// Picks the name in three steps: the argument, then the target's name, then none. "/hail @kaz"
// says "Hail, kaz" and requests kaz; "/hail no target" with Mira targeted says "Hail, Mira". The
// whole argument is one name, so blanks inside it stay.
void hail(ChatDeck& deck, std::string_view name, f64 now) {
  std::string_view n = trim_alias(name);
  // "no target" is what a %t line brings when nothing is targeted.
  if (n.empty() || ascii_ieq(n, "no target")) {
    // The target's name is cleaned in the same way, so one made only of blanks or at-signs also
    // ends in the plain greeting below.
    n = trim_alias(deck.target_name);
  }
  if (n.empty()) {
    send_say_line(deck, "Hail", now);
    deck.requests.hail_request = NameRequest::for_target();
    return;
  }
  std::string named(n);  // `n` may view the target name, which the say line keeps
  send_say_line(deck, "Hail, " + named, now);
  // The name is moved only now, because the say line above still had to read it.
  deck.requests.hail_request = NameRequest::named(std::move(named));
}

// True means the command belongs here, even when it only got a usage line; false means nothing was
// touched. Requests are plain fields, so a repeated command overwrites what is still waiting
// there: /sit followed by /stand leaves only the stand request.
bool run_world_request(ChatDeck& deck, SlashCommand command, const CommandArgs& args, const ChatCommandEnv& env) {
  ChatDeckRequests& rq = deck.requests;
  const f64 now = env.now;
  switch (command) {
    case SlashCommand::Con: rq.consider_request = true; return true;
    case SlashCommand::Loc: rq.loc_request = true; return true;
    case SlashCommand::Loot: rq.loot_request = true; return true;
    case SlashCommand::Corpse: rq.corpse_request = true; return true;
    case SlashCommand::Played: rq.played_request = true; return true;
    case SlashCommand::Afk: rq.afk_request = true; return true;
    case SlashCommand::Camp: rq.camp_request = true; return true;
    case SlashCommand::Fish: rq.fish_request = true; return true;
    case SlashCommand::Book: rq.book_request = true; return true;
    case SlashCommand::Sit: rq.posture_request = kPostureSit; return true;
    case SlashCommand::Stand: rq.posture_request = kPostureStand; return true;
    case SlashCommand::Invite: rq.invite_request = name_request(args); return true;
    case SlashCommand::Follow: rq.follow_request = name_request(args); return true;
    case SlashCommand::Assist: rq.assist_request = name_request(args); return true;
    case SlashCommand::Trade: rq.trade_request = name_request(args); return true;
    case SlashCommand::Inspect: rq.inspect_request = name_request(args); return true;
    case SlashCommand::Consent:
      named_field(deck, rq.consent_request, args, "USAGE: /consent <player_name>", now);
      return true;
    case SlashCommand::Deny:
      named_field(deck, rq.deny_request, args, "USAGE: /deny <player_name>", now);
      return true;
    case SlashCommand::Vifs: {
      // A missing argument becomes an empty word, which parse_unsigned refuses, so a bare /vifs
      // shows the usage line. "/vifs 3" stores slot 2.
      const std::optional<u8> slot = vifs_slot_from_word(args.first().value_or(std::string_view()));
      if (slot) rq.vifs_slot_request = *slot;
      else answer(deck, std::string(kVifsUsageLine), now);
      return true;
    }
    case SlashCommand::Cast:
    case SlashCommand::Doability:
      // Passes the whole rest instead of the first word, since an ability such as "bind wound" has
      // two.
      ability_command(deck, command, args.rest, now);
      return true;
    case SlashCommand::Hail:
      hail(deck, args.rest, now);
      return true;
    default:
      return false;
  }
}

}  // namespace talvo
