#pragma once
// The arena portal prompt's rules: when it stays open, whether the game is
// installed, and what its buttons do. The in-world screen opens it (world
// event 11), applies the range rule each frame, asks for the installed flag
// while drawing it, and hands the pressed button here.
#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

// The Hall of Morrowgale's floor (bounds inclusive) and the portal at its
// north end.
inline constexpr f32 kHallMinX = 42.0f, kHallMaxX = 62.0f;
inline constexpr f32 kHallMinZ = 137.0f, kHallMaxZ = 173.0f;
inline constexpr f32 kPortalX = 52.0f, kPortalZ = 169.5f;
inline constexpr f32 kPortalReach = 5.5f;

bool within_portal_reach(f32 x, f32 z);

// Closes an open prompt once the avatar is out of reach.
void apply_portal_range_rule(ClientState& state);

// Per frame while the prompt is open: starts the manifest fetch when none is
// known and one may start (after a fault, once its pause has passed), and
// says whether the game is installed (phase Ready, a manifest, and its
// executable present in the install folder).
bool portal_prompt_installed(ClientState& state);

enum class PortalAction : u8 { None = 0, Launch = 1, OpenGamesDeck = 2, Cancel = 3 };

struct PortalOutcome {
  bool leave_world_view = false;  // to the games deck
  bool open_sign_in = false;      // the launch needs a session first
};

// Closes the prompt and carries out the action.
PortalOutcome apply_portal_action(ClientState& state, PortalAction action, UiNotices& notices);

}  // namespace talvo
