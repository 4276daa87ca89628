#include "client/session/session_resets.hpp"

#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/commands/social_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_lists.hpp"

namespace talvo {

void close_world_windows(ClientState& s) {
  s.sheet->merchant_open = false;
  s.sheet->pending_sale.reset();
  s.world_actions.merchant.sales_sent.clear();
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

}  // namespace talvo
