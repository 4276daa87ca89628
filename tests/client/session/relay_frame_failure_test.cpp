// A frame that does not decode, however large and however it fails (out of
// memory included), is dropped and the connection goes on; any other
// failure inside the session ends the connection visibly and reconnects.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <limits>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "relay_session_support.hpp"
#include "support/alloc_meter.hpp"
#include "wire/client_msg.hpp"

namespace talvo::testing {
namespace {

constexpr u64 kPong = server_msg_index<server_msg::Pong>;
constexpr std::size_t kFailFrom = std::size_t{1} << 20;

// A frame of `kind` whose list `key` holds `n` one-digit numbers: refused
// at its first element.
std::string tiny_elements(std::size_t n, std::string_view kind = "world_snapshot", std::string_view key = "operators") {
  std::string s = fmt::format(R"({{"type":"{}","{}":[)", kind, key);
  for (std::size_t i = 0; i < n; ++i) s += i ? ",1" : "1";
  return s + "]}";
}

std::string deep_and_padded() {
  // No "text": refused after the whole frame was read.
  std::string s = R"({"type":"system_notice","pad":")" + std::string(std::size_t{2} << 20, 'p') + R"(","deep":)";
  s.append(125, '[');
  s.append(125, ']');
  return s + "}";
}

std::string pong(u32 seq) { return fmt::format(R"({{"type":"pong","seq":{},"client_ts_us":1}})", seq); }

u32 pong_seq(const NetEvent& ev) { return std::get<server_msg::Pong>(std::get<ServerWsMsg>(ev.body)).seq; }

// The connection ended with a Disconnected naming `reason`, the usual
// reconnect followed, and the new connection carries a pong.
void ended_visibly_then_reconnected(SessionHarness& s, TestRelay& relay, std::string_view reason, u32 seq) {
  ASSERT_EQ(s.kinds(), (std::vector<u64>{kConnected, kDisconnected}));
  const auto& d = std::get<net_event::Disconnected>(s.applied[1].body);
  EXPECT_EQ(d.reason, reason);
  EXPECT_EQ(d.retry_secs, 1u);
  ASSERT_EQ(s.wait_events(3).size(), 3u);
  EXPECT_EQ(s.kinds()[2], kConnected);
  ASSERT_TRUE(relay.wait_for_ws_connections(2, kEventWait));
  relay.ws_send_text(1, pong(seq));
  ASSERT_EQ(s.wait_events(5).size(), 5u);
  EXPECT_EQ(pong_seq(s.applied[4]), seq);
}

TEST(RelayFrameFailure, TheConnectionOutlivesFramesThatDoNotDecode) {
  struct Case {
    const char* name;
    std::string frame;
    bool out_of_memory;  // every allocation of a MiB or more fails meanwhile
  };
  const Case cases[] = {
      {"large frame refused", tiny_elements(std::size_t{1} << 20), false},
      {"deep and padded frame", deep_and_padded(), false},
      // A corpse's loot list is read whole into the buffer before it is
      // decoded: 128 Ki values need 2 MiB, and the decode runs out of memory.
      {"decode out of memory", tiny_elements(std::size_t{128} << 10, "corpse_opened", "items"), true},
  };
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1).size(), 1u);
  ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
  u32 seq = 1;
  std::vector<u64> expected{kConnected};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    relay.ws_send_text(0, pong(seq));
    expected.insert(expected.end(), {kRtt, kPong});
    ASSERT_EQ(s.wait_events(expected.size()).size(), expected.size());
    {
      std::optional<AllocFailure> failing;
      if (c.out_of_memory) failing.emplace(kFailFrom);
      relay.ws_send_text(0, c.frame);
      relay.ws_send_text(0, pong(seq + 1));
      expected.insert(expected.end(), {kRtt, kPong});
      ASSERT_EQ(s.wait_events(expected.size()).size(), expected.size());
    }
    EXPECT_EQ(s.kinds(), expected);
    EXPECT_EQ(pong_seq(s.applied[expected.size() - 3]), seq);
    EXPECT_EQ(pong_seq(s.applied.back()), seq + 1);
    seq += 2;
  }
  EXPECT_EQ(relay.ws_connection_count(), 1u);
}

// Running out of memory anywhere else in the loop (here while a command of
// a few MiB is written out) is no dropped frame: the connection ends with a
// Disconnected and the session connects again.
TEST(RelayFrameFailure, AFailureOutsideTheDecodeEndsTheConnectionVisibly) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1).size(), 1u);
  ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
  client_msg::Chat chat;
  chat.channel = "#say";
  chat.text = std::string(std::size_t{2} << 20, 'x');
  {
    AllocFailure failing(kFailFrom);
    ASSERT_TRUE(s.handle->queue.push(std::move(chat)));
    ASSERT_EQ(s.wait_events(2).size(), 2u);
  }
  ended_visibly_then_reconnected(s, relay, "relay session failed: out of memory", 9);
}

