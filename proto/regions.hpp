#pragma once
// Regions over world coordinates: enclosed areas and what a cave hides,
// protected zones, walkable bounds, the shelter's walls, avatar placement,
// the sandworm's patrol loop, NPC facing and fishing water.
// Pure, apart from face_point, which writes the record it is given.
#include <optional>
#include <span>

#include "base/float.hpp"
#include "base/types.hpp"

namespace talvo {

// [SECTION] Pointer picks

// One clickable thing on screen, the one pick record of every drawer.
// Target is the world view's target type. `rank` holds the drawer's own
// ranking key (the view depth of the figure's reference point, or of an
// operator's tag anchor): every drawer fills the same field, so the picker
// compares like with like. Smaller ranks win.
template <class Target>
struct ScreenPick {
  Target target{};
  f32 x0 = 0.0f;  // left
  f32 y0 = 0.0f;  // top
  f32 x1 = 0.0f;  // right
  f32 y1 = 0.0f;  // bottom
  f32 rank = 0.0f;
};

// Among the picks whose rectangle holds (x, y) (edges inclusive), the one
// with the smallest rank in IEEE total order; the earlier entry on equal
// ranks. Null when none.
template <class Target>
const ScreenPick<Target>* region_at_point(std::span<const ScreenPick<Target>> picks, f32 x, f32 y) {
  const ScreenPick<Target>* best = nullptr;
  for (const ScreenPick<Target>& pick : picks) {
    if (!(pick.x0 <= x && x <= pick.x1 && pick.y0 <= y && y <= pick.y1)) continue;
    // Strictly less, so the earlier of equal ranks wins.
    if (best == nullptr || total_order_less(pick.rank, best->rank)) best = &pick;
  }
  return best;
}

// [SECTION] Enclosed areas

enum class InteriorArea : u8 { outdoors = 0, shelter = 1, arena_hall = 2, cave = 3 };

struct WorldPoint {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
};

InteriorArea interior_area_at(f32 x, f32 y, f32 z);

// Whether an object may be drawn or targeted, given where the camera and the
// avatar are: what lies in a cave is hidden from outside, and the reverse.
bool mutually_visible(WorldPoint camera, WorldPoint avatar, WorldPoint object);

// Closed to the offline sandbox's creatures.
bool in_protected_zone(f32 x, f32 z);

// [SECTION] Walking

struct PlanarPosition {
  f32 x = 0.0f;
  f32 z = 0.0f;
};

// A walking position moved back into the walkable world.
PlanarPosition constrain_to_walkable(f32 x, f32 z);

// The new position after the shelter's walls, given where the walker was.
PlanarPosition resolve_hut_collision(f32 previous_x, f32 previous_z, f32 new_x, f32 new_z);

struct AvatarPlacement {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
};

// The stored position of a character, as its state snapshot carries it.
struct SavedPosition {
  f32 last_x = 0.0f;
  std::optional<f32> pos_y;  // saved height
  f32 last_z = 0.0f;
  f32 yaw = 0.0f;
};

// Where to place the avatar when the relay welcomes the character: the given
// position when it is usable, else the saved one, else the origin.
AvatarPlacement set_clamped_position(f32 x, f32 y, f32 z, f32 yaw, const SavedPosition& saved);

// [SECTION] Sandworm and NPCs

struct PathPoint {
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 heading = 0.0f;  // radians from north toward east, in [0, 2pi)
};

// Catmull-Rom point of the patrol loop; u runs 0..8 around it (taken modulo 8).
PathPoint patrol_path_point(f32 u);

struct NpcFacing {
  f32 home_yaw = 0.0f;
  f32 facing_yaw = 0.0f;  // radians
  f32 reset_timer = 0.0f;  // seconds until it turns back home
  u8 npc_id = 0;           // NpcId index
};

// Turns an NPC toward (x, z) and restarts its 15 s reset timer.
void face_point(NpcFacing& npc, f32 x, f32 z);

// [SECTION] Fishing

enum class FishingWaterKind : u8 { oasis_lagoon = 0, crystal_hot_spring = 1, terminator_sea = 2, none = 255 };

struct FishingWater {
  f32 surface = 0.0f;
  f32 depth = 0.0f;
  FishingWaterKind kind = FishingWaterKind::none;
};

struct FishingCastPoint {
  f32 x = 0.0f;
  f32 surface = 0.0f;
  f32 z = 0.0f;
  f32 depth = 0.0f;
  FishingWaterKind kind = FishingWaterKind::none;
};

FishingWater fishing_water_kind(f32 x, f32 z, f64 t);

// Where a line cast from (x, y, z) toward heading lands: straight probes
// first, then fans of 16 directions; kind none when no water is in reach.
FishingCastPoint find_fishing_cast_point(f32 x, f32 y, f32 z, f32 heading, f64 t);

}  // namespace talvo
