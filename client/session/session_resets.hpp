#pragma once
// What a session transition clears, one reset per record, so that sign-in,
// character choice, camp, a rejected token, sign-out and the offline sandbox
// each leave the same state behind for what they share.
//
//   close_world_windows(state);    // a character leaves the world
//   drop_account_state(state);     // the account goes (rejected token, sign-out, another operator)
//   reset_operator_record(state);  // no character is chosen, held back or camped from
//   end_account_session(state);    // sign-out and a rejected token
#include "client/client_state.hpp"

namespace talvo {

// The windows, prompts and offers of the world the character leaves: the
// merchant with its last answer and its unanswered sales, the arena portal prompt with the arena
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

// The operator the relay welcomed and the account's character list: no
// character is chosen, held back for the select screen or camped from, and
// no name or macro key of one stays. The roster's channel stays.
void reset_operator_record(ClientState& state);

// The signed-in session ends, by sign-out or a rejected token: the relay
// session and the tell session stop, every relay record and the operator
// record go, the account state goes, no camp countdown runs, the token is
// wiped and identity.json written without it, the chat outbox and reply
// partner go, and the local operator is the offline one again. Returns how
// the identity write went.
Result<void> end_account_session(ClientState& state);

}  // namespace talvo
