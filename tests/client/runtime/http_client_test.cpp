// The HTTP client against the test relay: exact requests, statuses, body
// cap, deadlines, transport failures, and TLS with a test CA.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/event_wait.hpp"
#include "support/test_relay.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/runtime.hpp"

namespace talvo {
namespace {

using testing::kEventWait;
using testing::RelayReply;
using testing::TestRelay;
namespace asio = boost::asio;
using std::chrono::milliseconds;

struct Exchange {
  Result<u16> status = make_error("not sent");
  Result<std::string> body = make_error("not read");
};

// One request and its body. Every exchange ends on its own (an answer, a
// fault or a deadline of the client's); the test gives up only at the shared
// bound, so a client that never ends fails instead of hanging.
Exchange exchange(Runtime& rt, HttpClientSettings settings, HttpRequest req) {
  auto done = asio::co_spawn(rt.executor(),
                             [](HttpClientSettings s, HttpRequest r) -> asio::awaitable<Exchange> {
                               Exchange out;
                               auto client = HttpClient::create(s);
                               if (!client) co_return out;
                               auto response = co_await client->send(std::move(r));
                               if (!response) {
                                 out.status = std::unexpected(response.error());
                                 co_return out;
                               }
                               out.status = response->status();
                               out.body = co_await response->read_body();
                               co_return out;
                             }(settings, std::move(req)),
                             asio::use_future);
  if (done.wait_for(kEventWait) != std::future_status::ready) {
    ADD_FAILURE() << "the exchange did not end";
    return {};
  }
  return done.get();
}

// Deadlines no exchange that is meant to succeed reaches, however slow the
// machine: only a fault of the client would.
HttpClientSettings generous() { return HttpClientSettings{kEventWait, kEventWait, kHttpBodyLimit}; }

// A short request deadline for the exchanges whose answer never comes (a
// stall, a reply long after it): they must end at it, which a busy machine
// only makes later.
HttpClientSettings short_deadline() { return HttpClientSettings{kEventWait, milliseconds(700), kHttpBodyLimit}; }

TEST(HttpClient, SendsTheRequestAsGivenAndReadsTheAnswer) {
  Runtime rt;
  TestRelay relay;
  relay.reply("POST", "/v1/x", RelayReply::json(201, "{\"ok\":true}"));
  const std::string body = "{\"a\":\"\xc3\xa9\\n\"}";
  auto ex = exchange(rt, generous(),
                     {"POST", relay.base_url() + "/v1/x?q=1", {{"Content-Type", "application/json"}}, body});
  EXPECT_EQ(ex.status.value(), 201);
  EXPECT_EQ(ex.body.value(), "{\"ok\":true}");
  const auto reqs = relay.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/v1/x?q=1");
  EXPECT_EQ(reqs[0].body, body);
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  EXPECT_EQ(reqs[0].header("content-length"), std::to_string(body.size()));
  EXPECT_EQ(reqs[0].header("host"), "127.0.0.1:" + std::to_string(relay.port()));
  EXPECT_FALSE(reqs[0].header("user-agent").has_value());
}

TEST(HttpClient, ErrorStatusesAndRawBytesReachTheCaller) {
  Runtime rt;
  TestRelay relay;
  relay.reply("GET", "/a", RelayReply::text(503, "  down \xff\n"));
  relay.reply("GET", "/a", RelayReply::text(302, ""));
  auto first = exchange(rt, generous(), {"GET", relay.base_url() + "/a", {}, {}});
  EXPECT_EQ(first.status.value(), 503);
  EXPECT_EQ(first.body.value(), "  down \xff\n");
  auto second = exchange(rt, generous(), {"GET", relay.base_url() + "/a", {}, {}});
  EXPECT_EQ(second.status.value(), 302);  // redirects are not followed
}

TEST(HttpClient, CapsTheBody) {
  Runtime rt;
  TestRelay relay;
  relay.reply("GET", "/big", RelayReply::text(200, std::string(2048, 'x')));
  auto ex = exchange(rt, HttpClientSettings{kEventWait, kEventWait, 1024},
                     {"GET", relay.base_url() + "/big", {}, {}});
  EXPECT_EQ(ex.status.value(), 200);
  ASSERT_FALSE(ex.body.has_value());
  EXPECT_EQ(ex.body.error().chain().front(), "request or response body error");
}

TEST(HttpClient, TransportFailuresNameTheUrl) {
  Runtime rt;
  TestRelay relay;
  relay.reply("GET", "/stall", RelayReply::stall_before_head());
  relay.reply("GET", "/close", RelayReply::close_without_reply());
  relay.reply("GET", "/late", [] {
    auto r = RelayReply::json(200, "{}");
    r.delay = kEventWait;  // long after the deadline
    return r;
  }());
  struct Case {
    std::string url;
    HttpClientSettings settings;
    std::string cause;  // the second link of the chain
  };
  const std::string refused = TestRelay::refused_base_url() + "/x";
  const Case cases[] = {
      {refused, generous(), ""},
      {relay.base_url() + "/stall", short_deadline(), "operation timed out"},
      {relay.base_url() + "/close", generous(), ""},
      {relay.base_url() + "/late", short_deadline(), "operation timed out"},
  };
  for (const Case& c : cases) {
    auto ex = exchange(rt, c.settings, {"GET", c.url, {}, {}});
    ASSERT_FALSE(ex.status.has_value()) << c.url;
    const auto chain = ex.status.error().chain();
    EXPECT_EQ(chain.front(), "error sending request for url (" + c.url + ")") << c.url;
    ASSERT_EQ(chain.size(), 2u) << c.url;
    if (!c.cause.empty()) EXPECT_EQ(chain[1], c.cause) << c.url;
  }
}

// The head arrives, then the body stalls: the request deadline, or the idle
// deadline alone, still ends the exchange, and the body reports that it
// timed out. The deadline must be one the head beats; on a busy machine a
// short one can run out before the head comes, so it doubles until the head
// is in time.
TEST(HttpClient, ADeadlineEndsABodyThatStalls) {
  Runtime rt;
  TestRelay relay;
  relay.reply("GET", "/slow-body", RelayReply::stall_in_body(200, "{\"partial\":"));
  struct Case {
    const char* name;
    std::function<HttpClientSettings(milliseconds)> settings;
  };
  const Case cases[] = {
      {"the request deadline", [](milliseconds d) { return HttpClientSettings{kEventWait, d, kHttpBodyLimit}; }},
      {"the idle deadline",
       [](milliseconds d) { return HttpClientSettings{kEventWait, std::nullopt, kHttpBodyLimit, d}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Exchange> ex;
    for (milliseconds deadline(700); !ex && deadline < kEventWait; deadline *= 2) {
      Exchange e = exchange(rt, c.settings(deadline), {"GET", relay.base_url() + "/slow-body", {}, {}});
      if (e.status.has_value()) ex = std::move(e);
    }
    ASSERT_TRUE(ex.has_value()) << "no head before any deadline";
    EXPECT_EQ(ex->status.value(), 200);
    ASSERT_FALSE(ex->body.has_value());
    const auto chain = ex->body.error().chain();
    EXPECT_EQ(chain.front(), "request or response body error");
    EXPECT_EQ(chain.back(), "operation timed out") << ex->body.error().to_string();
  }
}

// A body that keeps coming, a piece every 50 ms, for twice the idle
// deadline: the deadline starts again with each piece, so the whole body is
// read. Only a silence of the whole idle deadline would end it, which no
// busy machine makes of a 50 ms pace.
TEST(HttpClient, TheIdleDeadlineRestartsWhileTheBodyKeepsComing) {
  Runtime rt;
  TestRelay relay;
  const milliseconds idle(3000);
  const std::string body = std::string(120, 'x');
  relay.reply("GET", "/trickle", RelayReply::trickle(200, body, body.size(), milliseconds(50)));  // 6 s

  auto ex = exchange(rt, HttpClientSettings{kEventWait, std::nullopt, kHttpBodyLimit, idle},
                     {"GET", relay.base_url() + "/trickle", {}, {}});

  EXPECT_EQ(ex.status.value(), 200);
  EXPECT_EQ(ex.body.value(), body);
}

TEST(HttpClient, RefusesUnusableUrlsAndHeaders) {
  Runtime rt;
  struct Case {
    HttpRequest req;
  };
  const Case cases[] = {
      {{"GET", "not a url", {}, {}}},
      {{"GET", "ftp://127.0.0.1/x", {}, {}}},
      {{"GET", "http:///nohost", {}, {}}},
      {{"GET", "http://127.0.0.1:1/x", {{"Authorization", "Bearer a\r\nX: y"}}, {}}},
  };
  for (const auto& c : cases) {
    auto ex = exchange(rt, generous(), c.req);
    ASSERT_FALSE(ex.status.has_value()) << c.req.url;
    EXPECT_EQ(ex.status.error().chain().front(), "builder error") << c.req.url;
  }
}

TEST(HttpClientTls, TrustsTheTestCaThroughSslCertFile) {
  Runtime rt;
  TestRelay relay(TestRelay::Options{.tls = true});
  testing::ScopedCaFile trust(relay.ca_cert_file());
  relay.reply("GET", "/v1/auth/me", RelayReply::json(200, "{\"tls\":1}"));
  auto ex = exchange(rt, generous(), {"GET", relay.base_url() + "/v1/auth/me", {}, {}});
  ASSERT_TRUE(ex.status.has_value()) << ex.status.error().to_string();
  EXPECT_EQ(ex.body.value(), "{\"tls\":1}");
  // The address form is verified against the certificate's IP entry.
  auto by_ip = exchange(rt, generous(), {"GET", "https://127.0.0.1:" + std::to_string(relay.port()) + "/v1/auth/me", {}, {}});
  EXPECT_TRUE(by_ip.status.has_value());
}

TEST(HttpClientTls, RefusesAnUntrustedCaOrAnotherHostName) {
  Runtime rt;
  {
    TestRelay untrusted(TestRelay::Options{.tls = true});
    auto ex = exchange(rt, generous(), {"GET", untrusted.base_url() + "/x", {}, {}});
    ASSERT_FALSE(ex.status.has_value());
    EXPECT_EQ(untrusted.request_count(), 0u);
  }
  TestRelay other(TestRelay::Options{.tls = true, .cert_host = "other.example", .cert_loopback_ip = false});
  testing::ScopedCaFile trust(other.ca_cert_file());
  other.reply("GET", "/x", RelayReply::json(200, "{}"));
  for (const std::string& url : {other.base_url() + "/x", "https://127.0.0.1:" + std::to_string(other.port()) + "/x"}) {
    auto ex = exchange(rt, generous(), {"GET", url, {}, {}});
    ASSERT_FALSE(ex.status.has_value()) << url;
    EXPECT_EQ(ex.status.error().chain().front(), "error sending request for url (" + url + ")");
    EXPECT_NE(ex.status.error().to_string().find("certificate verify failed"), std::string::npos)
        << ex.status.error().to_string();
  }
  EXPECT_EQ(other.request_count(), 0u);
}

TEST(TestRelayWebSocket, RelaysTextFramesBetweenClientsAndRecordsThem) {
  namespace beast = boost::beast;
  TestRelay relay;
  relay.ws_route(relay.forward_to_others());
  asio::io_context io;
  auto open = [&](const char* token) {
    auto ws = std::make_unique<beast::websocket::stream<asio::ip::tcp::socket>>(io);
    ws->next_layer().connect({asio::ip::make_address("127.0.0.1"), relay.port()});
    ws->handshake("127.0.0.1", std::string("/v1/ws?token=") + token + "&client_ver=0.2.25");
    ws->text(true);
    return ws;
  };
  auto a = open("a");
  auto b = open("b");
  ASSERT_TRUE(relay.wait_for_ws_connections(2, kEventWait));
  a->write(asio::buffer(std::string(R"({"type":"chat"})")));
  beast::flat_buffer buf;
  b->read(buf);
  EXPECT_EQ(beast::buffers_to_string(buf.data()), R"({"type":"chat"})");
  ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, kEventWait));
  EXPECT_EQ(relay.ws_frames(0)[0].data, R"({"type":"chat"})");
  EXPECT_EQ(relay.ws_upgrade(1).target, "/v1/ws?token=b&client_ver=0.2.25");
  a->close(beast::websocket::close_code::normal);
  b->close(beast::websocket::close_code::normal);
}

TEST(HttpClient, RefusesPlainHttpToAHostThatIsNotLoopback) {
  Runtime rt({1, 1});
  auto ex = exchange(rt, {}, {"GET", "http://relay.example.com/v1/x", {}, {}});
  ASSERT_FALSE(ex.status.has_value());
  EXPECT_EQ(ex.status.error().to_string(),
            "builder error: refusing plain http:// to relay.example.com: a token or password must not cross a network "
            "in clear text");
}

}  // namespace
}  // namespace talvo
