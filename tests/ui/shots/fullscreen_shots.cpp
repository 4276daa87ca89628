// The fullscreen button in the real window under Xvfb, with no window
// manager or with openbox (`--wm`, started here and stopped at the end):
// the window fills the screen and draws there, and a second press brings
// back the windowed frame. Screenshots are compared for content: the
// fullscreen frame shows the same title bar at the screen's width, the frame
// after the way back equals the windowed one taken before.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/launcher/startup.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/ui_strings.hpp"
#include "ui/shell/window_host.hpp"

#include "screenshot.hpp"
#include "support/event_wait.hpp"
#include "x_session.hpp"

namespace talvo::shots::fullscreen_shots_driver {

using namespace talvo;
using namespace talvo::shots;
using talvo::testing::kEventWait;

namespace {

ImVec2 display_size() { return ImGui::GetIO().DisplaySize; }

// Share of pixels that differ between two frames of one size, leaving out a
// rectangle (the animated emblem).
double differing_share(const RgbaImage& a, const RgbaImage& b, ImVec2 skip_min, ImVec2 skip_max) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  std::size_t differ = 0, total = 0;
  for (u32 y = 0; y < a.height; ++y)
    for (u32 x = 0; x < a.width; ++x) {
      if (x >= skip_min.x && x < skip_max.x && y >= skip_min.y && y < skip_max.y) continue;
      ++total;
      if (colour_distance(pixel(a, static_cast<int>(x), static_cast<int>(y)),
                          pixel(b, static_cast<int>(x), static_cast<int>(y))) > 8)
        ++differ;
    }
  return total == 0 ? 1.0 : static_cast<double>(differ) / static_cast<double>(total);
}

// The title bar's left part (title and tabs, past the emblem) of two frames,
// inside the window outline that only the windowed frame has.
double title_row_difference(const RgbaImage& a, const RgbaImage& b, f32 from_x) {
  std::size_t differ = 0, total = 0;
  for (int y = 3; y < 47; ++y)
    for (int x = static_cast<int>(from_x); x < 560; ++x) {
      ++total;
      if (colour_distance(pixel(a, x, y), pixel(b, x, y)) > 8) ++differ;
    }
  return static_cast<double>(differ) / static_cast<double>(total);
}

void save(const std::filesystem::path& out, const std::string& name, const RgbaImage& img) {
  shots::write_png(out / name, img);
}

}  // namespace

