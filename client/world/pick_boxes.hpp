#pragma once
// Click rectangles gathered while drawing, the distance from the avatar to
// the place where a target is interacted with, and targeting an operator by
// the id its figure's pick carries.
#include <optional>
#include <span>
#include <string_view>

#include "base/types.hpp"
#include "client/world/world_target.hpp"
#include "proto/regions.hpp"

namespace talvo {

struct VectorWorld;

// A screen box (x0, y0)..(x1, y1) with its depth as the rank (smaller is
// nearer) and a tag its writer chooses (for a skiff box, the skiff slot).
using PickBox = ScreenPick<u8>;

// The reserved operator id of a pick on the local avatar.
inline constexpr std::string_view SELF_PLAYER_ID = "__SELF_PLAYER__";

// The nearest box holding the point (edges included); the earlier of equal
// depths; none when no box holds it.
std::optional<PickBox> front_box_at_point(std::span<const PickBox> boxes, f32 x, f32 y);

// How far the avatar is from where the target is interacted with; none for
// targets that have no such place (operators, relay mobs, the sandbox
// snakes and scorpions, skiffs) and for records that are gone.
std::optional<f32> interactable_distance(const VectorWorld& world, const std::optional<WorldTarget>& target);

struct EntityTargetPick {
  WorldTarget target;
  f32 distance = 0.0f;
};

// Targets the operator a figure pick named (SELF_PLAYER_ID: the local
// operator, at distance 0) and turns auto-attack off.
EntityTargetPick set_target_by_entity_id(VectorWorld& world, std::string_view id, f32 distance);

}  // namespace talvo
