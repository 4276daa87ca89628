/*
 * Runs one WebSocket connection over a plain or a TLS stream. A connect checks the URL, looks up
 * the host, stores the stream in a variant and then opens it layer by layer: TCP, TLS where asked
 * for, and the WebSocket upgrade. Each later call picks its branch by the stream the variant holds
 * and turns Beast's error codes into result values. The abort flag, the resolver and the variant
 * are shared between a suspended connect and abort(), with no lock, so all calls must stay on one
 * strand.
 */
#include "client/runtime/ws_client.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "client/runtime/awaiting.hpp"
#include "client/runtime/loopback.hpp"
#include "client/runtime/url_target.hpp"

namespace talvo {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

std::expected<UrlTarget, std::string> parse_ws_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected("invalid WebSocket URL");
  return url_target(*parsed, "wss", "ws");
}

// What prepare throws, made up front: building one (its text) when memory
// has run out would throw bad_alloc instead, out of the stream's handler,
// and end the program. A copy shares the text.
const std::length_error kMessageTooBig("message too big");
// Also a length_error, because that is the type Beast catches around prepare and turns into
// buffer_overflow; a bad_alloc would pass through it.
const std::length_error kNoRoom("out of memory");

constexpr const char* kAbandoned = "connection attempt abandoned";

// A message's bytes, read straight into the text handed to the caller (no
// copy of the whole message after the read). Room the stream cannot get
// fails the read as an oversized message does, with an error code: an
// exception would leave the stream's handler and end the worker thread.
class MessageBuffer {
 public:
  using const_buffers_type = asio::const_buffer;
  using mutable_buffers_type = asio::mutable_buffer;

  // The text is held by reference and must outlive the buffer. It is expected to be empty, since
  // size_ starts at 0.
  MessageBuffer(std::string& text, std::size_t limit) : text_(text), limit_(limit) {}

  std::size_t size() const { return size_; }
  std::size_t max_size() const { return limit_; }
  std::size_t capacity() const { return text_.capacity(); }
  const_buffers_type data() const { return {text_.data(), size_}; }
  mutable_buffers_type prepare(std::size_t n) {
    // Written as a subtraction so that a huge n cannot overflow a sum; size_ never exceeds limit_.
    // With a limit of 100 and 60 bytes held, 40 more pass and 41 throw.
    if (n > limit_ - size_) throw kMessageTooBig;
    try {
      // The stream asks for the rest of a frame each time it reads a part
      // of it: the text keeps its prepared length, so the bytes are cleared
      // once, not once per part.
      if (text_.size() < size_ + n) text_.resize(size_ + n);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
      throw kNoRoom;
    }
    return {text_.data() + size_, n};
  }
  // Only prepared bytes can become part of the message, so a larger n is cut to what the text has
  // room for.
  void commit(std::size_t n) { size_ += std::min(n, text_.size() - size_); }
  void consume(std::size_t n) {
    n = std::min(n, size_);
    text_.erase(0, n);
    size_ -= n;
  }
  // The text holds the message and nothing after it.
  void finish() { text_.resize(size_); }
  // Tells a failed allocation from an oversized message: both reach the reader as the same error
  // code.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  std::string& text_;
  std::size_t limit_;
  std::size_t size_ = 0;
  bool out_of_memory_ = false;
};

}  // namespace

// The connection's state, kept out of the header along with the Beast and OpenSSL types.
struct WsClient::Impl {
  asio::any_io_executor executor;
  Settings settings;
  ssl::context tls{ssl::context::tls_client};
  // Holds a value only during a lookup, so that abort() can end the lookup by destroying it.
  std::optional<tcp::resolver> resolver;
  // Never goes back to false: a client once aborted refuses every later connect.
  bool aborted = false;
  // Empty until connect has resolved the host. The stream stays here after a failed connect too,
  // so a value does not mean the connection is open.
  std::variant<std::monostate, std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;

  // Beast applies handshake_timeout to the closing handshake as well as the opening one, which is
  // why close() can reuse this. With no idle timeout, a silent connection is left open.
  static websocket::stream_base::timeout timeouts(std::chrono::steady_clock::duration handshake) {
    websocket::stream_base::timeout t{};
    t.handshake_timeout = handshake;
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    return t;
  }

  template <class Ws>
  void configure(Ws& s) {
    s.read_message_max(settings.message_limit);
    // The caller bounds the connect; the close gets its own limit (close()).
    s.set_option(timeouts(websocket::stream_base::none()));
    // The standard WebSocket headers only: no client name goes out.
    s.set_option(websocket::stream_base::decorator([](websocket::request_type& req) { req.erase(http::field::user_agent); }));
  }
};

WsClient::WsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsClient::~WsClient() = default;

std::shared_ptr<WsClient> WsClient::create(asio::any_io_executor executor, Settings settings) {
  auto impl = std::make_unique<Impl>();
  impl->executor = std::move(executor);
  impl->settings = settings;
  return std::shared_ptr<WsClient>(new WsClient(std::move(impl)));
}

