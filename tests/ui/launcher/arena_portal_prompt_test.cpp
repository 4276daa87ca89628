// The arena portal prompt: its range rule, its installed test and its
// buttons, the panel drawn in real headless ImGui frames.
#include <gtest/gtest.h>

#include <fstream>

#include "client/world/vector_world.hpp"
#include "ui/launcher/arena_portal_prompt.hpp"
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

TEST_F(PortalFrames, LeavingTheRangeClosesIt) {
  ClientApp& app = open_prompt();
  app.world->avatar_z = 163.9f;
  apply_portal_range_rule(app);
  EXPECT_FALSE(app.world_actions.arena_portal_prompt);
}

}  // namespace
}  // namespace talvo::test
