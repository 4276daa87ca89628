// The interpreter: line preparation, plain-text routing, the command word
// and the hand-over to the command families.
#include "client/chat/chat_commands.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_command_args.hpp"
#include "client/chat/chat_text_cap.hpp"
#include "client/chat/chat_words.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

constexpr std::string_view kNoTargetText = "no target";

// The line with %t and %T replaced by the current target's name: every %t,
// then every %T of that result, each in one pass. The result is capped as a
// log line is, so a line of many placeholders cannot grow without end.
std::string expand_placeholders(std::string_view line, std::string_view target_name) {
  if (line.find("%t") == std::string_view::npos && line.find("%T") == std::string_view::npos)
    return std::string(line);
  std::string_view target = trim_alias(target_name);
  if (target.empty()) target = kNoTargetText;
  // The second pass never shrinks a text to less than half, so a first pass
  // cut beyond twice the cap still yields more than the cap.
  const std::string first = replace_each(line, "%t", target, 2 * kChatLineTextCap + 4);
  std::string text = replace_each(first, "%T", target, kChatLineTextCap);
  cap_chat_text(text);
  return text;
}

// ":vifs 3" runs as "/vifs 3"; any other line opening with a colon is text.
std::optional<std::string> editor_shorthand(std::string_view line) {
  if (!line.starts_with(':')) return std::nullopt;
  const std::string_view after = line.substr(1);
  std::string_view cursor = after;
  const std::optional<std::string_view> first = next_word(cursor);
  if (!first || first->size() != 4 || !ascii_ieq(*first, "vifs")) return std::nullopt;
  return "/" + std::string(after);
}

void say_plain(ChatDeck& deck, std::string_view text, const ChatInputSource& source, f64 now) {
  enum class Route : u8 { Say, Group, Arena };
  Route route = Route::Say;
  if (const auto* d = std::get_if<ChatInputDeck>(&source)) {
    if (d->tab == kDeckTabGroup) route = Route::Group;
    else if (d->tab == kDeckTabArena) route = Route::Arena;
  } else {
    const ChatWindowFilter& f = std::get<ChatInputWindow>(source).filter;
    if (const auto* tell = std::get_if<ChatFilterTell>(&f)) return queue_tell(deck, tell->alias, text, now);
    if (std::holds_alternative<ChatFilterGroup>(f)) route = Route::Group;
    else if (std::holds_alternative<ChatFilterArena>(f)) route = Route::Arena;
  }
  switch (route) {
    case Route::Say:
      return send_say_line(deck, text, now);
    case Route::Group:
      if (deck.online) deck.outbox.push_back(client_msg::GroupChat{std::string(text)});
      else push_log_line(deck, ChatLineKind::of(ChatLineTag::Group), deck.own_alias, std::string(text), now);
      return;
    case Route::Arena:
      if (deck.online) deck.outbox.push_back(client_msg::Chat{"#arena", std::string(text)});
      else push_log_line(deck, ChatLineKind::of(ChatLineTag::Arena), deck.own_alias, std::string(text), now);
      return;
  }
}

// Byte length of the first white-space character at or after `pos`, and its
// position; npos when there is none.
std::pair<std::size_t, std::size_t> find_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<Utf8Char> c = decode_utf8_char(text, pos);
    if (!c) {
      ++pos;
      continue;
    }
    if (is_unicode_white_space(c->code_point)) return {pos, c->length};
    pos += c->length;
  }
  return {std::string_view::npos, 0};
}

void run_command(ChatDeck& deck, std::string_view line, const ChatInputSource& source, const ChatCommandEnv& env) {
  // The word runs from after the slash to the first white space; the rest
  // starts after that one character.
  const std::string_view body = line.substr(1);
  const auto [space, space_len] = find_white_space(body);
  const std::string word = ascii_lowered(body.substr(0, space));
  CommandArgs args;
  args.word = word;
  if (space != std::string_view::npos) args.rest = trim_white_space(body.substr(space + space_len));
  args.words = split_words(args.rest);

  const std::optional<SlashCommand> command = find_slash_command(word);
  if (!command) return answer(deck, fmt::format("Unknown command '/{}'. Type /help for directory.", word), env.now);
  if (run_channel_command(deck, *command, args, source, env)) return;
  if (run_roster_command(deck, *command, args, env)) return;
  if (run_info_command(deck, *command, args, env)) return;
  (void)run_world_request(deck, *command, args, env);
}

}  // namespace

std::string CommandArgs::first_alias() const {
  const std::optional<std::string_view> w = first();
  return w ? normalize_alias(*w) : std::string();
}

void answer(ChatDeck& deck, std::string text, f64 now) {
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt, std::move(text), now);
}

std::optional<SlashCommand> find_slash_command(std::string_view folded_word) {
  for (const SlashWord& w : kSlashWords)
    if (w.word == folded_word) return w.command;
  return std::nullopt;
}

void run_slash_command(ChatDeck& deck, std::string_view line, const ChatInputSource& source,
                       const ChatCommandEnv& env) {
  // 1. Trim; a blank line does nothing.
  const std::string_view typed = trim_white_space(line);
  if (typed.empty()) return;
  // 2. Placeholders. Whether the line is a command is decided on the line as
  // typed: a target's name that begins with "/" or ":" stays text.
  const bool typed_as_command = typed.starts_with('/') || typed.starts_with(':');
  const std::string expanded = expand_placeholders(typed, deck.target_name);
  // 3. Trim again.
  std::string_view prepared = trim_white_space(expanded);
  if (prepared.empty()) return;
  if (!typed_as_command) return say_plain(deck, prepared, source, env.now);
  // 4. The editor shorthand, 5. a command or plain text.
  if (std::optional<std::string> vifs = editor_shorthand(prepared)) return run_command(deck, *vifs, source, env);
  if (prepared.starts_with('/')) return run_command(deck, prepared, source, env);
  say_plain(deck, prepared, source, env.now);
}

}  // namespace talvo
