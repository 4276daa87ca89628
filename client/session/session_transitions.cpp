// Session transitions.
#include "client/session/session_transitions.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/commands/social_commands.hpp"
#include "client/session/character_results.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/session_resets.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo {

namespace {

bool has_token(const ClientState& state) {
  return state.identity.session_token && !trim_white_space(*state.identity.session_token).empty();
}

// The account the relay last welcomed is the tell session's owner: the
// welcome sets it from its operator id, and a rejected token, sign-out and
// the offline sandbox drop it. Both ids known and the welcomed one is neither
// this identity's nor the chosen character's (ASCII case ignored).
bool another_operator(const ClientState& state) {
  const std::optional<std::string>& welcomed = state.dm_session.session_operator;
  if (!welcomed || !state.identity.operator_id) return false;
  if (ascii_ieq(*welcomed, trim_white_space(*state.identity.operator_id))) return false;
  const std::optional<std::string>& chosen = state.relay.op.last_welcome_char_id;
  return !(chosen && ascii_ieq(*welcomed, trim_white_space(*chosen)));
}

// The last welcome was for the character the session holds: a sign-in
// again (a re-scan) carries on with it.
bool same_character_session(const ClientState& state) {
  const RelayOperator& op = state.relay.op;
  return op.last_welcome_char_id && op.session_operator_id && ascii_ieq(*op.last_welcome_char_id, *op.session_operator_id);
}

}  // namespace

void enter_signed_in_state(ClientState& s, UiNotices& notices) {
  // 1.-2. Only with a token.
  if (!s.identity.session_token || s.identity.session_token->empty()) return;
  const std::string token = *s.identity.session_token;

  // 3. Device key; 4. account flags.
  (void)ensure_device_key_at(s.identity, identity_file(s));
  s.account.signed_in = true;
  s.account.offline_chosen = false;
  s.account.restore_pending = false;
  s.account.busy = false;

  // 5. This sign-in has applied no character state yet (the link's own flags,
  // the movement marker among them, go with the link at step 10); no camp
  // countdown runs.
  s.relay.state_applied = false;
  s.camp = CampCountdown{};

  // 6. A stored bio replaces the draft only when it says something.
  if (!trim_white_space(s.identity.bio).empty()) notices.push_back(LoadBioDraft{s.identity.bio});

  // 7. Another operator than the one last welcomed: drop that operator's state.
  if (another_operator(s)) {
    reset_operator_record(s);
    notices.push_back(ResetCharacterScreen{});
    drop_account_state(s);
    reset_dm_session(s.dm_session);
  }
  // Tells still on their way belong to the last session's character: none
  // leaves later under another name.
  reset_tells_in_flight(s.dm_session.in_flight);

  // A camp goes back to the select screen of the session it ended; a new
  // session (after sign-out, a rejected token or the sandbox) asks for a
  // choice again.
  if (!same_character_session(s)) s.relay.op.camped = false;

  // 8. A fresh message log for the session.
  reset_chat_deck(s.chat_deck, local_operator_identity(s));
  refresh_local_operator(s);

  // 9.-10. The old relay session ends, and its link with it.
  stop_relay_session(s);

  // 11. The character list.
  spawn_character_list_task(s.characters, *s.runtime, s.repaint, s.relay_base, token, !s.relay.op.camped);

  // 12. The relay session, unless it waits for a character choice.
  if (!s.relay.op.refused) start_relay_session(s, s.relay.op.last_welcome_char_id);
  // 13. The arena ledger again.
  (void)spawn_ledger_task(s);
  // 14. The game-build scan, once the client check has ended and no build is known.
  if (s.client_check_done && !s.build_manifest) spawn_manifest_task(s, false);
}

void apply_character_choice(ClientState& s, const EnterWorldRequest& choice) {
  if (!has_token(s)) return;
  // 1. The held relay session ends, and its link; what it welcomed goes with
  // it, so the chosen character's first welcome applies its whole state.
  stop_relay_session(s);
  s.relay.op.welcomed = false;
  // 2. Remember the choice for the next welcome.
  s.relay.op.last_welcome_char_id = choice.char_id;
  s.relay.op.session_operator_id = choice.char_id;
  s.relay.op.session_alias = choice.alias;
  // 3. Session flags.
  s.relay.op.refused = false;
  s.relay.state_applied = false;
  s.camp = CampCountdown{};
  // 4. Nothing of the last character's world stays open, and none of its
  // tells leaves under the chosen character's name.
  close_world_windows(s);
  reset_tells_in_flight(s.dm_session.in_flight);
  // 5. A fresh message log.
  reset_chat_deck(s.chat_deck, local_operator_identity(s));
  refresh_local_operator(s);
  // 6. The relay session for the chosen character.
  start_relay_session(s, choice.char_id);
  // 7. The next frame shows the result.
  s.repaint.request_repaint();
}

void enter_offline_sandbox(ClientState& s) {
  s.account.offline_chosen = true;
  // 1.-2. The relay session and the tell session end, and the link with them.
  stop_relay_session(s);
  reset_dm_session(s.dm_session);
  // 3. No operator is welcomed any more.
  s.relay.op.welcomed = false;
  s.relay.op.session_operator_id.reset();
  s.relay.state_applied = false;
  close_world_windows(s);
  // Nothing typed for the relay is sent from the sandbox.
  clear_chat_outbox(s.chat_deck);
  s.camp = CampCountdown{};
  // The relay's ledger rows go; the boards are fetched again.
  refetch_ledger(s);
  refresh_local_operator(s);
  post_status_line(s, "VIEWPORT // OFFLINE SANDBOX ACTIVE (LOCAL SIMULATION)");
}

}  // namespace talvo
