// Start-up of the Release client to its first frame under Xvfb, each run a
// fresh process (nothing warm but the page cache):
//   cold  - no font atlas cache in the data folder: the atlas is baked
//   warm  - the cache from an earlier run is there
// and, interleaved with each run as the anchor, the floor under both: an
// SDL + OpenGL + ImGui window drawing one empty frame (`ratio` = client /
// anchor, pair by pair). Figures are from the moment the process is spawned
// to the end of its first frame, as the process reports it.
//
// The bench starts its own Xvfb (display :$TALVO_BENCH_DISPLAY, default 87)
// and uses a data folder under the system temp folder.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

#ifdef TALVO_STARTUP_DRIVER
constexpr const char* kDriver = TALVO_STARTUP_DRIVER;
#else
constexpr const char* kDriver = nullptr;
#endif

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string display_number() {
  const char* d = std::getenv("TALVO_BENCH_DISPLAY");
  return d != nullptr && *d != '\0' ? d : "87";
}

fs::path data_dir() { return fs::temp_directory_path() / "talvo-bench-startup"; }

// One Xvfb for the whole program.
class Xvfb {
 public:
  Xvfb() {
    const std::string display = ":" + display_number();
    const fs::path socket = "/tmp/.X11-unix/X" + display_number();
    std::string a0 = "Xvfb", a2 = "-screen", a3 = "0", a4 = "1280x720x24", a5 = "-nolisten", a6 = "tcp";
    std::string a1 = display;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("no Xvfb");
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~Xvfb() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = 0;
};

Xvfb& xvfb() {
  static Xvfb x;
  return x;
}

// Spawns the driver in `mode`; the seconds from the spawn to its first
// frame, or a negative value when it failed.
double run_driver(const char* mode) {
  xvfb();
  setenv("LOCALAPPDATA", data_dir().c_str(), 1);
  setenv("TALVO_SKIP_SELF_UPDATE", "1", 1);
  setenv("TALVO_RELAY_URL", "http://127.0.0.1:9", 1);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string a0 = kDriver, a1 = mode;
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = 0;
  const long long start = now_ns();
  const int spawned = posix_spawn(&pid, kDriver, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return -1;
  }
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long at = 0;
  const std::size_t p = text.find("first_frame_ns ");
  if (p == std::string::npos || std::sscanf(text.c_str() + p, "first_frame_ns %lld", &at) != 1) return -1;
  return static_cast<double>(at - start) * 1e-9;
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
  if (kDriver == nullptr) {
    state.SkipWithError("built without the frontend");
    return;
  }
  if (warm && run_driver("client") < 0) {  // leaves the cache
    state.SkipWithError("the client did not start");
    return;
  }
  double anchor_total = 0;
  for (auto _ : state) {
    if (!warm) clear_cache();
    const double anchor = run_driver("bare");
    const double client = run_driver("client");
    if (anchor < 0 || client < 0) {
      state.SkipWithError("a start-up failed");
      return;
    }
    anchor_total += anchor;
    state.SetIterationTime(client);
    state.counters["anchor_ms"] = anchor * 1e3;
    state.counters["ratio"] = client / anchor;
  }
  (void)anchor_total;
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
