#pragma once
// Headless ImGui frames over a real ClientApp: a context with a display
// size and a built font atlas, the pointer fed by hand, NewFrame and Render
// without a renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/clock.hpp"
#include "support/test_relay.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/frame_update.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo::test {

class UiFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    dir_ = std::filesystem::temp_directory_path() /
           ("talvo_ui_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    app_.reset();
    ImGui::DestroyContext(ctx_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Builds the app; the CJK candidates are skipped unless `with_cjk`.
  ClientApp& make_app(bool with_cjk = false) {
    // The start-up fetches reach no host but this machine.
    if (!env_.contains("TALVO_RELAY_URL")) env_["TALVO_RELAY_URL"] = testing::TestRelay::refused_base_url();
    ClientAppDeps deps;
    deps.env = [this](const char* name) -> std::optional<std::string> {
      auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    FileReader disk = disk_file_reader();
    deps.read_file = [disk, with_cjk](const std::filesystem::path& p) -> std::optional<std::vector<u8>> {
      if (!with_cjk && p.native().find("CJK") != std::string::npos) return std::nullopt;
      if (!with_cjk && p.native().find("Fonts") != std::string::npos) return std::nullopt;
      return disk(p);
    };
    deps.clock = &clock_;
    deps.data_dir = dir_;
    deps.self_update_at_start = false;  // no release store here
    app_ = client_app_new(std::move(deps));
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    return *app_;
  }

  // One frame with the pointer at `pos` and the primary button `down`.
  FrameIo frame(ImVec2 pos = ImVec2(-1, -1), bool down = false, WindowReport window = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    io.MouseDown[0] = down;
    probed_.clear();
    g_widget_probe = &probed_;
    FrameIo fio;
    fio.window = window;
    app_->frame_input = start_input_frame(carry_);
    route_client_input(*app_, fio, nullptr);
    ImGui::NewFrame();
    run_client_frame(*app_, fio);
    ImGui::Render();
    g_widget_probe = nullptr;
    clock_.advance(1.0 / 60.0);
    return fio;
  }

  // One frame whose input holds these events (keys pressed and released),
  // routed before the toolkit's frame as the client does.
  FrameIo key_frame(const std::vector<InputEventKind>& events) {
    probed_.clear();
    g_widget_probe = &probed_;
    FrameIo fio;
    app_->frame_input = start_input_frame(carry_);
    for (const InputEventKind& e : events) add_input_event(app_->frame_input, carry_, e, 0);
    route_client_input(*app_, fio, nullptr);
    ImGui::NewFrame();
    run_client_frame(*app_, fio);
    ImGui::Render();
    (void)finish_input_frame(app_->frame_input, carry_);
    g_widget_probe = nullptr;
    clock_.advance(1.0 / 60.0);
    return fio;
  }
  FrameIo type_key(Key key, std::optional<std::string> typed = std::nullopt) {
    std::vector<InputEventKind> events{KeyPress{key, true, false, {}}};
    if (typed) events.emplace_back(TextInput{*typed});
    events.emplace_back(KeyPress{key, false, false, {}});
    return key_frame(events);
  }

  // Rectangle of the widget recorded under `name` in the last frame.
  std::optional<ProbedWidget> find(std::string_view name) const {
    for (const ProbedWidget& w : probed_)
      if (w.label == name) return w;
    return std::nullopt;
  }

  static ImVec2 centre(const ProbedWidget& w) { return ImVec2((w.min.x + w.max.x) * 0.5f, (w.min.y + w.max.y) * 0.5f); }

  // Hover, press, release on the widget; returns the release frame's requests.
  FrameIo click(std::string_view name) {
    frame();  // tables fit their columns a frame after they appear
    frame();
    std::optional<ProbedWidget> w = find(name);
    EXPECT_TRUE(w.has_value()) << "no widget " << name;
    if (!w) return {};
    const ImVec2 c = centre(*w);
    frame(c, false);
    frame(c, true);
    FrameIo released = frame(c, false);
    frame();  // pointer leaves
    return released;
  }

  // A press and release of `button` (1: secondary) on the widget, held a
  // frame so the toolkit sees the button down.
  void press(std::string_view name, int button) {
    frame();
    std::optional<ProbedWidget> w = find(name);
    ASSERT_TRUE(w.has_value()) << "no widget " << name;
    const ImVec2 c = centre(*w);
    ImGuiIO& io = ImGui::GetIO();
    frame(c);
    io.MouseDown[button] = true;
    frame(c, button == 0);
    io.MouseDown[button] = false;
    frame(c, false);
    frame();
  }

  std::map<std::string, std::string, std::less<>> env_;
  ManualClock clock_{1'700'000'000.0};
  std::filesystem::path dir_;
  std::unique_ptr<ClientApp> app_;
  std::vector<ProbedWidget> probed_;
  InputCarry carry_;
  ImGuiContext* ctx_ = nullptr;
};

}  // namespace talvo::test
