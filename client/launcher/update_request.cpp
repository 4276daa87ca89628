/*
 * Runs GET requests that may carry a bearer token and returns the whole body, or a failure tagged
 * with the stage it arose in. relay_bearer ties a token to an origin computed by url_origin;
 * fetch_following compares that origin with the current URL before each hop, then builds a new
 * request with build_get_request. fetch_update_bytes puts this loop on a strand, where
 * fetch_on_strand races it against the cancel signal. The coroutines hold the client by reference,
 * so it must outlive the fetch, while the other arguments are taken by value and live in the
 * coroutine frames.
 */
#include "client/launcher/update_request.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace talvo {

namespace {

bool is_redirect(u16 status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Anything below 500 reads as "client", which includes a redirect that came without a Location.
std::string status_error_text(u16 status, std::string_view url) {
  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  return fmt::format("HTTP status {} error ({} {}) for url ({})", status < 500 ? "client" : "server", status,
                     std::string_view(reason.data(), reason.size()), url);
}

std::expected<std::string, FetchFailure> fail(FetchFailure::Stage stage, Error error, u16 status = 0) {
  return std::unexpected(FetchFailure{stage, std::move(error), status});
}

// The Location of a redirect resolved against the address that answered.
std::optional<std::string> redirect_target(std::string_view from, std::string_view location) {
  auto base = boost::urls::parse_uri(from);
  auto ref = boost::urls::parse_uri_reference(location);
  if (!base || !ref) return std::nullopt;
  boost::urls::url out;
  if (!boost::urls::resolve(*base, *ref, out)) return std::nullopt;
  // A fragment is not part of what is sent to a server.
  out.remove_fragment();
  return std::string(out.buffer());
}

asio::awaitable<std::expected<std::string, FetchFailure>> fetch_following(
    const HttpClient& client, std::string url, std::optional<BearerToken> bearer,
    std::vector<std::pair<std::string, std::string>> headers) {
  // The origin test comes before the request is built, so it covers the first URL as well as the
  // redirects. A change of scheme or port counts as leaving, and so does a URL that has no origin,
  // because an empty optional never equals the stored text.
  for (int hop = 0;; ++hop) {
    // A hop away from the token's origin loses the token for the rest of the chain.
    if (bearer && url_origin(url) != bearer->origin) bearer.reset();
    auto request = build_get_request(url, bearer ? std::optional<std::string_view>(bearer->token) : std::nullopt);
    if (!request) co_return fail(FetchFailure::Stage::Request, std::move(request).error());
    // Copied, not moved, because the next hop needs them again. Unlike the bearer they are bound
    // to no origin.
    request->headers.insert(request->headers.end(), headers.begin(), headers.end());
    auto response = co_await client.send(std::move(*request));
    if (!response) co_return fail(FetchFailure::Stage::Send, std::move(response).error());
    const u16 status = response->status();
    if (is_redirect(status)) {
      const std::optional<std::string> location = response->header("Location");
      if (!location) co_return fail(FetchFailure::Stage::Status, Error(status_error_text(status, url)), status);
      // hop counts the redirects already followed. With a limit of 10, the answers at hops 0 to 9
      // may redirect and the one at hop 10 may not, so a chain makes at most 11 requests.
      if (hop >= kMaxRedirects) {
        co_return fail(FetchFailure::Stage::Send,
                       Error("too many redirects").wrap(fmt::format("error following redirect for url ({})", url)));
      }
      std::optional<std::string> next = redirect_target(url, *location);
      if (!next) {
        co_return fail(FetchFailure::Stage::Send,
                       Error("unusable Location").wrap(fmt::format("error following redirect for url ({})", url)));
      }
      url = std::move(*next);
      continue;
    }
    // Other statuses, 304 among them, go on to the body and count as success.
    if (status >= 400 && status <= 599)
      co_return fail(FetchFailure::Stage::Status, Error(status_error_text(status, url)), status);
    auto body = co_await response->read_body();
    if (!body) co_return fail(FetchFailure::Stage::Body, std::move(body).error());
    co_return std::move(*body);
  }
}

}  // namespace

std::optional<std::string> url_origin(std::string_view url) {
  auto parsed = boost::urls::parse_uri(trim_white_space(url));
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  const std::string scheme = ascii_lowered(parsed->scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string host = ascii_lowered(parsed->encoded_host());
  if (host.empty()) return std::nullopt;
  std::string port(parsed->port());
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return fmt::format("{}://{}:{}", scheme, host, port);
}

// Without a usable origin there is no bearer at all, so a BearerToken made here has an origin to
// be checked against.
std::optional<BearerToken> relay_bearer(std::string_view token, std::string_view relay_base) {
  const std::string_view trimmed = trim_white_space(token);
  if (trimmed.empty()) return std::nullopt;
  std::optional<std::string> origin = url_origin(relay_base);
  if (!origin) return std::nullopt;
  return BearerToken{std::string(trimmed), std::move(*origin)};
}

Result<HttpRequest> build_get_request(std::string_view address, std::optional<std::string_view> token) {
  // Each refusal gets the same two outer layers around its cause, and names the address as passed,
  // before trimming.
  auto refuse = [&](std::string cause) {
    return std::unexpected(Error(std::move(cause))
                               .wrap("builder error")
                               .wrap(fmt::format("Failed to construct HTTP GET request for {}", address)));
  };
  const std::string_view url = trim_white_space(address);
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return refuse(parsed.error().message());
  // The scheme is not checked here; an absolute URI with a host is enough.
  if (!parsed->has_authority() || parsed->encoded_host().empty()) return refuse("URL has no host");
  HttpRequest request;
  request.method = "GET";
  request.url = std::string(url);
  if (token) {
    const std::string_view t = trim_white_space(*token);
    if (!t.empty()) {
      // A CR or LF inside the token would end the header line and begin another, so control bytes
      // other than tab are refused. The loop variable is unsigned so that bytes from 0x80 up pass
      // instead of comparing as negative.
      for (const unsigned char c : t) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return refuse("invalid header value for Authorization");
      }
      request.headers.emplace_back("Authorization", fmt::format("Bearer {}", t));
    }
  }
  return request;
}

namespace {

asio::awaitable<std::expected<std::string, FetchFailure>> fetch_on_strand(
    const HttpClient& client, std::string url, std::optional<BearerToken> bearer, CancelSignal cancel,
    std::vector<std::pair<std::string, std::string>> headers) {
  // An empty result means that the cancel signal won. A fetch that finished first, with a body or
  // a failure, is passed on as it is.
  auto out = co_await unless_cancelled(fetch_following(client, std::move(url), std::move(bearer), std::move(headers)),
                                       cancel);
  if (!out) co_return fail(FetchFailure::Stage::Cancelled, Error("cancelled"));
  co_return std::move(*out);
}

}  // namespace

asio::awaitable<std::expected<std::string, FetchFailure>> fetch_update_bytes(const HttpClient& client, std::string url,
                                                                             std::optional<BearerToken> bearer,
                                                                             CancelSignal cancel,
                                                                             std::vector<std::pair<std::string, std::string>> headers) {
  // The fetch races its stop switch, and the two sides must never run on two
  // threads at once: they get a strand of their own over the caller's
  // executor, so any caller may await this, on a strand or not.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // Only the fetch and its race run on the strand; the awaiting coroutine resumes on its own
  // executor.
  co_return co_await asio::co_spawn(
      strand, fetch_on_strand(client, std::move(url), std::move(bearer), std::move(cancel), std::move(headers)),
      asio::use_awaitable);
}

}  // namespace talvo
