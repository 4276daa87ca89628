// The test relay's connections over TLS.
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/test_relay_connection.hpp"

namespace talvo::testing {

boost::asio::awaitable<void> TestRelay::Impl::serve_tls(boost::asio::ip::tcp::socket socket) {
  namespace ssl = boost::asio::ssl;
  ssl::stream<boost::asio::ip::tcp::socket> stream(std::move(socket), tls);
  // The completion token hands the error back in a tuple, so a failed handshake ends this
  // connection quietly instead of throwing out of the coroutine.
  auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, relay_detail::kAsTuple);
  if (ec) co_return;
  boost::beast::flat_buffer buffer;
  co_await relay_detail::serve(*this, stream, buffer);
  // The result is dropped, so a peer that has already closed raises nothing here.
  co_await stream.async_shutdown(relay_detail::kAsTuple);
}

}  // namespace talvo::testing
