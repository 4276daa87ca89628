// Starting the arena game from the client state: the refusals, a launch
// driven through the frame's drain to the game's exit, and a tampered
// executable that ends in a fault the deck's retry heals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/blake3.hpp"
#include "client/session/game_build_tasks.hpp"
#include "session_fixture.hpp"
#include "support/test_game_build.hpp"
#include "../launcher/stand_in_game.hpp"
#include "client/world/vector_world.hpp"

namespace talvo::test {
namespace {

// The ticket and its expiry come back in the launch test, the first as the game's argument and the
// second in the log line.
constexpr std::string_view kTicketJson =
    R"({"ticket":"tkt-9","expires_at_unix":1700014400,"server_pubkey_hex":"ab12"})";

class GameLaunch : public SessionTest {
 protected:
  GameLaunch()
      : build_({{"bin/morrowgale", testing::stand_in_game_bytes()}, {"data/a.pak", testing::filler_bytes(9000, 3)}},
               {.executable_rel_path = "bin/morrowgale", .chunk_size = 4096}) {}

  // Signed in, with the build verified and installed; phase Ready.
  ClientState& ready_state() {
    // The build and the ticket reply are put on the test relay first, so they are there for
    // whatever the state asks later.
    build_.publish(relay_);
    relay_.reply("POST", "/v1/tickets/launch", testing::RelayReply::json(200, std::string(kTicketJson)));
    ClientState& s = relay_state();
    s.account.signed_in = true;
    // The blanks around the token are deliberate: the launch test expects the header to carry it
    // trimmed, as "Bearer tok-9".
    s.identity.session_token = "  tok-9 ";
    s.game_build_settings.root_key_hex = build_.public_key_hex();
    s.install_dir = (dir_.path() / "install").string();
    // Writes the files on every call, so a case that removes the executable does not depend on
    // what an earlier one left behind.
    build_.write_install(install());
    ::chmod((install() / "bin/morrowgale").c_str(), 0755);
    // Set by hand together with the Ready phase, which spares the launch tests a check and a heal
    // before they start.
    s.build_manifest = manifest();
    s.launcher_phase = PhaseReady{};
    return s;
  }

  // Lists each file with its size and whole-file hash but no chunks, because the launch compares
  // the executable as a whole.
  BuildManifest manifest() const {
    BuildManifest m;
    m.game_id = "morrowgale";
    m.build_id = "build-1";
    m.physics_engine_hash = "phys-0";
    m.executable_rel_path = "bin/morrowgale";
    // Keeps the order of the build, where the executable comes first; the launch test reads
    // files[0] as its entry.
    for (const auto& f : build_.files())
      m.files.push_back(ManifestFile{f.rel_path, f.content.size(), blake3_hex({reinterpret_cast<const u8*>(f.content.data()), f.content.size()}), {}});
    return m;
  }

  std::filesystem::path install() const { return dir_.path() / "install"; }

  // Each matching request adds one, the comparison counting as 0 or 1. Used to show that a refused
  // or faulted launch asked for no ticket.
  std::size_t ticket_requests() const {
    std::size_t n = 0;
    for (const auto& r : relay_.http_requests()) n += r.target == "/v1/tickets/launch";
    return n;
  }

