// Index
//   [SECTION] Replies and records
//   [SECTION] WebSocket connections
//   [SECTION] Server: accept loop, one coroutine per connection
//   [SECTION] TestRelay
#include "support/test_relay.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>

#include "support/test_certs.hpp"

namespace talvo::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// [SECTION] Replies and records

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const std::string key = lower(name);
  for (const auto& [k, v] : headers) {
    if (k == key) return v;
  }
  return std::nullopt;
}

RelayReply RelayReply::json(u16 status, std::string body) {
  RelayReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = {{"Content-Type", "application/json"}};
  return r;
}
RelayReply RelayReply::text(u16 status, std::string body) {
  RelayReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers = {{"Content-Type", "text/plain"}};
  return r;
}
RelayReply RelayReply::stall_before_head() {
  RelayReply r;
  r.mode = Mode::StallBeforeHead;
  return r;
}
RelayReply RelayReply::stall_in_body(u16 status, std::string first_part) {
  RelayReply r = json(status, std::move(first_part));
  r.mode = Mode::StallInBody;
  return r;
}
RelayReply RelayReply::close_without_reply() {
  RelayReply r;
  r.mode = Mode::CloseWithoutReply;
  return r;
}

// [SECTION] WebSocket connections

namespace {

template <class Next>
class WsConnection final : public TestWsConnection {
 public:
  WsConnection(Next next, RecordedRequest upgrade) : ws_(std::forward<Next>(next)), upgrade_(std::move(upgrade)) {}

  asio::awaitable<bool> accept(http::request<http::string_body> req) {
    auto [ec] = co_await ws_.async_accept(req, kAsTuple);
    co_return !ec;
  }
  const RecordedRequest& upgrade_request() const override { return upgrade_; }
  asio::awaitable<std::optional<std::string>> read_text() override {
    beast::flat_buffer buf;
    auto [ec, n] = co_await ws_.async_read(buf, kAsTuple);
    if (ec) co_return std::nullopt;
    co_return beast::buffers_to_string(buf.data());
  }
  asio::awaitable<bool> write_text(std::string text) override {
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(text), kAsTuple);
    co_return !ec;
  }
  asio::awaitable<void> close() override { co_await ws_.async_close(websocket::close_code::normal, kAsTuple); }

 private:
  websocket::stream<Next> ws_;
  RecordedRequest upgrade_;
};

asio::awaitable<void> echo_handler(TestWsConnection& ws) {
  while (auto text = co_await ws.read_text()) {
    if (!co_await ws.write_text(std::move(*text))) break;
  }
}

}  // namespace

// [SECTION] Server: accept loop, one coroutine per connection

struct TestRelay::Impl {
  Options options;
  asio::io_context io{1};
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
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
  TestWsHandler ws_handler = echo_handler;

  RelayReply next_reply(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = routes.find(method + " " + path);
    if (it == routes.end()) return RelayReply::json(404, R"({"error":"no route"})");
    Route& route = it->second;
    if (!route.queued.empty()) {
      route.last = std::move(route.queued.front());
      route.queued.pop_front();
    }
    return *route.last;
  }