int run(int argc, char** argv) {
  bool with_wm = false;
  std::filesystem::path out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wm") == 0) with_wm = true;
    else out = argv[i];
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: fullscreen_shots [--wm] <output folder>\n");
    return 2;
  }
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out / "data");
  ::setenv("LOCALAPPDATA", (out / "data").c_str(), 1);

  XSession x;
  if (!x.open()) return 1;
  if (with_wm && !x.start_window_manager()) return 1;
  if (!with_wm && x.window_manager_running()) {
    std::fprintf(stderr, "a window manager is running; this check needs a bare X server\n");
    return 1;
  }
  std::printf("window manager: %s\n", with_wm ? "openbox" : "none");

  int failures = 0;
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "FAIL: %s\n", why.c_str());
    ++failures;
  };
  RgbaImage windowed, full, back;
  ImVec2 windowed_size, emblem_min, emblem_max(0, 0), title_from(0, 0);
  // The window system answers a resize in its own time: a wait for it ends
  // with the new size, and gives up only at the shared bound.
  std::chrono::steady_clock::time_point asked{};
  const auto gave_up = [&] { return std::chrono::steady_clock::now() - asked > kEventWait; };
  const ImVec2 away(200, 300);
  // Whether the GUI has seen the pointer away from every button (a warp is
  // answered in the window system's own time too), warped again now and then
  // in case one was lost.
  int unseen = 0;
  const auto pointer_away = [&] {
    const ImVec2 seen = ImGui::GetIO().MousePos;
    if (std::abs(seen.x - away.x) <= 1.0f && std::abs(seen.y - away.y) <= 1.0f) return true;
    if (++unseen % 30 == 0) warp_pointer(away);
    return false;
  };

  FrameScript script;
  // 1. The windowed VIEWPORT frame, the one to come back to.
  script.add([&](ClientApp& app, FrameIo&) {
    app.screen_tab = ScreenTab::Viewport;
    warp_pointer(away);
    return 0;
  });
  script.add([&](ClientApp&, FrameIo&) { return pointer_away() ? 1 : -1; });
  script.add([&](ClientApp&, FrameIo&) {
    windowed = frame_pixels();
    windowed_size = display_size();
    save(out, "windowed.png", windowed);
    if (std::optional<ProbedWidget> e = probed_widget("quorvalen_brand_emblem")) {
      emblem_min = ImVec2(e->min.x - 2, e->min.y - 2);
      emblem_max = ImVec2(e->max.x + 2, e->max.y + 2);
      title_from = ImVec2(e->max.x + 2, 0);
    }
    std::printf("windowed: %.0f x %.0f\n", windowed_size.x, windowed_size.y);
    return 0;
  });
  // 2. Press the fullscreen button, once the GUI has seen the pointer on it.
  PointerClick click;
  script.add([&](ClientApp&, FrameIo&) {
    std::optional<ProbedWidget> b = probed_widget(" □ ");
    if (!b) {
      fail("no fullscreen button");
      return 0;
    }
    return click.step(centre(*b)) ? 2 : -1;
  });
  script.add([&](ClientApp&, FrameIo&) {
    warp_pointer(away);
    asked = std::chrono::steady_clock::now();
    return 0;
  });
  // 3. Wait for the window to fill the screen (the window system answers in
  // its own time), then look at the frame.
  script.add([&](ClientApp& app, FrameIo&) {
    const ImVec2 s = display_size();
    const bool grown = s.x > windowed_size.x && s.y > windowed_size.y;
    if (!grown && !gave_up()) return -1;  // run this step again
    full = frame_pixels();
    save(out, "fullscreen.png", full);
    std::printf("fullscreen: %.0f x %.0f, app.fullscreen %d\n", s.x, s.y, app.fullscreen ? 1 : 0);
    if (!grown) fail("the window did not fill the screen");
    if (!app.fullscreen) fail("the client does not believe it is fullscreen");
    double lit = 0;
    std::size_t colours = 0;
    if (!non_blank(full, lit, colours)) fail("the fullscreen frame is blank");
    if (grown && title_row_difference(windowed, full, title_from.x) > 0.002)
      fail("the fullscreen frame's title bar differs from the windowed one");
    // The window controls follow the right edge.
    std::optional<ProbedWidget> close = probed_widget(" × ");
    if (!close || close->max.x < s.x - 20.0f) fail("the close button is not at the screen's right edge");
    return 0;
  });
  // 4. Press it again: back to the windowed frame.
  script.add([&](ClientApp&, FrameIo&) {
    std::optional<ProbedWidget> b = probed_widget(" □ ");
    if (!b) {
      fail("no fullscreen button in fullscreen");
      return 0;
    }
    return click.step(centre(*b)) ? 2 : -1;
  });
  script.add([&](ClientApp&, FrameIo&) {
    warp_pointer(away);
    asked = std::chrono::steady_clock::now();
    return 2;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    const ImVec2 s = display_size();
    const bool restored = s.x == windowed_size.x && s.y == windowed_size.y && !app.fullscreen;
    if ((!restored || !pointer_away()) && !gave_up()) return -1;
    back = frame_pixels();
    save(out, "back.png", back);
    std::printf("back: %.0f x %.0f, app.fullscreen %d\n", s.x, s.y, app.fullscreen ? 1 : 0);
    if (!restored) fail("the window did not come back from fullscreen");
    const double differ = differing_share(windowed, back, emblem_min, emblem_max);
    std::printf("back vs windowed: %.3f%% of pixels differ\n", differ * 100.0);
    if (differ > 0.001) fail("the frame after fullscreen differs from the windowed frame before it");
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 100000;  // the waits above end the run long before
  return run_client_script(options, script, failures, out);
}

}  // namespace talvo::shots::fullscreen_shots_driver
