#include "client/commands/prompt_answers.hpp"

#include <fmt/format.h>

#include "client/commands/macro_commands.hpp"
#include "client/events/event_common.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

void choose_class(ClientState& state, ClassId class_id) {
  const auto index = static_cast<u8>(class_id);
  if (index >= CLASS_DISPLAY_NAMES.size()) return;
  (void)apply_class_choice(state.sheet, class_id);
  load_macro_profile(state);
  if (state.account.signed_in && state.relay.link.connected && state.relay_session) {
    // The relay's class_selected answer is applied when it comes; a closed
    // queue drops the message and the class stays applied here.
    (void)push_relay_msg(state, client_msg::SelectClass{std::string(class_word(class_id))});
    return;
  }
  log_sys_line(state, fmt::format("Class selected: {} attuned for field duty.", CLASS_DISPLAY_NAMES[index]));
}

void answer_party_invite(ClientState& state, bool accept) {
  if (!state.pending_party_invite) return;
  state.pending_party_invite.reset();
  if (accept) (void)push_relay_msg(state, client_msg::PartyAccept{});
  else (void)push_relay_msg(state, client_msg::PartyDecline{});
}

}  // namespace talvo
