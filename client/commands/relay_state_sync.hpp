#pragma once
// Keeping the relay informed of the local operator, once per frame after
// the chat outbox: whether the operator is in the arena game, the avatar's
// movement (at most 20 moves a second while anything changes, a heartbeat
// every half second otherwise, one more after a stop) and the whole
// character sheet whenever it changed. Nothing is sent until the relay has
// welcomed this connection; a pending sheet sync waits for it, and for the
// answer to every item request out: the relay has carried the request out
// on its copy, which a sheet without the answer would undo.
//
//   flush_relay_outbox(state);
//   run_relay_state_sync(state);
#include "client/client_state.hpp"
#include "wire/client_msg.hpp"

namespace talvo {

inline constexpr f64 kMoveMinSpacing = 0.05;
inline constexpr f64 kMoveHeartbeat = 0.5;
inline constexpr f32 kMoveEpsilon = 0.008f;
inline constexpr f32 kMoveStillSpeed = 0.05f;

// The relay is live for the sync: a session, connected, welcomed here.
bool relay_sync_live(const ClientState& state);

// The character sheet and the avatar's place as sync_oasis_state carries them.
client_msg::SyncOasisState build_state_sync(const ClientState& state);

// Clears the sheet's sync flag and queues the sheet; a refused push sets
// the flag again so the change goes out with the next session.
bool push_state_sync(ClientState& state);
// The sync before an offer of the cursor item, which the relay must know.
// None while an item request is out: the relay has carried it out, and
// this sheet without its answer would take the result back out of the
// relay's copy.
bool push_offer_sync(ClientState& state);

// Arena flag, movement, sheet, in that order.
void run_relay_state_sync(ClientState& state);

// The yaw change wrapped into -pi..pi.
f32 yaw_change(f32 from, f32 to);

}  // namespace talvo
