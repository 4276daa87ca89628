// Long runs of waits that find their condition already met: a channel with
// its items queued, a semaphore with a free permit, a watch already changed.
// Each run goes on a thread with a small stack, so a wait that resumed its
// caller inline (one stack level per item) would overflow it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "client/runtime/channel.hpp"
#include "client/runtime/semaphore.hpp"
#include "client/runtime/watch.hpp"

namespace talvo {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kSmallStack = 256 * 1024;
constexpr std::size_t kRounds = 200'000;

// Runs `io` until it has no work left, on a thread of `stack_bytes` of stack.
void run_on_small_stack(asio::io_context& io, std::size_t stack_bytes) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, stack_bytes), 0);
  pthread_t thread;
  const int made = ::pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        static_cast<asio::io_context*>(p)->run();
        return nullptr;
      },
      &io);
  ::pthread_attr_destroy(&attr);
  ASSERT_EQ(made, 0);
  ASSERT_EQ(::pthread_join(thread, nullptr), 0);
}

asio::awaitable<void> drain_queued_channel(std::size_t& done) {
  auto [tx, rx] = make_channel<std::size_t>();
  for (std::size_t i = 0; i < kRounds; ++i) tx.send(i);
  { auto gone = std::move(tx); }
  std::size_t expected = 0;
  while (std::optional<std::size_t> v = co_await rx.recv()) {
    if (*v != expected) co_return;
    ++expected;
  }
  done = expected;
}

asio::awaitable<void> cycle_free_permit(std::size_t& done) {
  Semaphore permits(1);
  for (std::size_t i = 0; i < kRounds; ++i) {
    co_await permits.acquire();
    permits.release();
    ++done;
  }
  if (permits.available() != 1) done = 0;
}

asio::awaitable<void> follow_changed_watch(std::size_t& done) {
  auto [tx, rx] = make_watch<std::size_t>(0);
  for (std::size_t i = 1; i <= kRounds; ++i) {
    tx.send(i);
    if (!co_await rx.changed() || rx.get() != i) co_return;
    ++done;
  }
}

struct ReadyCase {
  const char* name;
  std::function<asio::awaitable<void>(std::size_t&)> body;
};

// Spawned on a strand, as the runtime's tasks are: the strand is what a
// wait used to enter inline.
TEST(ReadyWaits, AChainOfReadyWaitsKeepsTheStackFlat) {
  const std::vector<ReadyCase> cases{
      {"a channel with every item queued before the first recv", drain_queued_channel},
      {"a semaphore acquired and released in turn", cycle_free_permit},
      {"a watch changed before each wait", follow_changed_watch},
  };
  for (const ReadyCase& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    std::size_t done = 0;
    asio::co_spawn(asio::make_strand(io), c.body(done), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
    run_on_small_stack(io, kSmallStack);
    EXPECT_EQ(done, kRounds);
  }
}

}  // namespace
}  // namespace talvo
