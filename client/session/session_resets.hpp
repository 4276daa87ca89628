#pragma once
// What a session transition clears, one reset per record, so that sign-in,
// character choice, camp, a rejected token, sign-out and the offline sandbox
// each leave the same state behind for what they share.
//
//   close_world_windows(state);  // a character leaves the world
//   drop_account_state(state);   // the account goes (rejected token, sign-out, another operator)
#include "client/client_state.hpp"

namespace talvo {

// The windows, prompts and offers of the world the character leaves: the
// merchant with its unanswered sales, the arena portal prompt with the arena
// flags (nothing is sent), corpse loot and trade, the inspect view, the
// character window and its drop question, the VIFS editor and a running
// macro, the Field Book, the Engraved Ledger, the pals drawer, the party with
// its invitation and a resurrection offer. Mouse-look is the frontend's: it
// ends with the world view.
void close_world_windows(ClientState& state);

// What belongs to the account rather than to a character, and the world
// windows with it: a running game-build run is cancelled (its requests carry
// the account's token), the verified build and the last file check go, the
// launcher goes idle unless the client's own check or update runs, and the
// pals with their requests go.
void drop_account_state(ClientState& state);

}  // namespace talvo
