#pragma once
// Choosing the local operator's target: by typed name, by cycling through
// hostile creatures in view, by cycling through friendly things by distance,
// by party slot, by toggling between self and the last hostile target; the
// reach test of hostile targets and the walk over the other party members.
//
// auto_attack is turned off by every selection of a non-hostile target;
// selecting a hostile one by name, by in-view cycling or by returning from
// self leaves it as it was.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.hpp"
#include "client/world/world_target.hpp"

namespace talvo {

struct PartyMemberState;
struct VectorWorld;

// How far a hostile target can be (and still be cycled to or attacked).
inline constexpr f32 HOSTILE_REACH = 65.0f;
// In-view cycling falls back to anything this close when nothing is in front.
inline constexpr f32 IN_VIEW_FALLBACK_REACH = 35.0f;
// Friendly cycling reaches this far.
inline constexpr f32 FRIENDLY_REACH = 40.0f;
// A candidate is in front when the cosine to the view direction is at least this.
inline constexpr f32 IN_VIEW_MIN_COSINE = 0.34f;

std::optional<std::string> target_display_name(const VectorWorld& world);

// Selects what the typed name names; true when something was selected.
bool target_by_name(VectorWorld& world, std::string_view name);

// Clears the target and auto-attack; the line to post when auto-attack was on.
std::optional<std::string> auto_attack_off(VectorWorld& world, bool japanese);

// Clears auto_follow_alias; true when following was on.
bool stop_auto_follow(VectorWorld& world);

void cycle_target_in_view(VectorWorld& world, bool reverse);
void cycle_target_by_distance(VectorWorld& world, bool reverse);
void toggle_self_target(VectorWorld& world);

// The nearest hostile thing in reach becomes the target (and the one to
// return to); with none, auto-attack goes off.
void target_nearest(VectorWorld& world);

// The controller's shoulder buttons: every targetable thing within 65,
// hostile or not, sorted by distance; RB (next) from the nearest up, LB
// (previous) from the farthest down. Friendly picks switch auto-attack off.
void cycle_target_by_pad(VectorWorld& world, bool previous);

// Slot 1 is the local operator, slot n >= 2 the (n-1)-th other party member.
bool target_party_slot(VectorWorld& world, u64 slot);

struct ReachResult {
  bool in_reach = false;
  f32 distance = 0.0f;
};
ReachResult hostile_target_in_reach(const VectorWorld& world, const WorldTarget& target);

// Every hostile thing within reach, in a fixed order (not sorted).
std::vector<TargetCandidate> hostile_candidates(const VectorWorld& world);

// The next candidate from `cursor` on that lies in front of the avatar
// (forward is the unit view direction on the plane); none when exhausted.
std::optional<std::pair<f32, WorldTarget>> next_in_view(const std::vector<TargetCandidate>& candidates,
                                                        std::size_t& cursor, f32 avatar_x, f32 avatar_z,
                                                        f32 forward_x, f32 forward_z);

// Walks party_members, skipping the local operator (by id when the world has
// one, else by alias).
struct PartyMemberCursor {
  std::size_t next = 0;
};
const PartyMemberState* next_other_party_member(const VectorWorld& world, PartyMemberCursor& cursor);

// The other party members; empty unless the party has two or more members.
std::vector<const PartyMemberState*> other_party_members(const VectorWorld& world);

}  // namespace talvo
