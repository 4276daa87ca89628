// The LIBRARY screen in real headless ImGui frames: what the deck's button
// and the patcher panel's buttons do, and when Enter plays.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/launcher/games_deck.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {
namespace {

class GamesDeckFrames : public UiFrameTest {
 protected:
  ClientApp& signed_in_app() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    env_["TALVO_RELAY_URL"] = "http://127.0.0.1:9";
    ClientApp& app = make_app();
    app.account.signed_in = true;
    app.identity.session_token = "tok-1";
    app.screen_tab = ScreenTab::Library;
    return app;
  }
  // Press and release on a widget; the release frame applies the click.
  void press(std::string_view name) {
    frame();
    frame();
    std::optional<ProbedWidget> w = find(name);
    ASSERT_TRUE(w.has_value()) << "no widget " << name;
    const ImVec2 c = centre(*w);
    frame(c, false);
    frame(c, true);
    frame(c, false);
  }
  void press_enter() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeysDown[13] = true;
    frame();
    io.KeysDown[13] = false;
  }
  void give_manifest(ClientApp& app) {
    BuildManifest m;
    m.game_id = "morrowgale";
    m.executable_rel_path = "bin/morrowgale";
    m.files.push_back(ManifestFile{"bin/morrowgale", 4, "h", {}});
    app.build_manifest = m;
  }
};

TEST_F(GamesDeckFrames, TheButtonStartsWhatItsPhaseOffers) {
  ClientApp& app = signed_in_app();
  app.launcher_phase = PhaseUpdateAvailable{2, 100};
  press("INSTALL / UPDATE GAME");
  // The heal starts at once with the phase's totals.
  const auto* healing = std::get_if<PhaseHealing>(&app.launcher_phase);
  ASSERT_NE(healing, nullptr) << app.launcher_phase.index();
  EXPECT_EQ(healing->chunks_total, 2u);
}

TEST_F(GamesDeckFrames, ADisabledButtonDoesNothing) {
  ClientApp& app = signed_in_app();
  app.launcher_phase = PhaseScanning{};
  const std::size_t lines = app.status_log.lines.size();
  press("SCANNING...");
  EXPECT_TRUE(std::holds_alternative<PhaseScanning>(app.launcher_phase));
  EXPECT_EQ(app.status_log.lines.size(), lines);
}

TEST_F(GamesDeckFrames, SignedOutTheButtonOpensTheSignIn) {
  ClientApp& app = signed_in_app();
  app.account.signed_in = false;
  app.account.error = "wrong password";
  app.launcher_phase = PhaseReady{};
  press(" SIGN IN WITH ZVID ");
  EXPECT_TRUE(app.auth_panel.account_panel_open);
  EXPECT_FALSE(app.account.error);
}

TEST_F(GamesDeckFrames, PlayAndEnterLaunchButNotUnderTheSignInPanel) {
  ClientApp& app = signed_in_app();
  give_manifest(app);
  app.launcher_phase = PhaseReady{};
  const std::string missing =
      fmt::format("SIM_DEPLOY // '{}/bin/morrowgale' NOT FOUND IN INSTALL DIR", app.install_dir);
  auto missing_lines = [&] { return std::count(app.status_log.lines.begin(), app.status_log.lines.end(), missing); };

  // The button: the launch checks the install and says what is missing.
  press("PLAY MORROWGALE");
  EXPECT_EQ(missing_lines(), 1);
  EXPECT_TRUE(app.patcher_log_open);

  // Enter does the same.
  frame();
  press_enter();
  EXPECT_EQ(missing_lines(), 2);

  // Not while the sign-in panel is over the deck.
  app.auth_panel.account_panel_open = true;
  frame();
  press_enter();
  EXPECT_EQ(missing_lines(), 2);
}

TEST_F(GamesDeckFrames, TheConsoleToggleAndTheRescan) {
  ClientApp& app = signed_in_app();
  app.launcher_phase = PhaseReady{};
  app.patcher_log_open = false;
  press(" >_ PATCH CONSOLE ");
  EXPECT_TRUE(app.patcher_log_open);
  post_status_line(app, "PATCH_FAULT: shown in the console");
  frame();
  EXPECT_TRUE(find("PATCH_FAULT: shown in the console").has_value());
  press(" >_ PATCH CONSOLE ");
  EXPECT_FALSE(app.patcher_log_open);

  // Re-scan: a check without healing.
  press(" RE-SCAN LOCAL FILES ");
  EXPECT_TRUE(std::holds_alternative<PhaseScanning>(app.launcher_phase));
}

TEST_F(GamesDeckFrames, TheRescanIsDisabledWhileSignedOut) {
  ClientApp& app = signed_in_app();
  app.account.signed_in = false;
  app.launcher_phase = PhaseReady{};
  press(" RE-SCAN LOCAL FILES ");
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(app.launcher_phase));
}

}  // namespace
}  // namespace talvo::test
