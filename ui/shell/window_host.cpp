// The desktop runner. run_window opens the handles (each an RAII owner,
// released in reverse order), builds the client, then runs the frame loop:
//   1. wait for an event, a repaint request or the next requested frame
//   2. note quit, close and controller hot-plug events
//   3. follow a window move started from the top bar
//   4. report the window's state; the frame's input: the client routes its
//      hotkeys, chat keys and controllers first, the rest goes to ImGui;
//      then the client's frame and the drawing
//   5. carry out the frame's window requests
//   6. schedule the next frame, its delay counted from this frame's start
//   7. let an audio driver that nothing uses shut down (after the frame: its
//      shutdown can take a tenth of a second)
//
// [SECTION] Handles
// [SECTION] Frame loop steps
// [SECTION] run_window
#include "ui/shell/window_host.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "client/launcher/startup.hpp"
#include "client/runtime/worker_hold.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/audio/sdl_output.hpp"
#include "ui/input/imgui_feed.hpp"
#include "ui/input/sdl_input.hpp"
#include "ui/input/sdl_pads.hpp"
#include "ui/shell/frame_update.hpp"
#include "ui/shell/image.hpp"
#include "ui/shell/startup_prefetch.hpp"
#include "ui/shell/style.hpp"

// Last: Xlib's macros (None, Status, ...) would clash with the headers above.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace talvo {

namespace {

std::atomic<u32> g_repaint_event{0};

// Edges within this many pixels resize the undecorated window.
constexpr int kResizeBorder = 4;

// ImGui settles hover and layout a frame after input.
constexpr int kSettleFrames = 2;

std::string sdl_error(std::string_view what) { return std::string(what) + ": " + SDL_GetError(); }

// [SECTION] Handles

// SDL's video, events and timer (game controllers start after the first
// frame, see run_window); SDL_Quit when dropped.
class SdlVideo {
 public:
  static Result<std::unique_ptr<SdlVideo>> create() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
      return make_error(sdl_error("SDL initialisation failed"));
    return std::unique_ptr<SdlVideo>(new SdlVideo());
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

 private:
  SdlVideo() = default;
};

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

struct GlContextDeleter {
  void operator()(void* c) const { SDL_GL_DeleteContext(c); }
};
using GlContextHandle = std::unique_ptr<void, GlContextDeleter>;

// Fullscreen carried out by the runner itself where no window manager would
// (see set_fullscreen): the windowed rectangle to return to.
struct EmulatedFullscreen {
  std::optional<SDL_Rect> windowed;
};

SDL_HitTestResult hit_test(SDL_Window* window, const SDL_Point* p, void* data) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return SDL_HITTEST_NORMAL;
  if (data != nullptr && static_cast<const EmulatedFullscreen*>(data)->windowed) return SDL_HITTEST_NORMAL;
  const bool l = p->x < kResizeBorder, r = p->x >= w - kResizeBorder;
  const bool t = p->y < kResizeBorder, b = p->y >= h - kResizeBorder;
  if (t && l) return SDL_HITTEST_RESIZE_TOPLEFT;
  if (t && r) return SDL_HITTEST_RESIZE_TOPRIGHT;
  if (b && l) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
  if (b && r) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  if (t) return SDL_HITTEST_RESIZE_TOP;
  if (b) return SDL_HITTEST_RESIZE_BOTTOM;
  if (l) return SDL_HITTEST_RESIZE_LEFT;
  if (r) return SDL_HITTEST_RESIZE_RIGHT;
  return SDL_HITTEST_NORMAL;
}

void set_window_icon(SDL_Window* window, const RgbaImage& icon) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<u8*>(icon.pixels.data()), static_cast<int>(icon.width), static_cast<int>(icon.height), 32,
      static_cast<int>(icon.width) * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// The undecorated, resizable window with its minimum size, hit test and icon.
Result<WindowHandle> open_window(const RunnerOptions& options) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  WindowHandle window(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       options.width, options.height,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS |
                                           SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window) return make_error(sdl_error("window creation failed"));
  SDL_SetWindowMinimumSize(window.get(), options.min_width, options.min_height);
  if (options.icon) {
    const Result<RgbaImage>& icon = *options.icon;
    if (!icon) return std::unexpected(icon.error());
    set_window_icon(window.get(), *icon);
  }
  return window;
}

