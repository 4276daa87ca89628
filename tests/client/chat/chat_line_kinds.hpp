#pragma once
// Line kinds the chat deck tests push.
#include "client/chat/chat_deck.hpp"

namespace talvo {

inline ChatLineKind say() { return ChatLineKind::of(ChatLineTag::Say); }

}  // namespace talvo
