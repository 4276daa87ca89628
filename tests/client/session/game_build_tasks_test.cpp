// The game-build spawner and the records of its runs: which phases start a
// run and how, what the verified build and the scan do to the launcher
// phase, and a check then a heal driven through the frame's drain.
#include <gtest/gtest.h>

#include "client/session/game_build_tasks.hpp"
#include "session_fixture.hpp"
#include "support/test_game_build.hpp"

namespace talvo::test {
namespace {

// Builds a scan whose totals can be worked out by hand: every chunk counts 7 bytes towards the
// delta, so three chunks give 21. Offsets step by 10 to keep the chunks distinct. Bare files add
// nothing to the byte count.
InstallScan scan_with(std::size_t chunks, std::size_t bare = 0) {
  InstallScan scan;
  for (std::size_t i = 0; i < chunks; ++i) scan.delta_chunks.push_back({"a.bin", "h", i * 10, 10, 7, 100});
  for (std::size_t i = 0; i < bare; ++i) scan.bare_files.push_back({"empty.txt", 0});
  scan.delta_bytes = chunks * 7;
  scan.total_files = 2;
  return scan;
}

class GameBuildTasks : public SessionTest {
 protected:
  ClientState& signed_in_state(bool with_relay = false) {
    ClientState& s = with_relay ? relay_state() : make_state();
    s.account.signed_in = true;
    s.identity.session_token = "tok-9";
    return s;
  }
  // Needs a state made beforehand, since it works on the fixture's current one. The notices are
  // dropped, so tests that care about them have to go through the drain.
  void apply(TaskResult r) {
    UiNotices notices;
    apply_task_result(*state_, std::move(r), notices);
  }
};

// The expected phase is given as its index in the variant. The chunk and byte counts are compared
// just when the result is PhaseUpdateAvailable; the other rows leave them at zero.
struct ScanCase {
  const char* name;
  LauncherPhase before;
  InstallScan scan;
  std::size_t after;  // phase index
  u64 chunks = 0, bytes = 0;  // of UpdateAvailable
};

TEST_F(GameBuildTasks, AScanMovesThePhaseByWhatItFound) {
  // The same finding leads to different phases. Three chunks found while scanning offer an update
  // of 3 * 7 = 21 bytes, while two found during a heal leave the heal phase in place. An empty
  // scan ends in index 7 from either start.
  const std::vector<ScanCase> cases{
      {"damage found", PhaseScanning{}, scan_with(3), 5, 3, 21},
      {"nothing to do", PhaseScanning{}, scan_with(0), 7},
      {"while healing", PhaseHealing{1, 3, 7, 21, 1.0}, scan_with(2), 6},
      {"healed", PhaseHealing{3, 3, 21, 21, 1.0}, scan_with(0), 7},
      // A file without chunks that is missing still needs a heal.
      {"only a bare file", PhaseScanning{}, scan_with(0, 1), 5, 0, 0},
  };
  make_state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One state serves all rows, so the phase is set anew before each result is applied.
    state_->launcher_phase = c.before;
    apply(ScanDone{c.scan});
    EXPECT_EQ(state_->launcher_phase.index(), c.after);
    if (const auto* available = std::get_if<PhaseUpdateAvailable>(&state_->launcher_phase)) {
      EXPECT_EQ(available->chunks, c.chunks);
      EXPECT_EQ(available->bytes, c.bytes);
    }
    // The scan is stored for every row, also when it found nothing, and its chunk list arrives
    // unchanged.
    ASSERT_TRUE(state_->install_scan);
    EXPECT_EQ(state_->install_scan->delta_chunks, c.scan.delta_chunks);
  }
}

TEST_F(GameBuildTasks, OnlyAnUnpublishedBuildForgetsTheBuildAndTheScan) {
  make_state();
  BuildManifest m;
  m.build_id = "b-7";
  apply(BuildVerified{m});
  apply(ScanDone{scan_with(1)});
  // A fault must keep both the verified build and the scan; the checks below would fail if it
  // cleared either.
  apply(Fault{"PATCH_FAULT: x"});
  ASSERT_TRUE(state_->build_manifest);
  EXPECT_EQ(state_->build_manifest->build_id, "b-7");
  EXPECT_TRUE(state_->install_scan);
  // Here the relay has no build to offer, so the manifest and the scan made against it go together
  // and the launcher moves to standby.
  apply(ManifestNotPublished{});
  EXPECT_FALSE(state_->build_manifest);
  EXPECT_FALSE(state_->install_scan);
  EXPECT_TRUE(std::holds_alternative<PhaseChannelStandby>(state_->launcher_phase));
}

// Holds the three inputs the spawner judges by, namely phase, sign-in and token, with the heal
// flag, the expected return value and the phase index afterwards.
struct SpawnCase {
  const char* name;
  LauncherPhase before;
  bool heal;
  bool signed_in = true;
  const char* token = "tok-9";
  bool starts;
  std::size_t after;  // phase index
};

TEST_F(GameBuildTasks, TheSpawnerStartsARunOnlyFromAQuietPhase) {
  // A run that starts enters index 3, the scan, with one exception: a heal from
  // PhaseUpdateAvailable goes straight to index 6. Refused rows keep their index, for example 8
  // while the game runs. A token of blanks and a tab counts as no token.
  const std::vector<SpawnCase> cases{
      {"idle check", PhaseIdle{}, false, true, "tok-9", true, 3},
      {"idle heal", PhaseIdle{}, true, true, "tok-9", true, 3},
      {"heal from update available", PhaseUpdateAvailable{4, 400}, true, true, "tok-9", true, 6},
      {"check from update available", PhaseUpdateAvailable{4, 400}, false, true, "tok-9", true, 3},
      {"after a fault", PhaseFailed{"x"}, true, true, "tok-9", true, 3},
      {"ready", PhaseReady{}, false, true, "tok-9", true, 3},
      {"while scanning", PhaseScanning{}, true, true, "tok-9", false, 3},
      {"while healing", PhaseHealing{}, true, true, "tok-9", false, 6},
      {"while checking the client", PhaseCheckingClient{}, false, true, "tok-9", false, 1},
      {"while the game runs", PhaseGameRunning{}, false, true, "tok-9", false, 8},
      {"signed out", PhaseIdle{}, false, false, "tok-9", false, 0},
      {"blank token", PhaseIdle{}, false, true, " \t ", false, 0},
  };
  signed_in_state();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state_->launcher_phase = c.before;
    state_->account.signed_in = c.signed_in;
    state_->identity.session_token = c.token;
    // Nothing in the loop pumps the drain, so the index read next is the phase the spawner itself
    // set.
    EXPECT_EQ(spawn_manifest_task(*state_, c.heal), c.starts);
    EXPECT_EQ(state_->launcher_phase.index(), c.after);
  }
  state_->launcher_phase = PhaseUpdateAvailable{4, 400};
  state_->account.signed_in = true;
  state_->identity.session_token = "tok-9";
  // The found totals carry over: 4 chunks and 400 bytes become the goal of the heal, with the done
  // count starting at 0.
  spawn_manifest_task(*state_, true);
  const auto& healing = std::get<PhaseHealing>(state_->launcher_phase);
  EXPECT_EQ(healing.chunks_total, 4u);
  EXPECT_EQ(healing.bytes_total, 400u);
  EXPECT_EQ(healing.chunks_done, 0u);
}