Result<GlContextHandle> open_gl_context(SDL_Window* window) {
  GlContextHandle gl(SDL_GL_CreateContext(window));
  if (!gl) return make_error(sdl_error("no OpenGL 3.2 core context"));
  SDL_GL_MakeCurrent(window, gl.get());
  SDL_GL_SetSwapInterval(1);
  return gl;
}

// The ImGui context with its SDL and OpenGL backends; shut down in reverse.
class ImGuiSession {
 public:
  ImGuiSession(SDL_Window* window, SDL_GLContext gl) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 150");
    // The backend's shaders and buffers now, over ImGui's small default
    // atlas: made at the first frame instead, they would widen the client's
    // whole atlas to RGBA (see TextureSet::upload_font_atlas). That atlas
    // is ImGui's built-in face, made while the prefetch may be baking.
    const std::unique_lock lock = lock_builtin_font();
    ImGui_ImplOpenGL3_CreateDeviceObjects();
  }
  ~ImGuiSession() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
  }
  ImGuiSession(const ImGuiSession&) = delete;
  ImGuiSession& operator=(const ImGuiSession&) = delete;
};

// The client's textures; deleted while the GL context is still current.
class TextureSet {
 public:
  TextureSet() = default;
  ~TextureSet() {
    if (!textures_.empty()) glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
  }
  TextureSet(const TextureSet&) = delete;
  TextureSet& operator=(const TextureSet&) = delete;

  ImTextureID upload(const RgbaImage& image) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    textures_.push_back(tex);
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
  }

  // The font atlas as its one coverage channel, read as white with that
  // alpha: what the backend's RGBA copy holds, drawn alike, at a quarter of
  // the bytes and with no widening pass (the atlas with the Japanese range
  // is 1024 x 2048: 8 MB of fresh pages before the first frame otherwise).
  // Without texture swizzles (before OpenGL 3.3) the backend uploads it.
  // Again when the atlas was replaced: the texture of the one before goes.
  void upload_font_atlas(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
    font_texture_ = 0;
    if (pixels == nullptr || major * 10 + minor < 33) {
      ImGui_ImplOpenGL3_CreateFontsTexture();
      return;
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    font_texture_ = tex;
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)));
  }

 private:
  std::vector<GLuint> textures_;
  GLuint font_texture_ = 0;
};

// [SECTION] Frame loop steps

// A move of the undecorated window by the top bar: follows the global
// pointer while the button is held.
struct WindowMove {
  bool active = false;
  int start_mouse_x = 0, start_mouse_y = 0;
  int start_win_x = 0, start_win_y = 0;
};

// What the loop carries from one frame to the next.
struct LoopState {
  WindowMove move;
  std::vector<SDL_Event> events;
  InputCarry carry;
  ImGuiFeed feed;
  std::unique_ptr<SdlPads> pads;
  u64 frame = 0;
  int settle_frames = kSettleFrames;
  FramePace pace{0.0, 0.0};  // the first frame at once
  EmulatedFullscreen fullscreen;
  bool running = true;
};

// 1. Sleeps until an event, a repaint request or the next requested frame,
// then collects every pending event.
void wait_for_events(const ClientApp& app, LoopState& s) {
  s.events.clear();
  const int timeout_ms = event_wait_ms(s.move.active || s.settle_frames > 0, s.pace, app.now());
  SDL_Event ev;
  const bool got = timeout_ms < 0 ? SDL_WaitEvent(&ev) == 1 : SDL_WaitEventTimeout(&ev, timeout_ms) == 1;
  if (got) s.events.push_back(ev);
  while (SDL_PollEvent(&ev)) s.events.push_back(ev);
}

// 2. A close ends the loop; controllers come and go.
void note_events(LoopState& s) {
  bool had_input = false;
  for (const SDL_Event& e : s.events) {
    if (e.type == SDL_QUIT) s.running = false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) s.running = false;
    if (e.type != g_repaint_event.load()) had_input = true;
    if (s.pads) s.pads->handle_event(e);
  }
  if (had_input) s.settle_frames = kSettleFrames;
  else if (s.settle_frames > 0) --s.settle_frames;
}

// 3.
void follow_window_move(SDL_Window* window, WindowMove& move) {
  if (!move.active) return;
  int mx = 0, my = 0;
  const u32 buttons = SDL_GetGlobalMouseState(&mx, &my);
  if (buttons & SDL_BUTTON_LMASK)
    SDL_SetWindowPosition(window, move.start_win_x + mx - move.start_mouse_x, move.start_win_y + my - move.start_mouse_y);
  else
    move.active = false;
}

