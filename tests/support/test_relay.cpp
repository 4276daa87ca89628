// Index
//   [SECTION] Replies and records
//   [SECTION] Server state and the accept loop
//   [SECTION] TestRelay
//
// The connections themselves are served in test_relay_plain.cpp and
// test_relay_tls.cpp (see test_relay_serve.hpp).
#include "support/test_relay.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "base/ascii.hpp"
#include "support/test_certs.hpp"
#include "support/test_relay_serve.hpp"

namespace talvo::testing {
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using relay_detail::lower;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string relay_detail::lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Gives the decoded value of the first pair whose decoded key matches. For "/a?x=1%202&y", "x"
// gives "1 2" and "y", which has no '=', gives an empty string; a key that is not there gives
// nullopt.
std::optional<std::string> relay_detail::query_value(std::string_view target, std::string_view key) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  auto decode = [&](std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      // A '%' without two hex digits after it falls through to the last branch and is kept as it
      // is.
      if (in[i] == '+') {
        out += ' ';
      } else if (in[i] == '%' && i + 2 < in.size() + 0 && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
        out += static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
        // Skips the two digits; the loop's own step then moves past the '%'.
        i += 2;
      } else {
        out += in[i];
      }
    }
    return out;
  };
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    // Without another '&', amp is npos and substr takes the whole rest; the key below is cut in
    // the same way when there is no '='.
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (decode(pair.substr(0, eq)) == key) {
      return eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return std::nullopt;
}

// [SECTION] Replies and records

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // Only the asked name is lowered. Stored names are compared as they are, so a header must have
  // been recorded in lower case to be found; of repeated headers the first wins.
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
RelayReply RelayReply::trickle(u16 status, std::string body, std::size_t pieces, std::chrono::milliseconds every) {
  RelayReply r = json(status, std::move(body));
  r.mode = Mode::Trickle;
  // At least one piece, so a caller passing 0 still gets a body that is sent in some number of
  // parts.
  r.pieces = std::max<std::size_t>(pieces, 1);
  r.every = every;
  return r;
}
RelayReply RelayReply::close_without_reply() {
  RelayReply r;
  r.mode = Mode::CloseWithoutReply;
  return r;
}

// [SECTION] Server state and the accept loop

RelayReply TestRelay::Impl::next_reply(const std::string& method, const std::string& path) {
  // Each request takes the next queued reply, and once the queue is empty the last one repeats:
  // with 503 then 200 queued, requests get 503, 200, 200 and so on. A reply queued later takes
  // over at the next request. Reading last is valid because reply() creates a route together with
  // its first queued reply, which is moved into last here before the first read.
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

// The notification comes after the lock is released, so a woken test does not at once block on the
// mutex. All waiters are woken because they share one condition variable while waiting for
// different things.
void TestRelay::Impl::record(RecordedRequest r) {
  {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }
  recorded.notify_all();
}

// Returns a copy, so the caller can run the handler without holding the mutex, and a later
// on_websocket does not change it underneath.
TestWsHandler TestRelay::Impl::websocket_handler() const {
  std::lock_guard lock(mutex);
  return ws_handler;
}

WsSettings TestRelay::Impl::websocket_settings() const {
  std::lock_guard lock(mutex);
  return ws;
}

std::pair<std::shared_ptr<relay_detail::WsHubConn>, std::size_t> TestRelay::Impl::add_ws_conn(RecordedRequest upgrade) {
  auto conn = std::make_shared<relay_detail::WsHubConn>();
  conn->upgrade = std::move(upgrade);
  // The timer is set never to expire by itself; it serves as a wake-up signal, which queue_ws
  // gives by cancelling it.
  conn->wake = std::make_unique<asio::steady_timer>(io, asio::steady_timer::time_point::max());
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex);
    // The position in the list is the connection number tests use. ended_ws only sets a flag and
    // leaves the entry in place, so the numbers stay valid.
    index = ws_conns.size();
    ws_conns.push_back(conn);
  }
  recorded.notify_all();
  return {std::move(conn), index};
}

// May be called from a test's thread or the relay's own. Output for an unknown or ended connection
// is dropped without an error.
void TestRelay::Impl::queue_ws(std::size_t conn, relay_detail::WsOut out) {
  std::shared_ptr<relay_detail::WsHubConn> c;
  {
    std::lock_guard lock(mutex);
    if (conn >= ws_conns.size() || ws_conns[conn]->ended) return;
    c = ws_conns[conn];
    c->out.push_back(std::move(out));
  }
  // A timer must not be used from two threads at once, so the cancel is posted to the relay's
  // thread. The item is queued first, so the woken connection finds it, and the captured pointer
  // keeps the connection alive until then.
  asio::post(io, [c] { c->wake->cancel(); });
}

