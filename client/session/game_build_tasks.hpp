#pragma once
// Starting and stopping the game-build check and heal, and starting the
// client's self-update, from the UI thread. The launcher phase is the only
// guard against two runs: a busy phase starts nothing, and a start sets a
// busy phase first.
#include "client/client_state.hpp"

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

// Ends the running game-build run, if any: it reports a Fault once its
// workers have stopped, after which a new run may start.
void cancel_game_build(ClientState& state);

}  // namespace talvo