// 4. The frame: the window's state in, the input routed (what the client
// consumed never reaches ImGui), the client's frame, the drawing.
struct FrameDrawn {
  FrameIo io;
  // False when the frame drew a glyph the first frame's fonts left out: it
  // was not shown.
  bool shown = true;
};

FrameDrawn run_frame(SDL_Window* window, ClientApp& app, const RunnerOptions& options, LoopState& s) {
  s.pace.frame_started_at = app.now();
  const u32 flags = SDL_GetWindowFlags(window);
  FrameIo io;
  io.window.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
  io.window.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  io.window.fullscreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP ||
                         s.fullscreen.windowed.has_value();

  // The events the last frame left go first; those this one leaves are
  // drawn in the next, at once.
  const std::vector<SDL_Event> events = s.feed.with_left(s.events);
  app.frame_input = collect_input_frame(events, s.carry);
  route_client_input(app, io, s.pads.get());
  s.feed.feed(events, app.frame_input, s.carry);
  if (s.feed.events_left()) io.request_repaint(0.0);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  run_client_frame(app, io);
  if (options.draw_extra) options.draw_extra(s.frame, app);
  ImGui::Render();
  if (draws_missing_glyph(app.fonts, *ImGui::GetDrawData())) return {std::move(io), false};
  if (io.window.minimised) return {std::move(io), true};
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (options.after_frame) options.after_frame(s.frame, app, io);
  SDL_GL_SwapWindow(window);
  return {std::move(io), true};
}

// The whole font atlas once its bake is done, or at once with `wait`.
void complete_fonts(ClientApp& app, TextureSet& textures, bool wait) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (complete_fonts(app.fonts, atlas, wait)) textures.upload_font_atlas(atlas);
}

// Whether a window manager runs that will carry out a fullscreen request.
// On a bare X server none does, yet SDL marks the window fullscreen and
// takes the display's size for it while the window keeps its own: the frame
// is then laid out for a size it does not have, its top bar off the window,
// with no way back.
bool window_manager_present(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success) {
      found = type == XA_WINDOW && items == 1;
      if (data != nullptr) XFree(data);
    }
    return found;
  }
#else
  (void)window;
#endif
  return true;
}

// Borderless fullscreen on the window's display, or back. With a window
// manager SDL asks it; without one the runner moves the window over the
// display's bounds itself and puts it back after.
void set_fullscreen(SDL_Window* window, bool on, EmulatedFullscreen& emulated) {
  if (!emulated.windowed && window_manager_present(window)) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  if (on && !emulated.windowed) {
    SDL_Rect windowed{};
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0) return;
    emulated.windowed = windowed;
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
  } else if (!on && emulated.windowed) {
    const SDL_Rect windowed = *emulated.windowed;
    emulated.windowed.reset();
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
  }
}

// 5.
void apply_window_commands(SDL_Window* window, const WindowCommands& cmd, LoopState& s) {
  if (cmd.close) s.running = false;
  if (cmd.minimise) SDL_MinimizeWindow(window);
  if (cmd.recall) {
    SDL_ShowWindow(window);
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
  }
  if (cmd.fullscreen) set_fullscreen(window, *cmd.fullscreen, s.fullscreen);
  if (cmd.start_move && !s.move.active) {
    s.move.active = true;
    SDL_GetGlobalMouseState(&s.move.start_mouse_x, &s.move.start_mouse_y);
    SDL_GetWindowPosition(window, &s.move.start_win_x, &s.move.start_win_y);
  }
}

// 6.
void schedule_next_frame(const FrameIo& io, const RunnerOptions& options, LoopState& s) {
  s.pace.repaint_after = io.repaint_after;
  if (options.max_frames != 0 && s.frame >= options.max_frames) s.running = false;
}

}  // namespace

int event_wait_ms(bool busy, const FramePace& pace, f64 now) {
  if (busy) return 0;
  // Minimised too: the camp countdown, scheduled lines and /ping probes ask
  // for their frames then (the world view and the launcher ask for none).
  if (!pace.repaint_after) return -1;
  const f64 due = pace.frame_started_at + *pace.repaint_after;
  return std::max(0, static_cast<int>(std::ceil((due - now) * 1000.0)));
}