TEST_F(GameBuildTasks, TheClientCheckStartsTheScanAndTheDeckHealsToReady) {
  // Cut every 4096 bytes, the 20000-byte executable gives five pieces, the last of 3616 bytes, so
  // the heal has to put a file together from several chunks.
  const testing::TestGameBuild build({{"bin/game", testing::filler_bytes(20000, 1)}, {"readme.txt", "hello"}},
                                     {.executable_rel_path = "bin/game", .chunk_size = 4096});
  build.publish(relay_);
  ClientState& s = signed_in_state(true);
  // The build is signed with its own test key, so that key has to be the root key before the run
  // checks the manifest.
  s.game_build_settings.root_key_hex = build.public_key_hex();
  s.install_dir = (dir_.path() / "install").string();

  // The test does not call the spawner here: the end of the client check is what starts the scan.
  apply(ClientCheckDone{});
  EXPECT_TRUE(std::holds_alternative<PhaseScanning>(s.launcher_phase));
  ASSERT_TRUE(pump_until([&] { return !std::holds_alternative<PhaseScanning>(s.launcher_phase); }));
  ASSERT_TRUE(std::holds_alternative<PhaseUpdateAvailable>(s.launcher_phase))
      << (std::holds_alternative<PhaseFailed>(s.launcher_phase) ? std::get<PhaseFailed>(s.launcher_phase).text : "");
  // Nothing was written to the install directory before, so every chunk of the build counts as
  // missing.
  EXPECT_EQ(std::get<PhaseUpdateAvailable>(s.launcher_phase).chunks, build.chunks().size());
  ASSERT_TRUE(s.build_manifest);
  EXPECT_EQ(s.build_manifest->files.size(), 2u);

  ASSERT_TRUE(spawn_manifest_task(s, true));
  // Waiting for the heal phase to end works because the spawner entered it at once. Had it gone to
  // scanning first, this wait would return immediately.
  ASSERT_TRUE(pump_until([&] { return !std::holds_alternative<PhaseHealing>(s.launcher_phase); }));
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(s.launcher_phase));
  EXPECT_TRUE(log_has(s, "PARITY_LOCKED // 100% DETERMINISTIC MATCH"));
  // The stored scan is by now one that matches the healed files, no longer the one that found the
  // chunks missing.
  EXPECT_FALSE(s.install_scan->needs_heal());
  // Only the relay's own requests carried the token.
  for (const auto& r : relay_.http_requests()) {
    if (r.target.starts_with("/v1/games/")) {
      EXPECT_EQ(r.header("authorization"), std::optional<std::string>("Bearer tok-9"));
    }
  }
}

}  // namespace
}  // namespace talvo::test

