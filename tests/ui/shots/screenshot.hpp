#pragma once
// Shared by the screenshot drivers: read the frame back, keep it as a PNG,
// and check that something was drawn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>
#include <imgui.h>

#include "base/error.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/window_host.hpp"

#include "png_file.hpp"

namespace talvo::shots {

// Lit share and distinct colours (capped at 4096) of a frame. One bit per
// 24-bit colour over raw pointers: these drivers build unoptimised, where a
// tree set per pixel cost a third of a screenshot run.
inline bool non_blank(const RgbaImage& img, double& lit_share, std::size_t& colours) {
  std::vector<u64> seen(std::size_t{1} << 18, 0);
  u64* const bits = seen.data();
  const u8* p = img.pixels.data();
  const std::size_t count = img.pixels.size() / 4;
  std::size_t lit = 0;
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const u32 c = (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
    if (c != 0) ++lit;
    const u64 bit = u64{1} << (c & 63);
    if (!(bits[c >> 6] & bit)) {
      bits[c >> 6] |= bit;
      ++distinct;
    }
  }
  lit_share = static_cast<double>(lit) / static_cast<double>(count);
  colours = std::min<std::size_t>(distinct, 4096);
  return lit_share > 0.003 && colours > 8;
}

// Writes the current frame to out/file_name; false when it looks blank.
inline bool save_frame(const std::filesystem::path& out, const std::string& file_name) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  RgbaImage img = read_back_buffer(static_cast<int>(size.x), static_cast<int>(size.y));
  write_png(out / file_name, img);
  double lit = 0;
  std::size_t colours = 0;
  const bool ok = non_blank(img, lit, colours);
  std::printf("%s: %.1f%% lit, %zu colours%s\n", file_name.c_str(), lit * 100.0, colours, ok ? "" : "  BLANK");
  return ok;
}

// The current frame, read back after Render.
inline RgbaImage frame_pixels() {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  return read_back_buffer(static_cast<int>(size.x), static_cast<int>(size.y));
}

inline Rgba pixel(const RgbaImage& img, int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(img.width) || y >= static_cast<int>(img.height)) return {0, 0, 0, 0};
  const std::size_t i = (static_cast<std::size_t>(y) * img.width + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

// Largest difference of one colour channel.
inline int colour_distance(Rgba a, Rgba b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// How many pixels of `colour` lie on the rectangle's outline (within 1 px).
inline int outline_hits(const RgbaImage& img, const ProbedWidget& w, Rgba colour) {
  int hits = 0;
  const int x0 = static_cast<int>(w.min.x), y0 = static_cast<int>(w.min.y);
  const int x1 = static_cast<int>(w.max.x) - 1, y1 = static_cast<int>(w.max.y) - 1;
  for (int x = x0; x <= x1; ++x)
    for (int y : {y0, y0 + 1, y1 - 1, y1}) hits += colour_distance(pixel(img, x, y), colour) <= 24;
  for (int y = y0; y <= y1; ++y)
    for (int x : {x0, x0 + 1, x1 - 1, x1}) hits += colour_distance(pixel(img, x, y), colour) <= 24;
  return hits;
}

// Pixels of the rectangle within 24 of `colour` on every channel.
inline int count_colour(const RgbaImage& img, const ProbedWidget& w, Rgba colour) {
  int n = 0;
  for (int y = static_cast<int>(w.min.y); y < static_cast<int>(w.max.y); ++y)
    for (int x = static_cast<int>(w.min.x); x < static_cast<int>(w.max.x); ++x)
      n += colour_distance(pixel(img, x, y), colour) <= 24;
  return n;
}

// A pixel of `colour` over the black fill, whole or faded by the edge
// smoothing of a thin line or a small glyph: the colour scaled by its
// coverage (at least 30 %), each channel within a margin that shrinks with
// the coverage. The boxes looked at hold no frame line of the same hue.
inline bool tinted(Rgba p, Rgba colour) {
  const int top = std::max({colour.r, colour.g, colour.b});
  const int seen = std::max({p.r, p.g, p.b});
  if (top == 0 || seen < 40) return false;
  const float k = static_cast<float>(seen) / static_cast<float>(top);
  if (k < 0.3f || k > 1.15f) return false;
  const float margin = std::max(8.0f, 24.0f * std::min(k, 1.0f));
  const auto near = [k, margin](int got, int want) {
    return std::abs(static_cast<float>(got) - k * static_cast<float>(want)) <= margin;
  };
  return near(p.r, colour.r) && near(p.g, colour.g) && near(p.b, colour.b);
}

// Pixels of `colour` (see tinted) in [a, b).
inline int count_in(const RgbaImage& img, ImVec2 a, ImVec2 b, Rgba colour) {
  int n = 0;
  for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
    for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x) n += tinted(pixel(img, x, y), colour);
  return n;
}
inline int count_in(const RgbaImage& img, const ProbedWidget& w, Rgba colour) { return count_in(img, w.min, w.max, colour); }

inline std::string colour_text(Rgba c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Widgets recorded during the last frame (the driver clears the list after
// each frame).
inline std::vector<ProbedWidget>& probed() {
  static std::vector<ProbedWidget> list;
  return list;
}
inline std::optional<ProbedWidget> probed_widget(std::string_view name) {
  for (const ProbedWidget& w : probed())
    if (w.label == name) return w;
  return std::nullopt;
}
inline ImVec2 centre(const ProbedWidget& w) { return ImVec2((w.min.x + w.max.x) * 0.5f, (w.min.y + w.max.y) * 0.5f); }

// Synthetic input: the pointer is warped by the window system, so ImGui sees
// it through SDL's own mouse state; a button event lasts one frame.
inline void warp_pointer(ImVec2 at) {
  SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), static_cast<int>(at.x), static_cast<int>(at.y));
}
inline void push_mouse_button(bool down, ImVec2 at, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(at.x);
  e.button.y = static_cast<int>(at.y);
  e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&e);
}