// Enlists every worker of the session's runtime in an AllocBudget: each
// runs one task, and none ends before all have started, so each is on a
// worker of its own.
void enlist_workers(Runtime& runtime, bool on = true) {
  const std::size_t n = runtime.worker_count();
  std::latch started(static_cast<std::ptrdiff_t>(n));
  std::latch done(static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    asio::post(runtime.executor(), [&] {
      AllocBudget::enlist_this_thread(on);
      started.arrive_and_wait();
      done.count_down();
    });
  }
  done.wait();
}

// A pong padded to `bytes` with an entry the pong ignores.
std::string padded_pong(u32 seq, std::size_t bytes) {
  std::string s = fmt::format(R"({{"type":"pong","seq":{},"client_ts_us":1,"pad":")", seq);
  s.append(bytes - s.size() - 2, 'p');
  return s + "\"}";
}

// A message the client cannot find room for while it is received ends the
// connection as a failure does, and the session connects again: the
// socket's reader neither throws out of the stream's handler nor stops
// unseen.
TEST(RelayFrameFailure, AMessageWithoutRoomToBeReceivedEndsTheConnectionVisibly) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1).size(), 1u);
  ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
  std::string frame = padded_pong(1, std::size_t{2} << 20);
  {
    AllocFailure failing(kFailFrom);
    relay.ws_send_text(0, std::move(frame));
    ASSERT_EQ(s.wait_events(2).size(), 2u);
  }
  ended_visibly_then_reconnected(s, relay, "out of memory receiving a message", 2);
}

// [SECTION] The session under a memory budget

// `head`, then `unit` repeated (joined by `sep`) until the frame is about
// `bytes` long, then `tail`.
std::string filled(std::string_view head, std::string_view unit, std::string_view sep, std::string_view tail,
                   std::size_t bytes) {
  std::string s(head);
  s.reserve(bytes + unit.size() + tail.size());
  for (bool first = true; s.size() + unit.size() + sep.size() + tail.size() <= bytes; first = false) {
    if (!first) s += sep;
    s += unit;
  }
  return s += tail;
}

struct BudgetFrame {
  const char* name;
  std::string (*make)(std::size_t bytes);
};

