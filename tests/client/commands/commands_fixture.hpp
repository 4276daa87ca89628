#pragma once
// A client state whose relay session handle has no task behind it: what is
// pushed stays in its queue for the test to take, and closing the queue
// stands for a session that has ended. The clock is manual.
#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/chat/chat_deck.hpp"
#include "client/commands/relay_state_sync.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/relay_session_support.hpp"
#include "client/session/session_fixture.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {

class CommandsTest : public SessionTest {
 protected:
  // Signed in, connected and welcomed, or offline.
  ClientState& online_state() {
    ClientState& s = make_state();
    s.identity.session_token = "tok";
    s.account.signed_in = true;
    s.relay_session = RelaySessionHandle{RelayCommandQueue{}, RelayStopSignal{}, next_relay_generation()};
    s.relay.link.connected = true;
    s.relay.link.world_synced = true;
    s.relay.op.welcomed = true;
    refresh_local_operator(s);
    return s;
  }
  // Signed in over a real session with the test relay, waited for until
  // connected (the caller asserts `relay.link.connected`).
  ClientState& connected_relay_state() {
    using namespace std::chrono_literals;
    ClientState& s = relay_state();
    s.relay_timings = testing::fast_timings();
    s.identity.session_token = "tok";
    s.account.signed_in = true;
    start_relay_session(s, std::nullopt);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (!s.relay.link.connected && std::chrono::steady_clock::now() < until) {
      drain_relay_events(s);
      std::this_thread::sleep_for(2ms);
    }
    return s;
  }
  ClientState& offline_state() {
    ClientState& s = make_state();
    s.account.offline_chosen = true;
    return s;
  }
  std::vector<ClientWsMsg> sent() { return state_->relay_session ? state_->relay_session->queue.take_all() : std::vector<ClientWsMsg>{}; }
  template <class M>
  static std::vector<M> of_kind(const std::vector<ClientWsMsg>& msgs) {
    std::vector<M> out;
    for (const ClientWsMsg& m : msgs)
      if (const M* x = std::get_if<M>(&m)) out.push_back(*x);
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const ChatLine& l : state_->chat_deck->lines) out.push_back(l.text);
    return out;
  }
  std::string last_line() const {
    return state_->chat_deck->lines.empty() ? std::string() : state_->chat_deck->lines.back().text;
  }
};

// The tag of each message, in order.
inline std::vector<std::string> tags(const std::vector<ClientWsMsg>& msgs) {
  std::vector<std::string> out;
  for (const ClientWsMsg& m : msgs) std::visit([&](const auto& x) { out.emplace_back(x.tag); }, m);
  return out;
}

// The sheet's items and windows, without the record of requests in flight
// (which an online request adds to).
inline OperatorSheet without_requests(OperatorSheet sheet) {
  sheet.requests = {};
  return sheet;
}

}  // namespace talvo::test