// The router sees a frame before the frame is recorded: a test that waits
// for the frame then finds the router's state already past it. What the
// router sends goes out on this thread after the frame is recorded.
void TestRelay::Impl::received_ws(relay_detail::WsHubConn& conn, std::size_t index, WsFrame frame) {
  // The router is copied under the lock but called after it is released, because it may lock the
  // mutex itself, as the one from forward_to_others does. Frames other than text leave it empty
  // and are just recorded.
  WsRouter router;
  if (frame.kind == WsFrame::Kind::Text) {
    std::lock_guard lock(mutex);
    router = ws_router;
  }
  if (router) {
    for (auto& out : router(index, frame.data)) queue_ws(out.to, {relay_detail::WsOut::Kind::Text, std::move(out.text)});
  }
  {
    std::lock_guard lock(mutex);
    conn.frames.push_back(std::move(frame));
  }
  recorded.notify_all();
}

// Takes no lock: the caller must hold the mutex, as ws_open_count and the wait in
// wait_for_ws_open_at_most do.
std::size_t TestRelay::Impl::open_ws_count() const {
  return static_cast<std::size_t>(
      std::count_if(ws_conns.begin(), ws_conns.end(), [](const auto& c) { return !c->ended; }));
}

// From here on queue_ws drops output for this connection. The frames and the upgrade request stay
// readable.
void TestRelay::Impl::ended_ws(relay_detail::WsHubConn& conn) {
  {
    std::lock_guard lock(mutex);
    conn.ended = true;
  }
  recorded.notify_all();
}

namespace {

// Each connection is served by its own coroutine, so a reply that stalls on purpose does not hold
// up later connections. Any accept error ends the loop.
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

// The socket is listening before the constructor returns, so a client may connect at once, even if
// the relay's thread has not yet reached its first accept.
TestRelay::TestRelay(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    const TestCertificates certs =
        make_test_certificates(impl_->options.cert_host, impl_->options.cert_loopback_ip);
    impl_->tls.use_certificate_chain(asio::buffer(certs.server_cert_pem));
    impl_->tls.use_private_key(asio::buffer(certs.server_key_pem), ssl::context::pem);
    // mkstemp fills in the X's in place and creates the file, so tmpl then holds the real path.
    // The authority's certificate goes to a file because clients are pointed to it by path.
    char tmpl[] = "/tmp/talvo-test-ca-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    impl_->ca_file = tmpl;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(impl_->ca_file, std::ios::binary) << certs.ca_cert_pem;
  }
  // Port 0 lets the system pick a free port, so relays can run side by side; port() reads the
  // choice back.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // The loop is spawned before the thread starts, because run() returns at once when the context
  // has no work.
  asio::co_spawn(impl_->io, accept_loop(*impl_), asio::detached);
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

TestRelay::~TestRelay() {
  // Stopping does not wait for stalled or open connections. The join must come before Impl is
  // destroyed, as the thread uses its members.
  impl_->io.stop();
  impl_->thread.join();
  if (!impl_->ca_file.empty()) std::filesystem::remove(impl_->ca_file);
}

u16 TestRelay::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestRelay::base_url() const {
  // The TLS address uses a host name, so a client that checks names needs "localhost" in the
  // certificate; the plain one goes straight to the address the relay is bound to.
  return impl_->options.tls ? fmt::format("https://localhost:{}", port()) : fmt::format("http://127.0.0.1:{}", port());
}

// Replies for one route queue up in call order rather than replace each other; next_reply tells
// how they are used up.
void TestRelay::reply(std::string method, std::string path, RelayReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[method + " " + path].queued.push_back(std::move(reply));
}

void TestRelay::on_websocket(TestWsHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->ws_handler = std::move(handler);
}

// [SECTION] WebSocket side

void TestRelay::ws_settings(WsSettings settings) {
  std::lock_guard lock(impl_->mutex);
  impl_->ws = std::move(settings);
}

// Counts ended connections too; ws_open_count leaves them out.
std::size_t TestRelay::ws_connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ws_conns.size();
}

bool TestRelay::wait_for_ws_connections(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // The condition is checked before waiting, so this returns at once if it already holds; false
  // means the time ran out first.
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->ws_conns.size() >= n; });
}

