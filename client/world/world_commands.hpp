#pragma once
// /con: how the current target measures up, as one toned line whose tone
// is the consider band. Works on the world alone, online or offline.
#include <string_view>

#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr std::string_view kConsiderNoTargetLine = "Select a target first (Tab or click) to consider.";

// Mob kinds that only fight back: large and giant rats, sandwormlings,
// crystal spiders, both beetles and the saltwater caiman.
bool mob_kind_is_passive(MobKind kind);

void consider_target(WorldActionContext& ctx);

}  // namespace talvo
