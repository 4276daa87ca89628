#pragma once
// The frame update's own periodic steps that need no window: the lines
// scheduled for later, the offline chatter of the world view and the camp
// countdown. Each returns the delay after which it wants the next frame, if
// it wants one.
#include <array>
#include <optional>
#include <string_view>

#include "base/types.hpp"
#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

struct ChatDeck;

inline constexpr f64 kAmbientFirstDelay = 14.0;
inline constexpr f64 kAmbientInterval = 25.0;
inline constexpr f64 kCampRepaint = 0.1;
inline constexpr f64 kCampedOutRepaint = 0.0;  // the frame after a camp logout, at once
inline constexpr f32 kCampMaxStep = 0.5f;  // a stalled frame does not camp out at once

struct AmbientLine {
  std::string_view sender;
  std::string_view text;
};
inline constexpr std::array<AmbientLine, 3> AMBIENT_CHATTER = {{
    {"oasis_warden", "water looks calm along the Oasis shoreline."},
    {"dune_scout", "testing parry punishes by the east palms."},
    {"night_owl", "deterministic hash check green across all 2 MB slices."},
}};

inline constexpr std::string_view kCampAbandonLine = "You abandon your preparations to camp.";
inline constexpr std::string_view kCampedOutLine = "You have camped out.";

// Due lines into the message log in the order they were scheduled; online
// they are all dropped unseen.
std::optional<f64> run_scheduled_lines(ChatDeck& deck, f64 now);

// One chatter line 14 s after the world view is shown offline, then one
// every 25 s. `eligible`: the world view is shown, the window is not
// minimised, the arena game is not running and no relay session is online.
void run_ambient_chatter(ChatDeck& deck, bool eligible, f64 now);

// Stops a running countdown without a line; true when one was running.
bool cancel_camp_countdown(CampCountdown& camp);

// Advances a running countdown by at most half a second a frame, announces
// 25, 20, 15, 10 and 5 seconds left, and abandons it when the avatar moves
// or leaves its seat. At zero the operator camps out: a final move and
// camp_logout go to a connected relay, the session ends and, signed in, the
// character list is fetched for the select screen.
std::optional<f64> run_camp_countdown(ClientState& state);

// In the world view, an operator in play (offline, or signed in with its
// character state in) without a class: at level 1 or below it becomes a
// guardian at once and its macro buttons follow; from level 2 the class
// prompt asks instead. True when the class was applied.
bool apply_class_default(ClientState& state, bool account_overlay);

}  // namespace talvo
