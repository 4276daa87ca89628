#pragma once
// Operators by name: the cleaning of a typed or received alias, the three
// sandbox operators who stand near the spawn point offline, and the distance
// from the avatar to an operator (range checks of trade, give, abilities and
// inspection).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

struct VectorWorld;

// A relay client that is not in the world (a phone): it hovers high above
// its position and is never found by position lookups.
inline constexpr std::string_view COMMS_MOBILE_KIND = "comms_mobile";

// Without surrounding (Unicode) white space and without any leading at-signs.
std::string clean_alias(std::string_view text);
// The same, as a view into the text.
std::string_view clean_alias_view(std::string_view text);

struct SandboxOperator {
  std::string_view name;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 stride = 0.0f;  // walking swing; 0 for the two that stand
};

inline constexpr std::array<std::string_view, 3> SANDBOX_OPERATOR_NAMES{"oasis_warden", "night_owl", "dune_scout"};

// The roster at world-clock time t, in the order of SANDBOX_OPERATOR_NAMES;
// dune_scout walks an arc of radius 10.9 around the origin.
std::array<SandboxOperator, 3> sandbox_operator_roster(f32 t);

// 3-D distance from the avatar's feet to the named operator; none when no
// such operator exists (an empty name matches nothing).
std::optional<f32> operator_distance(const VectorWorld& world, std::string_view name);

}  // namespace talvo
