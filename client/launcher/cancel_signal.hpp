#pragma once
// A one-way stop switch shared by a task and everything it started: once
// raised it stays raised. Awaiting work "unless cancelled" races the work
// against the switch; the losing side is cancelled and awaited, so nothing
// of it runs on afterwards.
//
// Run every coroutine that uses unless_cancelled on a strand: the two sides
// of the race must not run on two threads at once.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client/runtime/runtime.hpp"

namespace talvo {

class CancelSignal {
 public:
  CancelSignal() : state_(std::make_shared<State>()) {}

  void cancel() const {
    std::vector<std::shared_ptr<asio::steady_timer>> waiting;
    {
      std::lock_guard lock(state_->mutex);
      state_->raised.store(true, std::memory_order_release);
      waiting.swap(state_->waiting);
    }
    // Each wake holds its timer: the waiter may be gone by the time it runs.
    for (auto& t : waiting) asio::post(t->get_executor(), [t] { t->cancel(); });
  }
  bool cancelled() const { return state_->raised.load(std::memory_order_acquire); }

  // Completes once the switch is raised. The wake is posted to the waiter's
  // executor, which must be a strand so it cannot run before the wait begins.
  asio::awaitable<void> wait() const {
    auto s = state_;
    auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                      asio::steady_timer::time_point::max());
    {
      std::lock_guard lock(s->mutex);
      if (s->raised.load(std::memory_order_relaxed)) co_return;
      s->waiting.push_back(timer);
    }
    struct Unregister {
      State& s;
      const std::shared_ptr<asio::steady_timer>& t;
      ~Unregister() {
        std::lock_guard lock(s.mutex);
        std::erase(s.waiting, t);
      }
    } guard{*s, timer};
    while (!s->raised.load(std::memory_order_acquire)) {
      co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::atomic<bool> raised{false};
    std::vector<std::shared_ptr<asio::steady_timer>> waiting;
  };
  std::shared_ptr<State> state_;
};

// The result of `work`, or nothing when the switch was raised first (or
// before it started).
template <class T>
asio::awaitable<std::optional<T>> unless_cancelled(asio::awaitable<T> work, const CancelSignal& cancel) {
  using namespace asio::experimental::awaitable_operators;
  if (cancel.cancelled()) co_return std::nullopt;
  auto raced = co_await (std::move(work) || cancel.wait());
  if (raced.index() == 0) co_return std::move(std::get<0>(raced));
  co_return std::nullopt;
}

}  // namespace talvo
