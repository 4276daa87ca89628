// The build heal against the test relay: whole runs, their sequence of
// results, what lands on disk, and the faults of each stage.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/detached.hpp>
#include <nlohmann/json.hpp>

#include "heal_fixture.hpp"

namespace talvo::testing {
namespace {

using namespace std::chrono_literals;

// 200 files: empty ones (no chunks), one-chunk ones, many-chunk ones, in
// nested folders, and the executable.
std::vector<GameFile> two_hundred_files() {
  std::vector<GameFile> files;
  files.push_back({"bin/morrowgale", filler_bytes(9000, 7)});
  for (u32 i = 1; i < 200; ++i) {
    const std::size_t len = (i % 10 == 0) ? 0 : (i * 977) % 20000 + (i % 3 == 0 ? 9000 : 1);
    files.push_back({fmt::format("data/pack{}/asset_{:03}.bin", i % 7, i), filler_bytes(len, i)});
  }
  return files;
}

GameBuildOptions small_chunks() {
  GameBuildOptions o;
  o.chunk_size = 4096;
  o.executable_rel_path = "bin/morrowgale";
  return o;
}

TEST_F(HealRun, FreshInstallOfTwoHundredFilesEndsReadyWithTheWholeSequence) {
  const TestGameBuild build(two_hundred_files(), small_chunks());
  build.publish(relay_);

  const auto results = run(request(), settings(build));

  EXPECT_EQ(kinds_of(results), heal_sequence(build.chunks().size())) << fault_text(results);
  std::map<std::string, std::string> expected;
  for (const GameFile& f : build.files()) expected[f.rel_path] = f.content;
  EXPECT_EQ(snapshot(install()), expected);
  // Files without chunks are created too, and the executable may run.
  EXPECT_TRUE(fs::exists(install() / "data/pack3/asset_010.bin"));
  EXPECT_TRUE(fs::status(install() / "bin/morrowgale").permissions() == (fs::perms::owner_all | fs::perms::group_read |
                                                                          fs::perms::group_exec | fs::perms::others_read |
                                                                          fs::perms::others_exec));

  const auto lines = all_of<StatusLine>(results);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "SIG_OK // BUILD: build-1 (linux-x64) // PHYS_HASH: phys-0");
  u64 delta_bytes = 0;
  for (const GameChunk& c : build.chunks()) delta_bytes += c.compressed.size();
  EXPECT_EQ(lines[1].text, fmt::format("BLAKE3_SCAN // 0/200 INTACT // {} DELTA CHUNKS ({} BYTES)",
                                       build.chunks().size(), delta_bytes));
  EXPECT_EQ(lines[2].text, "HEAL_INIT // 16-WORKER AUTHENTICATED ZSTD+BLAKE3 RECONSTRUCTION");
  EXPECT_EQ(lines[3].text, "PARITY_LOCKED // 100% DETERMINISTIC MATCH");

  // Progress leaves in order and ends on the totals.
  const auto progress = all_of<HealProgress>(results);
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i].chunks_done, i + 1);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().chunks_total, build.chunks().size());
  EXPECT_EQ(progress.back().bytes_done, delta_bytes);
  EXPECT_EQ(progress.back().bytes_total, delta_bytes);
  const auto scans = all_of<ScanDone>(results);
  EXPECT_FALSE(scans.back().scan.needs_heal());
  EXPECT_EQ(scans.back().scan.intact_files, 200u);
}

