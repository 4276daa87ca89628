#pragma once
// How the relay's chat frames change the chat state: channel chat, group
// chat, and the three frames of encrypted tells. The session's dispatcher
// hands each of these five kinds here.
#include <string_view>

#include "client/chat/chat_deck.hpp"
#include "client/chat/tell_protocol.hpp"
#include "wire/server_msg.hpp"

namespace talvo {

// "#say" 1, "#shout" 2, "#arena" 4 (trimmed, ASCII case ignored); every
// other word, "#ooc" and the empty word included, 0.
ChatLineTag chat_channel_kind(std::string_view channel);

void apply_chat_broadcast(ChatDeck& deck, const server_msg::ChatBroadcast& msg, f64 now);
void apply_group_chat_message(ChatDeck& deck, const server_msg::GroupChatMessage& msg, f64 now);

// Applies kinds 1 to 5 (chat_broadcast, group_chat_message, dm_key_bundle,
// dm_key_unavailable, encrypted_tell); false for any other kind, which is
// left alone.
bool apply_chat_frame(DmSession& session, TellEnv& env, const ServerWsMsg& msg);

}  // namespace talvo