RecordedRequest TestRelay::ws_upgrade(std::size_t conn) const {
  std::lock_guard lock(impl_->mutex);
  // Throws std::out_of_range for a connection that has not arrived, so wait with
  // wait_for_ws_connections first.
  return impl_->ws_conns.at(conn)->upgrade;
}

// Like the other sends, returns once the item is queued; the relay's thread does the sending
// later.
void TestRelay::ws_send_text(std::size_t conn, std::string text) {
  impl_->queue_ws(conn, {relay_detail::WsOut::Kind::Text, std::move(text)});
}
void TestRelay::ws_send_binary(std::size_t conn, std::string data) {
  impl_->queue_ws(conn, {relay_detail::WsOut::Kind::Binary, std::move(data)});
}
void TestRelay::ws_send_ping(std::size_t conn, std::string payload) {
  impl_->queue_ws(conn, {relay_detail::WsOut::Kind::Ping, std::move(payload)});
}
void TestRelay::ws_send_close(std::size_t conn) { impl_->queue_ws(conn, {relay_detail::WsOut::Kind::Close, {}}); }
void TestRelay::ws_drop(std::size_t conn) { impl_->queue_ws(conn, {relay_detail::WsOut::Kind::Drop, {}}); }

std::vector<WsFrame> TestRelay::ws_frames(std::size_t conn) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ws_conns.at(conn)->frames;
}

bool TestRelay::wait_for_ws_frames(std::size_t conn, std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded.wait_for(lock, timeout, [&] {
    // The bounds check lets a test wait on a connection that has not arrived yet, where ws_frames
    // would throw.
    return conn < impl_->ws_conns.size() && impl_->ws_conns[conn]->frames.size() >= n;
  });
}

bool TestRelay::ws_ended(std::size_t conn) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->ws_conns.at(conn)->ended;
}

bool TestRelay::wait_for_ws_end(std::size_t conn, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded.wait_for(lock, timeout, [&] {
    return conn < impl_->ws_conns.size() && impl_->ws_conns[conn]->ended;
  });
}

std::size_t TestRelay::ws_open_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open_ws_count();
}

bool TestRelay::wait_for_ws_open_at_most(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // Holds at once when no connection has been opened yet, so a test that waits for connections to
  // close must first wait for them to open.
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->open_ws_count() <= n; });
}

// An empty router turns routing off, since received_ws checks for one before the call.
void TestRelay::ws_route(WsRouter router) {
  std::lock_guard lock(impl_->mutex);
  impl_->ws_router = std::move(router);
}

// The router holds a plain pointer to the relay's state, so it must not be called after the relay
// is gone. With connections 0, 1 and 2 where 1 has ended, a text from 0 goes to 2 alone. queue_ws
// checks again, as a connection can end in between.
WsRouter TestRelay::forward_to_others() const {
  Impl* impl = impl_.get();
  return [impl](std::size_t from, const std::string& text) {
    std::vector<WsOutbound> out;
    std::lock_guard lock(impl->mutex);
    for (std::size_t c = 0; c < impl->ws_conns.size(); ++c) {
      if (c != from && !impl->ws_conns[c]->ended) out.push_back({c, text});
    }
    return out;
  };
}

std::vector<RecordedRequest> TestRelay::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<RecordedRequest> TestRelay::http_requests() const {
  std::vector<RecordedRequest> out;
  // requests() returns a copy, so moving entries out of it leaves the relay's own record whole.
  for (RecordedRequest& r : requests()) {
    const std::optional<std::string> upgrade = r.header("upgrade");
    // The value is compared without regard to case, as clients may write "WebSocket"; an upgrade
    // to anything else counts as plain HTTP.
    if (!upgrade || !ascii_ieq(*upgrade, "websocket")) out.push_back(std::move(r));
  }
  return out;
}

std::size_t TestRelay::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

bool TestRelay::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

// Empty when the relay runs without TLS.
const std::string& TestRelay::ca_cert_file() const { return impl_->ca_file; }

std::string TestRelay::refused_base_url() {
  // Bind a port, then let it go: nothing listens there afterwards.
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const u16 port = a.local_endpoint().port();
  a.close();
  return fmt::format("http://127.0.0.1:{}", port);
}

// Changes the environment of the whole process, so the guard must exist before the client loads
// its default certificates, and nested guards must end in reverse order.
ScopedCaFile::ScopedCaFile(const std::string& path) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. A
  // variable that was unset is told apart from an empty one, so the destructor can remove it
  // again.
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
