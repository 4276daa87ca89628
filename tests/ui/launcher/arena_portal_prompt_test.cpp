// The arena portal prompt: its range rule, its installed test and its
// buttons, the panel drawn in real headless ImGui frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "client/chat/chat_deck.hpp"
#include "client/session/account_results.hpp"
#include "client/world/vector_world.hpp"
#include "support/event_wait.hpp"
#include "ui/launcher/arena_portal_prompt.hpp"
#include "ui/launcher/games_deck.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {
namespace {

TEST(ArenaPortal, TheRangeRule) {
  const std::vector<std::tuple<f32, f32, bool>> rows{
      {52.0f, 169.5f, true}, {52.0f, 164.0f, true},   // exactly 5.5 away
      {52.0f, 163.9f, false},                          // 5.6 away, still inside the Hall
      {57.5f, 169.5f, true}, {62.5f, 169.5f, false},   // outside the Hall
      {52.0f, 173.0f, true}, {52.0f, 173.1f, false},
  };
  for (auto [x, z, in] : rows) EXPECT_EQ(within_portal_reach(x, z), in) << x << ", " << z;
}

TEST(ArenaPortal, ThePanelKeepsItsWidthRange) {
  EXPECT_FLOAT_EQ(portal_panel_width(300.0f), 280.0f);
  EXPECT_FLOAT_EQ(portal_panel_width(400.0f), 376.0f);
  EXPECT_FLOAT_EQ(portal_panel_width(1280.0f), 438.0f);
  EXPECT_EQ(panel_colours(9).accent, panel_colours(3).accent);  // above 3 counts as OASIS
}

class PortalFrames : public UiFrameTest {
 protected:
  ClientApp& open_prompt() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    env_["TALVO_RELAY_URL"] = "http://127.0.0.1:9";
    ClientApp& app = make_app();
    app.account.signed_in = true;
    app.identity.session_token = "tok-1";
    app.screen_tab = ScreenTab::Viewport;
    app.world_actions.arena_portal_prompt = true;
    app.world->avatar_x = 52.0f;
    app.world->avatar_z = 168.0f;
    return app;
  }
  // One frame that draws only the prompt, as the in-world screen will.
  FrameIo prompt_frame(ImVec2 pos = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    io.MouseDown[0] = down;
    probed_.clear();
    g_widget_probe = &probed_;
    FrameIo fio;
    ImGui::NewFrame();
    draw_arena_portal_prompt(*app_, fio);
    ImGui::Render();
    g_widget_probe = nullptr;
    return fio;
  }
  void press(std::string_view name) {
    prompt_frame();
    prompt_frame();
    std::optional<ProbedWidget> w = find(name);
    ASSERT_TRUE(w.has_value()) << "no widget " << name;
    prompt_frame(centre(*w), false);
    prompt_frame(centre(*w), true);
    prompt_frame(centre(*w), false);
  }
  void install(ClientApp& app) {
    BuildManifest m;
    m.game_id = "morrowgale";
    m.executable_rel_path = "bin/morrowgale";
    app.build_manifest = m;
    std::filesystem::create_directories(std::filesystem::path(app.install_dir) / "bin");
    std::ofstream(std::filesystem::path(app.install_dir) / "bin/morrowgale") << "x";
  }
};

TEST_F(PortalFrames, NotInstalledOffersTheGamesDeck) {
  ClientApp& app = open_prompt();
  app.launcher_phase = PhaseReady{};  // ready, but nothing on disk
  BuildManifest m;
  m.executable_rel_path = "bin/morrowgale";
  app.build_manifest = m;
  prompt_frame();
  EXPECT_TRUE(find(" OPEN GAMES DECK ").has_value());
  EXPECT_FALSE(find(" LAUNCH MORROWGALE ").has_value());
  app.world->in_arena = true;
  press(" OPEN GAMES DECK ");
  EXPECT_FALSE(app.world_actions.arena_portal_prompt);
  EXPECT_FALSE(app.world->in_arena);
  EXPECT_EQ(app.screen_tab, ScreenTab::Library);
}

TEST_F(PortalFrames, InstalledOffersTheLaunch) {
  ClientApp& app = open_prompt();
  app.launcher_phase = PhaseReady{};
  install(app);
  prompt_frame();
  EXPECT_TRUE(find(" LAUNCH MORROWGALE ").has_value());
  // The executable is not the manifest's: the launch refuses and the operator
  // stays out of the arena.
  press(" LAUNCH MORROWGALE ");
  EXPECT_FALSE(app.world_actions.arena_portal_prompt);
  EXPECT_FALSE(app.world->in_arena);
  EXPECT_TRUE(app.patcher_log_open);
}

