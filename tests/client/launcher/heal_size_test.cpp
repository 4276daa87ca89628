// Heals at the sizes large games reach: tens of thousands of changed chunks,
// and manifests of a hundred thousand files (tens of megabytes).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "heal_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::testing {
namespace {

// `count` tiny files of one chunk each, spread over folders.
std::vector<GameFile> tiny_files(std::size_t count) {
  std::vector<GameFile> files;
  files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back({fmt::format("data/p{:02}/f{:06}.bin", i % 64, i), filler_bytes(8 + i % 24, static_cast<u32>(i))});
  }
  return files;
}

GameBuildOptions tiny_options() {
  GameBuildOptions o;
  o.chunk_size = 4096;
  o.executable_rel_path = "bin/morrowgale";
  return o;
}

std::map<std::string, std::string> size_test_files(const TestGameBuild& build) {
  std::map<std::string, std::string> out;
  for (const GameFile& f : build.files()) out[f.rel_path] = f.content;
  return out;
}

// Tens of thousands of files go in a RAM folder when the machine has one:
// where the temp folder sits on a disk that discards each deleted file's
// blocks at once, removing them takes minutes.
fs::path scratch_base() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// Whole runs on the client's own runtime settings, with the chunks taken
// from a local folder.
class HealAtSize : public HealRun {
 protected:
  HealAtSize() : HealRun(Runtime::Options{}, scratch_base()) {}
  HealRequest local_request() {
    HealRequest r = request();
    r.chunk_source = chunks().string();
    return r;
  }
  fs::path chunks() const { return dir_.path() / "chunks"; }
};

// Every chunk's outcome is already waiting when the heal collects it: the
// collection must not go deeper into the stack with each one.
TEST_F(HealAtSize, TwentyThousandChangedChunksHealFromALocalFolder) {
  const TestGameBuild build(tiny_files(20'000), tiny_options());
  relay_.reply("GET", build.manifest_path(), RelayReply::json(200, build.envelope_json()));
  build.write_chunk_folder(chunks());

  const auto results = run(local_request(), settings(build));

  EXPECT_EQ(kinds_of(results), heal_sequence(build.chunks().size())) << fault_text(results);
  EXPECT_EQ(snapshot(install()), size_test_files(build));
}

// A hundred thousand files under deep folders, as a large game lays out its
// assets; most are empty, so the run stays short while the manifest does
// not (every file still has its path and hash in it).
std::vector<GameFile> deep_files(std::size_t count) {
  std::vector<GameFile> files;
  files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back({fmt::format("data/textures/environment/pack{:02}/asset_{:06}_diffuse.bin", i % 64, i),
                     i % 100 == 0 ? filler_bytes(8 + i % 24, static_cast<u32>(i)) : std::string()});
  }
  return files;
}

// A manifest far above the 16 MiB that a build of about 55,000 files
// reaches installs.
TEST_F(HealAtSize, AHundredThousandFileManifestInstalls) {
  const TestGameBuild build(deep_files(100'000), tiny_options());
  ASSERT_GT(build.envelope_json().size(), std::size_t{16} << 20);
  build.write_chunk_folder(chunks());
  write_text(dir_.path() / "manifest.json", build.envelope_json());
  HealRequest req = local_request();
  req.manifest_source = (dir_.path() / "manifest.json").string();

  const auto results = run(req, settings(build));

  EXPECT_EQ(kinds_of(results), heal_sequence(build.chunks().size())) << fault_text(results);
  const auto scans = all_of<ScanDone>(results);
  ASSERT_FALSE(scans.empty());
  EXPECT_EQ(scans.back().scan.intact_files, 100'000u);
}

// The same length over HTTP is read whole: a small build's envelope padded
// with white space past 16 MiB, which JSON allows around a value.
TEST_F(HealAtSize, AManifestPastSixteenMiBIsReadWholeOverHttp) {
  const TestGameBuild build(tiny_files(3), tiny_options());
  build.write_chunk_folder(chunks());
  const std::string padded = build.envelope_json() + std::string((std::size_t{16} << 20) + 1, ' ');
  relay_.reply("GET", build.manifest_path(), RelayReply::json(200, padded));

  const auto results = run(local_request(), settings(build));

  EXPECT_EQ(kinds_of(results), heal_sequence(build.chunks().size())) << fault_text(results);
}

// Waits until `path` exists; false when it never comes.
bool wait_for_file(const fs::path& path) {
  const auto give_up = std::chrono::steady_clock::now() + kEventWait;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How a run is stopped while it prepares its files.
enum class StopBy : u8 { DroppingTheRuntime, Cancelling };

// Closing the client (or cancelling the run) while a heal prepares a hundred
// thousand files: the preparation stops at its next file instead of working
// through the list, so the runtime's destructor returns at once. A dropped
// runtime reports nothing more; a cancelled run ends with its fault.
TEST(HealShutdown, StoppingARunStopsThePreparationOfItsFiles) {
  const TestGameBuild build(deep_files(100'000), tiny_options());
  for (const StopBy by : {StopBy::DroppingTheRuntime, StopBy::Cancelling}) {
    SCOPED_TRACE(by == StopBy::Cancelling ? "cancelling" : "dropping the runtime");
    TempDir dir(scratch_base());
    TestRelay relay;
    relay.reply("GET", build.manifest_path(), RelayReply::json(200, build.envelope_json()));
    build.write_chunk_folder(dir.path() / "chunks");
    auto [tx, rx] = make_channel<TaskResult>();
    HealRequest req;
    req.results = tx;
    req.manifest_source = relay.base_url() + build.manifest_path();
    req.session_token = "tok-123";
    req.install_root = dir.path() / "game";
    req.relay_base = relay.base_url();
    req.chunk_source = (dir.path() / "chunks").string();
    req.heal = true;
    HealSettings settings;
    settings.root_key_hex = build.public_key_hex();
    settings.host_platform = "linux-x64";
    auto runtime = std::make_unique<Runtime>(Runtime::Options{.workers = 2, .blocking_threads = 2});
    const CancelSignal cancel = spawn_heal_game_build(*runtime, std::move(req), std::move(settings));

    // Every file is missing: the heal starts, and its preparation creates
    // the files in manifest order.
    std::vector<TaskResult> seen = results_until(rx, HealStarted::kind);
    ASSERT_EQ(kinds_of(seen), (std::vector<u32>{0, 4, 0, 5, 6}));
    ASSERT_TRUE(wait_for_file(dir.path() / "game" / build.files().front().rel_path));

    if (by == StopBy::DroppingTheRuntime) {
      runtime.reset();
    } else {
      cancel.cancel();
      const std::vector<TaskResult> rest = results_until(rx, Fault::kind);
      EXPECT_EQ(fault_text(rest), "PATCH_FAULT: Heal cancelled");
      runtime.reset();
    }

    EXPECT_FALSE(fs::exists(dir.path() / "game" / build.files().back().rel_path));
    std::vector<u32> after;
    while (auto r = rx.try_recv()) after.push_back(task_result_kind(*r));
    // HEAL_INIT only: no progress, no fault, no scan after a drop.
    if (by == StopBy::DroppingTheRuntime) {
      EXPECT_EQ(after, (std::vector<u32>{0}));
    }
  }
}

}  // namespace
}  // namespace talvo::testing
