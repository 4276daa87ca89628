#pragma once
// Every operator figure of a pass: the relay's other operators (on foot, on
// a skiff seat, or as the recon drone of the mobile companion client), the
// offline sandbox's three residents, and the local avatar last. Each lands
// through draw_operator_body; its pick is ranked by the depth of its name
// anchor (a drone's by its label anchor).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/vector_world/figures/operator_body.hpp"

namespace talvo {

struct RemoteOperator;
struct VectorWorld;

// The reserved operator name of a pick on the local avatar.
inline constexpr std::string_view kSelfPlayerId = "__SELF_PLAYER__";

struct LocalGearKeys {
  std::optional<std::string_view> weapon;
  std::optional<std::string_view> chest;
};

// A remote operator standing or walking where its record has it, and
// what it holds and wears.
OperatorPose remote_operator_pose(const RemoteOperator& op);
OperatorGear remote_operator_gear(const RemoteOperator& op);

// The client kind of the mobile companion client: drawn as its recon drone
// outdoors, not at all in the Hall.
inline constexpr std::string_view kMobileClient = "comms_mobile";

// Whether the world's target is the operator `alias` (leading at-signs
// dropped, ASCII case-blind).
bool names_operator(const VectorWorld& world, std::string_view alias);
// The pick of an operator drawn over `r`.
FigurePick operator_pick(std::string alias, const OperatorRect& r);

// `outdoor` is false in the Hall pass, where the avatar is not drawn here.
// Appends the picks, in drawing order.
void draw_operators(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech, bool outdoor,
                    const LocalGearKeys& local, FigurePicks& picks);

// None for none and for a pick on the local avatar (the reserved name, byte
// for byte); every other pick unchanged.
std::optional<FigurePick> filter_self_player_id(std::optional<FigurePick> pick);

}  // namespace talvo
