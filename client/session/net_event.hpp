#pragma once
// What the relay session task tells the UI thread. Kinds, in this order: the
// 47 relay messages (their own kind numbers 0..46, carried whole as one
// `ServerWsMsg`), then the session events Connected, Disconnected,
// AuthRejected and RttMeasured (47..50).
//
// Every event carries the generation of the session that posted it, so the
// frame update can drop the events of a session it has replaced or stopped
// (see drain_net_events in net_event_channel.hpp).
#include <string>
#include <variant>

#include "base/types.hpp"
#include "wire/server_msg.hpp"

namespace talvo {

namespace net_event {

// The WebSocket handshake succeeded.
struct Connected {
  friend bool operator==(const Connected&, const Connected&) = default;
};
// A connection attempt or a live connection failed. `retry_secs` is the
// delay before the next attempt; 0 when the session has ended instead.
struct Disconnected {
  std::string reason;
  u64 retry_secs = 0;
  friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
// The relay refused the session token (HTTP 401 on the upgrade); the session
// has ended.
struct AuthRejected {
  friend bool operator==(const AuthRejected&, const AuthRejected&) = default;
};
// A pong to a ping of ours arrived.
struct RttMeasured {
  u64 ms = 0;
  friend bool operator==(const RttMeasured&, const RttMeasured&) = default;
};

}  // namespace net_event

using NetEventBody = std::variant<ServerWsMsg, net_event::Connected, net_event::Disconnected,
                                  net_event::AuthRejected, net_event::RttMeasured>;

// The generation no session has: the current generation while none runs.
inline constexpr u64 kNoRelayGeneration = 0;

struct NetEvent {
  u64 generation = kNoRelayGeneration;
  NetEventBody body;
};

// The kind numbers of the session events.
enum class NetEventKind : u64 {
  Connected = kServerWsMsgKinds,
  Disconnected,
  AuthRejected,
  RttMeasured,
};
inline constexpr std::size_t kNetEventKinds = kServerWsMsgKinds + 4;

// 0..46 for a relay message (its own kind), then 47..50.
inline u64 net_event_kind(const NetEventBody& body) {
  if (const auto* msg = std::get_if<ServerWsMsg>(&body)) return msg->index();
  return kServerWsMsgKinds + body.index() - 1;
}

static_assert(static_cast<u64>(NetEventKind::RttMeasured) + 1 == kNetEventKinds);

}  // namespace talvo
