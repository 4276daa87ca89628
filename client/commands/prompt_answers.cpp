#include "client/commands/prompt_answers.hpp"

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/event_common.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/sheet/sheet_rules.hpp"

namespace talvo {

void choose_class(ClientState& state, ClassId class_id) {
  const auto index = static_cast<u8>(class_id);
  if (index >= CLASS_DISPLAY_NAMES.size()) return;
  if (state.account.signed_in && state.relay.link.connected && state.relay_session) {
    // The relay's class_selected answer lays the packs as it holds them: it
    // is a listing request, and waits for the answers out as they do. The
    // modal stays until the choice can go.
    if (hold_refuses(state.sheet)) return log_sys_line(state, std::string(ITEMS_AWAIT_RELAY_TEXT));
    // Sent before the choice changes the sheet here: a pending sync goes
    // first with the sheet the relay is to read. A closed queue drops the
    // message and the class stays applied here.
    (void)send_listing_request(state, client_msg::SelectClass{std::string(class_word(class_id))},
                               ListingRequest::ClassChoice);
    (void)apply_class_choice(state.sheet, class_id);
    load_macro_profile(state);
    return;
  }
  (void)apply_class_choice(state.sheet, class_id);
  load_macro_profile(state);
  log_sys_line(state, fmt::format("Class selected: {} attuned for field duty.", CLASS_DISPLAY_NAMES[index]));
}

void answer_party_invite(ClientState& state, bool accept) {
  if (!state.pending_party_invite) return;
  state.pending_party_invite.reset();
  if (accept) (void)push_relay_msg(state, client_msg::PartyAccept{});
  else (void)push_relay_msg(state, client_msg::PartyDecline{});
}

}  // namespace talvo
