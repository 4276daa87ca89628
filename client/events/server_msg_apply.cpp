// Dispatch of relay messages to their handlers.
#include "client/events/server_msg_apply.hpp"

#include "client/chat/chat_events.hpp"
#include "client/session/relay_control.hpp"

namespace talvo {

void apply_server_ws_msg(ClientState& state, ServerWsMsg msg) {
  // Chat, group chat and the three tell frames.
  const RelayOutlet outlet = relay_outlet(state);
  TellEnv env = make_tell_env(state, outlet);
  if (apply_chat_frame(state.dm_session, env, msg)) return;
  // The other kinds arrive handler by handler; until then they change nothing.
}

}  // namespace talvo