void request_repaint_from_any_thread() {
  const u32 type = g_repaint_event.load();
  if (type == 0) return;
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

RgbaImage read_back_buffer(int width, int height) {
  RgbaImage img;
  img.width = static_cast<u32>(width);
  img.height = static_cast<u32>(height);
  img.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  std::vector<u8> raw(img.pixels.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(raw.data() + static_cast<std::size_t>(height - 1 - y) * row, row, img.pixels.data() + y * row);
  return img;
}

RunnerOptions client_window_options() {
  RunnerOptions options;
  options.title = kWindowTitle;
  options.width = kWindowWidth;
  options.height = kWindowHeight;
  options.min_width = kWindowMinWidth;
  options.min_height = kWindowMinHeight;
  Result<RgbaImage> icon = baked_image("orlem_icon_64.rgba", 64);
  if (!icon) icon = std::unexpected(std::move(icon).error().wrap("Failed to decode orlem_icon.png"));
  options.icon = std::move(icon);
  return options;
}

// [SECTION] run_window

Result<void> run_window(const RunnerOptions& options, const ClientAppFactory& create) {
  // Declared in the order they open; dropped in reverse: the client first,
  // then its textures and ImGui while the GL context is current.
  std::unique_ptr<SdlVideo> sdl = TRY(SdlVideo::create());
  g_repaint_event = SDL_RegisterEvents(1);
  WindowHandle window = TRY(open_window(options));
  // The audio driver starts beside the GL context's and ImGui's set-up. The
  // one hint ImGui's backend sets is set first, to the same value, so the
  // backend's set changes nothing in the hint list the driver reads.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  std::unique_ptr<AudioHost> audio_host = make_sdl_audio_host();
  GlContextHandle gl = TRY(open_gl_context(window.get()));
  ImGuiSession imgui(window.get(), gl.get());
  TextureSet textures;

  // The network work the client starts waits for its first frame.
  struct WorkerHold {
    WorkerHold() { hold_runtime_workers(); }
    ~WorkerHold() { release_runtime_workers(); }
  } hold;
  // The rest of the fonts, when the first frame has a part of them, is
  // waited for before the textures go.
  struct CompletionDrop {
    ~CompletionDrop() { drop_atlas_completion(); }
  } completion_drop;

  ClientAppDeps deps;
  deps.env = process_env();
  deps.exe_path = current_executable_path();
  deps.make_texture = [&textures](std::string_view, const RgbaImage& image) { return textures.upload(image); };
  deps.make_audio_host = [&audio_host] { return audio_host ? std::move(audio_host) : make_sdl_audio_host(); };
  deps.repaint = RepaintHandle(request_repaint_from_any_thread);
  std::unique_ptr<ClientApp> app = create(std::move(deps));
  textures.upload_font_atlas(*ImGui::GetIO().Fonts);

  LoopState s;
  SDL_SetWindowHitTest(window.get(), hit_test, &s.fullscreen);
  while (s.running) {
    wait_for_events(*app, s);                        // 1.
    note_events(s);                                   // 2.
    if (!s.running) break;
    follow_window_move(window.get(), s.move);         // 3.
    complete_fonts(*app, textures, false);
    const FrameDrawn drawn = run_frame(window.get(), *app, options, s);  // 4.
    const FrameIo& io = drawn.io;
    if (!drawn.shown) {
      // Drawn again at once with the whole atlas; the frame's input was
      // taken, and its requests are carried out.
      complete_fonts(*app, textures, true);
      apply_window_commands(window.get(), io.commands, s);
      s.pace = FramePace{app->now(), 0.0};
      continue;
    }
    ++s.frame;
    // Once the first frame is up: controllers (their start scans the input
    // devices, which that frame does not need; SdlPads opens those already
    // plugged in, and without controller support the client runs on without
    // pads), the network work and the rest of the fonts.
    if (!s.pads) {
      (void)SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
      s.pads = std::make_unique<SdlPads>();
      release_runtime_workers();
      begin_atlas_completion();
    }
    apply_window_commands(window.get(), io.commands, s);  // 5.
    schedule_next_frame(io, options, s);                  // 6.
    if (app->audio_host) app->audio_host->release_unused();  // 7.
  }
  s.pads.reset();
  app.reset();  // audio and tasks end with the client
  return {};
}

}  // namespace talvo
