#pragma once
// Answering another operator's Revive Spark offer. With the relay connected
// the answer goes to the relay, which resurrects; in the offline sandbox an
// accept is carried out at once: experience restored from the corpse's
// recorded loss, the avatar placed beside the corpse. While a reconnect is
// in progress the answer is refused and the offer stays, since the relay's
// character must not be changed behind its back.
#include <string_view>

#include "base/types.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr std::string_view DECLINE_RESURRECTION_TEXT = "You decline the resurrection.";

// The experience given back of a loss: the percentage counts up to 100,
// rounded half up.
u64 restored_experience(u64 lost_xp, u32 percent);

// Answers the pending offer (nothing without one).
void answer_resurrection(WorldActionContext& ctx, bool accept);

}  // namespace talvo
