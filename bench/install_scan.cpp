// The install scan next to `b3sum --num-threads 1` on the same files, under
// the same CPU mask (run it under `taskset -c 6` for the one-core figures and
// `taskset -c 6,7` for two; b3sum inherits the mask):
//   400 files of ~5 MiB, and one 2 GiB file (2 GiB either way),
// each with the file bytes read, mapped, and chosen by the probe (which is
// reset before every scan, so its timing is inside every figure).
// The files are made once under $TALVO_BENCH_DIR (default: the system temp
// folder) with a manifest of b3sum's hashes beside them, and kept for later
// runs; every measurement reads them from the page cache.
//
// Warm: each iteration runs our scan, then b3sum, in turn; the time shown is
// ours, `anchor_ms` is b3sum's mean and `ratio` ours over b3sum's, from the
// same run (`cpu_s`, `anchor_cpu_s` and `cpu_ratio` the same in CPU
// seconds of all threads). `pool` is the pool's thread count (it follows
// the mask), `faults_per_mib` our page faults, `chose_map` the share of
// probed scans that settled on the mapping. Our heap, thread pool and read buffers are warm
// after the first iteration; b3sum starts a fresh process every time.
//
// With N >= 2 CPUs in the mask a third run follows in each iteration, to show
// what N cores give on this machine at best. Many files: N `b3sum
// --num-threads 1` processes started together, each on a share of the files
// of about equal bytes: `split_anchor_ms` their wall time, `split_cpu_s` their
// CPU, `split_over_anchor` it over `anchor_ms`, `ratio_to_split` ours over it.
// One file cannot be split, so there it is `b3sum --num-threads N`:
// `threads_anchor_ms`, `threads_cpu_s`, `threads_over_anchor`, `ratio_to_threads`.
//
// Fresh: `bench_install_scan --fresh=many|one` runs one scan in a process of
// its own and prints its seconds; `bench/compare_fresh.py scan` runs that and
// b3sum by turns and prints both with their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/info.h>

#include "core/install_verify.hpp"
#include "core/parallel_blake3.hpp"

namespace {

using namespace talvo;
namespace fs = std::filesystem;

constexpr u64 kChunkSize = 2 << 20;
constexpr u64 kInstallBytes = u64{2} << 30;
constexpr int kManyFiles = 400;

fs::path bench_dir() {
  if (const char* d = std::getenv("TALVO_BENCH_DIR"); d && *d) return d;
  return fs::temp_directory_path() / "talvo-bench-install";
}

unsigned allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

void fill(std::vector<u8>& buf, u64 seed) {
  u64 x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i + 8 <= buf.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(buf.data() + i, &x, 8);
  }
}

