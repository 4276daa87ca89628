/*
 * Picks the frontmost clicked box, measures the avatar's distance to a target's interaction place,
 * and makes an operator the current target. Moving targets are measured from their live world
 * records and stationary ones from fixed plane points. Only the targeting function writes to the
 * world.
 */
#include "client/world/pick_boxes.hpp"

#include <cmath>
#include <string>
#include <variant>

#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

f32 plane_distance_to(const VectorWorld& w, f32 x, f32 z) { return std::hypot(x - w.avatar_x, z - w.avatar_z); }

}  // namespace

std::optional<PickBox> front_box_at_point(std::span<const PickBox> boxes, f32 x, f32 y) {
  const PickBox* best = region_at_point(boxes, x, y);
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<f32> interactable_distance(const VectorWorld& world, const std::optional<WorldTarget>& target) {
  if (!target) return std::nullopt;
  // Plane distance ignores height, so most branches measure the same whether the avatar jumps or
  // stands on a slope.
  const auto at = [&](f32 x, f32 z) -> std::optional<f32> { return plane_distance_to(world, x, z); };
  return std::visit(
      [&](const auto& t) -> std::optional<f32> {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, target::Sentinel>) {
          // The mask keeps the index at 0 or 1 whatever the slot holds; slot 3, for example, reads
          // sentinel 1.
          const Sentinel& s = world.sentinels[t.slot & 1u];
          return at(s.x, s.z);
        } else if constexpr (std::is_same_v<T, target::KraaVek>) {
          return at(8.5f, -15.0f);
        } else if constexpr (std::is_same_v<T, target::KaelZir>) {
          return at(401.5f, 2575.5f);
        } else if constexpr (std::is_same_v<T, target::SuraVel>) {
          return at(414.5f, 2580.0f);
        } else if constexpr (std::is_same_v<T, target::EmissaryVaelKor>) {
          return at(55.0f, 141.5f);
        } else if constexpr (std::is_same_v<T, target::AsceticVaelThun>) {
          return at(43.8f, 140.2f);
        } else if constexpr (std::is_same_v<T, target::Creature>) {
          // A target can outlast its record, so the index is checked before use and a dead or
          // respawning creature counts as gone.
          if (t.index >= world.sandbox_creatures.size()) return std::nullopt;
          const SandboxCreature& c = world.sandbox_creatures[t.index];
          if (c.hp < 1 || c.respawn_timer > 0.0f) return std::nullopt;
          const f32 dx = c.x - world.avatar_x;
          // Creatures are measured in three dimensions, from the ground under them to the avatar's
          // height. One 3 away on the plane and 4 below is 5 away.
          const f32 dy = ground_height(c.x, c.z) - avatar_height(world);
          const f32 dz = c.z - world.avatar_z;
          return std::sqrt(dx * dx + dy * dy + dz * dz);
        } else if constexpr (std::is_same_v<T, target::SandboxSandworm>) {
          return at(world.worm_x, world.worm_z);
        } else if constexpr (std::is_same_v<T, target::Corpse>) {
          return corpse_distance(world, t.corpse_id);
        } else if constexpr (std::is_same_v<T, target::GroundItem>) {
          return ground_item_distance(world, t.ground_id);
        } else {
          return std::nullopt;
        }
      },
      *target);
}

EntityTargetPick set_target_by_entity_id(VectorWorld& world, std::string_view id, f32 distance) {
  EntityTargetPick pick{target::SelfOperator{}, 0.0f};
  // The id is copied into the target because the view may not outlive the call. The passed
  // distance is used only here; the local operator keeps 0.
  if (id != SELF_PLAYER_ID) pick = EntityTargetPick{target::Operator{std::string(id)}, distance};
  world.target = pick.target;
  world.auto_attack = false;
  return pick;
}

}  // namespace talvo
