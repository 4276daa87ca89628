// The Release client in a real window under Xvfb, each case a fresh process:
//   WorldWalk  the offline sandbox walked for 30 s (W held, a one-second
//              left turn in every five): each frame's time, median, 99th
//              percentile and worst; the anchor, run just before in a process
//              of its own, is an SDL + OpenGL + ImGui window drawing empty
//              frames back to back (`ratio` = median / anchor median)
//   IdleLibrary, IdleWorld
//              the LIBRARY tab, or the world with the operator standing
//              still, left alone for 10 s after 3 s to settle: frames drawn
//              a second (each one a wake-up of the frame loop) and the
//              process's CPU time as a share of one core
// The manual time reported is the median frame (walk) or the CPU share of
// a second (idle). The bench starts its own Xvfb (see xvfb_driver.hpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "xvfb_driver.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDriver = talvo::bench::kClientDriver;

fs::path data_dir() { return fs::temp_directory_path() / "talvo-bench-world-frames"; }

// The values of every "key N" line of `text`.
std::vector<long long> values_of(const std::string& text, const std::string& key) {
  std::vector<long long> out;
  std::istringstream in(text);
  std::string k;
  long long v = 0;
  while (in >> k >> v)
    if (k == key) out.push_back(v);
  return out;
}

double percentile_ms(std::vector<long long> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return static_cast<double>(v[i]) * 1e-6;
}

void BM_WorldWalk(benchmark::State& state) {
  if (kDriver == nullptr) {
    state.SkipWithError("built without the frontend");
    return;
  }
  for (auto _ : state) {
    const auto anchor = talvo::bench::run_driver(kDriver, "bare_loop", data_dir());
    const auto walk = talvo::bench::run_driver(kDriver, "walk", data_dir());
    if (!anchor || !walk) {
      state.SkipWithError("a driver failed");
      return;
    }
    const std::vector<long long> frames = values_of(walk->output, "frame_ns");
    const std::vector<long long> floor = values_of(anchor->output, "frame_ns");
    if (frames.empty() || floor.empty()) {
      state.SkipWithError("no frames");
      return;
    }
    const double median = percentile_ms(frames, 0.5);
    state.SetIterationTime(median * 1e-3);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["p99_ms"] = percentile_ms(frames, 0.99);
    state.counters["worst_ms"] = percentile_ms(frames, 1.0);
    state.counters["anchor_ms"] = percentile_ms(floor, 0.5);
    state.counters["ratio"] = median / percentile_ms(floor, 0.5);
  }
}

void idle(benchmark::State& state, const char* mode) {
  if (kDriver == nullptr) {
    state.SkipWithError("built without the frontend");
    return;
  }
  for (auto _ : state) {
    const auto run = talvo::bench::run_driver(kDriver, mode, data_dir());
    const std::vector<long long> frames = run ? values_of(run->output, "idle_frames") : std::vector<long long>{};
    const std::vector<long long> wall = run ? values_of(run->output, "idle_wall_ns") : std::vector<long long>{};
    const std::vector<long long> cpu = run ? values_of(run->output, "idle_cpu_ns") : std::vector<long long>{};
    if (frames.empty() || wall.empty() || cpu.empty() || wall[0] <= 0) {
      state.SkipWithError("the driver failed");
      return;
    }
    const double seconds = static_cast<double>(wall[0]) * 1e-9;
    const double share = static_cast<double>(cpu[0]) * 1e-9 / seconds;
    state.SetIterationTime(share);
    state.counters["wakeups_per_s"] = static_cast<double>(frames[0]) / seconds;
    state.counters["cpu_pct"] = share * 100.0;
  }
}

void BM_IdleLibrary(benchmark::State& state) { idle(state, "idle_library"); }
void BM_IdleWorld(benchmark::State& state) { idle(state, "idle_world"); }

}  // namespace

BENCHMARK(BM_WorldWalk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLibrary)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWorld)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
