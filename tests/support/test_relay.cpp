// Index
//   [SECTION] Replies and records
//   [SECTION] Server state and the accept loop
//   [SECTION] TestRelay
//
// The connections themselves are served in test_relay_plain.cpp and
// test_relay_tls.cpp (see test_relay_serve.hpp).
#include "support/test_relay.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <fmt/format.h>

#include "support/test_certs.hpp"
#include "support/test_relay_serve.hpp"

namespace talvo::testing {
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using relay_detail::lower;

std::string relay_detail::lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

asio::awaitable<void> relay_detail::echo_handler(TestWsConnection& ws) {
  while (auto text = co_await ws.read_text()) {
    if (!co_await ws.write_text(std::move(*text))) break;
  }
}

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

// [SECTION] Server state and the accept loop

RelayReply TestRelay::Impl::next_reply(const std::string& method, const std::string& path) {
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

void TestRelay::Impl::record(RecordedRequest r) {
  {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }
  recorded.notify_all();
}

TestWsHandler TestRelay::Impl::websocket_handler() const {
  std::lock_guard lock(mutex);
  return ws_handler;
}

namespace {

asio::awaitable<void> accept_loop(TestRelay::Impl& relay) {
  for (;;) {
    auto [ec, socket] = co_await relay.acceptor.async_accept(relay_detail::kAsTuple);
    if (ec) co_return;
    if (relay.options.tls) {
      asio::co_spawn(relay.io, relay.serve_tls(std::move(socket)), asio::detached);
    } else {
      asio::co_spawn(relay.io, relay.serve_plain(std::move(socket)), asio::detached);
    }
  }
}

}  // namespace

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
  asio::co_spawn(impl_->io, accept_loop(*impl_), asio::detached);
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