// A click at a point that waits for the pointer: the window system moves a
// warped pointer in its own time (later on a loaded machine), so the button
// goes down only once the GUI has seen the pointer there, with a warp again
// now and then in case one was lost. Call step() once per frame until it
// returns true (the press and release are pushed then).
class PointerClick {
 public:
  bool step(ImVec2 at, Uint8 button = SDL_BUTTON_LEFT) {
    if (!aimed_ || std::abs(at_.x - at.x) > 0.5f || std::abs(at_.y - at.y) > 0.5f) {
      aimed_ = true;
      at_ = at;
      waited_ = 0;
      warp_pointer(at);
      return false;
    }
    const ImVec2 seen = ImGui::GetIO().MousePos;
    if (std::abs(seen.x - at.x) > 1.0f || std::abs(seen.y - at.y) > 1.0f) {
      if (++waited_ % 30 == 0) warp_pointer(at);
      return false;
    }
    push_mouse_button(true, at, button);
    push_mouse_button(false, at, button);
    aimed_ = false;
    return true;
  }

 private:
  bool aimed_ = false;
  ImVec2 at_{0, 0};
  int waited_ = 0;
};

// A shot program's checks: each failed one is printed and counted.
struct Checks {
  int failures = 0;
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
};

// A driver's script: each step runs after a frame and returns how many
// frames to let pass before the next step runs, or -1 to run again after
// the next frame (waiting for a condition).
class FrameScript {
 public:
  using Step = std::function<int(ClientApp& app, FrameIo& io)>;
  void add(Step s) { steps_.push_back(std::move(s)); }
  bool done() const { return next_ >= steps_.size(); }
  // Call from after_frame.
  void after_frame(ClientApp& app, FrameIo& io) {
    io.request_repaint(0.02);  // keep frames coming while the script runs
    if (wait_ > 0) {
      --wait_;
    } else if (!done()) {
      const int wait = steps_[next_](app, io);
      if (wait >= 0) {
        ++next_;
        wait_ = wait;
      }
    }
    probed().clear();
  }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int wait_ = 0;
};

// Runs the real client window with `options`; the process exit code.
inline int run_client_window(const RunnerOptions& options, const int& failures, const std::filesystem::path& out) {
  Result<void> ran = run_window(options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().to_string().c_str());
    return 1;
  }
  std::printf("%d failure(s); screenshots in %s\n", failures, out.c_str());
  return failures == 0 ? 0 : 1;
}

// Runs `script` in the real client window and closes the window once the
// script is done; fails when it did not finish within the frame budget.
inline int run_client_script(RunnerOptions options, FrameScript& script, const int& failures,
                             const std::filesystem::path& out) {
  g_widget_probe = &probed();
  options.after_frame = [&script](u64, ClientApp& app, FrameIo& io) {
    script.after_frame(app, io);
    if (script.done()) io.commands.close = true;
  };
  const int code = run_client_window(options, failures, out);
  if (!script.done()) {
    std::fprintf(stderr, "the script did not finish within %llu frames\n",
                 static_cast<unsigned long long>(options.max_frames));
    return 1;
  }
  return code;
}

}  // namespace talvo::shots
