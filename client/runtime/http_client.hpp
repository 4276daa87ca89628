#pragma once
// HTTP/1.1 client over plain TCP or TLS (Boost.Beast over OpenSSL). TLS peers
// are always verified: the system CA store (SSL_CERT_FILE / SSL_CERT_DIR
// honoured), SNI, and the host name or IP address checked against the
// certificate. Deadlines, each optional: one for connecting (TCP and TLS
// handshake), one for the whole exchange, and one for a silence (a peer that
// stalls mid-body), restarted whenever bytes arrive, so a slow answer that
// keeps moving is never cut by it. Response bodies are capped. Plain http://
// is refused for any host but a loopback address: requests carry passwords
// and tokens.
//
// Failures carry a one-line outer message, the cause behind it:
//   "builder error"                          the URL or a header is unusable
//   "error sending request for url ({url})"  connect, TLS, write, no head
//   "request or response body error"         the body could not be read
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

inline constexpr std::size_t kHttpBodyLimit = 16u * 1024u * 1024u;

struct HttpClientSettings {
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::milliseconds> request_timeout;  // the whole exchange
  std::size_t body_limit = kHttpBodyLimit;
  // The longest wait for the next bytes of the response (head or body), and
  // for the request to go out.
  std::optional<std::chrono::milliseconds> idle_timeout = std::nullopt;
};

struct HttpRequest {
  std::string method;  // "GET", "POST", "DELETE"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with Content-Length when not empty or when the method is POST
};

// A response whose head has arrived; the body is read on demand.
class HttpResponse {
 public:
  struct Impl;
  explicit HttpResponse(std::unique_ptr<Impl> impl);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  u16 status() const;
  std::optional<std::string> header(std::string_view name) const;
  // Reads the whole body (at most once), within the exchange's deadline and
  // the body cap.
  boost::asio::awaitable<Result<std::string>> read_body();

 private:
  std::unique_ptr<Impl> impl_;
};

class HttpClient {
 public:
  // "TALVO HTTP client initialisation failed" wrapping the TLS setup error.
  static Result<HttpClient> create(HttpClientSettings settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Connects, sends the request and waits for the response head.
  boost::asio::awaitable<Result<HttpResponse>> send(HttpRequest request) const;

  const HttpClientSettings& settings() const;

 private:
  struct Impl;
  explicit HttpClient(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace talvo