namespace talvo::test {
namespace {

// The start-up decision starts the client's check; while it runs nothing
// starts a second one, and its end hands the launcher back.
TEST_F(GameBuildTasks, TheStartUpClientCheckRunsOnceAndEndsTheCheck) {
  // The variable and the start flag must be set before make_state(), which starts the check. The
  // path names a file in a directory the test does not create, and the missing file is reported
  // like a 404.
  env_["TALVO_LAUNCHER_MANIFEST_URL"] = (dir_.path() / "no-release" / "launcher_manifest.signed.json").string();
  self_update_at_start_ = true;
  ClientState& s = make_state();
  EXPECT_EQ(s.launcher_phase.index(), 1u);  // CheckingClient
  // Refused because the start-up check still holds the launcher in index 1; the count of GET lines
  // below confirms that no second check began.
  EXPECT_FALSE(spawn_self_update_task(s));

  ASSERT_TRUE(pump_until([&] { return s.client_check_done; }));
  const auto& lines = s.status_log.lines;
  const std::string get = "SELF_UPDATE // GET_MANIFEST " + env_["TALVO_LAUNCHER_MANIFEST_URL"];
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), get), 1);
  EXPECT_EQ(lines.back(), "SELF_UPDATE // NO REMOTE LAUNCHER MANIFEST (404) — CONTINUING");
  EXPECT_EQ(s.launcher_phase.index(), 0u);  // Idle
}

TEST_F(GameBuildTasks, TheClientCheckWaitsForABusyLauncher) {
  ClientState& s = make_state();
  // Each of these phases has work of its own under way, so the check is refused and the phase
  // stays as it was.
  for (const LauncherPhase& busy : {LauncherPhase(PhaseScanning{}), LauncherPhase(PhaseHealing{}),
                                    LauncherPhase(PhaseGameRunning{}), LauncherPhase(PhaseUpdatingClient{"0.2.26"})}) {
    s.launcher_phase = busy;
    EXPECT_FALSE(spawn_self_update_task(s));
    EXPECT_EQ(s.launcher_phase.index(), busy.index());
  }
}

}  // namespace
}  // namespace talvo::test
