#pragma once
// What the in-world prompts' answers do to the client state: the class
// choice (applied at once, the macro profile reloaded, the relay told when
// it is reachable) and the group invitation's ACCEPT and DECLINE.
#include "client/client_state.hpp"
#include "proto/class_id.hpp"

namespace talvo {

// Applies `class_id` (GUARDIAN or CONDUIT) to the sheet and reloads the
// macro profile for it; when the relay is connected select_class goes out
// first, as a request of the item record (refused, with nothing applied,
// while another item answer is out), else it logs "Class selected: {NAME}
// attuned for field duty.".
void choose_class(ClientState& state, ClassId class_id);

// Clears the pending invitation and, when a relay session exists, queues
// party_accept or party_decline. Nothing is logged.
void answer_party_invite(ClientState& state, bool accept);

}  // namespace talvo
