#pragma once
// The queue that carries client messages from the UI thread to the relay
// session task: unbounded, first in first out, never blocking.
//
//   if (handle) handle->queue.push(client_msg::Who{});   // false: not sent
//
// `push` refuses a message once the queue is closed: the UI closes it when it
// releases the session, and the session task closes it when it ends by
// itself (after camp_logout or a rejected sign-in). A caller that drops state
// on a refused push learns that the message went nowhere. Messages already
// queued when the queue closes can still be taken (a released session sends
// them before its Close frame).
//
// Copies share one queue. The taking side (`try_take`, `take_all`) belongs to
// the session task; tests use it as the recording queue.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "wire/client_msg.hpp"

namespace talvo {

class RelayCommandQueue {
 public:
  // A new, open, empty queue.
  RelayCommandQueue();

  // Appends `msg`; false (and the message dropped) when the queue is closed.
  bool push(ClientWsMsg msg) const;
  // No more pushes; queued messages stay takeable.
  void close() const;
  bool is_closed() const;

  std::optional<ClientWsMsg> try_take() const;
  std::vector<ClientWsMsg> take_all() const;
  std::size_t size() const;

  // Called after every accepted push and on close, from the pushing thread
  // (the session's wake-up). Replaces any earlier listener; empty removes it.
  void set_listener(std::function<void()> listener) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace talvo
