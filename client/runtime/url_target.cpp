/*
 * Splits a parsed URL into what a connection needs, once its scheme and host have passed.
 */
#include "client/runtime/url_target.hpp"

#include <fmt/format.h>

namespace talvo {

std::expected<UrlTarget, std::string> url_target(boost::urls::url_view u, std::string_view secure,
                                                 std::string_view plain) {
  UrlTarget t;
  const std::string scheme(u.scheme());
  if (scheme == secure) {
    t.tls = true;
  } else if (scheme != plain) {
    return std::unexpected(fmt::format("URL scheme is not allowed: {}", scheme));
  }
  if (!u.has_authority() || u.encoded_host().empty()) return std::unexpected("URL has no host");
  t.host = u.host_address();
  t.host_is_ip = u.host_type() == boost::urls::host_type::ipv4 || u.host_type() == boost::urls::host_type::ipv6;
  // Without a port in the URL this falls back to 443 or 80, while host_field, copied from the URL,
  // stays without one.
  t.port = u.has_port() ? std::string(u.port()) : std::string(t.tls ? "443" : "80");
  t.host_field = std::string(u.encoded_host_and_port());
  // A request target cannot be empty: a URL with no path and the query a=1 gives "/?a=1".
  t.path = u.encoded_path().empty() ? "/" : std::string(u.encoded_path());
  if (u.has_query()) t.path += "?" + std::string(u.encoded_query());
  return t;
}

}  // namespace talvo
