#include "ui/shell/window_host.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "ui/audio/sdl_output.hpp"
#include "ui/shell/frame_update.hpp"
#include "client/launcher/startup.hpp"

namespace talvo {

namespace {

std::atomic<u32> g_repaint_event{0};

// Edges within this many pixels resize the undecorated window.
constexpr int kResizeBorder = 4;

SDL_HitTestResult hit_test(SDL_Window* window, const SDL_Point* p, void*) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return SDL_HITTEST_NORMAL;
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

GLuint upload_texture(const RgbaImage& image) {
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
  return tex;
}

// A move of the undecorated window by the top bar: follows the global
// pointer while the button is held.
struct WindowMove {
  bool active = false;
  int start_mouse_x = 0, start_mouse_y = 0;
  int start_win_x = 0, start_win_y = 0;
};

struct SdlGuard {
  ~SdlGuard() { SDL_Quit(); }
};

}  // namespace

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

Result<void> run_window(const RunnerOptions& options, const ClientAppFactory& create) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    return make_error(std::string("SDL initialisation failed: ") + SDL_GetError());
  SdlGuard sdl;
  g_repaint_event = SDL_RegisterEvents(1);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        options.width, options.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS |
                                            SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return make_error(std::string("window creation failed: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
  SDL_SetWindowHitTest(window, hit_test, nullptr);
  if (options.icon) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<u8*>(options.icon->pixels.data()), static_cast<int>(options.icon->width),
        static_cast<int>(options.icon->height), 32, static_cast<int>(options.icon->width) * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) {
    SDL_DestroyWindow(window);
    return make_error(std::string("no OpenGL 3.2 core context: ") + SDL_GetError());
  }
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 150");

  std::vector<GLuint> textures;
  ClientAppDeps deps;
  deps.env = process_env();
  deps.read_file = disk_file_reader();
  deps.exe_path = current_executable_path();
  deps.make_texture = [&textures](std::string_view, const RgbaImage& image) -> ImTextureID {
    textures.push_back(upload_texture(image));
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(textures.back()));
  };
  deps.make_audio_host = [] { return make_sdl_audio_host(); };
  deps.repaint = RepaintHandle(request_repaint_from_any_thread);
  std::unique_ptr<ClientApp> app = create(std::move(deps));

  WindowMove move;
  FrameInput input;
  u64 frame = 0;
  int settle_frames = 2;  // ImGui settles hover and layout a frame after input
  std::optional<f64> next_frame_at = 0.0;
  bool running = true;
  while (running) {
    // Sleep until an event, a repaint request or the next requested frame.
    input.events.clear();
    SDL_Event ev;
    const bool minimised = (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
    int timeout_ms = -1;
    if (move.active || settle_frames > 0) timeout_ms = 0;
    else if (next_frame_at && !minimised) {
      const f64 wait = *next_frame_at - app->now();
      timeout_ms = std::max(0, static_cast<int>(std::ceil(wait * 1000.0)));
    }
    const bool got = timeout_ms < 0 ? SDL_WaitEvent(&ev) == 1 : SDL_WaitEventTimeout(&ev, timeout_ms) == 1;
    if (got) input.events.push_back({ev, false});
    while (SDL_PollEvent(&ev)) input.events.push_back({ev, false});

    // Hotkey routing runs here on `input` once it exists; unconsumed events reach ImGui.
    bool had_input = false;
    for (const FrameInput::Event& e : input.events) {
      if (e.consumed) continue;
      if (e.sdl.type == SDL_QUIT) running = false;
      if (e.sdl.type == SDL_WINDOWEVENT && e.sdl.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
      if (e.sdl.type != g_repaint_event.load()) had_input = true;
      ImGui_ImplSDL2_ProcessEvent(&e.sdl);
    }
    if (!running) break;
    if (had_input) settle_frames = 2;
    else if (settle_frames > 0) --settle_frames;

    if (move.active) {
      int mx = 0, my = 0;
      const u32 buttons = SDL_GetGlobalMouseState(&mx, &my);
      if (buttons & SDL_BUTTON_LMASK)
        SDL_SetWindowPosition(window, move.start_win_x + mx - move.start_mouse_x, move.start_win_y + my - move.start_mouse_y);
      else
        move.active = false;
    }

    const u32 flags = SDL_GetWindowFlags(window);
    FrameIo frame_io;
    frame_io.window.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
    frame_io.window.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    frame_io.window.fullscreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    run_client_frame(*app, frame_io);
    ImGui::Render();
    if (!frame_io.window.minimised) {
      int w = 0, h = 0;
      SDL_GL_GetDrawableSize(window, &w, &h);
      glViewport(0, 0, w, h);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      if (options.after_frame) options.after_frame(frame, *app, frame_io);
      SDL_GL_SwapWindow(window);
    }
    ++frame;

    // Window requests of the frame.
    const WindowCommands& cmd = frame_io.commands;
    if (cmd.close) running = false;
    if (cmd.minimise) SDL_MinimizeWindow(window);
    if (cmd.recall) {
      SDL_ShowWindow(window);
      SDL_RestoreWindow(window);
      SDL_RaiseWindow(window);
    }
    if (cmd.fullscreen) SDL_SetWindowFullscreen(window, *cmd.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (cmd.start_move && !move.active) {
      move.active = true;
      SDL_GetGlobalMouseState(&move.start_mouse_x, &move.start_mouse_y);
      SDL_GetWindowPosition(window, &move.start_win_x, &move.start_win_y);
    }
    next_frame_at.reset();
    if (frame_io.repaint_after) next_frame_at = app->now() + *frame_io.repaint_after;
    if (options.max_frames != 0 && frame >= options.max_frames) running = false;
  }

  app.reset();  // drops the client: audio and tasks end with it
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  return {};
}

}  // namespace talvo
