// Sign-out while the games deck heals the installed build: the heal stops,
// and no request carries the old token afterwards.
#include "journey_fixture.hpp"

#include "client/session/game_build_tasks.hpp"
#include "support/test_game_build.hpp"

namespace talvo::test {
namespace {

class HealSignOutJourney : public JourneyTest {};

TEST_F(HealSignOutJourney, SignOutStopsTheHealAndTheOldTokenGoesNowhere) {
  const testing::TestGameBuild build(
      {{"bin/game", testing::filler_bytes(20000, 1)}, {"data.bin", testing::filler_bytes(20000, 2)}},
      {.executable_rel_path = "bin/game", .chunk_size = 4096});
  // Every chunk is held back: the relay takes the request and never answers.
  std::set<std::string> held;
  for (const testing::GameChunk& c : build.chunks()) held.insert(c.hash);
  build.publish(relay_, held);
  for (const std::string& hash : held) relay_.reply("GET", build.chunk_path(hash), testing::RelayReply::stall_before_head());
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({})));

  ClientState& s = start_client();
  s.game_build_settings.root_key_hex = build.public_key_hex();
  s.game_build_settings.workers = 1;  // one chunk at a time: a second request would be a new one
  // Only the sign-out may end the held download, however slow the machine.
  s.game_build_settings.chunk_http.idle_timeout.reset();
  s.game_build_settings.chunk_http.request_timeout.reset();
  s.install_dir = (dir_.path() / "install").string();
  sign_in("op-A", "Wexel", "tok-A");
  // The sign-in's check finds the build missing; the deck's button heals.
  ASSERT_TRUE(frames_until([&] { return std::holds_alternative<PhaseUpdateAvailable>(s.launcher_phase); }));
  ASSERT_TRUE(spawn_manifest_task(s, true));
  const auto chunk_requests = [&] {
    std::size_t n = 0;
    for (const testing::RecordedRequest& r : relay_.http_requests()) n += r.target.find("/chunks/") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(frames_until([&] { return chunk_requests() >= 1; }));
  ASSERT_TRUE(std::holds_alternative<PhaseHealing>(s.launcher_phase));

  const std::size_t requests_at_sign_out = relay_.request_count();
  (void)sign_out(s);
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  EXPECT_FALSE(s.build_manifest || s.install_scan);
  // The stopped run reports nothing (no fault); the next account's own
  // check runs to its end meanwhile.
  sign_in("op-B", "Kestrel", "tok-B");
  ASSERT_TRUE(frames_until([&] { return std::holds_alternative<PhaseUpdateAvailable>(s.launcher_phase); }));
  EXPECT_FALSE(log_has(s, "FAULT // PATCH_FAULT: Heal cancelled"));
  EXPECT_EQ(chunk_requests(), 1u);
  const std::vector<testing::RecordedRequest> all = relay_.requests();
  for (std::size_t i = requests_at_sign_out; i < all.size(); ++i) {
    EXPECT_EQ(all[i].target.find("tok-A"), std::string::npos) << all[i].target;
    EXPECT_NE(all[i].header("authorization"), std::optional<std::string>("Bearer tok-A")) << all[i].target;
  }
}

}  // namespace
}  // namespace talvo::test
