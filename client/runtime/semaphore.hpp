/*
 * The mutex guarding the permit count also guards the wait list, so a release cannot fall between
 * a waiter's check and its registration. A release hands nothing over: it raises the count and
 * wakes the oldest waiter, which checks again and takes the permit itself.
 */
#pragma once
// An async counting semaphore: acquire suspends until a permit is free.
#include <memory>
#include <mutex>

#include "client/runtime/wait_list.hpp"

namespace talvo {

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits) : state_(std::make_shared<State>()) { state_->permits = permits; }

  asio::awaitable<void> acquire() {
    // This copy keeps the state alive while the coroutine is suspended.
    auto s = state_;
    co_await s->waiters.wait(s->mutex, [&] { return s->permits > 0; }, [&] { --s->permits; });
  }
  bool try_acquire() {
    std::lock_guard lock(state_->mutex);
    if (state_->permits == 0) return false;
    --state_->permits;
    return true;
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    ++state_->permits;
    state_->waiters.wake_one();
  }
  std::size_t available() const {
    std::lock_guard lock(state_->mutex);
    return state_->permits;
  }

 private:
  struct State {
    std::mutex mutex;
    std::size_t permits = 0;
    WaitList waiters;
  };
  std::shared_ptr<State> state_;
};

}  // namespace talvo
