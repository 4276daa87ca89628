/*
 * Turns the relay's base URL, the token and an optional character id into the WebSocket URL. One
 * pass parses, swaps the scheme, checks the host, then replaces path and query; the first failing
 * step returns its text instead of a URL. The encoder supplies the query values, already escaped.
 */
#include "client/session/relay_url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/runtime/loopback.hpp"

namespace talvo {

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // A plain char may be signed; without the cast a byte above 127 could shift to a negative
    // index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High four bits first: '/' is 0x2F and becomes %2F.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::expected<std::string, std::string> build_relay_ws_url(std::string_view base_url, std::string_view token,
                                                           const std::optional<std::string>& char_id) {
  // 1. Trim and parse as an absolute URL.
  auto parsed = boost::urls::parse_uri(trim_white_space(base_url));
  if (!parsed) return std::unexpected("Invalid TALVO relay base URL");
  // The parse result only views the caller's text; this copy owns its buffer and can be edited.
  boost::urls::url u = *parsed;
  u.normalize_scheme();
  const std::string scheme = ascii_lowered(u.scheme());
  const bool web = scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
  // A web URL needs a host; such a URL with none does not parse.
  if (web && (!u.has_authority() || u.encoded_host().empty())) return std::unexpected("Invalid TALVO relay base URL");

  // 2. and 3. The WebSocket scheme.
  std::string ws_scheme;
  if (scheme == "http" || scheme == "ws") {
    ws_scheme = "ws";
  } else if (scheme == "https" || scheme == "wss") {
    ws_scheme = "wss";
  } else {
    return std::unexpected(fmt::format("Unsupported relay URL scheme '{}'", scheme));
  }
  try {
    u.set_scheme(ws_scheme);
  } catch (const std::exception&) {
    return std::unexpected("Failed to set WebSocket scheme");
  }
  u.normalize_authority();
  // The token must not cross a network in clear text.
  if (ws_scheme == "ws" && !is_loopback_host(u.host_address())) {
    return std::unexpected(cleartext_refusal("ws", u.host_address()));
  }

  // 4. The path.
  std::string path(u.encoded_path());
  while (!path.empty() && path.back() == '/') path.pop_back();
  // The loop turns /relay// into /relay, giving /relay/v1/ws; a bare / becomes empty, giving
  // /v1/ws.
  u.set_encoded_path(path + "/v1/ws");

  // 5. The query.
  std::string query = "token=" + form_urlencode(trim_white_space(token));
  query += "&client_ver=" + form_urlencode(kRelayClientVersion);
  if (char_id) {
    const std::string_view id = trim_white_space(*char_id);
    if (!id.empty()) query += "&char_id=" + form_urlencode(id);
  }
  // Takes text that is already escaped, so the percent signs are not escaped again; any query in
  // the base URL is replaced.
  u.set_encoded_query(query);

  // 6. Serialise.
  return std::string(u.buffer());
}

}  // namespace talvo
