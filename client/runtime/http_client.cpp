/*
 * Performs one HTTP exchange per connection as a coroutine. Sending checks the URL and headers,
 * resolves the name, connects (with a handshake for TLS), writes the request and reads the head;
 * the open stream, the buffer and the half-fed parser then move into the response, where reading
 * the body carries on from them. Deadlines are absolute times set on the lowest TCP layer and must
 * be armed anew before each phase, since the stream keeps the last one set. Network failures come
 * back as error values, not exceptions.
 */
#include "client/runtime/http_client.hpp"

#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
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
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

Error cause_error(std::string_view cause, std::string outer) { return Error(std::string(cause)).wrap(std::move(outer)); }

// Refuses a cleartext URL here, before any name lookup or connection, so nothing of the request
// has left by then.
Result<UrlTarget> parse_http_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected(cause_error(parsed.error().message(), "builder error"));
  auto t = url_target(*parsed, "https", "http");
  if (!t) return std::unexpected(cause_error(t.error(), "builder error"));
  if (!t->tls && !is_loopback_host(t->host)) {
    return std::unexpected(cause_error(cleartext_refusal("http", t->host), "builder error"));
  }
  return std::move(*t);
}

// Why a step bounded by `at` failed. The runtime's threads may run a
// deadline's timer and the operation it ends at once: the operation then
// reports a cancel instead of the timeout. Past the deadline, such a cancel
// is the deadline's.
std::string failure_text(const beast::error_code& ec, const std::optional<Clock::time_point>& at) {
  if (ec == beast::error::timeout) return "operation timed out";
  if (ec == asio::error::operation_aborted && at && Clock::now() >= *at) return "operation timed out";
  return ec.message();
}

// Header texts a request may carry: no control bytes but tab.
bool valid_header(std::string_view name, std::string_view value) {
  // Names also refuse blanks, colons and non-ASCII bytes, while values may hold bytes from 0x80
  // up. Refusing CR and LF keeps a value from starting a header line of its own. The bytes are
  // read as unsigned because a negative char would pass for a control byte.
  if (name.empty()) return false;
  for (const unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  for (const unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

}  // namespace

// [SECTION] Response

struct HttpResponse::Impl {
  // Holds a null plain pointer until the request has succeeded and its stream is moved in;
  // lowest() and arm() dereference it and need that to have happened.
  std::variant<std::unique_ptr<PlainStream>, std::unique_ptr<TlsStream>> stream;
  // May already hold the first body bytes, read along with the head, so it has to stay with the
  // parser.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A fixed point in time, unlike `idle`, which is a span counted afresh from each arming.
  std::optional<Clock::time_point> deadline;
  std::optional<std::chrono::milliseconds> idle;
  bool body_taken = false;
  // The head declared a body longer than the cap: reading it fails.
  std::optional<std::string> body_error;

  beast::tcp_stream& lowest() {
    return std::visit(
        [](auto& s) -> beast::tcp_stream& {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s)>, std::unique_ptr<PlainStream>>) {
            return *s;
          } else {
            return beast::get_lowest_layer(*s);
          }
        },
        stream);
  }
  // Until the overall deadline or the idle limit from now, whichever comes first.
  std::optional<Clock::time_point> arm() {
    const std::optional<Clock::time_point> at = read_deadline(deadline, idle);
    if (at) {
      lowest().expires_at(*at);
    } else {
      // Clears the deadline left from waiting for the head, which would otherwise still cut off
      // the body.
      lowest().expires_never();
    }
    return at;
  }
  static std::optional<Clock::time_point> read_deadline(std::optional<Clock::time_point> overall,
                                                        std::optional<std::chrono::milliseconds> idle) {
    // With 10 s left overall and an idle limit of 30 s the overall deadline is returned; with an
    // idle limit of 2 s it is now plus 2 s. Nothing set on either side means no deadline.
    if (!idle) return overall;
    const Clock::time_point quiet = Clock::now() + *idle;
    return overall ? std::min(*overall, quiet) : quiet;
  }
};

HttpResponse::HttpResponse(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

u16 HttpResponse::status() const { return static_cast<u16>(impl_->parser.get().result_int()); }

// Beast compares field names without regard to case; when a name occurs more than once, the first
// value is returned.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  const auto& fields = impl_->parser.get();
  auto it = fields.find(beast::string_view(name.data(), name.size()));
  if (it == fields.end()) return std::nullopt;
  return std::string(it->value());
}

