#pragma once
// The operators drawn by the Hall pass after the interior: the others who
// stand inside the Hall, the arena roster (everyone in the arena, seated on
// a ring inside the portal instead of at their own place) and, last and
// over everything, the local operator's own body in third person.
#include <span>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/figures/operators.hpp"
#include "ui/vector_world/figures/sentinels.hpp"

namespace talvo {

// The local operator's key when it has no id: sorts ahead of most ids.
inline constexpr std::string_view kNoLocalIdKey = "0000-local-operator";

struct ArenaRosterEntry {
  std::string key;    // "{id}:{alias}", ASCII lower case
  std::string alias;  // as stored, at-signs and all
  Rgba colour;
  bool is_local = false;
  bool afk = false;
  bool targeted = false;
};

// Everyone the roster shows this frame, sorted by key (bytewise, stable):
// in relay mode the others in the arena who are not link-dead (the mobile
// client's drones aside), and the local operator while in the arena in
// third person. Empty unless relay mode is on or the local operator is in
// the arena.
std::vector<ArenaRosterEntry> arena_roster(const VectorWorld& world, ViewportPalette palette);

// Where entry i of n sits: alone at the portal's centre facing yaw pi,
// else on a ring of 1.15 around it facing inward; hovering with the clock.
struct RosterSeat {
  f32 x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
};
RosterSeat roster_seat(std::size_t i, std::size_t n, f32 world_clock);

// Pushes the roster's figures, tags and bubbles into the scene's list and
// appends an Operator pick per figure whose rectangle reaches the viewport.
void draw_arena_roster(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                       FigurePicks& picks);

// The others standing inside the Hall rectangle (relay mode only), except
// those shown in the roster.
void draw_hall_operators(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                         FigurePicks& picks);

// The local operator's body with its pick (the reserved local name).
void draw_local_hall_body(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                          const LocalGearKeys& gear, FigurePicks& picks);

}  // namespace talvo
