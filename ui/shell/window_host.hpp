#pragma once
// The desktop runner: the SDL2 window with its OpenGL 3.2 core context, the
// ImGui backends, our event pump and the frame loop that sleeps until an
// event, a repaint request or the next requested frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "base/error.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

struct RunnerOptions {
  std::string title;
  int width = 1280, height = 720;
  int min_width = 780, min_height = 520;
  // 64 x 64. A failure is the runner's.
  std::optional<Result<RgbaImage>> icon;
  // Frames to render before returning (0: until closed); for checks.
  u64 max_frames = 0;
  // Called after each rendered frame with the frame number, for screenshots.
  std::function<void(u64 frame, ClientApp& app, FrameIo& io)> after_frame;
  // For checks: called inside the ImGui frame after the client's, to draw
  // more.
  std::function<void(u64 frame, ClientApp& app)> draw_extra;
};

using ClientAppFactory = std::function<std::unique_ptr<ClientApp>(ClientAppDeps deps)>;

// The client's window: title, size, minimum size and the 64 x 64 icon baked
// into the executable (an icon missing from it fails the run).
RunnerOptions client_window_options();

// Runs until the window closes. Errors describe why the runner could not
// start (no video, no GL context).
Result<void> run_window(const RunnerOptions& options, const ClientAppFactory& create);

// How long the frame loop sleeps for events: -1 until one comes, else the
// milliseconds to the requested frame (0 at once, as while `busy`: a window
// move or frames still settling). A requested frame counts whether or not
// the window is minimised.
int event_wait_ms(bool busy, std::optional<f64> next_frame_at, f64 now);

// Wakes the frame loop from any thread.
void request_repaint_from_any_thread();

// RGBA pixels of the current back buffer, top row first (after Render).
RgbaImage read_back_buffer(int width, int height);

}  // namespace talvo
