#pragma once
// The operator's sheet as each world frame reads it: vitals, armour class,
// the weapon it may actually swing, skills and class. Rebuilt every frame,
// so gear and level changes show at once.
#include "client/sheet/operator_sheet.hpp"
#include "client/world/operator_frame_stats.hpp"

namespace talvo {

struct VectorWorld;

// Fists when nothing usable is in the primary hand.
inline constexpr u32 kUnarmedDamage = 4;
inline constexpr u32 kUnarmedDelay = 28;  // tenths of a second
inline constexpr u32 kFastestWeaponDelay = 12;

// The snapshot of `sheet`, with the poison the world holds on the avatar.
OperatorFrameStats combat_snapshot(const OperatorSheet& sheet, const VectorWorld& world);

}  // namespace talvo
