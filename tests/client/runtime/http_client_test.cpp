// The HTTP client against the test relay: exact requests, statuses, body
// cap, deadlines, transport failures, and TLS with a test CA.
#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/run_task.hpp"
#include "support/test_relay.hpp"
#include "client/runtime/http_client.hpp"

namespace talvo {
namespace {

using testing::RelayReply;
using testing::run_task;
using testing::TestRelay;
namespace asio = boost::asio;
using std::chrono::milliseconds;

struct Exchange {
  Result<u16> status = make_error("not sent");
  Result<std::string> body = make_error("not read");
};

Exchange exchange(Runtime& rt, HttpClientSettings settings, HttpRequest req) {
  return run_task(rt, [](HttpClientSettings s, HttpRequest r) -> asio::awaitable<Exchange> {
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
  }(settings, std::move(req)));
}

HttpClientSettings quick() { return HttpClientSettings{milliseconds(500), milliseconds(700), kHttpBodyLimit}; }

TEST(HttpClient, SendsTheRequestAsGivenAndReadsTheAnswer) {
  Runtime rt;
  TestRelay relay;
  relay.reply("POST", "/v1/x", RelayReply::json(201, "{\"ok\":true}"));
  const std::string body = "{\"a\":\"\xc3\xa9\\n\"}";
  auto ex = exchange(rt, quick(),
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
  auto first = exchange(rt, quick(), {"GET", relay.base_url() + "/a", {}, {}});
  EXPECT_EQ(first.status.value(), 503);
  EXPECT_EQ(first.body.value(), "  down \xff\n");
  auto second = exchange(rt, quick(), {"GET", relay.base_url() + "/a", {}, {}});
  EXPECT_EQ(second.status.value(), 302);  // redirects are not followed
}

TEST(HttpClient, CapsTheBody) {
  Runtime rt;
  TestRelay relay;
  relay.reply("GET", "/big", RelayReply::text(200, std::string(2048, 'x')));
  auto ex = exchange(rt, HttpClientSettings{milliseconds(500), milliseconds(2000), 1024},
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
    r.delay = milliseconds(1500);
    return r;
  }());
  const std::string refused = TestRelay::refused_base_url() + "/x";
  for (const std::string& url : {refused, relay.base_url() + "/stall", relay.base_url() + "/close",
                                 relay.base_url() + "/late"}) {
    auto ex = exchange(rt, quick(), {"GET", url, {}, {}});
    ASSERT_FALSE(ex.status.has_value()) << url;
    EXPECT_EQ(ex.status.error().chain().front(), "error sending request for url (" + url + ")") << url;
    EXPECT_EQ(ex.status.error().chain().size(), 2u) << url;
  }
}

TEST(HttpClient, TheRequestDeadlineCoversTheBody) {
  Runtime rt;
  TestRelay relay;
  relay.reply("GET", "/slow-body", RelayReply::stall_in_body(200, "{\"partial\":"));
  const auto start = std::chrono::steady_clock::now();
  auto ex = exchange(rt, quick(), {"GET", relay.base_url() + "/slow-body", {}, {}});
  EXPECT_EQ(ex.status.value(), 200);
  ASSERT_FALSE(ex.body.has_value());
  EXPECT_EQ(ex.body.error().chain().front(), "request or response body error");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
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
    auto ex = exchange(rt, quick(), c.req);
    ASSERT_FALSE(ex.status.has_value()) << c.req.url;
    EXPECT_EQ(ex.status.error().chain().front(), "builder error") << c.req.url;
  }
}

TEST(HttpClientTls, TrustsTheTestCaThroughSslCertFile) {
  Runtime rt;
  TestRelay relay(TestRelay::Options{.tls = true});
  testing::ScopedCaFile trust(relay.ca_cert_file());
  relay.reply("GET", "/v1/auth/me", RelayReply::json(200, "{\"tls\":1}"));
  auto ex = exchange(rt, quick(), {"GET", relay.base_url() + "/v1/auth/me", {}, {}});
  ASSERT_TRUE(ex.status.has_value()) << ex.status.error().to_string();
  EXPECT_EQ(ex.body.value(), "{\"tls\":1}");
  // The address form is verified against the certificate's IP entry.
  auto by_ip = exchange(rt, quick(), {"GET", "https://127.0.0.1:" + std::to_string(relay.port()) + "/v1/auth/me", {}, {}});
  EXPECT_TRUE(by_ip.status.has_value());
}

TEST(HttpClientTls, RefusesAnUntrustedCaOrAnotherHostName) {
  Runtime rt;
  {
    TestRelay untrusted(TestRelay::Options{.tls = true});
    auto ex = exchange(rt, quick(), {"GET", untrusted.base_url() + "/x", {}, {}});
    ASSERT_FALSE(ex.status.has_value());
    EXPECT_EQ(untrusted.request_count(), 0u);
  }
  TestRelay other(TestRelay::Options{.tls = true, .cert_host = "other.example", .cert_loopback_ip = false});
  testing::ScopedCaFile trust(other.ca_cert_file());
  other.reply("GET", "/x", RelayReply::json(200, "{}"));
  for (const std::string& url : {other.base_url() + "/x", "https://127.0.0.1:" + std::to_string(other.port()) + "/x"}) {
    auto ex = exchange(rt, quick(), {"GET", url, {}, {}});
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
  ASSERT_TRUE(relay.wait_for_ws_connections(2, milliseconds(5000)));
  a->write(asio::buffer(std::string(R"({"type":"chat"})")));
  beast::flat_buffer buf;
  b->read(buf);
  EXPECT_EQ(beast::buffers_to_string(buf.data()), R"({"type":"chat"})");
  ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, milliseconds(5000)));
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