// JSON values of nested and flat containers, long lists of records read
// straight from the text and through the buffer, long texts with escapes;
// some decode (given room), some are refused whatever the room.
const BudgetFrame kBudgetFrames[] = {
    {"nested containers in a JSON value",
     [](std::size_t n) {
       return filled(R"({"type":"trade_completed","peer_alias":"Bo","new_coin_cp":1,"new_bags_json":[)",
                     R"([[1,{"a":[],"b":[[{}]]}],{"c":{"d":[2,"e"]}}])", ",", R"(],"message":""})", n);
     }},
    {"flat containers in a JSON value",
     [](std::size_t n) {
       return filled(R"({"type":"trade_completed","peer_alias":"Bo","new_coin_cp":1,"new_bags_json":[)", "{}", ",",
                     R"(],"message":""})", n);
     }},
    {"JSON values refused after their trees",
     [](std::size_t n) {
       return filled(R"({"type":"class_selected","class_id":"guardian","skills":{},"hp":1,"max_hp":1,"mana":0,)"
                     R"("max_mana":0,"bags_json":{"a":[[[]]]},"equipped_json":[)",
                     R"({"k":[1,[]]})", ",", R"(],"hp":2})", n);
     }},
    {"records read from the text",
     [](std::size_t n) {
       return filled(R"({"type":"world_snapshot","operators":[)",
                     R"({"operator_id":"op-1","alias":"Ash","client_kind":"desktop","x":1.5,"y":2,"z":-3e2,)"
                     R"("yaw":0.25,"hp":100,"max_hp":200,"level":7,"class_id":"conduit","mana":50,"max_mana":80})",
                     ",", "]}", n);
     }},
    {"records read through the buffer",
     [](std::size_t n) {
       return filled(R"(["who_list",[)", R"({"alias":"Bo","role":"operator","client_kind":"desktop","level":4})", ",",
                     "]]", n);
     }},
    {"look-alike records",
     [](std::size_t n) {
       return filled(R"({"type":"pal_state_sync","pals":[{"alias":"Bo","online":true},)", "[0,0]", ",", "]}", n);
     }},
    {"a text with escapes",
     [](std::size_t n) { return filled(R"({"type":"system_notice","text":")", R"(\n\u00e9\"\\)", "", R"("})", n); }},
    {"a text of DEL bytes for a number",
     [](std::size_t n) { return filled(R"({"type":"pong","seq":")", "\x7f", "", R"("})", n); }},
};

// Lets a received message's trees go as the client drops them, and keeps
// only what the run reports.
struct BudgetRun {
  std::vector<u64> kinds;
  std::vector<u32> pongs;
  u64 connects = 0;
  u64 disconnects = 0;
  std::string reasons;

  void drain(SessionHarness& s) {
    drain_net_events(s.events_rx, s.generation(), [this](NetEvent ev) {
      const u64 kind = net_event_kind(ev.body);
      if (kind == kConnected) ++connects;
      if (kind == kDisconnected) {
        ++disconnects;
        reasons += std::get<net_event::Disconnected>(ev.body).reason + ";";
      }
      if (kind == kRtt || kind == kConnected || kind == kDisconnected) return;
      kinds.push_back(kind);
      auto& msg = std::get<ServerWsMsg>(ev.body);
      if (const auto* p = std::get_if<server_msg::Pong>(&msg)) pongs.push_back(p->seq);
      std::visit([](auto& k) { json_detail::release_json_trees(k); }, msg);
    });
  }
  // The pong `seq`; false on a Disconnected (or when nothing comes).
  bool wait_pong(SessionHarness& s, u32 seq) {
    const u64 ends = disconnects;
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      drain(s);
      if (!pongs.empty() && pongs.back() == seq) return true;
      if (disconnects != ends) return false;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  bool wait_connects(SessionHarness& s, u64 n) {
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while (connects < n && std::chrono::steady_clock::now() < until) {
      drain(s);
      std::this_thread::sleep_for(1ms);
    }
    return connects >= n;
  }
};

// One budget, in this (child) process: a pong, then after each frame a
// pong. A frame is decoded, dropped, or (when there was no room to receive
// it) ends the connection visibly, and the pong is then sent over the
// next one. Prints what each frame came to; false when a pong went
// missing.
bool run_under_budget(std::int64_t budget_bytes, std::size_t frame_bytes) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  BudgetRun run;
  // The budget is the session's from its Connected on.
  if (!run.wait_connects(s, 1)) return false;
  enlist_workers(s.runtime);
  AllocBudget budget(budget_bytes);
  std::size_t conn = 0;
  u32 seq = 1;
  relay.ws_send_text(conn, pong(seq));
  if (!run.wait_pong(s, seq)) return false;
  std::string outcome;
  for (const auto& f : kBudgetFrames) {
    const std::size_t before = run.kinds.size();
    relay.ws_send_text(conn, f.make(frame_bytes));
    relay.ws_send_text(conn, pong(++seq));
    if (run.wait_pong(s, seq)) {
      outcome += run.kinds.size() - before == 2 ? 'D' : '.';
      continue;
    }
    // Not received: a Disconnected, the usual reconnect, and the pong over
    // the new connection.
    if (run.disconnects != conn + 1 || !run.wait_connects(s, conn + 2) ||
        !relay.wait_for_ws_connections(conn + 2, kEventWait)) {
      std::fprintf(stderr, "budget %lld MiB: no pong after %s (%s)\n", static_cast<long long>(budget_bytes >> 20),
                   f.name, run.reasons.c_str());
      return false;
    }
    relay.ws_send_text(++conn, pong(seq));
    if (!run.wait_pong(s, seq)) return false;
    outcome += 'R';
  }
  std::printf("[ figures  ] budget %5lld MiB, frames of %zu MiB: %s (D decoded, . dropped, R reconnected: %s), "
              "peak %lld MiB\n",
              static_cast<long long>(budget_bytes >> 20), frame_bytes >> 20, outcome.c_str(), run.reasons.c_str(),
              static_cast<long long>(budget.peak() >> 20));
  std::fflush(stdout);
  enlist_workers(s.runtime, false);
  return true;
}

// The frame size: 1 MiB (the budgets scale with it), or
// TALVO_BUDGET_FRAME_MIB, e.g. 16 for the relay's own cap.
std::size_t budget_frame_bytes() {
  const char* env = std::getenv("TALVO_BUDGET_FRAME_MIB");
  const std::size_t mib = env != nullptr ? std::strtoull(env, nullptr, 10) : 1;
  return std::max<std::size_t>(mib, 1) << 20;
}

// Whatever memory the client has, from six to sixty-four times a frame
// (about 100 MB to 1 GB for frames of 16 MiB), the session lives through
// every frame: each decodes or is dropped (a frame there is no room to
// receive ends its connection visibly), and the next pong arrives.
// Allocations fail by the budget, whatever their size, and the process is
// a child, so an abort is a failure like any other.
TEST(RelayFrameFailure, TheSessionLivesThroughLargeFramesAtAnyMemoryBudget) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::size_t frame = budget_frame_bytes();
  for (const std::int64_t times : {6, 12, 24, 64}) {
    const std::int64_t budget = times * static_cast<std::int64_t>(frame);
    SCOPED_TRACE(budget);
    EXPECT_EXIT(std::exit(run_under_budget(budget, frame) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  }
}

// [SECTION] Short runs of failures across a received message

// How a session came through a run of failed allocations, as a probe
// process's exit code.
enum class RunOutcome : int {
  Pong = 'P',         // the next pong arrived over the same connection
  Reconnected = 'R',  // a Disconnected, a new connection, and a pong over it
  Silent = 'S',       // the task ended without a word: the queue closed, nothing posted
  Stuck = 'T',        // neither a pong nor a Disconnected within the wait
  Leaked = 'L',       // the pong came, but beside its WebSocket another stayed open
  NoStart = '?',      // the session never came up before the run
};

// The messages received under the runs: a pong (the least a message takes)
// and a welcome (texts, lists and JSON trees to decode).
struct RunMessage {
  const char* name;
  std::string frame;
};
const RunMessage kRunMessages[] = {
    {"pong", pong(1)},
    {"welcome",
     R"({"type":"welcome","operator_id":"operator-0001-of-the-relay","zvid":"zvid-0001-of-the-relay",)"
     R"("alias":"Ashwalker of the Dunes","server_unix_ms":1700000000000,"online_count":3,"oasis_state":)"
     R"({"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":0,"equipped_json":{"items":[{"id_key":)"
     R"("rusted_blade_of_the_dunes","count":1,"slot":"main_hand"}]},"bags_json":[{"items":[]},null],)"
     R"("last_x":10.0,"last_z":-20.0},"recent_chat":[{"channel":"#say","from_alias":"Bo the Wanderer",)"
     R"("text":"a line of chat that needs a block","ts_unix_ms":1700000000000}],"hmg_top":[]})"},
};

// The session's last word, and the pongs that came.
struct RunWatch {
  bool live = false;
  u64 disconnects = 0;
  u64 messages = 0;
  u32 top_pong = 0;

  void drain(SessionHarness& s) {
    drain_net_events(s.events_rx, s.generation(), [this](NetEvent ev) {
      const u64 kind = net_event_kind(ev.body);
      if (kind == kConnected) live = true;
      if (kind == kDisconnected) live = false, ++disconnects;
      if (const auto* msg = std::get_if<ServerWsMsg>(&ev.body)) {
        ++messages;
        if (const auto* p = std::get_if<server_msg::Pong>(msg)) top_pong = std::max(top_pong, p->seq);
      }
    });
  }
  template <class Done>
  bool wait(SessionHarness& s, Done done) {
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    for (drain(s); !done() && std::chrono::steady_clock::now() < until; drain(s)) std::this_thread::sleep_for(1ms);
    return done();
  }
};

// A session on a fresh relay, up and past its first pong, with its workers
// enlisted. Made for a probe process, which ends without taking it down.
struct RunRig {
  TestRelay& relay = *new TestRelay;
  SessionHarness& s = *new SessionHarness(relay);
  RunWatch watch;

  bool start() {
    RelaySessionConfig config = s.config();
    config.timings.keepalive_secs = u64{1} << 40;  // no keepalive wakes a stuck loop
    s.start(std::move(config));
    if (!watch.wait(s, [&] { return watch.live; }) || !relay.wait_for_ws_connections(1, kEventWait)) return false;
    relay.ws_send_text(0, pong(1));
    if (!watch.wait(s, [&] { return watch.top_pong == 1; })) return false;
    enlist_workers(s.runtime);
    return true;
  }
};

// How long a probe waits for the pong that must come, or for the sockets of
// the connections it ended to close; TALVO_STUCK_WAIT_SECS shortens it for
// sweeps of a build known to hang.
std::chrono::milliseconds stuck_wait() {
  const char* env = std::getenv("TALVO_STUCK_WAIT_SECS");
  return env != nullptr ? std::chrono::seconds(std::strtoll(env, nullptr, 10)) : kEventWait;
}

// `message` is received with the allocations on the session's workers
// numbered from its sending, the `first`-th and the `count - 1` after it
// failing. Pongs follow (another whenever the last came, or seems dropped,
// before the run was over) until one sent after the last failure arrives;
// after a Disconnected, over the new connection.
RunOutcome probe_failure_run(const std::string& message, std::int64_t first, std::int64_t count) {
  RunRig rig;
  if (!rig.start()) return RunOutcome::NoStart;
  SessionHarness& s = rig.s;
  RunWatch& watch = rig.watch;
  AllocFailureRun failing(first, count);
  std::size_t conn = 0;
  u32 seq = 1, target = 0;
  bool target_after_run = false, was_live = true;
  auto sent_at = std::chrono::steady_clock::now();
  const auto send_pong = [&] {
    target_after_run = failing.spent();
    rig.relay.ws_send_text(conn, pong(target = ++seq));
    sent_at = std::chrono::steady_clock::now();
  };
  rig.relay.ws_send_text(conn, message);
  send_pong();
  for (;; std::this_thread::sleep_for(1ms)) {
    watch.drain(s);
    // A task that ends closes its queue; this one had no reason to end, and
    // it ended unseen.
    if (s.handle->queue.is_closed()) return RunOutcome::Silent;
    if (!watch.live) {
      was_live = false;
    } else if (!was_live) {  // connected again: the pongs go over the new connection
      if (!rig.relay.wait_for_ws_connections(conn + 2, kEventWait)) return RunOutcome::Stuck;
      conn = rig.relay.ws_connection_count() - 1;
      was_live = true;
      send_pong();
    } else if (watch.top_pong >= target) {
      if (target_after_run) {
        // Every connection the run ended has its socket closed: the relay
        // sees the one the pong came over, and no other.
        if (!rig.relay.wait_for_ws_open_at_most(1, stuck_wait()) || rig.relay.ws_open_count() != 1) {
          return RunOutcome::Leaked;
        }
        return watch.disconnects != 0 ? RunOutcome::Reconnected : RunOutcome::Pong;
      }
      send_pong();
    } else if (!target_after_run && std::chrono::steady_clock::now() - sent_at > 50ms) {
      // A pong whose decode failed is dropped: another moves the run on.
      send_pong();
    } else if (std::chrono::steady_clock::now() - sent_at > stuck_wait()) {
      return RunOutcome::Stuck;
    }
  }
}

// Allocations on the session's workers from sending `message` to its
// arrival (0 when it did not come).
std::int64_t allocations_across(const std::string& message) {
  RunRig rig;
  if (!rig.start()) return 0;
  AllocFailureRun counting(std::numeric_limits<std::int64_t>::max() / 2, 0);
  rig.relay.ws_send_text(0, message);
  const u64 before = rig.watch.messages;
  return rig.watch.wait(rig.s, [&] { return rig.watch.messages > before; }) ? counting.seen() : 0;
}

// Runs `body` in a process of its own, which ends with its result as exit
// code and takes nothing down; -1 when the process was killed (an abort).
template <class Body>
int in_child(Body body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(static_cast<int>(body()));
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Allocations that fail for a moment, 1, 2 or 4 in a row, at every step of
// receiving, decoding and posting a message: the session either carries on
// (the next pong arrives) or ends the connection with a Disconnected and
// connects again, the old socket closed. It never stops without a word,
// never hangs, never aborts, never keeps a second WebSocket open.
// Each run is a process of its own, forked from the death test's child
// while that has no thread.
TEST(RelayFrameFailure, ShortRunsOfFailedAllocationsAcrossAMessageAreNeverSilent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool all_fine = true;
        for (const RunMessage& m : kRunMessages) {
          const int across = in_child([&] { return std::min<std::int64_t>(allocations_across(m.frame), 250); });
          all_fine = all_fine && across > 0;
          for (const std::int64_t count : {1, 2, 4}) {
            std::string outcomes;
            // A few beyond the message: its last steps may be counted with the next one.
            for (std::int64_t first = 1; across > 0 && first <= across + 4; ++first) {
              const int outcome = in_child([&] { return static_cast<int>(probe_failure_run(m.frame, first, count)); });
              outcomes += outcome < 0 ? 'A' : static_cast<char>(outcome);
            }
            const auto bad = std::count_if(outcomes.begin(), outcomes.end(), [](char c) { return c != 'P' && c != 'R'; });
            std::printf("[ figures  ] %s, %lld failing in a row from N = 1..%d: %s (P pong, R reconnected, "
                        "S silent, T stuck, L socket left open, A aborted; %lld bad)\n",
                        m.name, static_cast<long long>(count), across + 4, outcomes.c_str(), static_cast<long long>(bad));
            std::fflush(stdout);
            all_fine = all_fine && bad == 0;
          }
        }
        std::exit(all_fine ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace talvo::testing