TEST_F(HealRun, DamageThenHealFetchesOnlyTheDamagedChunks) {
  std::vector<GameFile> files{{"a.bin", filler_bytes(5 * 4096, 1)},
                              {"dir/b.bin", filler_bytes(3 * 4096 + 10, 2)},
                              {"dir/c.bin", filler_bytes(4096, 3)},
                              {"d.bin", filler_bytes(2 * 4096, 4)},
                              {"empty.txt", ""}};
  const TestGameBuild build(files, small_chunks());
  build.publish(relay_);
  build.write_install(install());

  // One flipped byte in a's third chunk; b cut short inside its second
  // chunk; c gone; d with bytes appended; the empty file gone.
  std::string a = files[0].content;
  a[2 * 4096 + 5] ^= 1;
  write_text(install() / "a.bin", a);
  write_text(install() / "dir/b.bin", files[1].content.substr(0, 4096 + 100));
  fs::remove(install() / "dir/c.bin");
  write_text(install() / "d.bin", files[3].content + "tail");
  fs::remove(install() / "empty.txt");

  const auto results = run(request(), settings(build));

  const auto scans = all_of<ScanDone>(results);
  ASSERT_FALSE(scans.empty()) << fault_text(results);
  std::multiset<std::string> wanted;
  for (const DeltaChunk& c : scans.front().scan.delta_chunks) wanted.insert(c.blake3_hash);
  // a: chunk 2; b: chunks 1 to 3; c: its one chunk; d: its last chunk.
  EXPECT_EQ(wanted.size(), 6u);
  EXPECT_EQ(kinds_of(results), heal_sequence(wanted.size())) << fault_text(results);
  std::multiset<std::string> fetched;
  for (const auto& r : chunk_requests(relay_)) fetched.insert(r.target.substr(r.target.rfind('/') + 1));
  EXPECT_EQ(fetched, wanted);
  std::map<std::string, std::string> expected;
  for (const GameFile& f : files) expected[f.rel_path] = f.content;
  EXPECT_EQ(snapshot(install()), expected);

  // A check afterwards finds nothing to do.
  const auto again = run(request(false), settings(build));
  EXPECT_EQ(kinds_of(again), (std::vector<u32>{0, 4, 0, 5}));
  EXPECT_FALSE(all_of<ScanDone>(again).back().scan.needs_heal());
}

TEST_F(HealRun, ACheckReportsTheDamageAndChangesNothing) {
  const TestGameBuild build({{"a.bin", filler_bytes(3 * 4096, 1)}}, small_chunks());
  build.publish(relay_);
  write_text(install() / "a.bin", "short");

  const auto results = run(request(false), settings(build));

  EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 4, 0, 5}));
  EXPECT_EQ(read_text(install() / "a.bin"), "short");
  EXPECT_TRUE(chunk_requests(relay_).empty());
}

TEST_F(HealRun, ALocalChunkFolderHealsWithoutTheNetwork) {
  const TestGameBuild build({{"a.bin", filler_bytes(3 * 4096, 1)}, {"b/c.bin", filler_bytes(5000, 2)}}, small_chunks());
  build.publish(relay_);
  build.write_chunk_folder(dir_.path() / "chunks");
  HealRequest req = request();
  req.chunk_source = (dir_.path() / "chunks").string();

  const auto results = run(req, settings(build));

  EXPECT_EQ(kinds_of(results), heal_sequence(build.chunks().size())) << fault_text(results);
  EXPECT_EQ(read_text(install() / "b/c.bin"), build.files()[1].content);
  EXPECT_TRUE(chunk_requests(relay_).empty());
}

// A signed manifest that lists only the first and last chunk of a pak would
// leave the bytes between them never checked nor fetched: it is refused
// before the scan, and nothing is fetched or written.
TEST_F(HealRun, AManifestWhoseChunksLeaveAGapIsRefused) {
  const TestGameBuild build({{"bin/morrowgale", filler_bytes(3000, 1)}, {"data/a.pak", filler_bytes(3 * 4096, 2)}},
                            small_chunks());
  nlohmann::json m = nlohmann::json::parse(build.manifest_json());
  auto& chunks = m["files"][1]["chunks"];
  ASSERT_EQ(chunks.size(), 3u);
  chunks.erase(1);
  relay_.reply("GET", build.manifest_path(), RelayReply::json(200, build.sign(m.dump())));

  const auto results = run(request(), settings(build));

  EXPECT_EQ(kinds_of(results), (std::vector<u32>{10}));
  EXPECT_EQ(fault_text(results), "Refusing chunks of 'data/a.pak': chunk 1 starts at 8192 instead of 4096 (gap or overlap)");
  EXPECT_TRUE(chunk_requests(relay_).empty());
  EXPECT_FALSE(fs::exists(install()));
}

