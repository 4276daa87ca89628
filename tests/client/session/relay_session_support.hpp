#pragma once
// A relay session against the test relay, with its NetEvent channel, for
// the session suites.
#include <chrono>
#include <ostream>
#include <optional>
#include <thread>
#include <vector>

#include "client/runtime/runtime.hpp"
#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session.hpp"
#include "support/event_wait.hpp"
#include "support/test_relay.hpp"

namespace talvo::net_event {
inline void PrintTo(const Disconnected& d, std::ostream* os) { *os << "Disconnected(\"" << d.reason << "\", " << d.retry_secs << ")"; }
}  // namespace talvo::net_event

namespace talvo::testing {

using namespace std::chrono_literals;

// Session seconds of 20 ms: backoff 20/40/100 ms. The connect deadline is
// 5 s, so a handshake slowed by a loaded machine is not abandoned and
// retried on a second connection; tests of the deadline itself use
// `short_deadline_timings`.
inline RelaySessionTimings fast_timings() {
  RelaySessionTimings t;
  t.second = 20ms;
  t.keepalive_secs = 1000;  // out of the way unless a test wants it
  t.connect_deadline_secs = 250;
  return t;
}

// The default deadline of 12 session seconds: 240 ms.
inline RelaySessionTimings short_deadline_timings() {
  RelaySessionTimings t = fast_timings();
  t.connect_deadline_secs = RelaySessionTimings{}.connect_deadline_secs;
  return t;
}

class SessionHarness {
 public:
  explicit SessionHarness(TestRelay& relay) : relay_(relay) {}
  ~SessionHarness() { release_relay_session(handle); }

  void start(RelaySessionConfig config) {
    release_relay_session(handle);
    handle = spawn_relay_session(runtime, std::move(config), events_tx, {});
  }
  RelaySessionConfig config(std::string token = "tok") const {
    RelaySessionConfig c;
    c.base_url = relay_.base_url();
    c.token = std::move(token);
    c.timings = fast_timings();
    return c;
  }
  u64 generation() const { return current_relay_generation(handle); }

  // Drains (current generation only) until `n` events have been applied in
  // all, or the timeout passes; returns every event applied so far.
  const std::vector<NetEvent>& wait_events(std::size_t n, std::chrono::milliseconds timeout = kEventWait) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (applied.size() < n && std::chrono::steady_clock::now() < until) {
      drain();
      if (applied.size() < n) std::this_thread::sleep_for(1ms);
    }
    return applied;
  }
  void drain() {
    drain_net_events(events_rx, [this] { return generation(); }, [this](NetEvent ev) { applied.push_back(std::move(ev)); });
  }
  std::vector<u64> kinds() const {
    std::vector<u64> out;
    for (const auto& ev : applied) out.push_back(net_event_kind(ev.body));
    return out;
  }

  Runtime runtime{Runtime::Options{2, 2}};
  std::pair<NetEventSender, NetEventReceiver> channel = make_net_event_channel();
  NetEventSender& events_tx = channel.first;
  NetEventReceiver& events_rx = channel.second;
  std::optional<RelaySessionHandle> handle;
  std::vector<NetEvent> applied;

 private:
  TestRelay& relay_;
};

inline constexpr u64 kMessage0 = 0;
inline constexpr u64 kConnected = static_cast<u64>(NetEventKind::Connected);
inline constexpr u64 kDisconnected = static_cast<u64>(NetEventKind::Disconnected);
inline constexpr u64 kAuthRejected = static_cast<u64>(NetEventKind::AuthRejected);
inline constexpr u64 kRtt = static_cast<u64>(NetEventKind::RttMeasured);

}  // namespace talvo::testing
