/*
 * Stops a relay session through a flag and wake-up callback that all copies of a signal share
 * under one mutex, and numbers sessions from a process-wide counter.
 */
#include "client/session/relay_session_handle.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace talvo {

struct RelayStopSignal::State {
  std::mutex mutex;
  bool stop = false;
  std::function<void()> listener;
};

RelayStopSignal::RelayStopSignal() : state_(std::make_shared<State>()) {}

void RelayStopSignal::request_stop() const {
  std::function<void()> listener;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop) return;
    state_->stop = true;
    listener = state_->listener;
  }
  // Runs outside the lock, since a listener that calls back into this signal would deadlock on the
  // non-recursive mutex.
  if (listener) listener();
}

bool RelayStopSignal::stop_requested() const {
  std::lock_guard lock(state_->mutex);
  return state_->stop;
}

void RelayStopSignal::set_listener(std::function<void()> listener) const {
  std::lock_guard lock(state_->mutex);
  state_->listener = std::move(listener);
}

void release_relay_session(std::optional<RelaySessionHandle>& handle) {
  if (!handle) return;
  RelaySessionHandle taken = std::move(*handle);
  handle.reset();
  // The stop first, so the session sees it together with the closed queue
  // and flushes instead of waiting for more.
  taken.stop.request_stop();
  taken.queue.close();
}

u64 next_relay_generation() {
  static std::atomic<u64> counter{kNoRelayGeneration};
  // fetch_add returns the old value, so the added 1 gives the first caller kNoRelayGeneration + 1.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace talvo
