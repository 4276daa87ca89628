/*
 * Turns chat frames from the relay into changes of the deck. apply_chat_frame tests the message
 * for each kind in turn: channel and group chat become lines through push_chat_line, while the
 * three tell kinds go to handlers that also need the DmSession. Lines are stamped with the
 * message's own time, and the local now is passed beside it. A chat line whose sender fails
 * usable_relay_alias is dropped before anything is pushed.
 */
#include "client/chat/chat_events.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_words.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

ChatLineTag chat_channel_kind(std::string_view channel) {
  const std::string_view c = trim_white_space(channel);
  if (ascii_ieq(c, "#say")) return ChatLineTag::Say;
  if (ascii_ieq(c, "#shout")) return ChatLineTag::Shout;
  if (ascii_ieq(c, "#arena")) return ChatLineTag::Arena;
  return ChatLineTag::Ooc;
}

void apply_chat_broadcast(ChatDeck& deck, const server_msg::ChatBroadcast& msg, f64 now) {
  const ChatWireEvent& e = msg.event;
  // The sender's name feeds the name menu's commands: an unusable one is refused.
  if (!usable_relay_alias(e.from_alias)) return;
  push_chat_line(deck, format_clock_hms(e.ts_unix_ms), ChatLineKind::of(chat_channel_kind(e.channel)), e.from_alias,
                 e.text, now);
}

void apply_group_chat_message(ChatDeck& deck, const server_msg::GroupChatMessage& msg, f64 now) {
  if (!usable_relay_alias(msg.from_alias)) return;
  push_chat_line(deck, format_clock_hms(msg.ts_unix_ms), ChatLineKind::of(ChatLineTag::Group),
                 std::string(trim_alias(msg.from_alias)), msg.text, now);
}

// True means the kind belongs here, not that a line was added: a message refused for its alias
// still returns true.
bool apply_chat_frame(DmSession& session, TellEnv& env, const ServerWsMsg& msg) {
  if (const auto* m = std::get_if<server_msg::ChatBroadcast>(&msg)) apply_chat_broadcast(env.deck, *m, env.now);
  else if (const auto* m = std::get_if<server_msg::GroupChatMessage>(&msg)) apply_group_chat_message(env.deck, *m, env.now);
  else if (const auto* m = std::get_if<server_msg::DmKeyBundle>(&msg)) accept_dm_key_bundle(session, env, *m);
  else if (const auto* m = std::get_if<server_msg::DmKeyUnavailable>(&msg)) drop_unavailable_peer(session, env, *m);
  else if (const auto* m = std::get_if<server_msg::EncryptedTell>(&msg)) open_incoming_tell(session, env, *m);
  else return false;
  return true;
}

}  // namespace talvo
