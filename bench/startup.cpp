// Start-up of the Release client to its first frame under Xvfb, each run a
// fresh process (nothing warm but the page cache):
//   cold  - no font atlas cache in the data folder: the atlas is baked
//   warm  - the cache from an earlier run is there
// and, interleaved with each run as the anchor, the floor under both: an
// SDL + OpenGL + ImGui window drawing one empty frame after the same heap
// set-up as the client, with the GL driver loaded beside the window's
// set-up as the client loads it (`ratio` = client / anchor, pair by pair).
// Beside it the same window loading the driver inside the context's
// creation, the floor before the client loaded it ahead (`serial_anchor_ms`,
// `ratio_serial`). Figures are from the moment the process is spawned to the
// end of its first frame, as the process reports it.
//
// The bench starts its own Xvfb (display :$TALVO_BENCH_DISPLAY, default 87)
// and uses a data folder under the system temp folder. TALVO_BENCH_DRIVER
// names another build's driver program, so one bench times two builds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xvfb_driver.hpp"

namespace {

namespace fs = std::filesystem;

const char* driver() {
  const char* other = std::getenv("TALVO_BENCH_DRIVER");
  return other != nullptr && *other != '\0' ? other : talvo::bench::kClientDriver;
}

fs::path data_dir() { return fs::temp_directory_path() / "talvo-bench-startup"; }

// Spawns the driver in `mode`; the seconds from the spawn to its first
// frame, or a negative value when it failed.
double run_driver(const char* mode) {
  const std::optional<talvo::bench::DriverRun> run = talvo::bench::run_driver(driver(), mode, data_dir());
  if (!run) return -1;
  long long at = 0;
  const std::size_t p = run->output.find("first_frame_ns ");
  if (p == std::string::npos || std::sscanf(run->output.c_str() + p, "first_frame_ns %lld", &at) != 1) return -1;
  return static_cast<double>(at - run->spawned_ns) * 1e-9;
}

// Removes the font atlas cache wherever the client keeps it under the data
// folder.
void clear_cache() {
  std::error_code ec;
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(data_dir(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == "font_atlas.bin") found.push_back(it->path());
  for (const fs::path& p : found) fs::remove(p, ec);
}

void startup(benchmark::State& state, bool warm) {
  if (driver() == nullptr) {
    state.SkipWithError("built without the frontend");
    return;
  }
  if (warm && run_driver("client") < 0) {  // leaves the cache
    state.SkipWithError("the client did not start");
    return;
  }
  for (auto _ : state) {
    if (!warm) clear_cache();
    const double serial = run_driver("bare_serial");
    const double anchor = run_driver("bare");
    const double client = run_driver("client");
    if (serial < 0 || anchor < 0 || client < 0) {
      state.SkipWithError("a start-up failed");
      return;
    }
    state.SetIterationTime(client);
    state.counters["anchor_ms"] = anchor * 1e3;
    state.counters["ratio"] = client / anchor;
    state.counters["serial_anchor_ms"] = serial * 1e3;
    state.counters["ratio_serial"] = client / serial;
  }
}

void BM_StartupCold(benchmark::State& state) { startup(state, false); }
void BM_StartupWarm(benchmark::State& state) { startup(state, true); }

double min_of(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = std::min(m, x);
  return m;
}

}  // namespace

BENCHMARK(BM_StartupCold)->Iterations(1)->Repetitions(7)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupWarm)->Iterations(1)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
