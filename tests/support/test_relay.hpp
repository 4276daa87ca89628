#pragma once
// The test relay: an in-process HTTP and WebSocket server on 127.0.0.1 with a
// random port, plain or TLS (a CA and server certificate made at start-up).
// Answers are scripted per route; every request is recorded with its exact
// body bytes. Unscripted routes answer 404.
//
//   TestRelay relay;
//   relay.reply("POST", "/v1/auth/login", RelayReply::json(200, body));
//   ... client talks to relay.base_url() ...
//   relay.requests()[0].body
//
// WebSocket side (upgrades on the path of WsSettings, "/v1/ws" by default):
// each accepted connection gets a number, 0 first, in accept order. The relay
// records every frame it receives (with the time it arrived) and sends what a
// test queues for a connection, in order:
//
//   TestRelay relay;
//   relay.ws_settings({.reject_token = "revoked"});   // 401 for ?token=revoked
//   ... client connects ...
//   ASSERT_TRUE(relay.wait_for_ws_connections(1, 2s));
//   relay.ws_upgrade(0).target                       // "/v1/ws?token=...&client_ver=..."
//   relay.ws_send_text(0, R"({"type":"pong","seq":7})");
//   relay.ws_send_ping(0, "hi"); relay.ws_send_binary(0, "\x01");
//   relay.wait_for_ws_frames(0, 2, 2s); relay.ws_frames(0)[1].data
//   relay.ws_send_close(0);   // a Close frame;   relay.ws_drop(0): TCP gone, no Close
//
// Relaying between clients: a router sees every text frame a client sends and
// returns what to send where. forward_to_others() passes each text frame on
// unchanged to every other open connection:
//
//   relay.ws_route(relay.forward_to_others());
//   relay.ws_route([](std::size_t from, const std::string& text) {
//     return std::vector<WsOutbound>{{1 - from, rewrite(text)}};
//   });
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/types.hpp"

namespace talvo::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::string body;

  // The first header of that (case-insensitive) name.
  std::optional<std::string> header(std::string_view name) const;
};

struct RelayReply {
  enum class Mode : u8 {
    Normal,
    StallBeforeHead,  // accept the request, never answer
    StallInBody,      // send the head and part of the body, then nothing
    CloseWithoutReply,
    Trickle,          // send the head, then the body in `pieces` pieces, one every `every`
  };
  u16 status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the head
  Mode mode = Mode::Normal;
  std::size_t pieces = 1;              // Trickle only
  std::chrono::milliseconds every{0};  // Trickle only

  static RelayReply json(u16 status, std::string body);
  static RelayReply text(u16 status, std::string body);
  static RelayReply stall_before_head();
  static RelayReply stall_in_body(u16 status, std::string first_part);
  static RelayReply close_without_reply();
  // The whole body, slowly: the last piece goes out no sooner than
  // pieces * every after the head.
  static RelayReply trickle(u16 status, std::string body, std::size_t pieces, std::chrono::milliseconds every);
};

// A frame the relay received on a WebSocket connection.
struct WsFrame {
  enum class Kind : u8 { Text, Binary, Ping, Pong, Close };
  Kind kind = Kind::Text;
  std::string data;  // the message, or the control frame's payload
  std::chrono::steady_clock::time_point at;  // when it arrived
};

struct WsSettings {
  std::string path = "/v1/ws";  // upgrades on any other path answer 404
  std::optional<std::string> reject_token;  // the query token answered with 401
  bool stall_handshake = false;  // read the upgrade request, never answer it
};

// A text frame the router wants sent: to connection `to`.
struct WsOutbound {
  std::size_t to = 0;
  std::string text;
};
// Sees each text frame from connection `from` (after it is recorded).
using WsRouter = std::function<std::vector<WsOutbound>(std::size_t from, const std::string& text)>;

// One accepted WebSocket connection, as the relay side sees it (for tests
// that plug in a whole handler with on_websocket).
class TestWsConnection {
 public:
  virtual ~TestWsConnection() = default;
  virtual const RecordedRequest& upgrade_request() const = 0;
  // The next text frame; nothing once the peer has closed.
  virtual boost::asio::awaitable<std::optional<std::string>> read_text() = 0;
  virtual boost::asio::awaitable<bool> write_text(std::string text) = 0;
  virtual boost::asio::awaitable<void> close() = 0;
};

