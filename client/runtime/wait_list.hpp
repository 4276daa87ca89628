#pragma once
// The one suspension primitive behind the channels, the watch and the
// semaphore: a coroutine waits on a timer that a waker cancels. Both the
// check-and-register and the cancel run on the waiter's strand, so a wake
// can never slip in between the check and the wait.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace talvo {

namespace asio = boost::asio;

class WaitList {
 public:
  struct Waiter {
    asio::strand<asio::any_io_executor> strand;
    // Shared with the posted wakes: a wake can still be on its way when
    // the waiter is cancelled and its frame goes.
    std::shared_ptr<asio::steady_timer> timer;
  };

  // Caller holds the owner's mutex. Wakes every registered waiter.
  void wake_all() {
    for (Waiter* w : waiters_) {
      asio::post(w->strand, [t = w->timer] { t->cancel(); });
    }
    waiters_.clear();
  }
  // Caller holds the owner's mutex. Wakes the oldest waiter.
  void wake_one() {
    if (waiters_.empty()) return;
    Waiter* w = waiters_.front();
    waiters_.erase(waiters_.begin());
    asio::post(w->strand, [t = w->timer] { t->cancel(); });
  }

  // Suspends the calling coroutine until `ready()`, checked with `mutex`
  // held, returns true; then runs `take()` under the same lock and returns.
  // A condition that already holds is taken at once, with no hop: a loop
  // over items that are all there never resumes itself inline, one stack
  // level per item. A real wait enters its strand by a post, never inline,
  // for the same reason.
  template <class Ready, class Take>
  asio::awaitable<void> wait(std::mutex& mutex, Ready ready, Take take) {
    {
      std::lock_guard lock(mutex);
      if (ready()) {
        take();
        co_return;
      }
    }
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto timer = std::make_shared<asio::steady_timer>(strand, asio::steady_timer::time_point::max());
    Waiter self{strand, timer};
    // A coroutine destroyed while waiting (runtime shutdown) unregisters.
    struct Unregister {
      std::mutex& m;
      WaitList& list;
      Waiter* w;
      ~Unregister() {
        std::lock_guard lock(m);
        std::erase(list.waiters_, w);
      }
    } guard{mutex, *this, &self};
    co_await asio::post(asio::bind_executor(strand, asio::use_awaitable));
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (ready()) {
          take();
          co_return;
        }
        waiters_.push_back(&self);
      }
      // The wake's cancel is posted to this strand, which is busy until the
      // wait below has begun: it cannot slip in between.
      co_await timer->async_wait(asio::bind_executor(strand, asio::as_tuple(asio::use_awaitable)));
      timer->expires_at(asio::steady_timer::time_point::max());
    }
  }

 private:
  std::vector<Waiter*> waiters_;
};

}  // namespace talvo
