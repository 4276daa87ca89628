#pragma once
// The exchange windows close when the operator walks away from what they
// show: the merchant window beyond 8 from its trader, the loot window of a
// sandbox corpse beyond 5.5 from the corpse. Distances on the ground plane.
#include <string_view>

#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr f32 kMerchantWalkAway = 8.0f;
inline constexpr f32 kCorpseWalkAway = 5.5f;
inline constexpr std::string_view kCorpseTooFarLine = "You moved too far away from the corpse.";

// Once per frame, after the frame's world events. A corpse of the relay is
// left alone: the relay closes its window itself.
void apply_walk_away_closes(WorldActionContext& ctx);

}  // namespace talvo
