#pragma once
// The five NPCs as conversation partners: /hail picks the one nearby as the
// target, and offline each line the operator said gets at most one answer
// from the NPC in earshot (online the relay answers).
#include <deque>
#include <string>
#include <string_view>

#include "client/chat/chat_deck.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr f32 kHailPickRange = 8.0f;
inline constexpr f32 kHailPickRangeKraaVek = 8.5f;
inline constexpr f32 kNpcEarshot = 8.75f;
inline constexpr f32 kNpcEarshotKraaVek = 9.0f;
inline constexpr f32 kNpcConversationSecs = 15.0f;

inline constexpr std::string_view kKraaVekLagoonLine =
    "Safe shade by the Oasis lagoon, traveler. Right-click or press E if you have wares to trade.";
inline constexpr std::string_view kMeditationAwakensLine = "Your mind awakens to Meditation (1)!";

// Kind of the world effect that marks a learned skill.
inline constexpr u8 kSkillLearnedEffect = 20;

// Turns the NPC toward the avatar and restarts its conversation timer.
void turn_npc_toward_avatar(VectorWorld& world, NpcId npc);

// The target choice of /hail; refreshes `target_name` whatever it chose.
void choose_hail_target(WorldActionContext& ctx, const NameRequest& request, std::string& target_name);

// The NPCs' answers to lines said offline, oldest first; online nothing
// answers. `lines` is emptied either way.
void answer_said_lines(WorldActionContext& ctx, std::deque<std::string>& lines);

}  // namespace talvo
