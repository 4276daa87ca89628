#pragma once
// One offline auto-attack swing of the local operator at a sandbox
// creature: target and range check, endurance, skill-up, hit and damage,
// and on a kill the respawn timer, the corpse with its loot and the
// experience. Each operation returns the swing's events in order (an
// optional SetSkill, the swing line, then the kill's lines and XpGain);
// sound cues go into the world's frame_effects.
#include <optional>
#include <vector>

#include "base/random.hpp"
#include "base/types.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/operator_frame_stats.hpp"
#include "client/world/world_event.hpp"
#include "proto/combat.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 DESERT_SNAKE_MELEE_RANGE = 3.8f;
inline constexpr f32 SLOT_CREATURE_MELEE_RANGE = 4.2f;
inline constexpr f32 SANDWORM_MELEE_RANGE = 6.8f;
inline constexpr u8 SANDWORM_MELEE_LEVEL = 60;
inline constexpr std::size_t SCORPION_SLOT_BASE = 6;

// The worn primary weapon as a swing uses it; {0, 0, 2} with none worn.
SwingWeapon primary_weapon(const OperatorSheet& sheet);

// Each swing from the operator's sheet, or from the frame's stats record
// (whose weapon damage, delay and skill go to the attack roll as they are).
std::vector<WorldEvent> sandbox_melee_desert_snake(VectorWorld& world, u64 slot, const OperatorSheet& sheet,
                                                   bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_desert_snake(VectorWorld& world, u64 slot, const OperatorFrameStats& stats,
                                                   bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_large_snake(VectorWorld& world, u64 slot, const OperatorSheet& sheet,
                                                  bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_large_snake(VectorWorld& world, u64 slot, const OperatorFrameStats& stats,
                                                  bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_scorpion(VectorWorld& world, u64 index, const OperatorSheet& sheet,
                                               bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_scorpion(VectorWorld& world, u64 index, const OperatorFrameStats& stats,
                                               bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_creature(VectorWorld& world, u64 index, const OperatorSheet& sheet,
                                               bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_creature(VectorWorld& world, u64 index, const OperatorFrameStats& stats,
                                               bool japanese, Random& random);
std::vector<WorldEvent> sandbox_melee_sandworm(VectorWorld& world, const OperatorSheet& sheet, bool japanese,
                                               Random& random);
std::vector<WorldEvent> sandbox_melee_sandworm(VectorWorld& world, const OperatorFrameStats& stats, bool japanese,
                                               Random& random);

// Range distances of a living slot creature (none when the index is out of
// range, hp is below 1 or it is respawning).
std::optional<f32> sidewinder_distance(const VectorWorld& world, u64 slot);
std::optional<f32> sandbox_creature_distance_lo(const VectorWorld& world, u64 slot);
std::optional<f32> sandbox_creature_distance_hi(const VectorWorld& world, u64 index);
// The same for an entry of sandbox_creatures (avatar point at its height).
std::optional<f32> roaming_creature_distance(const VectorWorld& world, u64 index);

// Whether a point is one where the sandworm never takes notice of a blow.
bool sandworm_safe_area(f32 x, f32 z);

// Experience of a sandworm kill at an operator level.
u32 sandworm_kill_xp(i32 level);

// 1.5 times an amount, rounded half away from zero, saturated.
u32 boosted_kill_xp(u32 amount);

}  // namespace talvo