// Runs one WebSocket connection; the relay session tests plug their own in.
using TestWsHandler = std::function<boost::asio::awaitable<void>(TestWsConnection&)>;

class TestRelay {
 public:
  struct Options {
    bool tls = false;
    // The name the server certificate carries; the base URL uses "localhost".
    std::string cert_host = "localhost";
    bool cert_loopback_ip = true;
  };
  TestRelay();
  explicit TestRelay(Options options);
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  // "http://127.0.0.1:{port}" or "https://localhost:{port}".
  std::string base_url() const;
  u16 port() const;

  // Queues an answer for method and path (query ignored). Answers of a route
  // are used in order; the last one repeats.
  void reply(std::string method, std::string path, RelayReply reply);
  // Runs `handler` on every accepted WebSocket connection instead of the
  // recording connections below (the ws_* calls then see nothing).
  void on_websocket(TestWsHandler handler);

  // [WebSocket side]
  void ws_settings(WsSettings settings);
  // Accepted connections so far (refused and stalled upgrades not counted).
  std::size_t ws_connection_count() const;
  bool wait_for_ws_connections(std::size_t n, std::chrono::milliseconds timeout) const;
  RecordedRequest ws_upgrade(std::size_t conn) const;
  // Sending, in order per connection; ignored once the connection has ended.
  void ws_send_text(std::size_t conn, std::string text);
  void ws_send_binary(std::size_t conn, std::string data);
  void ws_send_ping(std::size_t conn, std::string payload);
  void ws_send_close(std::size_t conn);  // a Close frame (normal closure)
  void ws_drop(std::size_t conn);        // the socket closed with no Close frame
  // Frames received so far on a connection (pings and the client's Close too).
  std::vector<WsFrame> ws_frames(std::size_t conn) const;
  bool wait_for_ws_frames(std::size_t conn, std::size_t n, std::chrono::milliseconds timeout) const;
  // The connection has ended (either side closed it, or it broke).
  bool ws_ended(std::size_t conn) const;
  bool wait_for_ws_end(std::size_t conn, std::chrono::milliseconds timeout) const;
  // Connections accepted and not yet ended: a socket the client has let go
  // of without closing it stays counted here.
  std::size_t ws_open_count() const;
  // Waits (up to `timeout`) until at most `n` connections are open.
  bool wait_for_ws_open_at_most(std::size_t n, std::chrono::milliseconds timeout) const;
  void ws_route(WsRouter router);
  // Passes each text frame on unchanged to every other open connection.
  WsRouter forward_to_others() const;

  std::vector<RecordedRequest> requests() const;
  // The same without the WebSocket upgrades (a signed-in client also opens
  // its relay session).
  std::vector<RecordedRequest> http_requests() const;
  std::size_t request_count() const;
  // Waits (up to `timeout`) until at least `n` requests have been recorded.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  // The PEM file of the test CA (TLS relays only), for SSL_CERT_FILE.
  const std::string& ca_cert_file() const;

  // A base URL on which nothing accepts connections.
  static std::string refused_base_url();

  // The server's state, shared by the relay's own files (test_relay_serve.hpp).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The path of the arena ledger's boards, which the client fetches on its own
// at start-up and on every session change, anonymously and at its own pace.
inline constexpr std::string_view kLedgerBoardsPath = "/v1/hmg/boards";

// The requests but those to `path` (query ignored).
inline std::vector<RecordedRequest> requests_except(std::vector<RecordedRequest> all, std::string_view path) {
  std::erase_if(all, [&](const RecordedRequest& r) { return r.target.substr(0, r.target.find('?')) == path; });
  return all;
}

// Points SSL_CERT_FILE at a file for the guard's lifetime.
class ScopedCaFile {
 public:
  explicit ScopedCaFile(const std::string& path);
  ~ScopedCaFile();
  ScopedCaFile(const ScopedCaFile&) = delete;
  ScopedCaFile& operator=(const ScopedCaFile&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace talvo::testing