asio::awaitable<Result<std::string>> HttpResponse::read_body() {
  if (impl_->body_taken) co_return std::unexpected(cause_error("body already read", "request or response body error"));
  // Set before the first suspension and never reset, so a second call fails even when the first
  // one did, and nobody gets the moved-out body.
  impl_->body_taken = true;
  if (impl_->body_error) co_return std::unexpected(cause_error(*impl_->body_error, "request or response body error"));
  beast::error_code ec;
  std::optional<Clock::time_point> at;
  // Piece by piece, so that the idle limit restarts whenever bytes arrive.
  while (!ec && !impl_->parser.is_done()) {
    // Kept outside the loop because failure_text needs the deadline of the read that failed.
    at = impl_->arm();
    if (auto* plain = std::get_if<std::unique_ptr<PlainStream>>(&impl_->stream)) {
      std::tie(ec, std::ignore) = co_await http::async_read_some(**plain, impl_->buffer, impl_->parser, kAsTuple);
    } else {
      auto& tls = *std::get<std::unique_ptr<TlsStream>>(impl_->stream);
      std::tie(ec, std::ignore) = co_await http::async_read_some(tls, impl_->buffer, impl_->parser, kAsTuple);
    }
  }
  // A TLS peer that closes without close_notify after a complete body is fine.
  if (ec == ssl::error::stream_truncated && impl_->parser.is_done()) ec = {};
  if (ec) {
    co_return std::unexpected(cause_error(failure_text(ec, at), "request or response body error"));
  }
  co_return std::move(impl_->parser.get().body());
}

// [SECTION] Client

struct HttpClient::Impl {
  HttpClientSettings settings;
  ssl::context tls{ssl::context::tls_client};
};

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const HttpClientSettings& HttpClient::settings() const { return impl_->settings; }

// Asio's throwing setup calls are caught here and turned into an error result. The context made
// here serves each TLS connection of the client.
Result<HttpClient> HttpClient::create(HttpClientSettings settings) {
  try {
    auto impl = std::make_shared<Impl>();
    impl->settings = settings;
    impl->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    impl->tls.set_default_verify_paths();
    // Checks the certificate chain only; the match with the host name is added per stream in
    // send().
    impl->tls.set_verify_mode(ssl::verify_peer);
    return HttpClient(std::move(impl));
  } catch (const std::exception& e) {
    return std::unexpected(cause_error(e.what(), "TALVO HTTP client initialisation failed"));
  }
}

