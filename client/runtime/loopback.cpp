/*
 * Decides from the text of a host alone, without a name lookup, whether it is this machine, and
 * words the refusal for others.
 */
#include "client/runtime/loopback.hpp"

#include <boost/asio/ip/address.hpp>
#include <fmt/format.h>

#include "base/ascii.hpp"

namespace talvo {

bool is_loopback_host(std::string_view host) {
  // Brackets go first, then one trailing dot: "[::1]" becomes "::1", "LOCALHOST." becomes
  // "LOCALHOST".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (ascii_lowered(host) == "localhost") return true;
  boost::system::error_code ec;
  const auto addr = boost::asio::ip::make_address(std::string(host), ec);
  return !ec && addr.is_loopback();
}

std::string cleartext_refusal(std::string_view scheme, std::string_view host) {
  return fmt::format("refusing plain {}:// to {}: a token or password must not cross a network in clear text", scheme,
                     host);
}

}  // namespace talvo
