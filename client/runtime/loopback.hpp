#pragma once
// Whether a host names this machine: plain-text transports (http://, ws://)
// are allowed only to such hosts, so a token or password never crosses a
// network in clear text.
#include <string>
#include <string_view>

namespace talvo {

// "localhost" (any case, with or without a trailing dot), an IPv4 address in
// 127.0.0.0/8, or the IPv6 loopback ::1 (brackets allowed).
bool is_loopback_host(std::string_view host);

// The one line that says why a plain-text URL was refused.
std::string cleartext_refusal(std::string_view scheme, std::string_view host);

}  // namespace talvo
