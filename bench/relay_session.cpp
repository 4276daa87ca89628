// The relay session under load: the test relay sends 10,000 ~150 KB
// "world_snapshot" frames over loopback to a live session, and the UI side
// drains the NetEvents as the frame loop would (woken by the repaint
// request). Reported: frames per second decoded and delivered, and per-frame
// latency from the relay's send to the drained NetEvent (p50, p99), which
// bounds the socket-read-to-drain path from above. The anchor is the same
// frame decoded alone in-process.
//
//   BM_DecodeAlone       decode_server_ws_msg of the frame, in-process
//   BM_SessionThroughput 10,000 frames sent back to back, drained as they come
//   BM_SessionLatency    one frame at a time: send, wait for its NetEvent
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "client/runtime/runtime.hpp"
#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session.hpp"
#include "support/test_relay.hpp"
#include "wire/server_msg.hpp"
#include "world_snapshot_frame.hpp"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string& frame() {
  static const std::string f = bench::make_world_snapshot();
  return f;
}

// The UI side: a repaint request wakes it, and it drains the channel.
struct Ui {
  std::mutex mutex;
  std::condition_variable woken;
  bool repaint = false;

  void request() {
    {
      std::lock_guard lock(mutex);
      repaint = true;
    }
    woken.notify_one();
  }
  void wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    woken.wait_for(lock, timeout, [&] { return repaint; });
    repaint = false;
  }
};

// One relay and one live session for the whole program.
struct Rig {
  testing::TestRelay relay;
  Runtime runtime{Runtime::Options{2, 2}};
  Ui ui;
  std::pair<NetEventSender, NetEventReceiver> channel = make_net_event_channel();
  std::optional<RelaySessionHandle> handle;

  Rig() {
    RelaySessionConfig config;
    config.base_url = relay.base_url();
    config.token = "bench";
    handle = spawn_relay_session(runtime, config, channel.first, RepaintHandle([this] { ui.request(); }));
    relay.wait_for_ws_connections(1, 5s);
    drain_until(1);  // Connected
  }
  ~Rig() { release_relay_session(handle); }

  // Drains until `n` world snapshots (or the Connected event) have come.
  std::size_t drain_until(std::size_t n, std::vector<Clock::time_point>* at = nullptr) {
    std::size_t got = 0;
    const auto give_up = Clock::now() + 120s;
    while (got < n && Clock::now() < give_up) {
      ui.wait(100ms);
      drain_net_events(channel.second, current_relay_generation(handle), [&](NetEvent ev) {
        ++got;
        if (at) at->push_back(Clock::now());
        benchmark::DoNotOptimize(ev);
      });
    }
    return got;
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_DecodeAlone(benchmark::State& state) {
  for (auto _ : state) {
    auto msg = decode_server_ws_msg(frame());
    if (!msg) {
      state.SkipWithError("frame does not decode");
      break;
    }
    benchmark::DoNotOptimize(msg);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame().size()));
  state.counters["frame_bytes"] = static_cast<double>(frame().size());
}
BENCHMARK(BM_DecodeAlone)->Unit(benchmark::kMicrosecond);

void BM_SessionThroughput(benchmark::State& state) {
  Rig& r = rig();
  const auto frames = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    for (std::size_t i = 0; i < frames; ++i) r.relay.ws_send_text(0, frame());
    if (r.drain_until(frames) != frames) {
      state.SkipWithError("frames went missing");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frames * frame().size()));
}
BENCHMARK(BM_SessionThroughput)->Arg(10'000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SessionLatency(benchmark::State& state) {
  Rig& r = rig();
  const auto frames = static_cast<std::size_t>(state.range(0));
  std::vector<double> us;
  us.reserve(frames);
  for (auto _ : state) {
    for (std::size_t i = 0; i < frames; ++i) {
      std::vector<Clock::time_point> at;
      const auto sent = Clock::now();
      r.relay.ws_send_text(0, frame());
      if (r.drain_until(1, &at) != 1) {
        state.SkipWithError("frame went missing");
        return;
      }
      us.push_back(std::chrono::duration<double, std::micro>(at[0] - sent).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.SetItemsProcessed(static_cast<int64_t>(us.size()));
}
BENCHMARK(BM_SessionLatency)->Arg(2'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor once more, after the session has warmed the heap.
BENCHMARK(BM_DecodeAlone)->Name("BM_DecodeAlone_after_session")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