asio::awaitable<std::optional<WsConnectFailure>> WsClient::connect(std::string url) {
  Impl& im = *impl_;
  // For failures without an HTTP answer: the status stays empty.
  auto fail = [](std::string text) { return std::optional<WsConnectFailure>(WsConnectFailure{std::nullopt, std::move(text)}); };
  auto target = parse_ws_target(url);
  if (!target) co_return fail(target.error());
  // Checked before the lookup, so a refused host causes no network traffic, not even a DNS query.
  if (!target->tls && !is_loopback_host(target->host)) co_return fail(cleartext_refusal("ws", target->host));

  if (im.aborted) co_return fail(kAbandoned);
  im.resolver.emplace(im.executor);
  auto [rec, endpoints] = co_await im.resolver->async_resolve(target->host, target->port, kAsTuple);
  // A lookup that had finished when the attempt was abandoned still
  // answers; no socket may be opened after the abort.
  im.resolver.reset();
  if (im.aborted) co_return fail(kAbandoned);
  // Comes after the abort check, so an abandoned lookup reports the abandonment and not its own
  // cancellation error.
  if (rec) co_return fail(rec.message());

  websocket::response_type response;
  beast::error_code ec;
  if (!target->tls) {
    // The stream goes into the variant before the first wait on it; otherwise abort() could not
    // reach the socket while it connects.
    auto& s = *std::get<std::unique_ptr<PlainWs>>(im.ws = std::make_unique<PlainWs>(im.executor));
    im.configure(s);
    // Tries the resolved endpoints in turn until one accepts.
    std::tie(ec, std::ignore) = co_await beast::get_lowest_layer(s).async_connect(endpoints, kAsTuple);
    if (ec) co_return fail(ec.message());
    std::tie(ec) = co_await s.async_handshake(response, target->host_field, target->path, kAsTuple);
  } else {
    try {
      // Leaves TLS 1.2 as the lowest version accepted. These context calls throw on failure, and
      // the catch turns that into an ordinary connect failure.
      im.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
      im.tls.set_default_verify_paths();
      im.tls.set_verify_mode(ssl::verify_peer);
    } catch (const std::exception& e) {
      co_return fail(fmt::format("TLS setup failed: {}", e.what()));
    }
    auto& s = *std::get<std::unique_ptr<TlsWs>>(im.ws = std::make_unique<TlsWs>(im.executor, im.tls));
    im.configure(s);
    // The server name travels in the first TLS message, so it must be set before the handshake.
    // SNI carries host names only, so an IP address skips this step.
    if (!target->host_is_ip && !SSL_set_tlsext_host_name(s.next_layer().native_handle(), target->host.c_str())) {
      co_return fail("could not set the TLS server name");
    }
    // verify_peer alone checks the certificate chain; this callback also ties the certificate to
    // the host asked for, be it a name or an address.
    s.next_layer().set_verify_callback(ssl::host_name_verification(target->host));
    std::tie(ec, std::ignore) = co_await beast::get_lowest_layer(s).async_connect(endpoints, kAsTuple);
    if (ec) co_return fail(ec.message());
    std::tie(ec) = co_await s.next_layer().async_handshake(ssl::stream_base::client, kAsTuple);
    if (ec) co_return fail(ec.message());
    std::tie(ec) = co_await s.async_handshake(response, target->host_field, target->path, kAsTuple);
  }
  // The server answered, but not with a switch to WebSocket. This is the one failure that carries
  // a status: a 401 answer gives http_status 401.
  if (ec == websocket::error::upgrade_declined) {
    const u16 status = static_cast<u16>(response.result_int());
    co_return std::optional<WsConnectFailure>(
        WsConnectFailure{status, fmt::format("WebSocket upgrade refused: HTTP {}", status)});
  }
  if (ec) co_return fail(ec.message());
  co_return std::nullopt;
}

// The stream object stays in the variant after its socket is closed, because suspended operations
// still refer to it and have yet to finish with their errors.
void WsClient::abort() noexcept {
  Impl& im = *impl_;
  im.aborted = true;
  beast::error_code ignored;
  if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&im.ws)) {
    beast::get_lowest_layer(**p).socket().close(ignored);
  } else if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&im.ws)) {
    beast::get_lowest_layer(**t).socket().close(ignored);
  }
  // Dropping the resolver abandons a lookup in progress as cancel() would,
  // without cancel()'s allocation.
  im.resolver.reset();
}

