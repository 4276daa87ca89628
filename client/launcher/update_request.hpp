#pragma once
// The GET requests of the updater (build manifests, chunks): preparing one
// with an optional bearer token, and fetching a whole body with redirects
// followed, deadlines from the client and a stop switch.
//
// The session token is a credential of the relay: it goes only to the relay's
// own origin (scheme, host and port), never to a chunk store or any other
// host, and a redirect that leaves that origin drops it for good.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.hpp"
#include "base/types.hpp"
#include "client/launcher/cancel_signal.hpp"
#include "client/runtime/http_client.hpp"

namespace talvo {

// "scheme://host:port" with scheme and host lower-cased and the default port
// filled in; nothing for a text that is not an absolute http(s) URL.
std::optional<std::string> url_origin(std::string_view url);

// A bearer token and the one origin it may be sent to.
struct BearerToken {
  std::string token;
  std::string origin;
};
// The token bound to the origin of `relay_base`; nothing when the token is
// blank or the base is no http(s) URL.
std::optional<BearerToken> relay_bearer(std::string_view token, std::string_view relay_base);

// A GET for the trimmed address, with "Authorization: Bearer {token}" when a
// token is given and not blank. Fails with "Failed to construct HTTP GET
// request for {address}" (the address as passed) over the client's error.
Result<HttpRequest> build_get_request(std::string_view address, std::optional<std::string_view> token);

inline constexpr int kMaxRedirects = 10;

struct FetchFailure {
  enum class Stage : u8 {
    Request,    // the request could not be prepared
    Send,       // connecting, sending or the response head failed (deadlines included)
    Status,     // the server answered 400 to 599
    Body,       // the body could not be read in full
    Cancelled,  // the stop switch was raised
  };
  Stage stage = Stage::Send;
  Error error;
  u16 status = 0;  // the answer's status, for Stage::Status
};

// GETs `url` and reads its whole body. Redirects (301, 302, 303, 307, 308)
// are followed up to kMaxRedirects; the token goes only to requests whose
// origin is the bearer's and is dropped once a redirect leaves it. A status
// from 400 to 599 fails with "HTTP status {client|server} error ({code}
// {reason}) for url ({url})". `headers` go with every request of the chain.
boost::asio::awaitable<std::expected<std::string, FetchFailure>> fetch_update_bytes(
    const HttpClient& client, std::string url, std::optional<BearerToken> bearer, CancelSignal cancel,
    std::vector<std::pair<std::string, std::string>> headers = {});

}  // namespace talvo