TEST_F(PortalFrames, CancelKeepsTheArenaWhileTheGameRuns) {
  ClientApp& app = open_prompt();
  app.launcher_phase = PhaseGameRunning{};
  app.world->in_arena = true;
  press(" CANCEL ");
  EXPECT_FALSE(app.world_actions.arena_portal_prompt);
  EXPECT_TRUE(app.world->in_arena);

  app.launcher_phase = PhaseReady{};
  app.world_actions.arena_portal_prompt = true;
  press(" × ");
  EXPECT_FALSE(app.world_actions.arena_portal_prompt);
  EXPECT_FALSE(app.world->in_arena);
}

TEST_F(PortalFrames, WithoutAManifestTheFetchStartsOnce) {
  ClientApp& app = open_prompt();
  app.client_check_done = true;
  app.launcher_phase = PhaseIdle{};
  prompt_frame();
  EXPECT_TRUE(std::holds_alternative<PhaseScanning>(app.launcher_phase));
  EXPECT_TRUE(find(" OPEN GAMES DECK ").has_value());
}

// The prompt stands open while the relay has no build to give: it asks
// again, with a pause after each fault, and says "not published" once while
// the answer stays the same. The clock is the client's own, stepped by the
// test; a step waits for the relay's answer to be applied.
class PortalFetchFrames : public PortalFrames {
 protected:
  ClientApp& open_prompt_at_relay() {
    ClientApp& app = open_prompt();
    app.relay_base = relay_.base_url();
    app.manifest_url = default_manifest_url(app.relay_base);
    app.client_check_done = true;
    app.launcher_phase = PhaseIdle{};
    return app;
  }
  // One frame of the open prompt, with the task results applied as the
  // frame update applies them; if it started a fetch, frames (the clock
  // standing still) until the fetch has ended.
  void step() {
    prompt_frame();
    settle();
  }
  // The task results applied until no fetch runs.
  void settle() {
    (void)drain_task_results(*app_);
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (launcher_busy(app_->launcher_phase) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      (void)drain_task_results(*app_);
    }
    ASSERT_FALSE(launcher_busy(app_->launcher_phase));
  }
  // Steps of half a second until the client's clock reads `t` seconds from
  // the start.
  void run_until(f64 t) {
    while (clock_.monotonic_seconds() - start_ < t) {
      step();
      if (HasFatalFailure()) return;
      clock_.advance(0.5);
    }
  }
  std::size_t fetches() const {
    std::size_t n = 0;
    for (const testing::RecordedRequest& r : relay_.http_requests()) n += r.target.starts_with("/v1/games/");
    return n;
  }
  std::size_t log_count(std::string_view text) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(app_->chat_deck->lines, [&](const ChatLine& l) { return l.text == text; }));
  }
  std::string manifest_path() const { return app_->manifest_url.substr(relay_.base_url().size()); }

  static constexpr std::string_view kStandby = "CHANNEL STANDBY // ALPHA MANIFEST NOT PUBLISHED";
  testing::TestRelay relay_;
  f64 start_ = clock_.monotonic_seconds();
};

TEST_F(PortalFetchFrames, ANotPublishedBuildIsAskedForAfterPausesAndSaidOnce) {
  ClientApp& app = open_prompt_at_relay();
  start_ = clock_.monotonic_seconds();
  // Unscripted, the relay answers 404: at once, then 5, 10, 20 and 40 s
  // after the frame that saw the last fault (at 0.5, 6, 16.5 and 37 s).
  run_until(120.0);
  EXPECT_EQ(fetches(), 5u);
  EXPECT_TRUE(std::holds_alternative<PhaseChannelStandby>(app.launcher_phase));
  EXPECT_EQ(log_count(kStandby), 1u);
  EXPECT_TRUE(find(" OPEN GAMES DECK ").has_value());
  // Another fault is a change; the pause stays at its ceiling of a minute.
  relay_.reply("GET", manifest_path(), testing::RelayReply::text(503, "busy"));
  run_until(140.0);
  EXPECT_EQ(fetches(), 6u);  // at 137.5 s
  EXPECT_TRUE(std::holds_alternative<PhaseFailed>(app.launcher_phase));
  // Not published again: said again, once.
  relay_.reply("GET", manifest_path(), testing::RelayReply::text(404, "none"));
  run_until(300.0);
  EXPECT_EQ(fetches(), 8u);  // at 198 and 258.5 s
  EXPECT_EQ(log_count(kStandby), 2u);
}