  testing::TestGameBuild build_;
};

// The braces in an expected line stand for the install directory, which is known only once the
// fixture runs.
struct RefusalCase {
  const char* name;
  std::function<void(ClientState&, const std::filesystem::path& install)> arrange;
  const char* line;  // empty: silent
  LaunchStart start = LaunchStart::Refused;
  bool opens_log = false;
};

TEST_F(GameLaunch, RefusalsLeaveThePhaseAndStartNothing) {
  const std::vector<RefusalCase> cases{
      {"busy", [](ClientState& s, auto&) { s.launcher_phase = PhaseScanning{}; }, ""},
      {"running", [](ClientState& s, auto&) { s.launcher_phase = PhaseGameRunning{}; }, ""},
      {"signed out", [](ClientState& s, auto&) { s.account.signed_in = false; }, ""},
      {"blank token", [](ClientState& s, auto&) { s.identity.session_token = " \t"; }, "", LaunchStart::NeedsSignIn},
      {"no manifest", [](ClientState& s, auto&) { s.build_manifest.reset(); }, ""},
      // The physics hash is never sent in place of a listed executable.
      {"executable not in the manifest",
       [](ClientState& s, auto&) { s.build_manifest->executable_rel_path = "bin/other"; },
       "SIM_DEPLOY // '{}/bin/other' NOT LISTED IN SIGNED MANIFEST", LaunchStart::Refused, true},
      {"executable missing",
       [](ClientState&, const std::filesystem::path& install) { std::filesystem::remove(install / "bin/morrowgale"); },
       "SIM_DEPLOY // '{}/bin/morrowgale' NOT FOUND IN INSTALL DIR", LaunchStart::Refused, true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = ready_state();
    // A leftover error makes the blank-token case visible: that result has to clear it.
    s.account.error = "old error";
    c.arrange(s, install());
    // Taken after the case was arranged, since some cases set the phase themselves. The launch
    // must leave that phase and the number of log lines as found, unless a line is expected.
    const LauncherPhase before = s.launcher_phase;
    const std::size_t lines = s.status_log.lines.size();
    UiNotices notices;
    EXPECT_EQ(start_game_launch(s, notices), c.start);
    EXPECT_EQ(s.launcher_phase.index(), before.index());
    if (c.start == LaunchStart::NeedsSignIn) {
      EXPECT_FALSE(s.account.error);
    }
    EXPECT_EQ(has_notice<OpenPatcherLog>(notices), c.opens_log);
    if (std::string_view(c.line).empty()) {
      EXPECT_EQ(s.status_log.lines.size(), lines);
    } else {
      // The template comes from the table at run time, so fmt::runtime is needed to skip the
      // compile-time format check.
      EXPECT_EQ(s.status_log.lines.back(), fmt::format(fmt::runtime(c.line), install().string()));
    }
  }
  // Checked after the loop, so it covers all the cases at once.
  EXPECT_EQ(ticket_requests(), 0u);
}

TEST_F(GameLaunch, ALaunchRunsTheGameAndComesBackReady) {
  ClientState& s = ready_state();
  // The manifest spells the executable otherwise: its own entry is the one.
  s.build_manifest->executable_rel_path = "BIN\\MORROWGALE";
  testing::plan_exit(install(), "exit 3");
  UiNotices notices;
  ASSERT_EQ(start_game_launch(s, notices), LaunchStart::Started);
  EXPECT_TRUE(std::holds_alternative<PhaseGameRunning>(s.launcher_phase));
  UiNotices second;
  // The first launch has already set the running phase, which is enough to refuse a second one
  // before any result is drained.
  EXPECT_EQ(start_game_launch(s, second), LaunchStart::Refused);  // one game at a time
  ASSERT_TRUE(pump_until([&] { return !std::holds_alternative<PhaseGameRunning>(s.launcher_phase); }));
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(s.launcher_phase))
      << (std::holds_alternative<PhaseFailed>(s.launcher_phase) ? std::get<PhaseFailed>(s.launcher_phase).text : "");
  EXPECT_TRUE(log_has(s, "LAUNCH_TICKET // 4H ED25519 SIGNED TICKET MINTED (EXP 1700014400)"));
  // A non-zero exit is recorded in the log, yet it is no launcher fault: the phase has gone back
  // to Ready.
  EXPECT_TRUE(log_has(s, "CRASH_CAPTURE // EXIT CODE 3"));
  // This is the fixture's own notice list, filled while pumping, not the local one passed to the
  // launch call.
  EXPECT_TRUE(has_notice<RecallWindow>(notices_));
  EXPECT_FALSE(s.world->in_arena);

  const auto rec = testing::read_launch_record(install());
  EXPECT_EQ(rec.args, (std::vector<std::string>{"--talvo-ticket", "tkt-9"}));
  ASSERT_EQ(ticket_requests(), 1u);
  for (const auto& r : relay_.http_requests()) {
    if (r.target != "/v1/tickets/launch") continue;
    EXPECT_EQ(r.header("authorization"), std::optional<std::string>("Bearer tok-9"));
    // The hash sent is that of the listed executable entry, not the manifest's physics hash.
    EXPECT_EQ(r.body, R"({"game_id":"morrowgale","exe_blake3":")" + s.build_manifest->files[0].full_blake3_hash + R"("})");
  }
}

TEST_F(GameLaunch, ATamperedExecutableFaultsAndTheRetryHealsIt) {
  ClientState& s = ready_state();
  {
    // Opening for both reading and writing keeps the existing contents. One byte is overwritten at
    // offset 64, so the size still fits and the hash has to reveal the change.
    std::fstream f(install() / "bin/morrowgale", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(64);
    f.put('\x55');
  }
  UiNotices notices;
  // The launch still counts as started: the hash is checked by the run behind it, and the fault
  // arrives later through the drain.
  ASSERT_EQ(start_game_launch(s, notices), LaunchStart::Started);
  ASSERT_TRUE(pump_until([&] { return std::holds_alternative<PhaseFailed>(s.launcher_phase); }));
  EXPECT_TRUE(std::get<PhaseFailed>(s.launcher_phase).text.starts_with("EXEC_INTEGRITY_ERR: "));
  EXPECT_TRUE(has_notice<OpenPatcherLog>(notices_));
  // No launch record and no ticket request: the fault came before either step.
  EXPECT_FALSE(testing::read_launch_record(install()).present);
  EXPECT_EQ(ticket_requests(), 0u);

  // The deck's retry in the fault phase heals; then the game runs.
  ASSERT_TRUE(spawn_manifest_task(s, true));
  ASSERT_TRUE(pump_until([&] { return std::holds_alternative<PhaseReady>(s.launcher_phase) ||
                                      std::holds_alternative<PhaseFailed>(s.launcher_phase); }));
  ASSERT_TRUE(std::holds_alternative<PhaseReady>(s.launcher_phase)) << std::get<PhaseFailed>(s.launcher_phase).text;
  ASSERT_EQ(start_game_launch(s, notices), LaunchStart::Started);
  ASSERT_TRUE(pump_until([&] { return !std::holds_alternative<PhaseGameRunning>(s.launcher_phase); }));
  // The log is joined only if the assertion fails, since the streamed message is not evaluated
  // otherwise.
  ASSERT_TRUE(std::holds_alternative<PhaseReady>(s.launcher_phase)) << [&] {
    std::string all;
    for (const auto& l : s.status_log.lines) all += l + "\n";
    return all;
  }();
  // The exit code and the launch record together show that the healed executable really ran.
  EXPECT_TRUE(log_has(s, "GAME_SESSION_ENDED // EXIT CODE 0"));
  EXPECT_TRUE(testing::read_launch_record(install()).present);
}

}  // namespace
}  // namespace talvo::test
