#include "client/session/session_resets.hpp"

#include "client/chat/chat_deck.hpp"
#include "client/chat/secret_text.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/commands/social_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_looting.hpp"

namespace talvo {

void close_world_windows(ClientState& s) {
  s.sheet->merchant_open = false;
  s.sheet->pending_sale.reset();
  end_merchant_session(s.world_actions.merchant);
  s.world_actions.arena_portal_prompt = false;
  s.world_actions.arena_state_sent = false;
  avatar_of(*s.world).in_arena = false;
  reset_exchange_state(s);
  s.inspect_view.reset();
  s.inspect_target_alias.reset();
  s.inspect_window_open = false;
  s.sheet->character_window_open = false;
  s.sheet->drop_confirm_request = false;
  reset_macro_windows(s);
  close_ledger_window(s);
  s.pals.drawer_open = false;
  lists_of(*s.world).party_members.clear();
  s.pending_party_invite.reset();
  s.world_actions.resurrection_offer.reset();
}

void drop_account_state(ClientState& s) {
  close_world_windows(s);
  cancel_game_build(s);
  s.build_manifest.reset();
  s.install_scan.reset();
  if (!std::holds_alternative<PhaseCheckingClient>(s.launcher_phase) &&
      !std::holds_alternative<PhaseUpdatingClient>(s.launcher_phase))
    s.launcher_phase = PhaseIdle{};
  s.chat_deck->pals.clear();
  s.chat_deck->pending_pal_request.reset();
  replace_pal_state(s.pals, {}, {}, {});
}

void reset_operator_record(ClientState& s) {
  s.relay.op = RelayOperator{};
  reset_character_roster(s.characters);
}

Result<void> end_account_session(ClientState& s) {
  stop_relay_session(s);
  reset_dm_session(s.dm_session);
  s.relay = RelaySessionState{};
  reset_operator_record(s);
  // The world's windows and offers, the pals, the build records and a
  // running game-build run (its requests carry the token); no camp logout
  // follows.
  drop_account_state(s);
  s.camp = CampCountdown{};
  // Only the session token leaves the identity.
  if (s.identity.session_token) wipe_string(*s.identity.session_token);
  s.identity.session_token.reset();
  Result<void> saved = save_identity(s);
  s.account.signed_in = false;
  // What waited to be sent goes unsent; R no longer answers the last partner.
  clear_chat_outbox(s.chat_deck);
  refresh_local_operator(s);
  return saved;
}

}  // namespace talvo
