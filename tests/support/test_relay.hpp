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
  };
  u16 status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the head
  Mode mode = Mode::Normal;

  static RelayReply json(u16 status, std::string body);
  static RelayReply text(u16 status, std::string body);
  static RelayReply stall_before_head();
  static RelayReply stall_in_body(u16 status, std::string first_part);
  static RelayReply close_without_reply();
};

// One accepted WebSocket connection, as the relay side sees it.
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
  // Answers WebSocket upgrades (any path) with `handler`; echo by default.
  void on_websocket(TestWsHandler handler);

  std::vector<RecordedRequest> requests() const;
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
