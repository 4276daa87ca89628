#pragma once
// /invite, /follow, /corpse, /consent, /deny and /assist. Online, /invite,
// /corpse, /consent and /deny ask the relay; offline /corpse drags the
// sandbox corpse and the others answer with a line. /follow and /assist
// resolve in the client either way.
#include <optional>
#include <string>
#include <string_view>

#include "client/chat/chat_deck.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr f32 kFollowRange = 120.0f;
inline constexpr f32 kCorpseSummonRange = 18.0f;
inline constexpr f64 kCorpseSummonSpacing = 1.5;
inline constexpr f32 kAssistSidewinderReach = 22.0f;

inline constexpr std::string_view kInviteHintLine = "Select a player target (Tab or click) or type /invite <alias>.";
inline constexpr std::string_view kInviteHintLineJa =
    "プレイヤーを選択 (Tab またはクリック) するか /invite <エイリアス> を入力してください。";
inline constexpr std::string_view kInviteOfflineLine = "Party invites require an active TALVO relay connection.";
inline constexpr std::string_view kFollowOffLine = "You are no longer auto-following.";
inline constexpr std::string_view kFollowMountedLine = "Dismount Hover Skiff before engaging /follow.";
inline constexpr std::string_view kFollowNeedMemberLine = "You must target a party member to /follow.";
inline constexpr std::string_view kFollowOutOfRangeLine = "Party member is out of range to /follow.";
inline constexpr std::string_view kCorpseWaitLine = "You must wait a moment before dragging another corpse.";
inline constexpr std::string_view kCorpseNoneLine = "You have no corpse in this zone to summon.";

void invite_command(WorldActionContext& ctx, const NameRequest& request);
void follow_command(WorldActionContext& ctx, const NameRequest& request);
void corpse_command(WorldActionContext& ctx);
void consent_command(WorldActionContext& ctx, const std::string& name);
void deny_command(WorldActionContext& ctx, const std::string& name);
// Refreshes `target_name` on success.
void assist_command(WorldActionContext& ctx, const NameRequest& request, std::string& target_name);

// Where a summoned corpse comes to rest under the avatar.
f32 corpse_summon_height(const VectorWorld& world);

}  // namespace talvo