// An install of one 8 TiB file of holes, whose whole hash alone would take
// many minutes: a scan of it ends only when something stops it.
struct HugeInstall {
  static constexpr u64 kSize = u64{8} << 40;
  static constexpr u64 kPart = u64{1} << 31;
  TestGameBuild key_holder{std::vector<GameFile>{{"a.bin", "x"}}};

  HugeInstall(TestRelay& relay, const fs::path& root) {
    nlohmann::json m = nlohmann::json::parse(key_holder.manifest_json());
    nlohmann::json chunks = nlohmann::json::array();
    for (u64 off = 0; off < kSize; off += kPart)
      chunks.push_back({{"offset", off}, {"uncompressed_size", kPart}, {"compressed_size", 1},
                        {"blake3_hash", std::string(64, '1')}});
    m["files"] = nlohmann::json::array({{{"rel_path", "huge.pak"},
                                         {"total_size", kSize},
                                         {"full_blake3_hash", std::string(64, '0')},
                                         {"chunks", chunks}}});
    relay.reply("GET", key_holder.manifest_path(), RelayReply::json(200, key_holder.sign(m.dump())));
    fs::create_directories(root);
    std::ofstream(root / "huge.pak").close();
    fs::resize_file(root / "huge.pak", kSize);
  }
};

// Closing the client while a scan reads a large install: the runtime's
// destructor stops the scan at its flag and returns; no scan result is
// reported.
TEST(HealShutdown, DroppingTheRuntimeStopsARunningScan) {
  TempDir dir;
  TestRelay relay;
  const fs::path root = dir.path() / "game";
  const HugeInstall huge(relay, root);

  auto [tx, rx] = make_channel<TaskResult>();
  HealRequest req;
  req.results = tx;
  req.manifest_source = relay.base_url() + huge.key_holder.manifest_path();
  req.session_token = "tok-123";
  req.install_root = root;
  req.relay_base = relay.base_url();
  req.chunk_source = relay.base_url() + "/v1/games/morrowgale/chunks";
  HealSettings settings;
  settings.root_key_hex = huge.key_holder.public_key_hex();
  settings.host_platform = "linux-x64";

  auto runtime = std::make_unique<Runtime>(Runtime::Options{.workers = 2, .blocking_threads = 2});
  spawn_heal_game_build(*runtime, std::move(req), std::move(settings));
  // The verified build is reported right before the scan starts.
  std::vector<TaskResult> seen;
  asio::io_context io;
  asio::co_spawn(io, collect_until(rx, BuildVerified::kind, seen), asio::detached);
  io.run();
  ASSERT_EQ(kinds_of(seen), (std::vector<u32>{0, 4}));

  runtime.reset();

  while (auto r = rx.try_recv()) seen.push_back(std::move(*r));
  EXPECT_EQ(kinds_of(seen), (std::vector<u32>{0, 4}));
}

// Cancelling a run (sign-out, a rejected token) stops its scan too: the run
// ends at once with a fault instead of reporting a scan afterwards.
TEST_F(HealRun, ACancelStopsARunningScan) {
  const HugeInstall huge(relay_, install());
  HealRequest req = request(false);
  req.manifest_source = relay_.base_url() + huge.key_holder.manifest_path();
  HealSettings s = settings(huge.key_holder);
  CancelSignal cancel;
  auto done = asio::co_spawn(asio::make_strand(runtime_.io_context()),
                             heal_game_build(runtime_, std::move(req), std::move(s), cancel), asio::use_future);
  std::vector<TaskResult> seen;
  asio::io_context io;
  asio::co_spawn(io, collect_until(rx_, BuildVerified::kind, seen), asio::detached);
  io.run();
  ASSERT_EQ(kinds_of(seen), (std::vector<u32>{0, 4}));

  cancel.cancel();
  done.get();

  const auto rest = drain();
  EXPECT_EQ(kinds_of(rest), (std::vector<u32>{10}));
  EXPECT_EQ(fault_text(rest), "BLAKE3_SCAN_ERR: Install scan stopped");
}

