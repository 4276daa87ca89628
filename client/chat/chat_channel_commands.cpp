// Channel and tell commands: /say, /shout, /ooc, /group, /tell, /reply,
// /anon, /win, /clear and /sim. Online a spoken line goes to the outbox and
// nothing is written here (the relay echoes it); offline it is logged at once.
#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/chat/chat_command_args.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_words.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

constexpr std::string_view kWinUsage = "USAGE: /win <#ooc | group | #arena | hmg | sys | alias>";
constexpr std::string_view kSimOnlineLine = "TALVO relay connected — simulated bot burst is disabled online.";
constexpr std::string_view kSimBurstLine =
    "SIM_BURST // Queued 3 events (+0.9s #arena, +2.2s HmG, +3.7s /tell). Minimize a /win terminal to test LED pills.";

// A line on a named channel: the relay's chat online, the own line offline.
void speak(ChatDeck& deck, std::string_view channel, ChatLineTag offline_tag, std::string_view text, f64 now) {
  if (deck.online) deck.outbox.push_back(client_msg::Chat{std::string(channel), std::string(text)});
  else push_log_line(deck, ChatLineKind::of(offline_tag), deck.own_alias, std::string(text), now);
}

void group_line(ChatDeck& deck, std::string_view text, f64 now) {
  if (deck.online) deck.outbox.push_back(client_msg::GroupChat{std::string(text)});
  else push_log_line(deck, ChatLineKind::of(ChatLineTag::Group), deck.own_alias, std::string(text), now);
}

// The alias is the rest up to its first white-space character; the message
// is what follows, trimmed.
void tell_command(ChatDeck& deck, std::string_view rest, f64 now) {
  std::string_view cursor = rest;
  const std::optional<std::string_view> alias_word = next_word(cursor);
  const std::string alias = alias_word ? normalize_alias(*alias_word) : std::string();
  const std::string_view message = trim_white_space(cursor);
  if (alias.empty() || message.empty()) return answer(deck, "USAGE: /tell <alias> <message>", now);
  queue_tell(deck, alias, message, now);
}

void reply_command(ChatDeck& deck, std::string_view message, f64 now) {
  if (message.empty()) return answer(deck, "USAGE: /r <message>", now);
  if (!deck.reply_alias || deck.reply_alias->empty()) return answer(deck, std::string(kNoReplyTargetLine), now);
  const std::string partner = *deck.reply_alias;  // as stored: queue_tell replaces it
  queue_tell(deck, partner, message, now);
}

void anon_command(ChatDeck& deck, f64 now) {
  deck.anonymous = !deck.anonymous;
  if (deck.online)
    deck.outbox.push_back(client_msg::UpdateProfile{std::nullopt, std::string(deck.anonymous ? "anon" : "public")});
  answer(deck, deck.anonymous ? "You are now ANONYMOUS." : "You are no longer ANONYMOUS.", now);
}

void win_command(ChatDeck& deck, std::string_view rest, f64 now) {
  if (rest.empty()) return answer(deck, std::string(kWinUsage), now);
  ChatWindowFilter filter = parse_window_filter(rest);
  // Several words are no alias: a tell window for one could never be
  // answered, and the client refuses such a name wherever it arrives.
  if (const auto* tell = std::get_if<ChatFilterTell>(&filter); tell && !usable_relay_alias(tell->alias))
    return answer(deck, std::string(kWinUsage), now);
  const std::string title = chat_window_title(filter);
  open_breakout_window(deck, std::move(filter));
  answer(deck, "Breakout micro-terminal active -> " + title, now);
}

void clear_command(ChatDeck& deck, const ChatInputSource& source) {
  if (const auto* w = std::get_if<ChatInputWindow>(&source)) return clear_log_lines(deck.lines, w->filter);
  deck.lines.clear();
}

// Three simulated lines of the offline sandbox, due 0.9, 2.2 and 3.7 s from now.
void sandbox_chat_burst(ChatDeck& deck, f64 now) {
  ++deck.sandbox_reply_count;
  const std::string teller = deck.sandbox_reply_count % 2 == 1 ? "oasis_warden" : "night_owl";
  deck.scheduled_lines.push_back({"arena gate 04 lock in 30s -- deterministic parity check green", "dune_scout",
                                  now + 0.9, ChatLineKind::of(ChatLineTag::Arena)});
  deck.scheduled_lines.push_back({"Pineapple (#102) claimed Rank #1 on LAST STAND // ALPHA TEST (41500)",
                                  std::nullopt, now + 2.2, ChatLineKind::of(ChatLineTag::HmgFeed)});
  deck.scheduled_lines.push_back({"saw that HmG ticker -- running another set on Sector IV?", teller, now + 3.7,
                                  ChatLineKind{ChatLineTag::TellIn, teller, 0}});
  answer(deck, std::string(kSimBurstLine), now);
}

}  // namespace

bool run_channel_command(ChatDeck& deck, SlashCommand command, const CommandArgs& args,
                         const ChatInputSource& source, const ChatCommandEnv& env) {
  const f64 now = env.now;
  const std::string_view rest = args.rest;
  switch (command) {
    case SlashCommand::Say:
      if (rest.empty()) answer(deck, "USAGE: /say <message>", now);
      else send_say_line(deck, rest, now);
      return true;
    case SlashCommand::Shout:
      if (rest.empty()) answer(deck, "USAGE: /shout <message>", now);
      else speak(deck, "#shout", ChatLineTag::Shout, rest, now);
      return true;
    case SlashCommand::Ooc:
      if (rest.empty()) answer(deck, "USAGE: /ooc <message>", now);
      else speak(deck, "#ooc", ChatLineTag::Ooc, rest, now);
      return true;
    case SlashCommand::Group:
      if (rest.empty()) answer(deck, "USAGE: /group <message>", now);
      else group_line(deck, rest, now);
      return true;
    case SlashCommand::Tell:
      tell_command(deck, rest, now);
      return true;
    case SlashCommand::Reply:
      reply_command(deck, rest, now);
      return true;
    case SlashCommand::Anon:
      anon_command(deck, now);
      return true;
    case SlashCommand::Win:
      win_command(deck, rest, now);
      return true;
    case SlashCommand::Clear:
      clear_command(deck, source);
      return true;
    case SlashCommand::Sim:
      if (deck.online) answer(deck, std::string(kSimOnlineLine), now);
      else sandbox_chat_burst(deck, now);
      return true;
    default:
      return false;
  }
}

}  // namespace talvo
