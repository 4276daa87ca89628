#pragma once
// Fishing: idle, line out, bite. A press casts toward water ahead; after a
// wait something bites, and a second press within the bite window lands a
// catch from the spot's table as a LootItem event. Moving reels the line
// in. Every draw comes from the world's own xorshift generator.
#include <optional>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/world/world_event.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr f32 FISHING_BITE_WINDOW_SECS = 2.8f;

// The catch of a spot (0 lagoon, 1 hot spring, 2 sea) for a roll 0..99.
std::string_view fishing_catch_key(u8 spot_kind, u32 roll);

// One roll 0..n-1 from the world's xorshift (n of 0 counts as 1).
u32 world_roll(VectorWorld& world, u32 n);

std::vector<WorldEvent> advance_fishing(VectorWorld& world, bool pressed, bool moved, f32 dt, bool japanese);
std::optional<WorldEvent> cast_fishing_line(VectorWorld& world, bool japanese);
bool fishing_spot_ahead(const VectorWorld& world);

}  // namespace talvo
