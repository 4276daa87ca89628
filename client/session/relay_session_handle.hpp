#pragma once
// The UI's hold on a running relay session: the sending end of its command
// queue, its stop signal and its generation.
//
//   std::optional<RelaySessionHandle> relay_session_handle;
//   relay_session_handle = spawn_relay_session(...);        // relay_session.hpp
//   if (relay_session_handle) relay_session_handle->queue.push(msg);
//   release_relay_session(relay_session_handle);            // stops it
//
// Nothing here touches the network; the header stays light so every part
// that sends relay messages can include it.
#include <functional>
#include <memory>
#include <optional>

#include "base/types.hpp"
#include "client/session/net_event.hpp"
#include "client/session/relay_command_queue.hpp"

namespace talvo {

// The one-way stop switch of a session: false until the UI asks it to stop.
// Copies share one switch.
class RelayStopSignal {
 public:
  RelayStopSignal();

  void request_stop() const;
  bool stop_requested() const;
  // Called from the stopping thread when the stop is requested (the
  // session's wake-up). Empty removes it.
  void set_listener(std::function<void()> listener) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct RelaySessionHandle {
  RelayCommandQueue queue;
  RelayStopSignal stop;
  u64 generation = kNoRelayGeneration;
};

// Ends the session the handle holds, if any: the handle becomes absent, the
// stop is requested and the queue closed. A connected session still sends
// what was queued, closes its socket and ends without posting any event.
void release_relay_session(std::optional<RelaySessionHandle>& handle);

// The generation whose events the frame update applies: the handle's, or
// kNoRelayGeneration when no session runs.
inline u64 current_relay_generation(const std::optional<RelaySessionHandle>& handle) {
  return handle ? handle->generation : kNoRelayGeneration;
}

// A fresh generation, never kNoRelayGeneration; each call gives a new one.
u64 next_relay_generation();

}  // namespace talvo
