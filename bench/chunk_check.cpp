// The chunk check (zstd decode, length, one-thread BLAKE3) of a 2 MiB chunk
// compressed with `zstd -19`, next to its anchors on the same bytes:
//   libzstd + BLAKE3 in this process (one ZSTD_decompressDCtx into a buffer,
//   the packaged C hasher), and `zstd -d | b3sum` as whole processes.
// The chunk is made once under $TALVO_BENCH_DIR (default: the system temp
// folder).
//
// Warm: each iteration runs ours, then the in-process anchor, in turn, both
// reusing their memory (the anchor its context and buffer, ours the
// ChunkBuffer a heal worker keeps); the time shown is ours, `anchor_us` the
// anchor's mean and `ratio` ours over it, from the same run. The by-value
// call, which hands back fresh memory every time, is shown beside them.
//
// Fresh: `bench_chunk_check --fresh=ours|anchor` makes one call in a process
// of its own and prints its wall and CPU seconds (page faults and first-use
// costs included); bench/compare_fresh.py runs them by turns.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "core/chunk_check.hpp"

namespace {

using namespace talvo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Repetitions report their min beside Google Benchmark's mean and median.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

constexpr u64 kChunkSize = 2 << 20;

fs::path bench_dir() {
  if (const char* d = std::getenv("TALVO_BENCH_DIR"); d && *d) return d;
  return fs::temp_directory_path() / "talvo-bench-install";
}

struct Chunk {
  std::vector<u8> compressed;
  std::string hash;
  std::string pipeline;  // zstd -d | b3sum over the same file
};

// Reads the chunk made by an earlier run, or makes it: half noise, half
// repeats, which compresses about as well as game data. Its hash is kept
// beside it so a fresh process hashes nothing before the timed call.
const Chunk& chunk() {
  static const Chunk c = [] {
    Chunk c;
    const fs::path plain = bench_dir() / "chunk.bin";
    const fs::path packed = bench_dir() / "chunk.bin.19.zst";
    const fs::path hash = bench_dir() / "chunk.bin.b3";
    std::error_code ec;
    if (fs::file_size(packed, ec) == 0 || ec || !fs::exists(hash)) {
      std::vector<u8> data(kChunkSize);
      u64 x = 42;
      for (std::size_t i = 0; i + 8 <= data.size() / 2; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(data.data() + i, &x, 8);
      }
      for (std::size_t i = data.size() / 2; i < data.size(); ++i) data[i] = data[i % 4096];
      fs::create_directories(bench_dir());
      std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
      if (std::system(("zstd -q -19 -f '" + plain.string() + "' -o '" + packed.string() + "'").c_str()) != 0) {
        std::fprintf(stderr, "zstd failed\n");
        std::exit(1);
      }
      std::ofstream(hash) << blake3_hex(data);
    }
    std::ifstream in(packed, std::ios::binary);
    c.compressed.assign(std::istreambuf_iterator<char>(in), {});
    std::ifstream(hash) >> c.hash;
    c.pipeline = "zstd -q -d -c '" + packed.string() + "' | b3sum --no-names > /dev/null";
    return c;
  }();
  return c;
}

// The anchor: what a caller of the two libraries writes by hand.
struct Anchor {
  struct Free {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
  };
  std::unique_ptr<ZSTD_DCtx, Free> dctx{ZSTD_createDCtx()};
  std::unique_ptr<u8[]> out = std::make_unique_for_overwrite<u8[]>(kChunkSize + 1);

  bool check(const Chunk& c) {
    const std::size_t n =
        ZSTD_decompressDCtx(dctx.get(), out.get(), kChunkSize + 1, c.compressed.data(), c.compressed.size());
    if (ZSTD_isError(n) || n != kChunkSize) return false;
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, out.get(), n);
    u8 hash[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&h, hash, sizeof hash);
    return hex_encode(hash) == c.hash;
  }
};

bool ours_into(const Chunk& c, ChunkBuffer& buf) {
  return verify_update_chunk(c.compressed, c.hash, kChunkSize, buf).has_value();
}

void BM_ChunkCheck_Warm(benchmark::State& state) {
  const Chunk& c = chunk();
  Anchor anchor;
  ChunkBuffer buf;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!ours_into(c, buf)) state.SkipWithError("chunk check failed");
    const auto t1 = Clock::now();
    if (!anchor.check(c)) state.SkipWithError("anchor failed");
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    ours += a;
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(a);
  }
  state.counters["anchor_us"] = theirs / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio"] = ours / theirs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkSize));
}

// The by-value call: the download moved in, fresh decoded bytes handed back.
void BM_ChunkCheck_ByValue_Warm(benchmark::State& state) {
  const Chunk& c = chunk();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<u8> download = c.compressed;
    state.ResumeTiming();
    auto out = verify_update_chunk(std::move(download), c.hash, kChunkSize);
    if (!out) state.SkipWithError("chunk check failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkSize));
}

void BM_ZstdB3sum_Pipeline(benchmark::State& state) {
  const Chunk& c = chunk();
  for (auto _ : state) {
    if (std::system(c.pipeline.c_str()) != 0) state.SkipWithError("zstd | b3sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkSize));
}

BENCHMARK(BM_ChunkCheck_Warm)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2)
    ->Repetitions(5)->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChunkCheck_ByValue_Warm)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2)
    ->Repetitions(5)->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZstdB3sum_Pipeline)->Unit(benchmark::kMicrosecond)->UseRealTime()
    ->Repetitions(5)->ComputeStatistics("min", min_of)->ReportAggregatesOnly(true);

// User + system seconds of this process.
double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

// One call in this process, timed around the call alone.
int fresh(std::string_view which) {
  const Chunk& c = chunk();
  bool ok = false;
  // Made and used inside the timed span, freed after it.
  std::optional<ChunkBuffer> buf;
  std::optional<Anchor> anchor;
  const double cpu0 = cpu_seconds();
  const auto t0 = Clock::now();
  if (which == "ours") {
    ok = ours_into(c, buf.emplace());
  } else {
    ok = anchor.emplace().check(c);
  }
  const auto t1 = Clock::now();
  const double cpu = cpu_seconds() - cpu0;
  if (!ok) {
    std::fprintf(stderr, "check failed\n");
    return 1;
  }
  // Wall seconds, then CPU seconds (which a busy machine disturbs less).
  std::printf("%.9f %.9f\n", std::chrono::duration<double>(t1 - t0).count(), cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--fresh=")) return fresh(arg.substr(8));
    if (arg == "--prepare") {
      std::printf("%s\n", chunk().pipeline.c_str());
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
