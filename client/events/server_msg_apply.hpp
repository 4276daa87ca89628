#pragma once
// The one entry through which a decoded relay message changes the client:
// the frame update hands every relay message here, in arrival order, on the
// UI thread. Failures become log lines; nothing is reported back to the
// session task.
#include "client/client_state.hpp"
#include "wire/server_msg.hpp"

namespace talvo {

void apply_server_ws_msg(ClientState& state, ServerWsMsg msg);

}  // namespace talvo
