#pragma once
// apply_world_event: the one place where the world view's, the sandbox's
// and the abilities' decisions reach the sheet, the log, the relay queue and
// the world. Events are applied one at a time, in the order they were
// written; nothing is reported back to the caller.
#include <string>

#include "base/types.hpp"
#include "client/sheet/inventory_item.hpp"
#include "client/world/action_context.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

// The crystal cave where an offline death wakes the operator.
inline constexpr f32 RESPAWN_X = -98.0f;
inline constexpr f32 RESPAWN_Y = -11.5f;
inline constexpr f32 RESPAWN_Z = 150.2f;
inline constexpr f32 RESPAWN_YAW = 3.92f;

inline constexpr u32 WARD_SECS = 900;
inline constexpr f32 GIVE_TO_OPERATOR_REACH = 5.0f;
inline constexpr f32 GIVE_TO_SENTINEL_REACH = 5.0f;
inline constexpr f32 GIVE_TO_NPC_REACH = 8.0f;

void apply_world_event(WorldActionContext& ctx, WorldEvent event);

// Applies a list in order.
void apply_world_events(WorldActionContext& ctx, std::vector<WorldEvent> events);

// A catch goes into the packs, else onto an empty cursor, else back into
// the water, with its line. One landed while an item request was out
// waits in the sheet's record and comes here once the answers are in.
void land_catch(WorldActionContext& ctx, InventoryItem item);

// "[COMBAT] // DING! ..." with the new level and maximum HP, or its Japanese twin.
std::string level_up_line(bool japanese, i32 level, i32 max_hp);

struct CastCost {
  i32 src = 0;
  u8 cooldown_group = 0;
  f32 cooldown_secs = 0.0f;
};
// SRC cost, cooldown group and seconds of an ability at a level.
CastCost cast_cost(u8 ability, i32 level);

}  // namespace talvo
