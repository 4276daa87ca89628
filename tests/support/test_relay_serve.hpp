#pragma once
// The test relay's insides, shared by its translation units: the server
// state (TestRelay::Impl) and the connection handler over any stream. The
// handler is a template over the stream; test_relay_plain.cpp and
// test_relay_tls.cpp each compile it for one stream type, so the two heavy
// instantiations build in parallel.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "support/test_relay.hpp"

namespace talvo::testing {

namespace relay_detail {

inline constexpr auto kAsTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

std::string lower(std::string_view s);

// The value of `key` in the target's query (form-decoded), or nothing.
std::optional<std::string> query_value(std::string_view target, std::string_view key);

// What a test queued for a WebSocket connection.
struct WsOut {
  enum class Kind : u8 { Text, Binary, Ping, Close, Drop };
  Kind kind = Kind::Text;
  std::string data;
};

// One recording WebSocket connection. Fields marked (mutex) are guarded by
// the relay's mutex; `wake` belongs to the relay's io thread.
struct WsHubConn {
  RecordedRequest upgrade;
  std::vector<WsFrame> frames;  // (mutex)
  std::deque<WsOut> out;        // (mutex)
  bool ended = false;           // (mutex)
  std::unique_ptr<boost::asio::steady_timer> wake;
};

}  // namespace relay_detail

struct TestRelay::Impl {
  Options options;
  boost::asio::io_context io{1};
  boost::asio::ssl::context tls{boost::asio::ssl::context::tls_server};
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;
  std::string ca_file;

  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  struct Route {
    std::deque<RelayReply> queued;
    std::optional<RelayReply> last;  // repeats once the queue is used up
  };
  std::map<std::string, Route> routes;
  std::vector<RecordedRequest> requests;
  TestWsHandler ws_handler;  // empty: the recording connections
  WsSettings ws;
  std::vector<std::shared_ptr<relay_detail::WsHubConn>> ws_conns;
  WsRouter ws_router;

  RelayReply next_reply(const std::string& method, const std::string& path);
  void record(RecordedRequest r);
  TestWsHandler websocket_handler() const;
  WsSettings websocket_settings() const;
  // A new recording connection, numbered in accept order.
  std::pair<std::shared_ptr<relay_detail::WsHubConn>, std::size_t> add_ws_conn(RecordedRequest upgrade);
  // (any thread) Queues `out` for connection `conn` and wakes its writer.
  void queue_ws(std::size_t conn, relay_detail::WsOut out);
  // (io thread) Records a received frame; hands text frames to the router.
  void received_ws(relay_detail::WsHubConn& conn, std::size_t index, WsFrame frame);
  void ended_ws(relay_detail::WsHubConn& conn);
  // (mutex held) Recording connections not yet ended.
  std::size_t open_ws_count() const;

  // One accepted connection, served to its end (test_relay_plain.cpp and
  // test_relay_tls.cpp).
  boost::asio::awaitable<void> serve_plain(boost::asio::ip::tcp::socket socket);
  boost::asio::awaitable<void> serve_tls(boost::asio::ip::tcp::socket socket);
};

}  // namespace talvo::testing
