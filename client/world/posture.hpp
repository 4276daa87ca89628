#pragma once
// /loc, /afk, /sit and /stand. The camp countdown that /stand cancels lives
// with the client state (reached through the context's hooks).
#include <string_view>

#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr std::string_view kAfkOnLine = "You are now AFK (Away From Keyboard).";
inline constexpr std::string_view kAfkOffLine = "You are no longer AFK.";
inline constexpr std::string_view kCampAbandonedLine = "You abandon your preparations to camp.";

// Metres from the avatar to the shelter near the spawn; 0 inside it.
f32 shelter_distance(f32 x, f32 z);

void location_command(WorldActionContext& ctx);
void afk_command(WorldActionContext& ctx);
// Sits down (leaving any skiff seat) or stands up (ending a camp countdown).
void posture_command(WorldActionContext& ctx, bool sit);

}  // namespace talvo
