// The WebSocket client against the test relay (the relay session's own
// suite covers the live use).
#include "client/runtime/ws_client.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <new>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include "client/runtime/loopback.hpp"
#include "support/alloc_meter.hpp"
#include "support/event_wait.hpp"
#include "support/run_task.hpp"
#include "support/test_relay.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using testing::AllocBudget;
using testing::AllocFailureRun;
using testing::kEventWait;
using testing::run_task;
using testing::TestRelay;
using testing::WsSettings;
namespace asio = boost::asio;

std::optional<WsConnectFailure> connect(Runtime& rt, std::string url) {
  return run_task(rt, [](std::string u) -> asio::awaitable<std::optional<WsConnectFailure>> {
    auto ws = WsClient::create(co_await asio::this_coro::executor, {});
    co_return co_await ws->connect(u);
  }(std::move(url)));
}

std::string ws_base(const TestRelay& relay) { return "ws://127.0.0.1:" + std::to_string(relay.port()); }

TEST(WsClient, ReportsTheStatusOfARefusedUpgrade) {
  TestRelay relay;
  WsSettings settings;
  settings.reject_token = "bad";
  relay.ws_settings(settings);
  Runtime rt({1, 1});
  const auto refused = connect(rt, ws_base(relay) + "/v1/ws?token=bad");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->http_status, 401);
  EXPECT_EQ(refused->text, "WebSocket upgrade refused: HTTP 401");
  EXPECT_FALSE(connect(rt, ws_base(relay) + "/v1/ws?token=good"));
}

TEST(WsClient, RefusesPlainWsToAHostThatIsNotLoopback) {
  Runtime rt({1, 1});
  const auto refused = connect(rt, "ws://relay.example.com/v1/ws?token=secret");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text, "refusing plain ws:// to relay.example.com: a token or password must not cross a network in clear text");
  EXPECT_EQ(refused->text.find("secret"), std::string::npos);
}

// Drops `ws` on the runtime's worker with every allocation there failing,
// as when memory has run out on the way out of a connection. True when the
// abort threw.
bool abort_without_memory(Runtime& rt, const std::shared_ptr<WsClient>& ws) {
  return run_task(rt, [](std::shared_ptr<WsClient> client) -> asio::awaitable<bool> {
    AllocBudget::enlist_this_thread();
    bool threw = false;
    {
      const AllocFailureRun failing(1, std::int64_t{1} << 40);
      try {
        client->abort();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    AllocBudget::enlist_this_thread(false);
    co_return threw;
  }(ws));
}

// The way out of a connection closes its socket even when memory has run
// out: a live connection ends at the relay, and an attempt waiting for the
// relay's answer to its upgrade ends with a failure.
TEST(WsClient, AnAbortClosesTheSocketWithoutMemory) {
  {
    SCOPED_TRACE("live connection");
    TestRelay relay;
    Runtime rt({1, 1});
    const auto ws = run_task(rt, [](std::string url) -> asio::awaitable<std::shared_ptr<WsClient>> {
      auto client = WsClient::create(co_await asio::this_coro::executor, {});
      if (co_await client->connect(url)) co_return nullptr;
      co_return client;
    }(ws_base(relay) + "/v1/ws"));
    ASSERT_TRUE(ws);
    ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
    ASSERT_FALSE(abort_without_memory(rt, ws));
    EXPECT_TRUE(relay.wait_for_ws_end(0, kEventWait));
  }
  {
    SCOPED_TRACE("upgrade unanswered");
    TestRelay relay;
    WsSettings settings;
    settings.stall_handshake = true;
    relay.ws_settings(settings);
    Runtime rt({1, 1});
    const auto ws = run_task(rt, []() -> asio::awaitable<std::shared_ptr<WsClient>> {
      co_return WsClient::create(co_await asio::this_coro::executor, {});
    }());
    auto attempt = asio::co_spawn(rt.executor(), ws->connect(ws_base(relay) + "/v1/ws"), asio::use_future);
    ASSERT_TRUE(relay.wait_for_requests(1, kEventWait));
    ASSERT_FALSE(abort_without_memory(rt, ws));
    ASSERT_EQ(attempt.wait_for(kEventWait), std::future_status::ready);
    EXPECT_TRUE(attempt.get());
  }
}

// A client abandoned before its attempt gets anywhere opens no socket
// afterwards: a lookup that finishes after the abort leads nowhere.
TEST(WsClient, AnAbandonedAttemptConnectsNoMore) {
  TestRelay relay;
  Runtime rt({1, 1});
  const auto failed = run_task(rt, [](std::string url) -> asio::awaitable<std::optional<WsConnectFailure>> {
    auto client = WsClient::create(co_await asio::this_coro::executor, {});
    client->abort();
    co_return co_await client->connect(url);
  }(ws_base(relay) + "/v1/ws"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "connection attempt abandoned");
  EXPECT_EQ(relay.request_count(), 0u);
}

TEST(Loopback, KnowsTheNamesOfThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true}, {"LocalHost.", true}, {"127.0.0.1", true}, {"127.3.4.5", true}, {"::1", true},
      {"[::1]", true},     {"10.0.0.1", false},  {"example.com", false}, {"localhost.example", false}, {"", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(is_loopback_host(host), loopback) << host;
}

}  // namespace
}  // namespace talvo
