// Install verification and chunk checks next to the standard tools on the
// same files in the same run:
//   verify_install over a 2 GiB install (400 files of ~5 MiB, and one 2 GiB
//   file) against `b3sum --num-threads <cores>` on the same files;
//   verify_update_chunk on a 2 MiB chunk against `zstd -d | b3sum`.
// The files are made once under $TALVO_BENCH_DIR (default: the system temp
// folder) and kept for later runs; every measurement reads them from the page
// cache. Compare the "real_time" columns of each pair; "cpu_s" is the CPU
// time of all threads (or of the child processes) per iteration, which a
// busy machine disturbs less than wall time.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "core/chunk_check.hpp"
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

ManifestFile describe(const fs::path& root, const std::string& rel, u64 size) {
  ManifestFile f{rel, size, hex_encode(blake3_file(root / rel).value()), {}};
  for (u64 off = 0; off < size; off += kChunkSize) {
    const u64 n = std::min(kChunkSize, size - off);
    // Chunk hashes are not read on an intact install; any text will do.
    f.chunks.push_back({off, static_cast<u32>(n), static_cast<u32>(n), std::string(64, '0')});
  }
  return f;
}

// User + system seconds of this process (or of its waited-for children).
double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

void report_cpu(benchmark::State& state, double before, int who) {
  state.counters["cpu_s"] = benchmark::Counter((cpu_seconds(who) - before) / static_cast<double>(state.iterations()));
}

struct Install {
  fs::path root;
  BuildManifest manifest;
  std::string b3sum_command;
};

Install make_install(const std::string& name, int files) {
  Install in;
  in.root = bench_dir() / name;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  in.b3sum_command = "cd '" + in.root.string() + "' && b3sum --no-names --num-threads " + std::to_string(threads);
  const u64 base = kInstallBytes / static_cast<u64>(files);
  for (int i = 0; i < files; ++i) {
    const std::string rel = files == 1 ? "game.pak" : "data/f" + std::to_string(i) + ".pak";
    // Sizes vary a little around the mean, as real files do.
    const u64 size = files == 1 ? base : base - 4096 + static_cast<u64>(i % 7) * 1365;
    ensure_file(in.root / rel, size, static_cast<u64>(i) + 1);
    in.manifest.files.push_back(describe(in.root, rel, size));
    in.b3sum_command += " " + rel;
  }
  in.b3sum_command += " > /dev/null";
  return in;
}

const Install& many_files() {
  static const Install in = make_install("many", kManyFiles);
  return in;
}
const Install& one_file() {
  static const Install in = make_install("one", 1);
  return in;
}

void verify(benchmark::State& state, const Install& in) {
  const double cpu = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) {
    auto scan = verify_install(in.root, in.manifest);
    if (!scan || scan->intact_files != in.manifest.files.size()) state.SkipWithError("install not intact");
    benchmark::DoNotOptimize(scan);
  }
  report_cpu(state, cpu, RUSAGE_SELF);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInstallBytes));
}

void b3sum(benchmark::State& state, const Install& in) {
  const double cpu = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    if (std::system(in.b3sum_command.c_str()) != 0) state.SkipWithError("b3sum failed");
  }
  report_cpu(state, cpu, RUSAGE_CHILDREN);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInstallBytes));
}

void BM_VerifyInstall_400Files(benchmark::State& s) { verify(s, many_files()); }
void BM_B3sum_400Files(benchmark::State& s) { b3sum(s, many_files()); }
void BM_VerifyInstall_OneFile(benchmark::State& s) { verify(s, one_file()); }
void BM_B3sum_OneFile(benchmark::State& s) { b3sum(s, one_file()); }

struct Chunk {
  std::vector<u8> compressed;
  std::string hash;
  std::string command;
};

const Chunk& chunk() {
  static const Chunk c = [] {
    Chunk c;
    const fs::path plain = bench_dir() / "chunk.bin";
    const fs::path packed = bench_dir() / "chunk.bin.zst";
    // Half noise, half repeats: compresses about as well as game data.
    std::vector<u8> data(kChunkSize);
    fill(data, 42);
    for (std::size_t i = data.size() / 2; i < data.size(); ++i) data[i] = data[i % 4096];
    fs::create_directories(bench_dir());
    std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    std::system(("zstd -q -f '" + plain.string() + "' -o '" + packed.string() + "'").c_str());
    std::ifstream in(packed, std::ios::binary);
    c.compressed.assign(std::istreambuf_iterator<char>(in), {});
    c.hash = blake3_hex(data);
    c.command = "zstd -q -d -c '" + packed.string() + "' | b3sum --no-names > /dev/null";
    return c;
  }();
  return c;
}

void BM_VerifyUpdateChunk_2MiB(benchmark::State& state) {
  const Chunk& c = chunk();
  for (auto _ : state) {
    auto out = verify_update_chunk(c.compressed, c.hash, kChunkSize);
    if (!out) state.SkipWithError("chunk check failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkSize));
}

void BM_ZstdB3sum_2MiB(benchmark::State& state) {
  const Chunk& c = chunk();
  for (auto _ : state) {
    if (std::system(c.command.c_str()) != 0) state.SkipWithError("zstd | b3sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkSize));
}

BENCHMARK(BM_VerifyInstall_400Files)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_B3sum_400Files)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_VerifyInstall_OneFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_B3sum_OneFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_VerifyUpdateChunk_2MiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ZstdB3sum_2MiB)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
