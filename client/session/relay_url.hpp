#pragma once
// The relay WebSocket URL of a session, built once from the relay base URL:
// http and https become ws and wss, the base path loses its trailing slashes
// and gains "/v1/ws", and the query becomes token, client_ver and (when
// given) char_id, form-encoded.
//
// The result holds the session token: it is handed to the connection only
// and never written to a log or shown.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

inline constexpr std::string_view kRelayClientVersion = "0.2.25";

// The URL, or the failure text the session reports ("Invalid TALVO relay
// base URL", "Unsupported relay URL scheme '{}'", "Failed to set WebSocket
// scheme", or the refusal of plain ws:// to a host that is not loopback).
std::expected<std::string, std::string> build_relay_ws_url(std::string_view base_url, std::string_view token,
                                                           const std::optional<std::string>& char_id);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a
// space becomes "+", every other byte "%XX".
std::string form_urlencode(std::string_view text);

}  // namespace talvo