// [Failures before anything is written]

struct ManifestFailureCase {
  const char* name;
  // Sets the relay and the request up; `build` is published unless told otherwise.
  std::function<void(TestRelay&, const TestGameBuild&, HealRequest&, const fs::path& scratch)> setup;
  std::vector<u32> kinds;
  std::string text;  // a prefix of the closing status or fault line
  std::string also;  // a piece of the same line
};

TEST_F(HealRun, EachManifestFailureEndsTheRunAndLeavesTheInstallAlone) {
  const TestGameBuild build({{"a.bin", filler_bytes(5000, 1)}}, small_chunks());
  const std::vector<ManifestFailureCase> cases{
      {"not published", [](auto&, auto&, auto&, auto&) {}, {0, 3}, "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED", ""},
      // Only the answer's status says "not published": a 404 in the text of
      // another failure is a fault like any other.
      {"404 only in the address",
       [](TestRelay& r, const TestGameBuild&, HealRequest& q, const fs::path&) {
         q.manifest_source = r.base_url() + "/builds/404/manifest";
         r.reply("GET", "/builds/404/manifest", RelayReply::json(500, "{}"));
       },
       {10}, "MANIFEST_FETCH_ERR: Manifest request rejected for http://", "/builds/404/manifest"},
      {"connection refused with 404 in the address",
       [](TestRelay&, const TestGameBuild&, HealRequest& q, const fs::path&) {
         q.manifest_source = TestRelay::refused_base_url() + "/v1/games/404/manifest";
       },
       {10}, "MANIFEST_FETCH_ERR: Failed to fetch manifest from http://127.0.0.1:", "/v1/games/404/manifest"},
      {"server error",
       [](TestRelay& r, const TestGameBuild& b, HealRequest&, const fs::path&) {
         r.reply("GET", b.manifest_path(), RelayReply::json(503, "{}"));
       },
       {10}, "MANIFEST_FETCH_ERR: Manifest request rejected for http://", "HTTP status server error (503"},
      {"no envelope",
       [](TestRelay& r, const TestGameBuild& b, HealRequest&, const fs::path&) {
         r.reply("GET", b.manifest_path(), RelayReply::json(200, R"({"payload_json":"x"})"));
       },
       {10}, "MANIFEST_FETCH_ERR: Failed to decode SignedManifestEnvelope JSON: ", "signature_hex"},
      {"nothing listens",
       [](TestRelay&, const TestGameBuild&, HealRequest& q, const fs::path&) {
         q.manifest_source = TestRelay::refused_base_url() + "/m";
       },
       {10}, "MANIFEST_FETCH_ERR: Failed to fetch manifest from http://127.0.0.1:", "error sending request"},
      {"capital scheme is a path",
       [](TestRelay& r, const TestGameBuild&, HealRequest& q, const fs::path&) { q.manifest_source = "HTTP://" + r.base_url().substr(7); },
       {10}, "MANIFEST_READ_ERR: ", ""},
      {"local file not an envelope",
       [](TestRelay&, const TestGameBuild&, HealRequest& q, const fs::path& scratch) {
         write_text(scratch / "m.json", "[1,2]");
         q.manifest_source = (scratch / "m.json").string();
       },
       {10}, "MANIFEST_PARSE_ERR: ", ""},
      {"local file over the cap",
       [](TestRelay&, const TestGameBuild&, HealRequest& q, const fs::path& scratch) {
         write_text(scratch / "m.json", "");
         fs::resize_file(scratch / "m.json", (u64{256} << 20) + 1);  // sparse: nothing is written
         q.manifest_source = (scratch / "m.json").string();
       },
       {10}, "MANIFEST_READ_ERR: ", "larger than 268435456 bytes"},
      {"signed by another key",
       [](TestRelay& r, const TestGameBuild& b, HealRequest&, const fs::path&) {
         const TestGameBuild stranger(std::vector<GameFile>{{"a.bin", "x"}});
         r.reply("GET", b.manifest_path(), RelayReply::json(200, stranger.sign(b.manifest_json())));
       },
       {10}, "", "signature"},
      {"unknown platform",
       [](TestRelay& r, const TestGameBuild& b, HealRequest&, const fs::path&) {
         std::string m = b.manifest_json();
         m.replace(m.find("linux-x64"), 9, "amiga-68k");
         r.reply("GET", b.manifest_path(), RelayReply::json(200, b.sign(m)));
       },
       {10}, "MANIFEST_PLATFORM_ERR: Unsupported platform 'amiga-68k'", ""},
      {"another platform",
       [](TestRelay& r, const TestGameBuild& b, HealRequest&, const fs::path&) {
         std::string m = b.manifest_json();
         m.replace(m.find("linux-x64"), 9, "Windows");
         r.reply("GET", b.manifest_path(), RelayReply::json(200, b.sign(m)));
       },
       {10}, "MANIFEST_PLATFORM_MISMATCH: manifest targets 'win-x64', host is 'linux-x64'", ""},
      {"a path that leaves the install",
       [](TestRelay& r, const TestGameBuild& b, HealRequest&, const fs::path&) {
         std::string m = b.manifest_json();
         m.replace(m.find("\"a.bin\""), 7, "\"../a.bin\"");
         r.reply("GET", b.manifest_path(), RelayReply::json(200, b.sign(m)));
       },
       {10}, "", "../a.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    TempDir scratch;
    HealRequest req = request();
    req.manifest_source = relay.base_url() + build.manifest_path();
    req.relay_base = relay.base_url();
    req.chunk_source = relay.base_url() + "/v1/games/morrowgale/chunks";
    c.setup(relay, build, req, scratch.path());
    const auto results = run(req, settings(build));
    EXPECT_EQ(kinds_of(results), c.kinds) << fault_text(results);
    ASSERT_FALSE(results.empty());
    const TaskResult& closing = c.kinds.back() == 3 ? results.front() : results.back();
    const std::string text = std::holds_alternative<Fault>(closing) ? std::get<Fault>(closing).text
                                                                    : std::get<StatusLine>(closing).text;
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    EXPECT_NE(text.find(c.also), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(install())) << "the install folder was touched";
  }
}

// A run set to be quiet about "not published" (a retry after it was said)
// reports the answer without the line; every other outcome of such a run,
// and every run not set so, reports as always.
TEST_F(HealRun, OnlyAQuietRunLeavesOutTheNotPublishedLine) {
  const TestGameBuild build({{"a.bin", filler_bytes(5000, 1)}}, small_chunks());
  HealRequest req = request(false);
  req.manifest_source = relay_.base_url() + build.manifest_path();
  HealSettings quiet = settings(build);
  quiet.quiet_not_published = true;
  const HealSettings speaking = settings(build);
  const auto answer = [&](u16 status) { relay_.reply("GET", build.manifest_path(), RelayReply::json(status, "{}")); };
  const std::vector<u32> said{0, 3}, unsaid{3}, fault{10};
  answer(404);
  EXPECT_EQ(kinds_of(run(req, speaking)), said);
  EXPECT_EQ(kinds_of(run(req, quiet)), unsaid);
  EXPECT_EQ(kinds_of(run(req, speaking)), said);
  answer(503);
  EXPECT_EQ(kinds_of(run(req, quiet)), fault);
  build.publish(relay_);
  EXPECT_EQ(kinds_of(run(req, quiet)).back(), ScanDone::kind);
}

}  // namespace
}  // namespace talvo::testing
