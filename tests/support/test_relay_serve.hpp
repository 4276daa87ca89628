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
#include <boost/asio/use_awaitable.hpp>

#include "support/test_relay.hpp"

namespace talvo::testing {

namespace relay_detail {

inline constexpr auto kAsTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

std::string lower(std::string_view s);

// The echo handler WebSocket upgrades get until a test plugs in its own.
boost::asio::awaitable<void> echo_handler(TestWsConnection& ws);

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
  TestWsHandler ws_handler = relay_detail::echo_handler;

  RelayReply next_reply(const std::string& method, const std::string& path);
  void record(RecordedRequest r);
  TestWsHandler websocket_handler() const;

  // One accepted connection, served to its end (test_relay_plain.cpp and
  // test_relay_tls.cpp).
  boost::asio::awaitable<void> serve_plain(boost::asio::ip::tcp::socket socket);
  boost::asio::awaitable<void> serve_tls(boost::asio::ip::tcp::socket socket);
};

}  // namespace talvo::testing
