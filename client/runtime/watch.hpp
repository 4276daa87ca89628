#pragma once
// A watch channel: one current value, many receivers that can wait for it
// to change (the session's stop switch).
#include <memory>
#include <mutex>

#include "base/types.hpp"
#include "client/runtime/wait_list.hpp"

namespace talvo {

namespace watch_detail {
template <class T>
struct State {
  std::mutex mutex;
  T value;
  u64 version = 0;
  bool sender_alive = true;
  WaitList waiters;
};
}  // namespace watch_detail

template <class T>
class WatchSender {
 public:
  explicit WatchSender(std::shared_ptr<watch_detail::State<T>> s) : state_(std::move(s)) {}
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&&) noexcept = default;
  ~WatchSender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    state_->waiters.wake_all();
  }

  void send(T value) {
    std::lock_guard lock(state_->mutex);
    state_->value = std::move(value);
    ++state_->version;
    state_->waiters.wake_all();
  }
  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

 private:
  std::shared_ptr<watch_detail::State<T>> state_;
};

template <class T>
class WatchReceiver {
 public:
  explicit WatchReceiver(std::shared_ptr<watch_detail::State<T>> s) : state_(std::move(s)) {
    seen_ = state_->version;
  }
  WatchReceiver(const WatchReceiver&) = default;
  WatchReceiver& operator=(const WatchReceiver&) = default;

  // The current value; marks it seen.
  T get() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }
  bool has_changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version != seen_;
  }
  // Waits until a value newer than the last seen one is sent. False when the
  // sender is gone instead.
  asio::awaitable<bool> changed() {
    auto s = state_;
    bool changed = false;
    co_await s->waiters.wait(
        s->mutex, [&] { return s->version != seen_ || !s->sender_alive; },
        [&] {
          changed = s->version != seen_;
          seen_ = s->version;
        });
    co_return changed;
  }

 private:
  std::shared_ptr<watch_detail::State<T>> state_;
  u64 seen_ = 0;
};

template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
  auto s = std::make_shared<watch_detail::State<T>>();
  s->value = std::move(initial);
  return {WatchSender<T>(s), WatchReceiver<T>(s)};
}

}  // namespace talvo
