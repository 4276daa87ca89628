// A self-update that fails for a reason of this machine (here the staging
// file cannot be written) must not lock the deck out of the game: the client
// check completes with a warning and the scan after it runs, as a user who
// is signed in sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/session/game_build_tasks.hpp"
#include "session_fixture.hpp"
#include "support/test_release.hpp"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

class SelfUpdateFault : public SessionTest {};

TEST_F(SelfUpdateFault, AStagingFaultStillLetsTheScanRun) {
  const testing::TestRelease release("#!released build\n", testing::release_version("0.2.26"));
  release.publish(relay_);
  ClientState& s = relay_state();
  s.account.signed_in = true;
  s.identity.session_token = "tok-9";
  s.install_dir = (dir_.path() / "install").string();
  // The installed client, and a folder where its staging file must go.
  const fs::path exe = dir_.path() / "app" / "talvo";
  fs::create_directories(exe.parent_path());
  { std::ofstream(exe) << "#!installed build\n"; }
  fs::create_directories(fs::path(exe.native() + ".new") / "held");
  env_["TALVO_LAUNCHER_MANIFEST_URL"] = release.manifest_url(relay_);
  env_["HOME"] = (dir_.path() / "home").string();
  s.self_update_settings.root_key_hex = release.public_key_hex();
  s.self_update_settings.host_platform = "linux-x64";
  s.self_update_settings.client_version = "0.2.25";
  s.self_update_settings.exe_path = exe;
  bool relaunched = false;
  s.self_update_settings.relaunch = [&](const fs::path&) -> Result<void> {
    relaunched = true;
    return {};
  };

  ASSERT_TRUE(spawn_self_update_task(s));
  ASSERT_TRUE(pump_until([&] { return s.client_check_done; }));
  // The check handed over to the scan of the game build (none is published
  // on this relay, so the scan ends in standby).
  ASSERT_TRUE(pump_until([&] { return std::holds_alternative<PhaseChannelStandby>(s.launcher_phase); }))
      << s.launcher_phase.index();

  const auto& lines = s.status_log.lines;
  const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("SELF_UPDATE_FAULT: Failed to create staging executable ") &&
           l.ends_with(" — CONTINUING ON THIS BUILD");
  });
  EXPECT_NE(warning, lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("FAULT // "); }),
            0);
  const auto requests = relay_.http_requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const testing::RecordedRequest& r) {
    return r.target.starts_with("/v1/games/morrowgale/manifest/");
  }));
  EXPECT_FALSE(relaunched);
}

}  // namespace
}  // namespace talvo::test
