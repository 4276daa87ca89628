#pragma once
// Journeys of a game-build heal the relay never serves: the build is
// published with every chunk held back (a chunk request is taken and never
// answered, so only the end of the session stops the download), and an
// account without characters signs in to find the build missing.
#include <set>
#include <string>
#include <string_view>

#include "client/session/game_build_tasks.hpp"
#include "journey_fixture.hpp"
#include "support/test_game_build.hpp"

namespace talvo::test {

class HeldHealJourney : public JourneyTest {
 protected:
  // Signs in op-A with token tok-A until the sign-in's check shows UPDATE
  // AVAILABLE; the client is `*state_`.
  void sign_in_with_build_missing() {
    std::set<std::string> held;
    for (const testing::GameChunk& c : build_.chunks()) held.insert(c.hash);
    build_.publish(relay_, held);
    for (const std::string& hash : held)
      relay_.reply("GET", build_.chunk_path(hash), testing::RelayReply::stall_before_head());
    relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({})));

    ClientState& s = start_client();
    s.game_build_settings.root_key_hex = build_.public_key_hex();
    s.game_build_settings.workers = 1;  // one chunk at a time: a second request would be a new one
    // Only the session's end may stop the held download, however slow the machine.
    s.game_build_settings.chunk_http.idle_timeout.reset();
    s.game_build_settings.chunk_http.request_timeout.reset();
    s.install_dir = (dir_.path() / "install").string();
    ASSERT_NO_FATAL_FAILURE(sign_in("op-A", "Wexel", "tok-A"));
    ASSERT_TRUE(frames_until([&] { return std::holds_alternative<PhaseUpdateAvailable>(s.launcher_phase); }));
  }

  // HTTP requests so far whose target holds `part`.
  std::size_t requests_to(std::string_view part) const {
    std::size_t n = 0;
    for (const testing::RecordedRequest& r : relay_.http_requests()) n += r.target.find(part) != std::string::npos;
    return n;
  }

  const testing::TestGameBuild build_{
      {{"bin/game", testing::filler_bytes(20000, 1)}, {"data.bin", testing::filler_bytes(20000, 2)}},
      {.executable_rel_path = "bin/game", .chunk_size = 4096}};
};

}  // namespace talvo::test