// Writes the file unless one of that size is already there.
void ensure_file(const fs::path& p, u64 size, u64 seed) {
  std::error_code ec;
  if (fs::file_size(p, ec) == size && !ec) return;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::vector<u8> buf(8 << 20);
  for (u64 done = 0; done < size;) {
    fill(buf, seed * 1000003 + done);
    const u64 n = std::min<u64>(buf.size(), size - done);
    out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

std::string run_text(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

struct Install {
  fs::path root;
  BuildManifest manifest;
  std::vector<std::string> rel_paths;
};

ManifestFile describe(const std::string& rel, u64 size, std::string hash) {
  ManifestFile f{rel, size, std::move(hash), {}};
  for (u64 off = 0; off < size; off += kChunkSize) {
    const u64 n = std::min(kChunkSize, size - off);
    // Chunk hashes are not read on an intact install; any text will do.
    f.chunks.push_back({off, static_cast<u32>(n), static_cast<u32>(n), std::string(64, '0')});
  }
  return f;
}

// The install and its manifest. The hashes come from b3sum, once, and are
// kept in manifest.txt: a fresh process then reaches its first scan without
// having run our hashing (or its thread pool) before.
Install load_install(const std::string& name, int files) {
  Install in;
  in.root = bench_dir() / name;
  const u64 base = kInstallBytes / static_cast<u64>(files);
  std::vector<u64> sizes;
  for (int i = 0; i < files; ++i) {
    in.rel_paths.push_back(files == 1 ? "game.pak" : "data/f" + std::to_string(i) + ".pak");
    // Sizes vary a little around the mean, as real files do.
    sizes.push_back(files == 1 ? base : base - 4096 + static_cast<u64>(i % 7) * 1365);
  }
  const fs::path list = in.root / "manifest.txt";
  std::vector<std::string> hashes;
  std::ifstream cached(list);
  for (std::string h; cached >> h;) hashes.push_back(h);
  if (hashes.size() != sizes.size()) {
    std::string command = "cd '" + in.root.string() + "' && b3sum --no-names";
    for (int i = 0; i < files; ++i) {
      ensure_file(in.root / in.rel_paths[i], sizes[i], static_cast<u64>(i) + 1);
      command += " " + in.rel_paths[i];
    }
    std::istringstream text(run_text(command));
    hashes.clear();
    for (std::string h; text >> h;) hashes.push_back(h);
    std::ofstream(list) << text.str();
  }
  for (int i = 0; i < files; ++i) in.manifest.files.push_back(describe(in.rel_paths[i], sizes[i], hashes.at(i)));
  return in;
}

const Install& many_files() {
  static const Install in = load_install("many", kManyFiles);
  return in;
}
const Install& one_file() {
  static const Install in = load_install("one", 1);
  return in;
}

std::string b3sum_command(const Install& in) {
  std::string c = "cd '" + in.root.string() + "' && b3sum --no-names --num-threads 1";
  for (const auto& rel : in.rel_paths) c += " " + rel;
  return c + " > /dev/null";
}

// The N-core reference for this install: N b3sum processes on shares of the
// files with about equal bytes (each file goes to the share its middle byte
// falls in), or, for one file, one b3sum with N threads. Empty under one CPU.
struct SplitAnchor {
  std::string name;  // counter prefix: "split" or "threads"
  std::vector<std::vector<std::string>> argvs;
};

SplitAnchor split_anchor(const Install& in, unsigned n) {
  SplitAnchor a;
  if (n < 2) return a;
  auto command = [&](std::string threads) {
    return std::vector<std::string>{"b3sum", "--no-names", "--num-threads", std::move(threads)};
  };
  const auto& files = in.manifest.files;
  if (files.size() < n) {
    a.name = "threads";
    a.argvs.push_back(command(std::to_string(n)));
    for (const auto& rel : in.rel_paths) a.argvs.back().push_back((in.root / rel).string());
    return a;
  }
  a.name = "split";
  a.argvs.assign(n, command("1"));
  u64 total = 0;
  for (const auto& f : files) total += f.total_size;
  u64 before = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const u64 share = std::min<u64>(n - 1, (before + files[i].total_size / 2) * n / total);
    a.argvs[share].push_back((in.root / in.rel_paths[i]).string());
    before += files[i].total_size;
  }
  return a;
}

// Starts every command at once (output to /dev/null) and waits for all of
// them; false if one could not start or failed.
bool run_together(const std::vector<std::vector<std::string>>& argvs) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<pid_t> pids;
  bool ok = true;
  for (const auto& args : argvs) {
    std::vector<char*> argv;
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      ok = false;
      continue;
    }
    pids.push_back(pid);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  for (const pid_t pid : pids) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  return ok;
}

bool scan_ok(const Install& in) {
  const auto scan = verify_install(in.root, in.manifest);
  return scan && scan->intact_files == in.manifest.files.size();
}

// User + system seconds of this process, or of its waited-for children.
double cpu_seconds(int who = RUSAGE_SELF) {
  rusage u{};
  ::getrusage(who, &u);

  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

using Clock = std::chrono::steady_clock;

// Repetitions report their min beside Google Benchmark's mean and median.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

long minor_faults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void scan_vs_b3sum(benchmark::State& state, const Install& in) {
  const auto method = static_cast<FileReadMethod>(state.range(0));
  state.SetLabel(method == FileReadMethod::kRead ? "read" : method == FileReadMethod::kMap ? "map" : "probe");
  set_file_read_method(method);
  const std::string anchor = b3sum_command(in);
  const SplitAnchor split = split_anchor(in, allowed_cpus());
  double ours = 0, theirs = 0, cpu = 0, anchor_cpu = 0, faults = 0, chose_map = 0, split_s = 0, split_cpu = 0;
  for (auto _ : state) {
    detail::reset_read_method_probe();
    const long faults0 = minor_faults();
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    if (!scan_ok(in)) state.SkipWithError("install not intact");
    const auto t1 = Clock::now();
    cpu += cpu_seconds() - cpu0;
    faults += static_cast<double>(minor_faults() - faults0);
    if (file_read_method_in_use() == FileReadMethod::kMap) chose_map += 1;
    const double child0 = cpu_seconds(RUSAGE_CHILDREN);
    if (std::system(anchor.c_str()) != 0) state.SkipWithError("b3sum failed");
    anchor_cpu += cpu_seconds(RUSAGE_CHILDREN) - child0;
    const auto t2 = Clock::now();
    if (!split.argvs.empty()) {
      const double split0 = cpu_seconds(RUSAGE_CHILDREN);
      const auto s0 = Clock::now();
      if (!run_together(split.argvs)) state.SkipWithError("split b3sum failed");
      split_s += std::chrono::duration<double>(Clock::now() - s0).count();
      split_cpu += cpu_seconds(RUSAGE_CHILDREN) - split0;
    }
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours += a;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(a);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpus"] = allowed_cpus();
  state.counters["pool"] = tbb::info::default_concurrency();
  state.counters["faults_per_mib"] = faults / n / static_cast<double>(kInstallBytes >> 20);
  state.counters["chose_map"] = chose_map / n;
  // CPU seconds: on a loaded machine they move less than wall time.
  state.counters["cpu_s"] = cpu / n;
  state.counters["anchor_cpu_s"] = anchor_cpu / n;
  state.counters["cpu_ratio"] = cpu / anchor_cpu;
  state.counters["anchor_ms"] = theirs / n * 1e3;
  state.counters["ratio"] = ours / theirs;
  if (!split.argvs.empty()) {
    state.counters[split.name + "_anchor_ms"] = split_s / n * 1e3;
    state.counters[split.name + "_cpu_s"] = split_cpu / n;
    state.counters[split.name + "_over_anchor"] = split_s / theirs;
    state.counters["ratio_to_" + split.name] = ours / split_s;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInstallBytes));
  set_file_read_method(FileReadMethod::kAuto);
}

void BM_Scan_400Files_Warm(benchmark::State& s) { scan_vs_b3sum(s, many_files()); }
void BM_Scan_OneFile_Warm(benchmark::State& s) { scan_vs_b3sum(s, one_file()); }

// Every run gives each method's ratio: read, map, then the probe's choice.
void methods(benchmark::internal::Benchmark* b) {
  for (const auto m : {FileReadMethod::kRead, FileReadMethod::kMap, FileReadMethod::kAuto}) b->Arg(static_cast<int>(m));
}
BENCHMARK(BM_Scan_400Files_Warm)->Apply(methods)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)
    ->Repetitions(5)->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);
BENCHMARK(BM_Scan_OneFile_Warm)->Apply(methods)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)
    ->Repetitions(5)->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);

// One scan in this process, timed from before its first call.
int fresh(std::string_view which) {
  const Install& in = which == "many" ? many_files() : one_file();
  const auto t0 = Clock::now();
  const bool ok = scan_ok(in);
  const auto t1 = Clock::now();
  if (!ok) {
    std::fprintf(stderr, "install not intact\n");
    return 1;
  }
  std::printf("%.6f\n", std::chrono::duration<double>(t1 - t0).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--fresh=")) return fresh(arg.substr(8));
    if (arg == "--prepare") {
      many_files();
      one_file();
      std::printf("%s\n%s\n", b3sum_command(many_files()).c_str(), b3sum_command(one_file()).c_str());
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
