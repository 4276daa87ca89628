#pragma once
// What the interpreter hands each command family: the prepared arguments
// and the one function per family. Only the chat command sources use it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/chat/chat_commands.hpp"

namespace talvo {

struct CommandArgs {
  std::string_view word;  // the command word with ASCII letters lower-cased
  std::string_view rest;  // after the word, white space trimmed at both ends
  std::vector<std::string_view> words;  // rest split at white space

  std::optional<std::string_view> first() const { return words.empty() ? std::nullopt : std::optional(words[0]); }
  std::optional<std::string_view> second() const {
    return words.size() < 2 ? std::nullopt : std::optional(words[1]);
  }
  // normalize_alias of the first word; empty when there is none.
  std::string first_alias() const;
};

// A system reply: no sender, the command answer's kind.
void answer(ChatDeck& deck, std::string text, f64 now);

// Each returns false for a command of another family.
bool run_channel_command(ChatDeck& deck, SlashCommand command, const CommandArgs& args,
                         const ChatInputSource& source, const ChatCommandEnv& env);
bool run_roster_command(ChatDeck& deck, SlashCommand command, const CommandArgs& args, const ChatCommandEnv& env);
bool run_info_command(ChatDeck& deck, SlashCommand command, const CommandArgs& args, const ChatCommandEnv& env);
bool run_world_request(ChatDeck& deck, SlashCommand command, const CommandArgs& args, const ChatCommandEnv& env);

}  // namespace talvo
