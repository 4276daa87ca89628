#pragma once
// WorldLists: what the world holds besides the avatar, the creatures,
// operators, mobs, corpses, ground items, skiffs, NPCs, the sky, the frame's
// effects and the target, and whether the relay or the sandbox fills them.
// Part of `VectorWorld`; a file that reads only these includes this header
// and takes the part with `lists_of`.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "client/world/creature_records.hpp"
#include "client/world/ground_records.hpp"
#include "client/world/remote_operator.hpp"
#include "client/world/skiff_records.hpp"
#include "client/world/sky_records.hpp"
#include "client/world/world_effect.hpp"
#include "client/world/world_target.hpp"
#include "wire/social_records.hpp"
#include "wire/world_states.hpp"

namespace talvo {

struct VectorWorld;

struct WorldLists {
  bool relay_mode = false;  // the lists come from the relay, not the sandbox
  std::vector<SandboxCreature> sandbox_creatures;
  std::array<Sentinel, 2> sentinels{};
  std::vector<SkyStreak> sky_streaks;
  std::vector<SkyFlare> sky_flares;
  std::string local_alias = "local_op";
  std::vector<RemoteOperator> remote_operators;
  std::vector<RelayMob> relay_mobs;
  std::vector<WorldCorpse> corpses;
  std::vector<GroundItem> ground_items;
  std::vector<PartyMemberState> party_members;
  std::vector<WorldEffect> frame_effects;
  std::optional<std::string> auto_follow_alias;
  std::optional<std::string> cast_target_name;
  std::array<SkiffSlot, SKIFF_COUNT> skiffs{};
  std::optional<std::string> local_operator_id;
  std::optional<SelfEcho> self_echo;
  std::array<WorldNpcState, 5> npcs{};
  u64 next_sandbox_corpse_id = 0;
  u64 next_sandbox_ground_id = 0;

  std::optional<WorldTarget> target;
  std::optional<WorldTarget> recall_target;  // only ever hostile
};

WorldLists& lists_of(VectorWorld& world);
const WorldLists& lists_of(const VectorWorld& world);

}  // namespace talvo
