/*
 * Keeps messages, closed flag and listener in one shared State under one mutex; push and close
 * change it under the lock, then call a copy of the listener after releasing it.
 */
#include "client/session/relay_command_queue.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace talvo {

struct RelayCommandQueue::State {
  mutable std::mutex mutex;
  std::deque<ClientWsMsg> queue;
  bool closed = false;
  std::function<void()> listener;
};

RelayCommandQueue::RelayCommandQueue() : state_(std::make_shared<State>()) {}

bool RelayCommandQueue::push(ClientWsMsg msg) const {
  std::function<void()> listener;
  {
    std::lock_guard lock(state_->mutex);
    // Checked under the same lock as the append, so no message can enter after close() has
    // returned.
    if (state_->closed) return false;
    state_->queue.push_back(std::move(msg));
    // A copy taken here may still run after set_listener has replaced or removed the original.
    listener = state_->listener;
  }
  // Outside the lock: the listener may take the lock of another queue.
  if (listener) listener();
  return true;
}

void RelayCommandQueue::close() const {
  std::function<void()> listener;
  {
    std::lock_guard lock(state_->mutex);
    // A repeated close stops here, so the listener hears of the closing once.
    if (state_->closed) return;
    state_->closed = true;
    listener = state_->listener;
  }
  if (listener) listener();
}

bool RelayCommandQueue::is_closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

std::optional<ClientWsMsg> RelayCommandQueue::try_take() const {
  std::lock_guard lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  ClientWsMsg msg = std::move(state_->queue.front());
  state_->queue.pop_front();
  return msg;
}

std::vector<ClientWsMsg> RelayCommandQueue::take_all() const {
  std::lock_guard lock(state_->mutex);
  std::vector<ClientWsMsg> out(std::make_move_iterator(state_->queue.begin()),
                               std::make_move_iterator(state_->queue.end()));
  // Moving out leaves the emptied elements in the deque; without this they would be taken again.
  state_->queue.clear();
  return out;
}

std::size_t RelayCommandQueue::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

void RelayCommandQueue::set_listener(std::function<void()> listener) const {
  std::lock_guard lock(state_->mutex);
  // Messages already queued trigger no call to the new listener.
  state_->listener = std::move(listener);
}

}  // namespace talvo