  void record(RecordedRequest r) {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(r));
    }
    recorded.notify_all();
  }

  static asio::awaitable<void> forever() {
    asio::steady_timer t(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    co_await t.async_wait(kAsTuple);
  }

  template <class Stream>
  asio::awaitable<void> write_reply(Stream& stream, const RelayReply& reply) {
    if (reply.delay.count() > 0) {
      asio::steady_timer t(co_await asio::this_coro::executor, reply.delay);
      co_await t.async_wait(kAsTuple);
    }
    switch (reply.mode) {
      case RelayReply::Mode::StallBeforeHead:
        co_await forever();
        co_return;
      case RelayReply::Mode::CloseWithoutReply:
        co_return;
      case RelayReply::Mode::StallInBody: {
        std::string head = fmt::format("HTTP/1.1 {} X\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n",
                                       reply.status, reply.body.size() + 1000);
        head += reply.body;
        co_await asio::async_write(stream, asio::buffer(head), kAsTuple);
        co_await forever();
        co_return;
      }
      case RelayReply::Mode::Normal:
        break;
    }
    http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
    for (const auto& [k, v] : reply.headers) res.set(k, v);
    res.set(http::field::connection, "close");
    res.body() = reply.body;
    res.prepare_payload();
    co_await http::async_write(stream, res, kAsTuple);
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream, beast::flat_buffer& buffer) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, kAsTuple);
    if (ec) co_return;
    auto req = parser.release();
    RecordedRequest rec;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    for (const auto& f : req) rec.headers.emplace_back(lower(f.name_string()), std::string(f.value()));
    rec.body = req.body();
    if (websocket::is_upgrade(req)) {
      record(rec);
      WsConnection<Stream&> ws(stream, std::move(rec));
      // The websocket stream takes the stream by reference; accept, then run.
      if (!co_await ws.accept(std::move(req))) co_return;
      TestWsHandler handler;
      {
        std::lock_guard lock(mutex);
        handler = ws_handler;
      }
      co_await handler(ws);
      co_return;
    }
    std::string path = rec.target.substr(0, rec.target.find('?'));
    const RelayReply reply = next_reply(rec.method, path);
    record(std::move(rec));
    co_await write_reply(stream, reply);
  }

  asio::awaitable<void> connection(tcp::socket socket) {
    beast::flat_buffer buffer;
    if (!options.tls) {
      co_await serve(socket, buffer);
      beast::error_code ec;
      socket.shutdown(tcp::socket::shutdown_both, ec);
      co_return;
    }
    ssl::stream<tcp::socket> stream(std::move(socket), tls);
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, kAsTuple);
    if (ec) co_return;
    co_await serve(stream, buffer);
    co_await stream.async_shutdown(kAsTuple);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kAsTuple);
      if (ec) co_return;
      asio::co_spawn(io, connection(std::move(socket)), asio::detached);
    }
  }
};

// [SECTION] TestRelay

TestRelay::TestRelay() : TestRelay(Options{}) {}

TestRelay::TestRelay(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    const TestCertificates certs =
        make_test_certificates(impl_->options.cert_host, impl_->options.cert_loopback_ip);
    impl_->tls.use_certificate_chain(asio::buffer(certs.server_cert_pem));
    impl_->tls.use_private_key(asio::buffer(certs.server_key_pem), ssl::context::pem);
    char tmpl[] = "/tmp/talvo-test-ca-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    impl_->ca_file = tmpl;
    std::ofstream(impl_->ca_file, std::ios::binary) << certs.ca_cert_pem;
  }
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

TestRelay::~TestRelay() {
  impl_->io.stop();
  impl_->thread.join();
  if (!impl_->ca_file.empty()) std::filesystem::remove(impl_->ca_file);
}

u16 TestRelay::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestRelay::base_url() const {
  return impl_->options.tls ? fmt::format("https://localhost:{}", port()) : fmt::format("http://127.0.0.1:{}", port());
}

void TestRelay::reply(std::string method, std::string path, RelayReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[method + " " + path].queued.push_back(std::move(reply));
}

void TestRelay::on_websocket(TestWsHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->ws_handler = std::move(handler);
}

std::vector<RecordedRequest> TestRelay::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t TestRelay::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

bool TestRelay::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

const std::string& TestRelay::ca_cert_file() const { return impl_->ca_file; }

std::string TestRelay::refused_base_url() {
  // Bind a port, then let it go: nothing listens there afterwards.
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const u16 port = a.local_endpoint().port();
  a.close();
  return fmt::format("http://127.0.0.1:{}", port);
}

ScopedCaFile::ScopedCaFile(const std::string& path) {
  if (const char* v = std::getenv("SSL_CERT_FILE")) previous_ = v;
  ::setenv("SSL_CERT_FILE", path.c_str(), 1);
}

ScopedCaFile::~ScopedCaFile() {
  if (previous_) {
    ::setenv("SSL_CERT_FILE", previous_->c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
}

}  // namespace talvo::testing
