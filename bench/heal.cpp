// The game-build heal of a 1 GiB install over loopback: the test relay serves
// the signed manifest and 512 zstd chunks of 2 MiB, and a heal with 16
// workers fetches, proves and writes them, then scans the install twice (the
// post-patch check and the final scan), as a real heal does. Figures are MiB
// of installed game per second of wall time. The anchor, `zstd -d | b3sum`
// over the same chunk files from disk, is timed by compare_heal.py.
//
//   bench_heal --prepare[=DIR]   writes the build to DIR (default below) once
//   bench_heal [--benchmark_*]   warm: one process, relay and runtime reused
//   bench_heal --fresh[=DIR]     one heal in this fresh process; prints its
//                                wall seconds
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "client/launcher/heal_task.hpp"
#include "support/test_game_build.hpp"
#include "support/test_relay.hpp"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFiles = 64;
constexpr std::size_t kFileBytes = 16u << 20;  // 64 x 16 MiB = 1 GiB
constexpr u32 kChunkBytes = 2u << 20;
constexpr double kInstallMiB = kFiles * kFileBytes / (1024.0 * 1024.0);

fs::path data_dir(std::string_view arg) {
  if (const auto eq = arg.find('='); eq != std::string_view::npos) return fs::path(std::string(arg.substr(eq + 1)));
  return fs::temp_directory_path() / "talvo-bench-heal";
}

std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int prepare(const fs::path& dir) {
  std::vector<testing::GameFile> files;
  for (std::size_t i = 0; i < kFiles; ++i) {
    files.push_back({fmt::format("data/pack{:02}.bin", i), testing::filler_bytes(kFileBytes, static_cast<u32>(i))});
  }
  testing::GameBuildOptions options;
  options.chunk_size = kChunkBytes;
  options.executable_rel_path = "data/pack00.bin";
  const testing::TestGameBuild build(std::move(files), options);
  fs::remove_all(dir);
  fs::create_directories(dir / "chunks");
  build.write_chunk_folder(dir / "chunks");
  write_all(dir / "envelope.json", build.envelope_json());
  write_all(dir / "key.hex", build.public_key_hex());
  std::printf("%s\n", dir.c_str());
  return 0;
}

// A relay serving the prepared build, and the heal's inputs.
struct Rig {
  fs::path dir;
  testing::TestRelay relay;
  Runtime runtime;
  std::string key;

  explicit Rig(fs::path d) : dir(std::move(d)), runtime(Runtime::Options{}) {
    key = read_all(dir / "key.hex");
    relay.reply("GET", "/v1/games/morrowgale/manifest/linux-x64",
                testing::RelayReply::json(200, read_all(dir / "envelope.json")));
    for (const auto& e : fs::directory_iterator(dir / "chunks")) {
      testing::RelayReply r;
      r.body = read_all(e.path());
      relay.reply("GET", "/v1/games/morrowgale/chunks/" + e.path().stem().string(), std::move(r));
    }
  }

  // One whole heal of an empty install; false when it did not end ready.
  bool heal() {
    fs::remove_all(dir / "install");
    auto [tx, rx] = make_channel<TaskResult>();
    HealRequest req;
    req.results = tx;
    req.manifest_source = relay.base_url() + "/v1/games/morrowgale/manifest/linux-x64";
    req.session_token = "bench";
    req.install_root = dir / "install";
    req.relay_base = relay.base_url();
    req.chunk_source = relay.base_url() + "/v1/games/morrowgale/chunks";
    req.heal = true;
    HealSettings settings;
    settings.root_key_hex = key;
    settings.host_platform = "linux-x64";
    boost::asio::co_spawn(boost::asio::make_strand(runtime.io_context()),
                          heal_game_build(runtime, std::move(req), std::move(settings), CancelSignal{}),
                          boost::asio::use_future)
        .get();
    bool ready = false;
    while (auto r = rx.try_recv()) {
      if (std::holds_alternative<BuildReady>(*r)) ready = true;
      if (const auto* f = std::get_if<Fault>(&*r)) std::fprintf(stderr, "%s\n", f->text.c_str());
    }
    return ready;
  }
};

Rig* g_rig = nullptr;

void BM_HealOneGiB(benchmark::State& state) {
  for (auto _ : state) {
    if (!g_rig->heal()) {
      state.SkipWithError("the heal did not end ready");
      return;
    }
  }
  state.counters["MiB/s"] = benchmark::Counter(kInstallMiB * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HealOneGiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) {
  using namespace talvo;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--prepare")) return prepare(data_dir(arg));
    if (arg.starts_with("--fresh")) {
      const auto t0 = Clock::now();
      Rig rig(data_dir(arg));
      const auto t1 = Clock::now();
      if (!rig.heal()) return 1;
      const auto t2 = Clock::now();
      // Heal alone, then with the relay's set-up (reading the chunk files).
      std::printf("%.6f %.6f\n", std::chrono::duration<double>(t2 - t1).count(),
                  std::chrono::duration<double>(t2 - t0).count());
      fs::remove_all(rig.dir / "install");
      return 0;
    }
  }
  Rig rig(data_dir(""));
  g_rig = &rig;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(rig.dir / "install");
  return 0;
}
