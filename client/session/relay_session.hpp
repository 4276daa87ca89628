#pragma once
// The relay session task: the one long-lived WebSocket of the client. It runs
// on the runtime's workers, never on the UI thread, and talks to the UI only
// through the handle's queue and stop signal and the NetEvent channel (each
// event followed by a repaint request).
//
//   auto [events_tx, events_rx] = make_net_event_channel();
//   handle = spawn_relay_session(runtime, {.base_url = url, .token = token}, events_tx, repaint);
//   ... each frame: drain_net_events(events_rx, current_relay_generation(handle), apply);
//
// The task builds the URL once, connects under a deadline, reconnects after
// 1, 2, then 5 s (the count restarts at each welcome), ends for good on HTTP
// 401 (one AuthRejected), and in a live connection sends a WebSocket ping and
// a JSON ping every 20 s. It ends without a further event when the handle is
// released (after sending what was queued) or after sending camp_logout.
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "base/types.hpp"
#include "client/runtime/repaint.hpp"
#include "client/runtime/runtime.hpp"
#include "client/runtime/ws_client.hpp"
#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session_handle.hpp"

namespace talvo {

// The session's timing constants. `second` is the length of one of the
// session's seconds: tests shrink it so the constants (and the delays posted
// in Disconnected, which stay in whole seconds) read as in production.
struct RelaySessionTimings {
  std::chrono::milliseconds second{1000};
  u64 keepalive_secs = 20;
  std::array<u64, 3> backoff_secs{1, 2, 5};
  u64 connect_deadline_secs = 12;
};

struct RelaySessionConfig {
  std::string base_url;
  std::string token;  // travels in the URL query; never logged
  std::optional<std::string> char_id;
  RelaySessionTimings timings;
  std::size_t message_limit = kWsMessageLimit;
};

// The keepalive WebSocket Ping's payload.
inline constexpr std::string_view kKeepalivePingPayload = "talvo";

// Starts a session with a fresh generation; the caller stores the handle
// after releasing any previous one.
RelaySessionHandle spawn_relay_session(Runtime& runtime, RelaySessionConfig config, NetEventSender events,
                                       RepaintHandle repaint);

// Round trip of a pong: (now - sent + 500) / 1000 ms; a send time in the
// future counts as 0.
u64 relay_rtt_ms(u64 now_us, u64 client_ts_us);

// Microseconds since the Unix epoch; 0 for a clock before 1970.
u64 unix_time_micros();

}  // namespace talvo
