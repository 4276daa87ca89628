// The relay session on the UI thread: start, stop, pushes and the reactions
// to the session's own events.
#include "client/session/relay_control.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/secret_text.hpp"
#include "client/events/event_handlers.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/session/client_frame_text.hpp"
#include "client/session/session_resets.hpp"
#include "client/sheet/sheet_rules.hpp"

namespace talvo {

namespace {

void spawn_session(ClientState& s, std::optional<std::string> char_id);

// At most one connection notice per FAULT_LINE_QUIET_SECS.
bool take_fault_line_turn(ClientState& s) {
  const f64 now = s.now();
  std::optional<f64>& at = s.relay.link.fault_line_at;
  if (at && std::floor(now - *at) < FAULT_LINE_QUIET_SECS) return false;
  at = now;
  return true;
}

void on_connected(ClientState& s) {
  s.relay.link.connected = true;
  s.relay.link.state_received = false;  // this connection's welcome brings it
  s.relay.link.world_synced = false;  // moves wait until a welcome places the avatar
  s.relay.link.move_stale = true;
}

// `retrying`: another connection follows (after `retry_secs`).
void on_disconnected(ClientState& s, const net_event::Disconnected& ev, bool retrying) {
  s.relay.link.connected = false;
  s.relay.link.world_synced = false;
  s.relay.link.state_received = false;
  s.world_actions.arena_state_sent = false;  // the next in-arena change is reported again
  reset_exchange_state(s);
  lose_item_requests(s.sheet);  // the connection that would answer them is gone
  // The last sheet may have died in the socket: told again once welcomed,
  // unless the welcome lays the relay's copy.
  if (std::exchange(s.sheet->sync_queued, false)) s.sheet->sync_needed = true;
  if (!take_fault_line_turn(s)) return;
  if (!retrying) {
    post_status_line(s, fmt::format("TALVO_WS // FAULT: {}", ev.reason));
  } else if (!s.relay.op.welcomed) {
    post_status_line(s, fmt::format("TALVO_WS // DISCONNECTED ({}) — AUTO-RETRY IN {}s", ev.reason, ev.retry_secs));
  } else {
    // After a welcome a reconnect is routine: the status log only.
    s.status_log.push(fmt::format("TALVO_WS // RECONNECTING ({}) IN {}s", ev.reason, ev.retry_secs));
  }
}

// Catches that waited for a listing of a session that has ended.
void name_lost_catches(ClientState& s, const std::vector<InventoryItem>& catches) {
  for (const InventoryItem& item : catches) post_status_line(s, lost_catch_text(item));
}

// A request of this connection went unanswered past the limit: the
// connection is given up as a failure, and another one of the same session
// follows at once. None of its answers is applied any more (its events are
// dropped with its generation); the record is lost as at any disconnect,
// and the next welcome's listing stands.
void renew_relay_connection(ClientState& s) {
  on_disconnected(s, net_event::Disconnected{std::string(kItemAnswerOverdueReason), 0}, true);
  // Not routine: it closes the loot or trade window in use, and the packs
  // become the relay's listing.
  push_sys_line(s.chat_deck, std::string(kItemAnswerOverdueLine), s.now());
  spawn_session(s, s.relay.op.last_welcome_char_id);
}

void on_auth_rejected(ClientState& s) {
  // The session ends as at sign-out: nothing of the account, its operator
  // record or its character list stays for the next sign-in, and no heal
  // goes on with the dead token.
  (void)end_account_session(s);  // a token left on disk is refused again at the next start
  post_status_line(s, std::string(kSessionExpiredLine));
  // The world gives way to the sign-in panel: the reason stands on it, not
  // only in a log that is no longer drawn.
  s.account.error = std::string(kSessionExpiredLine);
}

void on_rtt(ClientState& s, const net_event::RttMeasured& ev) {
  s.relay.link.rtt_ms = ev.ms;
  s.chat_deck->last_rtt_ms = static_cast<f64>(ev.ms);
}

// Releases any running session and spawns one; the link and the record
// are the caller's.
void spawn_session(ClientState& s, std::optional<std::string> char_id) {
  release_relay_session(s.relay_session);
  if (!s.identity.session_token || trim_white_space(*s.identity.session_token).empty() || !s.runtime) return;
  RelaySessionConfig config;
  config.base_url = std::string(trim_white_space(s.relay_base));
  config.token = std::string(trim_white_space(*s.identity.session_token));
  config.char_id = std::move(char_id);
  config.timings = s.relay_timings;
  s.relay_session = spawn_relay_session(*s.runtime, std::move(config), s.net_event_tx, s.repaint);
  wipe_string(config.token);
}

}  // namespace

void start_relay_session(ClientState& s, std::optional<std::string> char_id) {
  release_relay_session(s.relay_session);
  s.relay.link = RelayLink{};
  // No answer to the last session's requests comes.
  name_lost_catches(s, reset_item_requests(s.sheet));
  spawn_session(s, std::move(char_id));
}

void stop_relay_session(ClientState& s) {
  release_relay_session(s.relay_session);
  s.relay.link = RelayLink{};
  // Every transition that ends a session passes here: sign-in, character
  // choice, camp, a rejected token, sign-out and the offline sandbox.
  name_lost_catches(s, reset_item_requests(s.sheet));
}

bool push_relay_msg(ClientState& s, ClientWsMsg msg) {
  if (!s.relay_session) return false;
  // Refused here, with a line the operator sees, rather than sent and
  // answered by the relay dropping the whole session.
  if (!client_frame_text(msg)) {
    post_status_line(s, fmt::format("TALVO_WS // {} NOT SENT: TEXT IS NOT VALID UTF-8",
                                    kClientWsMsgTags[msg.index()]));
    return false;
  }
  return s.relay_session->queue.push(std::move(msg));
}

RelayOutlet relay_outlet(ClientState& s) {
  RelayOutlet outlet;
  outlet.connected = s.relay.link.connected;
  if (s.relay_session) outlet.push = [&s](ClientWsMsg msg) { return push_relay_msg(s, std::move(msg)); };
  return outlet;
}

TellEnv make_tell_env(ClientState& s, const RelayOutlet& outlet) {
  std::vector<std::string> aliases{s.chat_deck->own_alias};
  if (s.identity.alias && *s.identity.alias != s.chat_deck->own_alias) aliases.push_back(*s.identity.alias);
  if (s.relay.op.session_alias && *s.relay.op.session_alias != s.chat_deck->own_alias)
    aliases.push_back(*s.relay.op.session_alias);
  const i64 unix_ms = static_cast<i64>(std::floor(s.clock->unix_seconds() * 1000.0));
  return TellEnv{s.chat_deck, s.tell_pins, outlet, s.chat_deck->own_alias, std::move(aliases), s.now(), unix_ms};
}

void flush_relay_outbox(ClientState& s) {
  // Most frames have nothing to send and no key request to time out.
  if (s.chat_deck->outbox.empty() && s.chat_deck->pending_tells.empty() && s.dm_session.in_flight.key_requests.empty()) return;
  const RelayOutlet outlet = relay_outlet(s);
  TellEnv env = make_tell_env(s, outlet);
  OutboxFlushResult result = flush_chat_outbox(s.dm_session, env);
  // A group invitation answered with a typed command is answered for good.
  if (result.party_invite_answered) s.pending_party_invite.reset();
  if (result.privacy_mode) {
    const PrivacyMode mode = normalize_privacy_mode(*result.privacy_mode);
    if (mode != s.identity.privacy_mode) {
      s.identity.privacy_mode = mode;
      (void)save_identity(s);
    }
    refresh_local_operator(s);
  }
}

void clear_tell_state(ClientState& s) {
  clear_chat_outbox(s.chat_deck);
  reset_dm_session(s.dm_session);
}

std::size_t drain_relay_events(ClientState& s) {
  // The generation is read per event: AuthRejected releases the session, and
  // the events queued behind it must not apply.
  const std::size_t drained = drain_net_events(
      s.net_event_rx, [&s] { return current_relay_generation(s.relay_session); },
      [&s](NetEvent ev) {
        std::visit(
            [&s](auto&& body) {
              using T = std::decay_t<decltype(body)>;
              if constexpr (std::is_same_v<T, ServerWsMsg>) {
                apply_server_ws_msg(s, std::move(body));
              } else if constexpr (std::is_same_v<T, net_event::Connected>) {
                on_connected(s);
              } else if constexpr (std::is_same_v<T, net_event::Disconnected>) {
                on_disconnected(s, body, body.retry_secs != 0);
              } else if constexpr (std::is_same_v<T, net_event::AuthRejected>) {
                on_auth_rejected(s);
              } else {
                on_rtt(s, body);
              }
            },
            std::move(ev.body));
      });
  // Catches that waited for a listing go in once it is laid.
  land_waiting_catches(s);
  // After the answers that came: a request still unanswered this long is
  // lost, and so is the connection that owes it.
  note_unanswered_pickups(s);
  if (s.relay.link.connected && item_request_overdue(s.sheet, s.now())) renew_relay_connection(s);
  return drained;
}

bool character_select_shown(const ClientState& s) { return s.account.signed_in && s.relay.op.refused; }

bool world_in_play(const ClientState& s, ScreenFlags screens) {
  return !s.account.issued_key && screens.world_view_active && !screens.account_panel_open &&
         !character_select_shown(s) && !std::holds_alternative<PhaseGameRunning>(s.launcher_phase) &&
         (s.account.signed_in || s.account.offline_chosen);
}

}  // namespace talvo
