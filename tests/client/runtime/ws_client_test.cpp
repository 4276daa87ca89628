// The WebSocket client against the test relay (the relay session's own
// suite covers the live use).
#include "client/runtime/ws_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/this_coro.hpp>

#include "client/runtime/loopback.hpp"
#include "support/run_task.hpp"
#include "support/test_relay.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;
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

TEST(Loopback, KnowsTheNamesOfThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true}, {"LocalHost.", true}, {"127.0.0.1", true}, {"127.3.4.5", true}, {"::1", true},
      {"[::1]", true},     {"10.0.0.1", false},  {"example.com", false}, {"localhost.example", false}, {"", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(is_loopback_host(host), loopback) << host;
}

}  // namespace
}  // namespace talvo