asio::awaitable<Result<HttpResponse>> HttpClient::send(HttpRequest request) const {
  using namespace asio::experimental::awaitable_operators;
  // Keeps the settings and the TLS context alive while this coroutine is suspended, even if the
  // client object goes away meanwhile.
  auto impl = impl_;
  auto target = parse_http_target(request.url);
  if (!target) co_return std::unexpected(std::move(target).error());
  for (const auto& [name, value] : request.headers) {
    if (!valid_header(name, value)) {
      co_return std::unexpected(cause_error(fmt::format("invalid header value for {}", name), "builder error"));
    }
  }
  const std::string send_failed = fmt::format("error sending request for url ({})", request.url);
  auto fail = [&](std::string_view cause) { return std::unexpected(cause_error(cause, send_failed)); };

  const auto start = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (impl->settings.request_timeout) deadline = start + *impl->settings.request_timeout;
  // The connect limit can only shorten the overall one: 5 s to connect within a 3 s exchange
  // leaves 3 s. Both count from `start`, so name resolution uses up part of them.
  std::optional<Clock::time_point> connect_deadline = deadline;
  if (impl->settings.connect_timeout) {
    const auto c = start + *impl->settings.connect_timeout;
    connect_deadline = connect_deadline ? std::min(*connect_deadline, c) : c;
  }

  auto ex = co_await asio::this_coro::executor;

  // Name resolution, bounded by the connect deadline.
  tcp::resolver resolver(ex);
  // Without a limit the timer is set to the end of time and never wins the race.
  asio::steady_timer resolve_timer(ex, connect_deadline.value_or(Clock::time_point::max()));
  // Whichever finishes first cancels the other. The tuple token turns errors into ordinary
  // results, so a failed lookup ends the race at once; as an exception it would leave `||` waiting
  // for the timer.
  auto resolved = co_await (resolver.async_resolve(target->host, target->port, kAsTuple) ||
                            resolve_timer.async_wait(kAsTuple));
  if (resolved.index() == 1) co_return fail("operation timed out");
  auto [resolve_ec, endpoints] = std::get<0>(std::move(resolved));
  if (resolve_ec) co_return fail(resolve_ec.message());

  auto arm = [&](beast::tcp_stream& s, const std::optional<Clock::time_point>& at) {
    if (at) {
      s.expires_at(*at);
    } else {
      s.expires_never();
    }
  };

  auto out = std::make_unique<HttpResponse::Impl>();
  out->deadline = deadline;
  out->idle = impl->settings.idle_timeout;
  // Sending the request, then the wait for the head from when it is out: the
  // overall deadline, or a silence (a peer that takes or sends nothing).
  auto head_deadline = [&] { return HttpResponse::Impl::read_deadline(deadline, out->idle); };
  // Set before the head is read, because the parser compares a declared Content-Length with the
  // limit as soon as the head is complete.
  out->parser.body_limit(impl->settings.body_limit);
  out->parser.header_limit(64 * 1024);

  http::request<http::string_body> req{http::string_to_verb(request.method), target->path, 11};
  req.set(http::field::host, target->host_field);
  // set() replaces, so the last of several equal names wins and a caller's Host header overrides
  // the one above.
  for (const auto& [name, value] : request.headers) req.set(name, value);
  req.body() = std::move(request.body);
  // An empty POST thus still says Content-Length: 0, while a GET without a body carries no length.
  if (!req.body().empty() || req.method() == http::verb::post) req.prepare_payload();

  if (!target->tls) {
    auto stream = std::make_unique<PlainStream>(ex);
    arm(*stream, connect_deadline);
    // Tries the endpoints in turn, all under the one connect deadline.
    auto [ec, ep] = co_await stream->async_connect(endpoints, kAsTuple);
    if (ec) co_return fail(failure_text(ec, connect_deadline));
    const auto write_at = head_deadline();
    arm(*stream, write_at);
    auto [wec, wn] = co_await http::async_write(*stream, req, kAsTuple);
    if (wec) co_return fail(failure_text(wec, write_at));
    // Computed again after the write, so time spent sending does not count against the silence
    // allowed before the head.
    const auto head_at = head_deadline();
    arm(*stream, head_at);
    auto [rec, rn] = co_await http::async_read_header(*stream, out->buffer, out->parser, kAsTuple);
    // The head itself is complete, so the caller still gets status and headers; the error waits
    // for read_body().
    if (rec == http::error::body_limit && out->parser.is_header_done()) {
      out->body_error = rec.message();
    } else if (rec) {
      co_return fail(failure_text(rec, head_at));
    }
    out->stream = std::move(stream);
  } else {
    auto stream = std::make_unique<TlsStream>(ex, impl->tls);
    // SNI carries host names only, so an IP address skips this step.
    if (!target->host_is_ip && !SSL_set_tlsext_host_name(stream->native_handle(), target->host.c_str())) {
      co_return fail("could not set the TLS server name");
    }
    // Must be in place before the handshake, which is when the certificate is checked against the
    // host.
    stream->set_verify_callback(ssl::host_name_verification(target->host));
    auto& lowest = beast::get_lowest_layer(*stream);
    arm(lowest, connect_deadline);
    auto [ec, ep] = co_await lowest.async_connect(endpoints, kAsTuple);
    if (ec) co_return fail(failure_text(ec, connect_deadline));
    // The deadline is not armed anew here, so TCP connect and handshake share it.
    auto [hec] = co_await stream->async_handshake(ssl::stream_base::client, kAsTuple);
    if (hec) co_return fail(failure_text(hec, connect_deadline));
    const auto write_at = head_deadline();
    arm(lowest, write_at);
    auto [wec, wn] = co_await http::async_write(*stream, req, kAsTuple);
    if (wec) co_return fail(failure_text(wec, write_at));
    const auto head_at = head_deadline();
    arm(lowest, head_at);
    auto [rec, rn] = co_await http::async_read_header(*stream, out->buffer, out->parser, kAsTuple);
    // As on the plain path, an oversized body fails only when it is read.
    if (rec == http::error::body_limit && out->parser.is_header_done()) {
      out->body_error = rec.message();
    } else if (rec) {
      co_return fail(failure_text(rec, head_at));
    }
    out->stream = std::move(stream);
  }
  co_return HttpResponse(std::move(out));
}

}  // namespace talvo
