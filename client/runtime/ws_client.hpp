#pragma once
// WebSocket client over plain TCP or TLS (Boost.Beast over OpenSSL), with
// the same TLS rules as the HTTP client: the system CA store (SSL_CERT_FILE
// honoured), SNI, and the host name or address checked against the
// certificate. Plain ws:// is refused for any host but a loopback address.
//
// One client is one connection attempt and, when it succeeds, one
// connection. All calls run on one strand: at most one read, and one write
// (text, ping or close) at a time. Pings from the peer are answered with a
// Pong carrying their payload while a read is pending.
//
//   auto ws = WsClient::create(co_await asio::this_coro::executor, {});
//   if (auto failed = co_await ws->connect(url)) { ... failed->http_status ... }
//   co_await ws->write_text(R"({"type":"who"})");
//   WsIncoming in = co_await ws->read();
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "base/types.hpp"
#include "client/runtime/http_client.hpp"

namespace talvo {

// The largest message read; a larger one ends the connection. The same cap
// as HTTP bodies: a hostile relay must not exhaust memory.
inline constexpr std::size_t kWsMessageLimit = kHttpBodyLimit;

struct WsConnectFailure {
  std::optional<u16> http_status;  // the relay answered the upgrade with this status
  std::string text;                // one line; never holds the URL
};

struct WsIncoming {
  enum class Kind : u8 {
    Text,
    Binary,
    Closed,  // the peer sent a Close frame
    Ended,   // the stream ended without a Close frame
    TooBig,  // a message above the cap; the connection is finished
    Failed,  // any other error; `data` holds its text
  };
  Kind kind = Kind::Failed;
  std::string data;
};

class WsClient {
 public:
  struct Settings {
    std::size_t message_limit = kWsMessageLimit;
    // How long a Close handshake may take before the socket is dropped.
    std::chrono::milliseconds close_timeout{5000};
  };

  static std::shared_ptr<WsClient> create(boost::asio::any_io_executor executor, Settings settings);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Resolves, connects, shakes hands (TLS for wss) and upgrades. Nothing on
  // success. The upgrade request carries the standard WebSocket headers only.
  boost::asio::awaitable<std::optional<WsConnectFailure>> connect(std::string url);
  // Abandons a connect in progress, or drops the connection: pending
  // operations finish with an error, and a connect not yet past its name
  // lookup fails when the lookup returns. No Close frame is sent. The socket
  // is closed first, and nothing here allocates or throws: a connection's
  // way out must not fail when memory has run out.
  void abort() noexcept;

  boost::asio::awaitable<WsIncoming> read();
  boost::asio::awaitable<Result<void>> write_text(std::string_view text);
  boost::asio::awaitable<Result<void>> write_binary(std::string_view data);
  boost::asio::awaitable<Result<void>> ping(std::string_view payload);  // at most 125 bytes
  // Sends a Close frame without payload and waits (up to the close timeout)
  // for the peer's; errors are ignored.
  boost::asio::awaitable<void> close();

  struct Impl;

 private:
  explicit WsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace talvo