asio::awaitable<WsIncoming> WsClient::read() {
  Impl& im = *impl_;
  if (std::holds_alternative<std::monostate>(im.ws)) co_return WsIncoming{WsIncoming::Kind::Failed, "not connected"};
  WsIncoming in;
  // The buffer writes straight into in.data; both live in this coroutine's frame for the whole
  // read.
  MessageBuffer buffer(in.data, im.settings.message_limit);
  beast::error_code ec;
  bool text = false;
  if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&im.ws)) {
    std::tie(ec, std::ignore) = co_await (*p)->async_read(buffer, kAsTuple);
    text = (*p)->got_text();
  } else {
    auto& s = *std::get<std::unique_ptr<TlsWs>>(im.ws);
    std::tie(ec, std::ignore) = co_await s.async_read(buffer, kAsTuple);
    text = s.got_text();
  }
  if (!ec) {
    // The text may be longer than the message, as prepare can ask for more than commit confirms.
    // Without this cut the caller would see trailing zero bytes.
    buffer.finish();
    in.kind = text ? WsIncoming::Kind::Text : WsIncoming::Kind::Binary;
    co_return std::move(in);
  }
  // A partial message is not handed out. Its memory is given up first, which leaves room for the
  // error text built below.
  in.data.clear();
  in.data.shrink_to_fit();
  if (ec == websocket::error::closed) co_return WsIncoming{WsIncoming::Kind::Closed, {}};
  // Must come before the size check: kNoRoom also arrives as buffer_overflow and would be reported
  // as TooBig.
  if (buffer.out_of_memory()) co_return WsIncoming{WsIncoming::Kind::Failed, "out of memory receiving a message"};
  // Two guards share the limit: the stream's own read_message_max gives the first code, and
  // prepare's kMessageTooBig the second.
  if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow) {
    co_return WsIncoming{WsIncoming::Kind::TooBig, {}};
  }
  // Ends without a Close frame: eof is an orderly end of the stream, stream_truncated a TLS stream
  // cut off without its closing alert.
  if (ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == asio::error::connection_reset) {
    co_return WsIncoming{WsIncoming::Kind::Ended, {}};
  }
  co_return WsIncoming{WsIncoming::Kind::Failed, ec.message()};
}

// The bytes are not copied, so the caller must keep them alive until the write has finished. The
// text or binary mode sticks to the stream, so each write sets it anew.
asio::awaitable<Result<void>> WsClient::write_text(std::string_view text) {
  Impl& im = *impl_;
  beast::error_code ec;
  if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&im.ws)) {
    (*p)->text(true);
    std::tie(ec, std::ignore) = co_await (*p)->async_write(asio::buffer(text), kAsTuple);
  } else if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&im.ws)) {
    (*t)->text(true);
    std::tie(ec, std::ignore) = co_await (*t)->async_write(asio::buffer(text), kAsTuple);
  } else {
    co_return std::unexpected(Error("not connected"));
  }
  if (ec) co_return std::unexpected(Error(ec.message()));
  co_return Result<void>{};
}

// Follows the same rules as write_text, lifetime of the data included.
asio::awaitable<Result<void>> WsClient::write_binary(std::string_view data) {
  Impl& im = *impl_;
  beast::error_code ec;
  if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&im.ws)) {
    (*p)->binary(true);
    std::tie(ec, std::ignore) = co_await (*p)->async_write(asio::buffer(data), kAsTuple);
  } else if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&im.ws)) {
    (*t)->binary(true);
    std::tie(ec, std::ignore) = co_await (*t)->async_write(asio::buffer(data), kAsTuple);
  } else {
    co_return std::unexpected(Error("not connected"));
  }
  if (ec) co_return std::unexpected(Error(ec.message()));
  co_return Result<void>{};
}

asio::awaitable<Result<void>> WsClient::ping(std::string_view payload) {
  Impl& im = *impl_;
  // A control frame holds at most 125 bytes: 125 pass and 126 are refused here, before the
  // fixed-size ping_data would throw on them.
  if (payload.size() > websocket::ping_data::static_capacity) co_return std::unexpected(Error("ping payload too long"));
  const websocket::ping_data data(payload.data(), payload.size());
  beast::error_code ec;
  if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&im.ws)) {
    std::tie(ec) = co_await (*p)->async_ping(data, kAsTuple);
  } else if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&im.ws)) {
    std::tie(ec) = co_await (*t)->async_ping(data, kAsTuple);
  } else {
    co_return std::unexpected(Error("not connected"));
  }
  if (ec) co_return std::unexpected(Error(ec.message()));
  co_return Result<void>{};
}

// Without a stream this does nothing.
asio::awaitable<void> WsClient::close() {
  Impl& im = *impl_;
  // A Close frame without payload: no status code.
  const websocket::close_reason no_payload{};
  // Replaces the unlimited timeout set by configure(); with that one still in place, a peer that
  // never answers the Close frame would keep this coroutine suspended.
  const auto limit = Impl::timeouts(im.settings.close_timeout);
  if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&im.ws)) {
    (*p)->set_option(limit);
    co_await (*p)->async_close(no_payload, kAsTuple);
  } else if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&im.ws)) {
    (*t)->set_option(limit);
    co_await (*t)->async_close(no_payload, kAsTuple);
  }
}

}  // namespace talvo
