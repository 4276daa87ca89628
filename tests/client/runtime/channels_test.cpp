// Channels, watch and semaphore on a multi-threaded runtime.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_task.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/semaphore.hpp"
#include "client/runtime/wait_list.hpp"
#include "client/runtime/watch.hpp"
#include "client/runtime/worker_hold.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>

namespace talvo {
namespace {

using testing::run_task;
namespace asio = boost::asio;

TEST(Channel, TryRecvDrainsInSendOrder) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_FALSE(rx.try_recv().has_value());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tx.send(i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.try_recv(), i);
  EXPECT_FALSE(rx.try_recv().has_value());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::string>();
  auto clone = tx;
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send("x"));
  EXPECT_FALSE(clone.send("y"));
  EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, ManyProducersLoseNothing) {
  auto [tx, rx] = make_channel<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([tx = tx, p] {
      for (int i = 0; i < 1000; ++i) tx.send(p * 1000 + i);
    });
  }
  for (auto& t : producers) t.join();
  std::vector<int> last(4, -1);
  int count = 0;
  while (auto v = rx.try_recv()) {
    const int p = *v / 1000;
    EXPECT_GT(*v, last[p]);  // each producer's order is kept
    last[p] = *v;
    ++count;
  }
  EXPECT_EQ(count, 4000);
}

TEST(Channel, RecvWaitsForSendsAndEndsWhenSendersGo) {
  Runtime rt;
  auto [tx, rx] = make_channel<int>();
  auto consumer = std::async(std::launch::async, [&rt, rx = std::move(rx)]() mutable {
    return run_task(rt, [](ChannelReceiver<int>& r) -> asio::awaitable<std::vector<int>> {
      std::vector<int> got;
      while (auto v = co_await r.recv()) got.push_back(*v);
      co_return got;
    }(rx));
  });
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 200; ++i) {
      tx.send(i);
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  producer.join();  // the last sender goes with the thread's lambda
  const auto got = consumer.get();
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i], i);
}