// Opening the prompt is the user's own asking: its first fetch starts in
// its first frame, even when the last fetch (the one at sign-in, or one of
// an earlier opening that ran up its pauses) ended in a fault.
TEST_F(PortalFetchFrames, AnOpeningAsksAtOnceAfterAFault) {
  ClientApp& app = open_prompt_at_relay();
  app.launcher_phase = PhaseFailed{"MANIFEST_FETCH_ERR: relay unreachable"};  // the sign-in's fetch
  step();
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(std::holds_alternative<PhaseChannelStandby>(app.launcher_phase));
  run_until(40.0);  // the pauses grow while it stays open
  const std::size_t before = fetches();
  UiNotices notices;
  (void)apply_portal_action(app, PortalAction::Cancel, notices);
  apply_portal_range_rule(app);  // a world frame with the prompt closed
  clock_.advance(1.0);
  app.world_actions.arena_portal_prompt = true;
  step();
  EXPECT_EQ(fetches(), before + 1);
  EXPECT_EQ(log_count(kStandby), 1u);  // the same answer again
}

// The prompt's retries say "not published" once; a scan the user asks for
// in the games deck says it again, as every fetch the user asks for does.
TEST_F(PortalFetchFrames, AScanTheUserAsksForSaysNotPublishedAgain) {
  ClientApp& app = open_prompt_at_relay();
  run_until(10.0);
  ASSERT_EQ(fetches(), 2u);
  ASSERT_EQ(log_count(kStandby), 1u);
  UiNotices notices;
  (void)apply_portal_action(app, PortalAction::Cancel, notices);
  FrameIo io;
  apply_deck_effect(app, io, DeckEffect::Scan);
  settle();
  EXPECT_EQ(fetches(), 3u);
  EXPECT_TRUE(std::holds_alternative<PhaseChannelStandby>(app.launcher_phase));
  EXPECT_EQ(log_count(kStandby), 2u);
}

// A relay that keeps failing the fetch is said to fail once while the
// prompt retries; a fault with other words is news and is said.
TEST_F(PortalFetchFrames, TheSameFaultRetriedIsSaidOnce) {
  ClientApp& app = open_prompt_at_relay();
  relay_.reply("GET", manifest_path(), testing::RelayReply::text(503, "busy"));
  const auto faults = [&] {
    return std::ranges::count_if(app.chat_deck->lines, [](const ChatLine& l) { return l.text.starts_with("FAULT // "); });
  };
  run_until(300.0);
  EXPECT_EQ(fetches(), 8u);
  ASSERT_TRUE(std::holds_alternative<PhaseFailed>(app.launcher_phase));
  EXPECT_EQ(faults(), 1);
  relay_.reply("GET", manifest_path(), testing::RelayReply::text(500, "down"));
  run_until(400.0);
  EXPECT_EQ(fetches(), 10u);
  EXPECT_EQ(faults(), 2);
  // Closed and opened again, the first fault is said again.
  UiNotices notices;
  (void)apply_portal_action(app, PortalAction::Cancel, notices);
  apply_portal_range_rule(app);
  app.world_actions.arena_portal_prompt = true;
  step();
  EXPECT_EQ(faults(), 3);
}

// The quiet belongs to the retry that met the fault again. A retry that
// ends another way (the build not published) leaves nothing behind: a scan
// the user asks for next, failing with the same words, is said and opens
// the log.
TEST_F(PortalFetchFrames, AFaultTheUserMeetsAfterAQuietRetryIsSaid) {
  ClientApp& app = open_prompt_at_relay();
  relay_.reply("GET", manifest_path(), testing::RelayReply::text(503, "busy"));
  const auto faults = [&] {
    return std::ranges::count_if(app.chat_deck->lines, [](const ChatLine& l) { return l.text.starts_with("FAULT // "); });
  };
  step();
  ASSERT_EQ(faults(), 1);
  relay_.reply("GET", manifest_path(), testing::RelayReply::text(404, "none"));
  run_until(6.0);  // the retry at 5.5 s
  ASSERT_EQ(fetches(), 2u);
  ASSERT_TRUE(std::holds_alternative<PhaseChannelStandby>(app.launcher_phase));
  ASSERT_TRUE(app.world_actions.arena_portal_prompt);

  relay_.reply("GET", manifest_path(), testing::RelayReply::text(503, "busy"));
  FrameIo io;
  apply_deck_effect(app, io, DeckEffect::Scan);
  bool log_opened = false;
  const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
  while (launcher_busy(app.launcher_phase) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const UiNotice& n : drain_task_results(app)) log_opened |= std::holds_alternative<OpenPatcherLog>(n);
  }
  ASSERT_TRUE(std::holds_alternative<PhaseFailed>(app.launcher_phase));
  EXPECT_EQ(fetches(), 3u);
  EXPECT_EQ(faults(), 2);
  EXPECT_TRUE(log_opened);
}

TEST_F(PortalFrames, LeavingTheRangeClosesIt) {
  ClientApp& app = open_prompt();
  app.world->avatar_z = 163.9f;
  apply_portal_range_rule(app);
  EXPECT_FALSE(app.world_actions.arena_portal_prompt);
}

}  // namespace
}  // namespace talvo::test
