// The test relay's connections over plain TCP.
#include "support/test_relay_connection.hpp"

namespace talvo::testing {

boost::asio::awaitable<void> TestRelay::Impl::serve_plain(boost::asio::ip::tcp::socket socket) {
  boost::beast::flat_buffer buffer;
  co_await relay_detail::serve(*this, socket, buffer);
  boost::beast::error_code ec;
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
}

}  // namespace talvo::testing