TEST(Channel, CloseEndsAWaitingReceiver) {
  Runtime rt;
  auto [tx, rx] = make_channel<int>();
  auto waiting = std::async(std::launch::async, [&] {
    return run_task(rt, [](ChannelReceiver<int>& r) -> asio::awaitable<std::optional<int>> {
      co_return co_await r.recv();
    }(rx));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tx.close();
  EXPECT_FALSE(waiting.get().has_value());
  EXPECT_FALSE(tx.send(1));
}

TEST(Watch, ReceiversSeeTheLatestValueAndTheSenderGoing) {
  Runtime rt;
  auto [tx, rx] = make_watch<bool>(false);
  auto rx2 = rx;
  EXPECT_FALSE(rx.has_changed());
  auto waiter = std::async(std::launch::async, [&] {
    return run_task(rt, [](WatchReceiver<bool>& r) -> asio::awaitable<bool> {
      if (!co_await r.changed()) co_return false;
      co_return r.get();
    }(rx));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tx.send(true);
  EXPECT_TRUE(waiter.get());
  EXPECT_TRUE(rx2.has_changed());
  EXPECT_TRUE(rx2.get());
  EXPECT_FALSE(rx2.has_changed());
  { auto gone = std::move(tx); }
  EXPECT_FALSE(run_task(rt, rx2.changed()));
}

TEST(Semaphore, LimitsConcurrentHolders) {
  Runtime rt;
  Semaphore sem(2);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  auto worker = [&]() -> asio::awaitable<void> {
    co_await sem.acquire();
    const int now = ++inside;
    int prev = most.load();
    while (now > prev && !most.compare_exchange_weak(prev, now)) {
    }
    asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(5));
    co_await t.async_wait(asio::use_awaitable);
    --inside;
    sem.release();
  };
  std::vector<std::future<void>> all;
  for (int i = 0; i < 12; ++i) all.push_back(asio::co_spawn(rt.executor(), worker(), asio::use_future));
  for (auto& f : all) f.get();
  EXPECT_EQ(most.load(), 2);
  EXPECT_EQ(sem.available(), 2u);
}

TEST(RuntimeTest, RunsBlockingWorkAndRepaintsFromAnyThread) {
  Runtime rt(Runtime::Options{2, 2});
  EXPECT_EQ(rt.worker_count(), 2u);
  std::atomic<int> repaints{0};
  const RepaintHandle repaint([&] { ++repaints; });
  const auto caller = std::this_thread::get_id();
  auto r = run_task(rt, [](Runtime& rt, RepaintHandle repaint, std::thread::id caller) -> asio::awaitable<int> {
    const int v = co_await rt.run_blocking([caller] { return std::this_thread::get_id() != caller ? 42 : -1; });
    repaint.request_repaint();
    co_return v;
  }(rt, repaint, caller));
  EXPECT_EQ(r, 42);
  EXPECT_EQ(repaints.load(), 1);
  RepaintHandle{}.request_repaint();  // an unwired handle does nothing
}

// The blocking pool starts at its first job: first jobs sent at once from
// every worker and from the owner's thread all run, on one pool of the size
// asked for, never on a worker.
TEST(RuntimeTest, FirstBlockingJobsAtOnceShareOnePool) {
  Runtime rt(Runtime::Options{4, 3});
  std::mutex mutex;
  std::set<std::thread::id> pool_threads, worker_threads;
  std::latch all_ready(5);
  auto job = [&] {
    const std::lock_guard lock(mutex);
    pool_threads.insert(std::this_thread::get_id());
    return 1;
  };
  auto task = [&]() -> asio::awaitable<int> {
    {
      const std::lock_guard lock(mutex);
      worker_threads.insert(std::this_thread::get_id());
    }
    all_ready.arrive_and_wait();
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += co_await rt.run_blocking(job);
    co_return sum;
  };
  std::vector<std::future<int>> runs;
  for (int i = 0; i < 4; ++i) runs.push_back(asio::co_spawn(rt.executor(), task(), asio::use_future));
  std::promise<void> posted_ran;
  all_ready.arrive_and_wait();
  rt.spawn_blocking([&] {
    job();
    posted_ran.set_value();
  });
  for (auto& r : runs) EXPECT_EQ(r.get(), 8);
  posted_ran.get_future().get();
  const std::lock_guard lock(mutex);
  EXPECT_LE(pool_threads.size(), 3u);
  for (const std::thread::id& id : pool_threads) EXPECT_FALSE(worker_threads.contains(id));
}

// The workers come up off the owner's thread: tasks sent the moment the
// runtime is made wait for them and then run on every worker at once, and a
// runtime dropped the moment it is made still joins every thread it made.
TEST(RuntimeTest, TasksSentAtOnceRunOnEveryWorkerAndAnAtOnceDropJoinsAll) {
  {
    Runtime rt(Runtime::Options{4, 1});
    std::latch all_running(4);
    auto task = [&]() -> asio::awaitable<std::thread::id> {
      all_running.arrive_and_wait();  // only four workers at once get past this
      co_return std::this_thread::get_id();
    };
    std::vector<std::future<std::thread::id>> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(asio::co_spawn(rt.executor(), task(), asio::use_future));
    std::set<std::thread::id> ids;
    for (auto& r : runs) ids.insert(r.get());
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_FALSE(ids.contains(std::this_thread::get_id()));
  }
  for (int i = 0; i < 50; ++i) {
    Runtime rt(Runtime::Options{3, 1});
    EXPECT_EQ(rt.worker_count(), 3u);
    rt.spawn([]() -> asio::awaitable<void> { co_return; }());
  }
}

// A runtime made while the workers are held makes none: a task sent to it
// runs only where its io_context is run by hand, here on the test's own
// thread. Once released, tasks run on its workers; one dropped while still
// held joins its starter.
TEST(RuntimeTest, AHeldRuntimeRunsNothingUntilReleased) {
  hold_runtime_workers();
  {
    Runtime rt(Runtime::Options{2, 1});
    std::optional<std::thread::id> ran_on;
    rt.spawn([](std::optional<std::thread::id>& at) -> asio::awaitable<void> {
      at = std::this_thread::get_id();
      co_return;
    }(ran_on));
    EXPECT_GE(rt.io_context().poll(), 1u);
    EXPECT_EQ(ran_on, std::this_thread::get_id());

    release_runtime_workers();
    std::future<std::thread::id> later = asio::co_spawn(
        rt.executor(), []() -> asio::awaitable<std::thread::id> { co_return std::this_thread::get_id(); }(),
        asio::use_future);
    EXPECT_NE(later.get(), std::this_thread::get_id());
  }
  hold_runtime_workers();
  {
    Runtime rt(Runtime::Options{2, 1});
    rt.spawn([]() -> asio::awaitable<void> { co_return; }());
  }
  release_runtime_workers();
}

TEST(RuntimeTest, DroppingTheRuntimeDropsUnfinishedTasks) {
  auto [tx, rx] = make_channel<int>();
  {
    Runtime rt;
    rt.spawn([](ChannelReceiver<int> r) -> asio::awaitable<void> {
      co_await r.recv();  // never satisfied
    }(std::move(rx)));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(tx.send(1));  // the task and its receiver are gone
}

TEST(WaitListTest, AWakeAfterTheWaiterWasCancelledTouchesNothingFreed) {
  // One thread, stepped by hand: a race of the wait against a timer is won
  // by the timer, and a wake is posted while the losing wait unwinds.
  asio::io_context io;
  std::mutex mutex;
  WaitList list;
  asio::steady_timer rival(io, asio::steady_timer::time_point::max());
  bool finished = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        using namespace asio::experimental::awaitable_operators;
        co_await (list.wait(mutex, [] { return false; }, [] {}) ||
                  rival.async_wait(asio::as_tuple(asio::use_awaitable)));
        finished = true;
      },
      asio::detached);
  io.poll();
  rival.cancel();  // the rival wins and cancels the wait...
  {
    std::lock_guard lock(mutex);
    list.wake_all();  // ...while a wake is already on its way
  }
  io.poll();
  EXPECT_TRUE(finished);
}

TEST(RuntimeTest, BlockingJobOwnsWhatItCaptures) {
  Runtime rt;
  auto r = run_task(rt, [](Runtime& rt) -> asio::awaitable<std::size_t> {
    std::string text(100, 'x');
    std::vector<std::string> parts{text, text};
    auto job = [text, moved = std::move(parts)] { return text.size() + moved.size(); };
    const std::size_t n = co_await rt.run_blocking(std::move(job));
    co_return n;
  }(rt));
  EXPECT_EQ(r, 102u);
}

}  // namespace

}  // namespace talvo
