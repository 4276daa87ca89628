// A game-build heal has reported its verified build and its scan, and those
// results still wait in the channel when the account's session ends (by
// sign-out or by the relay refusing the token). The signed-out client shows
// nothing of them, no fault opens the patcher log, and the next sign-in
// checks the build for itself.
#include "held_heal_fixture.hpp"

namespace talvo::test {
namespace {

enum class SessionEnd : u8 { SignOut, RejectedToken };

class LateBuildResultsJourney : public HeldHealJourney, public ::testing::WithParamInterface<SessionEnd> {
 protected:
  // Waits on the relay's side only: no frame runs, so what the run reports
  // stays in the channel.
  bool relay_has(std::string_view part, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (requests_to(part) < count) {
      if (std::chrono::steady_clock::now() >= until) return false;
      (void)relay_.wait_for_requests(relay_.request_count() + 1, testing::kEventWait);
    }
    return true;
  }
  bool shows_build_state() const {
    const ClientState& s = *state_;
    return s.build_manifest || s.install_scan || !std::holds_alternative<PhaseIdle>(s.launcher_phase);
  }
};

TEST_P(LateBuildResultsJourney, ResultsOfTheEndedSessionAreDropped) {
  // The heal's download is held: the run stays in its workers.
  ASSERT_NO_FATAL_FAILURE(sign_in_with_build_missing());
  ClientState& s = *state_;
  ASSERT_TRUE(frames_until([&] { return s.relay.link.connected; }));
  const std::size_t conn = relay_.ws_connection_count() - 1;

  // The heal fetches the manifest again, scans and starts its download:
  // its build, its scan and its start are reported, and no frame takes them.
  const std::size_t manifests = requests_to(build_.manifest_path());
  ASSERT_TRUE(spawn_manifest_task(s, true));
  ASSERT_TRUE(relay_has("/chunks/", 1));
  ASSERT_EQ(requests_to(build_.manifest_path()), manifests + 1);

  const std::size_t notices_before = notices_.size();
  if (GetParam() == SessionEnd::SignOut) {
    (void)sign_out(s);
  } else {
    // The rejection is applied while the run's results still wait: they
    // came in after the frame's task drain.
    relay_.ws_settings({.reject_token = "tok-A"});
    relay_.ws_drop(conn);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (s.account.signed_in && std::chrono::steady_clock::now() < until) {
      drain_relay_events(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(s.account.signed_in);
    EXPECT_TRUE(log_shows(kSessionExpiredLine));
  }
  // Whatever the run had reported or reports while it stops: nothing shows.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(shows_build_state());

  // The next account checks the build itself: its own manifest request,
  // with its own token, and its own scan.
  relay_.ws_settings({});
  sign_in("op-B", "Kestrel", "tok-B");
  ASSERT_TRUE(frames_until([&] { return std::holds_alternative<PhaseUpdateAvailable>(s.launcher_phase); }));
  EXPECT_TRUE(s.build_manifest && s.install_scan);
  bool checked_with_b = false;
  for (const testing::RecordedRequest& r : relay_.http_requests())
    if (r.target.find(build_.manifest_path()) != std::string::npos &&
        r.header("authorization") == std::optional<std::string>("Bearer tok-B"))
      checked_with_b = true;
  EXPECT_TRUE(checked_with_b);
  EXPECT_EQ(requests_to("/chunks/"), 1u);  // the held download was never asked again
  // The stopped heal was never a fault: no fault line, the patcher log
  // stayed shut.
  for (const std::string& line : s.status_log.lines) EXPECT_FALSE(line.starts_with("FAULT //")) << line;
  for (std::size_t i = notices_before; i < notices_.size(); ++i)
    EXPECT_FALSE(std::holds_alternative<OpenPatcherLog>(notices_[i]));
}

INSTANTIATE_TEST_SUITE_P(Ends, LateBuildResultsJourney,
                         ::testing::Values(SessionEnd::SignOut, SessionEnd::RejectedToken),
                         [](const ::testing::TestParamInfo<SessionEnd>& info) {
                           return std::string(info.param == SessionEnd::SignOut ? "SignOut" : "RejectedToken");
                         });

}  // namespace
}  // namespace talvo::test
