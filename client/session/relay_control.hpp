#pragma once
// The UI thread's side of the relay session: starting and stopping it, the
// ways the rest of the client pushes messages to it, the frame update's
// reactions to what it reports, and the flag that says the world is in play.
//
//   start_relay_session(state, char_id);   // replaces any running session
//   push_relay_msg(state, msg);            // false: no session, or it ended
//   drain_relay_events(state);             // once per frame
#include <optional>
#include <string>

#include "client/chat/tell_protocol.hpp"
#include "client/client_state.hpp"
#include "client/world/action_context.hpp"
#include "wire/client_msg.hpp"

namespace talvo {

// One connection notice per this many seconds.
inline constexpr f64 FAULT_LINE_QUIET_SECS = 12.0;

// Signed in with the relay link up.
inline bool relay_online(const ClientState& state) { return state.account.signed_in && state.relay.link.connected; }

// Why a connection is given up whose answer to an item request is overdue.
inline constexpr std::string_view kItemAnswerOverdueReason = "no answer to an item request in 10s";
// The same in the message log: the windows it closes are the player's.
inline constexpr std::string_view kItemAnswerOverdueLine =
    "[SYS] // Reconnecting to the relay -- no answer to an item request in 10s: your items are laid as the relay "
    "holds them.";

inline constexpr std::string_view kSessionExpiredLine = "TALVO_AUTH // SESSION EXPIRED OR REVOKED — PLEASE SIGN IN";

// Releases any running session, then starts one for `char_id` (none: the
// relay picks) with the stored token. Nothing starts without a token.
void start_relay_session(ClientState& state, std::optional<std::string> char_id);

// Ends the running session, if any: it sends what was queued and closes. The
// link's flags go with it.
void stop_relay_session(ClientState& state);

// Pushes one message to the running session; false when there is none or
// it has ended (the message is dropped).
bool push_relay_msg(ClientState& state, ClientWsMsg msg);

// The tell protocol's and the outbox's way to the relay.
RelayOutlet relay_outlet(ClientState& state);

// World actions' requests, into the session's queue.
class SessionRequestSink final : public RelayRequestSink {
 public:
  explicit SessionRequestSink(ClientState& state) : state_(state) {}
  bool push(ClientWsMsg msg) override { return push_relay_msg(state_, std::move(msg)); }

 private:
  ClientState& state_;
};

// What the tell steps need of the client; `outlet` must outlive the result.
TellEnv make_tell_env(ClientState& state, const RelayOutlet& outlet);

// The chat deck's outbox and waiting tells to the relay, once per frame.
void flush_relay_outbox(ClientState& state);

// Drops the chat deck's outbox and waiting tells and empties the tell
// session (its secrets wiped).
void clear_tell_state(ClientState& state);

// Takes every relay event waiting and applies those of the running session,
// in order: relay messages through apply_server_ws_msg, the session events
// as set out in relay_control.cpp. Returns how many were applied.
std::size_t drain_relay_events(ClientState& state);

// What the frontend says about its screens.
struct ScreenFlags {
  bool world_view_active = false;  // the VIEWPORT tab is the top view
  bool account_panel_open = false;
};

// The character select screen replaces the world: signed in, and the next
// session waits for a character.
bool character_select_shown(const ClientState& state);

// World sound cues play only while this holds; true in the offline sandbox.
bool world_in_play(const ClientState& state, ScreenFlags screens);

}  // namespace talvo
