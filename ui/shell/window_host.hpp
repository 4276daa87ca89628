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

// A frame's request for the next one. The delay counts from the start of
// the frame that asked: it is the longest the next frame may wait, so the
// frame's own drawing and swap are part of it, never added to it.
struct FramePace {
  f64 frame_started_at = 0.0;        // the clock when the frame began
  std::optional<f64> repaint_after;  // none: wait for an event
};

// How long the frame loop sleeps for events: -1 until one comes, else the
// milliseconds to the requested frame (0 at once, as while `busy`: a window
// move or frames still settling; 0 too when the frame took longer than it
// asked). A requested frame counts whether or not the window is minimised.
int event_wait_ms(bool busy, const FramePace& pace, f64 now);

// Wakes the frame loop from any thread.
void request_repaint_from_any_thread();

// RGBA pixels of the current back buffer, top row first (after Render).
RgbaImage read_back_buffer(int width, int height);

}  // namespace talvo
