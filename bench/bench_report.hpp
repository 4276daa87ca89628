#pragma once
// Shared by the decode benches: figures against their anchors from the same
// run, printed as ratios, both warm (Google Benchmark's loop, memory reused
// across iterations) and in a fresh process (each case timed once in a
// process of its own, as the first frame after start-up pays its page
// faults).
//
//   bench_x [--benchmark_* flags] [--fresh-rounds=N]   warm figures, then N
//                                                      fresh rounds (default 7, 0: none)
//   bench_x --fresh=NAME                               one fresh timing (driver use)
//
// The warm figures are min / median over the repetitions (pass
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true to
// interleave them on a shared machine). Fresh rounds interleave the cases.
// All figures are CPU time of the measuring thread (page faults included),
// which a busy machine disturbs far less than wall time.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace talvo::bench {

// One case timed once in a fresh process: `setup` builds the input (not
// timed), `run` is the measured call.
struct FreshCase {
  std::string_view name;
  std::function<void()> setup;
  std::function<void()> run;
};

// "subject / anchor" printed for the warm benchmarks and the fresh cases.
struct RatioPair {
  std::string_view subject;
  std::string_view anchor;
};

struct Spread {
  double min = 0;
  double median = 0;
};

inline Spread spread_of(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2};
}

// Console output as usual, plus every repetition's time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      ns_[r.run_name.function_name].push_back(r.cpu_accumulated_time / static_cast<double>(r.iterations) * 1e9);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, std::vector<double>>& ns() const { return ns_; }

 private:
  std::map<std::string, std::vector<double>> ns_;
};

inline void print_ratios(const char* title, const std::map<std::string, std::vector<double>>& ns,
                         std::span<const RatioPair> pairs) {
  std::printf("\n%s (min / median of %s, ns; ratio = subject / anchor)\n", title, "all runs");
  for (const auto& [name, v] : ns) {
    const Spread s = spread_of(v);
    std::printf("  %-44s %12.0f / %12.0f  (n=%zu)\n", name.c_str(), s.min, s.median, v.size());
  }
  for (const auto& p : pairs) {
    const auto a = ns.find(std::string(p.subject));
    const auto b = ns.find(std::string(p.anchor));
    if (a == ns.end() || b == ns.end()) continue;
    const Spread sa = spread_of(a->second);
    const Spread sb = spread_of(b->second);
    std::printf("  ratio %-36s / %-30s %6.3f / %6.3f\n", std::string(p.subject).c_str(),
                std::string(p.anchor).c_str(), sa.min / sb.min, sa.median / sb.median);
  }
}

inline double thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Runs `/proc/self/exe --fresh=NAME` and reads the nanoseconds it prints.
inline double time_in_fresh_process(std::string_view name) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string exe = "/proc/self/exe";
  std::string arg = "--fresh=" + std::string(name);
  char* argv[] = {exe.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtod(out.c_str(), nullptr);
}

// The program's main: see the header comment.
inline int bench_main(int argc, char** argv, std::span<const FreshCase> fresh, std::span<const RatioPair> pairs) {
  int rounds = 7;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--fresh=")) {
      const std::string_view name = a.substr(8);
      for (const auto& c : fresh) {
        if (c.name != name) continue;
        c.setup();
        const double t0 = thread_cpu_ns();
        c.run();
        const double t1 = thread_cpu_ns();
        std::printf("%.0f\n", t1 - t0);
        return 0;
      }
      std::fprintf(stderr, "no fresh case %s\n", std::string(name).c_str());
      return 2;
    }
    if (a.starts_with("--fresh-rounds=")) {
      rounds = std::atoi(argv[i] + 15);
      continue;
    }
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratios("Warm (memory reused across iterations)", reporter.ns(), pairs);

  if (rounds <= 0 || fresh.empty()) return 0;
  std::map<std::string, std::vector<double>> fresh_ns;
  for (int r = 0; r < rounds; ++r) {
    // Rotate the order each round so no case always runs first.
    for (std::size_t k = 0; k < fresh.size(); ++k) {
      const auto& c = fresh[(k + static_cast<std::size_t>(r)) % fresh.size()];
      const double t = time_in_fresh_process(c.name);
      if (t >= 0) fresh_ns[std::string(c.name)].push_back(t);
    }
  }
  print_ratios("Fresh process (one call each, first in its process)", fresh_ns, pairs);
  return 0;
}

}  // namespace talvo::bench
