// Faults of the heal itself: downloads that fail, stall or lie, a disk that
// refuses the bytes, links in the install, the session token's reach, and a
// cancelled run.
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "heal_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::testing {
namespace {

using namespace std::chrono_literals;

GameBuildOptions small_chunks_of_a_bin() {
  GameBuildOptions o;
  o.chunk_size = 4096;
  o.executable_rel_path = "a.bin";
  return o;
}

// Three files of several chunks, installed with every chunk of "b.bin" zeroed.
struct DamagedInstall {
  TestGameBuild build{{{"a.bin", filler_bytes(3 * 4096, 1)},
                       {"b.bin", filler_bytes(4 * 4096, 2)},
                       {"c/d.bin", filler_bytes(2 * 4096, 3)}},
                      small_chunks_of_a_bin()};
  const GameChunk& first_b() const { return build.chunks()[3]; }
};

// For the downloads that stall: the idle limit ends them. It only fires
// later on a busy machine, never earlier; answers that do come use the
// client's own generous deadlines, so a slow relay is never taken for a
// stalled one.
HealSettings stall_deadlines(HealSettings s) {
  s.chunk_http.idle_timeout = 1000ms;
  return s;
}

struct ChunkFaultCase {
  const char* name;
  std::function<RelayReply(const GameChunk&)> reply;
  std::string fault;  // a piece of the PATCH_FAULT line
  bool stalls = false;
};

TEST_F(HealRun, EachChunkFaultFailsTheHealWithoutWritingTheChunk) {
  const std::vector<ChunkFaultCase> cases{
      {"missing chunk", [](const GameChunk&) { return RelayReply::json(404, "{}"); },
       "HTTP status client error (404 Not Found) for url (http://"},
      {"server error", [](const GameChunk&) { return RelayReply::json(502, "{}"); }, "HTTP status server error (502"},
      {"corrupted bytes", [](const GameChunk& c) { return TestGameBuild::corrupt_reply(c); }, "BLAKE3"},
      {"not zstd", [](const GameChunk&) { return RelayReply::text(200, "plain text"); }, ""},
      {"stalls in the body", [](const GameChunk&) { return RelayReply::stall_in_body(200, "partial"); }, "timed out",
       true},
      {"stalls before the head", [](const GameChunk&) { return RelayReply::stall_before_head(); }, "timed out", true},
      {"connection dropped", [](const GameChunk&) { return RelayReply::close_without_reply(); }, "error sending request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    TempDir root;
    const DamagedInstall d;
    d.build.publish(relay, {d.first_b().hash});
    d.build.write_install(root.path());
    write_text(root.path() / "b.bin", std::string(4 * 4096, '\0'));
    relay.reply("GET", d.build.chunk_path(d.first_b().hash), c.reply(d.first_b()));
    HealRequest req = request();
    req.manifest_source = relay.base_url() + d.build.manifest_path();
    req.relay_base = relay.base_url();
    req.chunk_source = relay.base_url() + "/v1/games/morrowgale/chunks";
    req.install_root = root.path();

    const auto results = run(req, c.stalls ? stall_deadlines(settings(d.build)) : settings(d.build));

    ASSERT_FALSE(results.empty());
    EXPECT_EQ(task_result_kind(results.back()), 10u);
    const std::string text = fault_text(results);
    EXPECT_TRUE(text.starts_with("PATCH_FAULT: ")) << text;
    EXPECT_NE(text.find(c.fault), std::string::npos) << text;
    // The refused chunk's bytes never reached the file.
    EXPECT_EQ(read_text(root.path() / "b.bin").substr(0, 4096), std::string(4096, '\0'));
    // Files that were intact stay as they were.
    EXPECT_EQ(read_text(root.path() / "a.bin"), d.build.files()[0].content);
  }
}

TEST_F(HealRun, ACorruptedChunkIsRefusedAndTheNextHealRefetchesIt) {
  const DamagedInstall d;
  d.build.publish(relay_, {d.first_b().hash});
  d.build.write_install(install());
  write_text(install() / "b.bin", std::string(4 * 4096, '\0'));
  // Corrupt for every try of the first heal, right ever after.
  for (int i = 0; i < 4; ++i)
    relay_.reply("GET", d.build.chunk_path(d.first_b().hash), TestGameBuild::corrupt_reply(d.first_b()));
  relay_.reply("GET", d.build.chunk_path(d.first_b().hash), TestGameBuild::chunk_reply(d.first_b()));

  const auto first = run(request(), settings(d.build));
  EXPECT_TRUE(fault_text(first).starts_with("PATCH_FAULT: ")) << fault_text(first);
  EXPECT_EQ(read_text(install() / "b.bin").substr(0, 4096), std::string(4096, '\0'));

  const auto second = run(request(), settings(d.build));
  EXPECT_EQ(task_result_kind(second.back()), 8u) << fault_text(second);
  EXPECT_EQ(read_text(install() / "b.bin"), d.build.files()[1].content);
  std::size_t asked = 0;
  for (const auto& r : chunk_requests(relay_)) asked += r.target.ends_with(d.first_b().hash);
  EXPECT_EQ(asked, 5u);
}

// A transient failure of one chunk is tried again, each retry said in the
// patch console; only a chunk that fails every try fails the heal.
struct RetryCase {
  const char* name;
  std::vector<std::function<RelayReply(const GameChunk&)>> failures;  // answered in turn before the right one
  bool heals;
};

TEST_F(HealRun, AChunkThatFailsFewerTimesThanItsTriesHeals) {
  const auto corrupt = [](const GameChunk& c) { return TestGameBuild::corrupt_reply(c); };
  const auto bad_gateway = [](const GameChunk&) { return RelayReply::json(502, "{}"); };
  const auto dropped = [](const GameChunk&) { return RelayReply::close_without_reply(); };
  const std::vector<RetryCase> cases{
      {"fails once", {corrupt}, true},
      {"fails twice", {corrupt, bad_gateway}, true},
      {"fails three times", {bad_gateway, dropped, corrupt}, true},
      {"fails every try", {corrupt, bad_gateway, dropped, corrupt}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    TempDir root;
    const DamagedInstall d;
    d.build.publish(relay, {d.first_b().hash});
    d.build.write_install(root.path());
    write_text(root.path() / "b.bin", std::string(4 * 4096, '\0'));
    const std::string path = d.build.chunk_path(d.first_b().hash);
    for (const auto& failure : c.failures) relay.reply("GET", path, failure(d.first_b()));
    relay.reply("GET", path, TestGameBuild::chunk_reply(d.first_b()));
    HealRequest req = request();
    req.manifest_source = relay.base_url() + d.build.manifest_path();
    req.relay_base = relay.base_url();
    req.chunk_source = relay.base_url() + "/v1/games/morrowgale/chunks";
    req.install_root = root.path();

    const auto results = run(req, settings(d.build));

    std::vector<std::string> retries;
    for (const StatusLine& l : all_of<StatusLine>(results))
      if (l.text.starts_with("HEAL_RETRY // ")) retries.push_back(l.text);
    const std::size_t tries = c.heals ? c.failures.size() + 1 : c.failures.size();
    ASSERT_EQ(retries.size(), tries - 1);
    for (std::size_t i = 0; i < retries.size(); ++i) {
      EXPECT_TRUE(retries[i].starts_with(
          fmt::format("HEAL_RETRY // CHUNK {} ATTEMPT {}/4: ", d.first_b().hash.substr(0, 12), i + 2)))
          << retries[i];
    }
    std::size_t asked = 0;
    for (const auto& r : chunk_requests(relay)) asked += r.target.ends_with(d.first_b().hash);
    EXPECT_EQ(asked, tries);
    if (c.heals) {
      EXPECT_EQ(task_result_kind(results.back()), 8u) << fault_text(results);
      EXPECT_EQ(read_text(root.path() / "b.bin"), d.build.files()[1].content);
    } else {
      EXPECT_TRUE(fault_text(results).starts_with("PATCH_FAULT: ")) << fault_text(results);
      EXPECT_EQ(read_text(root.path() / "b.bin").substr(0, 4096), std::string(4096, '\0'));
    }
  }
}

TEST_F(HealRun, AFullDiskFailsWithItsCauseAndWritesNothing) {
  const DamagedInstall d;
  d.build.publish(relay_);
  d.build.write_install(install());
  write_text(install() / "b.bin", std::string(4 * 4096, '\0'));
  const auto before = snapshot(install());
  HealSettings s = settings(d.build);
  s.write_chunk = [](const fs::path&, std::string_view, std::span<const u8>, u64) -> Result<void> {
    return std::unexpected(Error(std::system_category().message(ENOSPC)).wrap("Failed to write chunk into b.bin"));
  };

  const auto results = run(request(), s);

  EXPECT_EQ(fault_text(results), "PATCH_FAULT: Failed to write chunk into b.bin: No space left on device");
  EXPECT_EQ(snapshot(install()), before);
  EXPECT_TRUE(all_of<HealProgress>(results).empty());
}

TEST_F(HealRun, AFileRemovedAfterPreparationFailsItsWorker) {
  const DamagedInstall d;
  d.build.publish(relay_);
  HealSettings s = settings(d.build);
  // The real writer, after the file was taken away.
  s.write_chunk = [](const fs::path& root, std::string_view rel, std::span<const u8> bytes, u64 offset) {
    std::error_code ec;
    fs::remove(root / std::string(rel), ec);
    return write_chunk_at_offset(root, rel, bytes, offset);
  };

  const auto results = run(request(), s);

  EXPECT_NE(fault_text(results).find("No such file or directory"), std::string::npos) << fault_text(results);
}

TEST_F(HealRun, ALinkInTheInstallIsNeverFollowed) {
  const DamagedInstall d;
  d.build.publish(relay_);
  TempDir outside;
  write_text(outside.path() / "d.bin", "outside");
  fs::create_directories(install());
  fs::create_directory_symlink(outside.path(), install() / "c");

  const auto results = run(request(), settings(d.build));

  EXPECT_EQ(task_result_kind(results.back()), 10u);
  EXPECT_NE(fault_text(results).find("'c' is a link"), std::string::npos) << fault_text(results);
  EXPECT_EQ(read_text(outside.path() / "d.bin"), "outside");
  EXPECT_EQ(fs::directory_entry(outside.path() / "d.bin").file_size(), 7u);
}

// [The session token]

struct TokenCase {
  const char* name;
  // Chunk source text and the store's routes; relay routes for redirects.
  std::function<void(TestRelay& relay, TestRelay& store, const TestGameBuild&, HealRequest&)> setup;
};

TEST_F(HealRun, TheSessionTokenNeverReachesTheChunkHost) {
  const std::vector<TokenCase> cases{
      {"chunk store address",
       [](TestRelay&, TestRelay& store, const TestGameBuild& b, HealRequest& q) {
         b.publish_chunks_at(store, "/store/chunks");
         q.chunk_source = store.base_url() + "/store";
       }},
      {"relay redirects to the store",
       [](TestRelay& relay, TestRelay& store, const TestGameBuild& b, HealRequest&) {
         b.publish_chunks_at(store, "/store/chunks");
         for (const GameChunk& c : b.chunks()) {
           relay.reply("GET", b.chunk_path(c.hash),
                       TestGameBuild::redirect_reply(fmt::format("{}/store/chunks/{}.zst", store.base_url(), c.hash)));
         }
       }},
      {"relay redirects within itself, then to the store",
       [](TestRelay& relay, TestRelay& store, const TestGameBuild& b, HealRequest&) {
         b.publish_chunks_at(store, "/store/chunks");
         for (const GameChunk& c : b.chunks()) {
           relay.reply("GET", b.chunk_path(c.hash), TestGameBuild::redirect_reply("/hop/" + c.hash, 307));
           relay.reply("GET", "/hop/" + c.hash,
                       TestGameBuild::redirect_reply(fmt::format("{}/store/chunks/{}.zst", store.base_url(), c.hash)));
         }
       }},
      {"manifest at the store",
       [](TestRelay&, TestRelay& store, const TestGameBuild& b, HealRequest& q) {
         store.reply("GET", "/m.json", RelayReply::json(200, b.envelope_json()));
         b.publish_chunks_at(store, "/store/chunks");
         q.manifest_source = store.base_url() + "/m.json";
         q.chunk_source = store.base_url() + "/store/chunks";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRelay relay;
    TestRelay store;
    TempDir root;
    const DamagedInstall d;
    std::set<std::string> all;
    for (const GameChunk& c : d.build.chunks()) all.insert(c.hash);
    d.build.publish(relay, all);  // the cases place the chunks
    HealRequest req = request();
    req.manifest_source = relay.base_url() + d.build.manifest_path();
    req.relay_base = relay.base_url();
    req.chunk_source = relay.base_url() + "/v1/games/morrowgale/chunks";
    req.install_root = root.path();
    c.setup(relay, store, d.build, req);

    const auto results = run(req, settings(d.build));

    EXPECT_EQ(task_result_kind(results.back()), 8u) << fault_text(results);
    EXPECT_FALSE(store.http_requests().empty());
    for (const auto& r : store.http_requests()) EXPECT_FALSE(r.header("authorization")) << r.target;
    for (const auto& r : relay.http_requests()) {
      EXPECT_EQ(r.header("authorization"), std::optional<std::string>("Bearer tok-123")) << r.target;
    }
  }
}

// [Cancel]

TEST_F(HealRun, ACancelEndsAStalledHealAndANewRunHealsAfterIt) {
  const DamagedInstall d;
  d.build.publish(relay_, {d.first_b().hash});
  d.build.write_install(install());
  write_text(install() / "b.bin", std::string(4 * 4096, '\0'));
  // Stalls with no deadline in sight, then answers right.
  relay_.reply("GET", d.build.chunk_path(d.first_b().hash), RelayReply::stall_in_body(200, "x"));
  relay_.reply("GET", d.build.chunk_path(d.first_b().hash), TestGameBuild::chunk_reply(d.first_b()));

  // No deadline of the client's may end the stall before the cancel does,
  // however long a busy machine takes to get there.
  HealSettings no_deadline = settings(d.build);
  no_deadline.chunk_http.idle_timeout.reset();
  no_deadline.chunk_http.request_timeout.reset();

  CancelSignal cancel;
  auto done = boost::asio::co_spawn(boost::asio::make_strand(runtime_.io_context()),
                                    heal_game_build(runtime_, request(), no_deadline, cancel),
                                    boost::asio::use_future);
  // Wait until every chunk was asked for: the stalled one holds the heal.
  ASSERT_TRUE(relay_.wait_for_requests(1 + 4, kEventWait)) << [&] {
    std::string got;
    for (const RecordedRequest& r : relay_.requests()) got += r.method + " " + r.target + "\n";
    return got;
  }();
  EXPECT_EQ(done.wait_for(100ms), std::future_status::timeout);
  cancel.cancel();
  done.get();
  const auto first = drain();
  EXPECT_EQ(fault_text(first), "PATCH_FAULT: Heal cancelled");

  const auto second = run(request(), settings(d.build));
  EXPECT_EQ(task_result_kind(second.back()), 8u) << fault_text(second);
  EXPECT_EQ(read_text(install() / "b.bin"), d.build.files()[1].content);
}

TEST_F(HealRun, AFailingWorkerStopsTheOthersBeforeTheRunEnds) {
  // One chunk fails at once while others stall without a deadline: the run
  // can only end if the failure stops the stalled workers.
  const DamagedInstall d;
  std::set<std::string> all;
  for (const GameChunk& c : d.build.chunks()) all.insert(c.hash);
  d.build.publish(relay_, all);
  for (std::size_t i = 0; i < d.build.chunks().size(); ++i) {
    const GameChunk& c = d.build.chunks()[i];
    relay_.reply("GET", d.build.chunk_path(c.hash),
                 i == 0 ? RelayReply::json(404, "{}") : RelayReply::stall_in_body(200, "x"));
  }
  HealSettings s = settings(d.build);
  s.chunk_http.idle_timeout.reset();
  s.chunk_http.request_timeout.reset();

  const auto results = run(request(), s);

  EXPECT_NE(fault_text(results).find("404"), std::string::npos) << fault_text(results);
  EXPECT_TRUE(all_of<HealProgress>(results).empty());
}

// [Slow downloads]

// The heal's downloads are cut only by a connection that never comes or a
// peer that falls silent, never by their length: a large manifest or chunk
// over a slow line is still moving.
TEST(HealDownloadSettings, NoDeadlineCoversAWholeDownload) {
  for (const HttpClientSettings& s : {manifest_http_settings(), chunk_http_settings()}) {
    EXPECT_FALSE(s.request_timeout.has_value());
    EXPECT_TRUE(s.connect_timeout.has_value());
    EXPECT_TRUE(s.idle_timeout.has_value());
  }
}

// Runs of their own: the trickle takes longer than a minute, mostly waiting,
// and runs beside the other suites.
class HealSlowDownload : public HealRun {};

// A manifest that keeps arriving, a few bytes every tenth of a second, for
// longer than a minute: the check completes with the client's own settings.
TEST_F(HealSlowDownload, AManifestTrickledForMoreThanAMinuteIsChecked) {
  const TestGameBuild build{{{"a.bin", filler_bytes(5000, 1)}}, small_chunks_of_a_bin()};
  build.write_install(install());
  // At most a few bytes a piece; white space after the envelope pads it,
  // as JSON allows.
  constexpr std::size_t kPieces = 660;  // one every 100 ms: past 66 s
  std::string body = build.envelope_json();
  body.resize(std::max(body.size(), kPieces * 3), ' ');
  ASSERT_LE(body.size(), kPieces * 4);
  relay_.reply("GET", build.manifest_path(), RelayReply::trickle(200, body, kPieces, 100ms));

  const auto results = run(request(false), settings(build));

  EXPECT_EQ(kinds_of(results), (std::vector<u32>{0, 4, 0, 5})) << fault_text(results);
  const auto scans = all_of<ScanDone>(results);
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].scan.intact_files, 1u);
}

// A manifest whose body stops halfway still ends, at the idle deadline (here
// a short one; the client's own is 20 s), as a fetch fault.
TEST_F(HealSlowDownload, AManifestThatFallsSilentEndsAtTheIdleDeadline) {
  const TestGameBuild build{{{"a.bin", filler_bytes(5000, 1)}}, small_chunks_of_a_bin()};
  relay_.reply("GET", build.manifest_path(), RelayReply::stall_in_body(200, build.envelope_json().substr(0, 40)));
  HealSettings s = settings(build);
  s.manifest_http.idle_timeout = 1000ms;

  const auto results = run(request(false), s);

  EXPECT_EQ(kinds_of(results), (std::vector<u32>{10}));
  const std::string text = fault_text(results);
  EXPECT_TRUE(text.starts_with("MANIFEST_FETCH_ERR: ")) << text;
  EXPECT_TRUE(text.ends_with("operation timed out")) << text;
  EXPECT_FALSE(fs::exists(install()));
}

}  // namespace
}  // namespace talvo::testing
