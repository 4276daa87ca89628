#pragma once
// Starting and stopping the game-build check and heal, and starting the
// client's self-update, from the UI thread. The launcher phase is the only
// guard against two runs: a busy phase starts nothing, and a start sets a
// busy phase first.
#include <functional>

#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

// Starts a check (heal false) or a heal of the installed game, unless the
// launcher is busy, nobody is signed in, or the session token is blank.
// From UpdateAvailable a heal goes straight to Healing with its totals;
// otherwise the phase becomes Scanning. Returns whether a run started.
bool spawn_manifest_task(ClientState& state, bool heal);

// Starts the client's release check (and, for a newer release, its update
// and relaunch) unless the launcher is busy; the phase becomes
// CheckingClient. Returns whether a run started.
bool spawn_self_update_task(ClientState& state);

enum class LaunchStart : u8 { Started, Refused, NeedsSignIn };

// Starts the arena game: unless the launcher is busy, nobody is signed in or
// no verified manifest is held. A blank session token clears the last
// sign-in error and answers NeedsSignIn: the sign-in panel should open. The executable must be a file of the manifest that exists
// in the install folder; otherwise a SIM_DEPLOY line is posted and the patch
// console opens, the phase unchanged. On a start the phase becomes
// GameRunning and the launch task runs (its hash check, the ticket, the
// game).
LaunchStart start_game_launch(ClientState& state, UiNotices& notices);

// Ends the game-build run, if any, and drops its channel: nothing it had
// reported and nothing it reports while its workers stop is applied (no
// fault, no build record, no scan). A new run may start at once.
void cancel_game_build(ClientState& state);

// Hands every result the current run has reported so far, in order, to
// `apply`.
void drain_game_build_results(ClientState& state, const std::function<void(TaskResult)>& apply);

}  // namespace talvo
