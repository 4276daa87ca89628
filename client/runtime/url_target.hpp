#pragma once
// Where a request or a WebSocket goes, read from its URL once, for the
// HTTP and WebSocket clients alike.
#include <expected>
#include <string>
#include <string_view>

#include <boost/url/url_view.hpp>

namespace talvo {

struct UrlTarget {
  bool tls = false;
  std::string host;        // for resolving, SNI and verification (no brackets)
  std::string port;
  std::string host_field;  // the Host header
  std::string path;        // path and query
  bool host_is_ip = false;
};

// `secure` and `plain` are the two schemes the caller takes ("https" and
// "http", or "wss" and "ws"); any other scheme or a URL without a host is
// refused with a line saying so.
std::expected<UrlTarget, std::string> url_target(boost::urls::url_view u, std::string_view secure,
                                                 std::string_view plain);

}  // namespace talvo
