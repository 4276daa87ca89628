// The process bench_startup times: `client` is the talvo executable's
// start-up (leftover clean-up, window options and icon, the runner, the
// client's construction) stopped after its first frame; `bare` is the floor
// under it, an SDL window with an OpenGL 3.2 context and ImGui's built-in
// font drawing one empty frame. Either prints the monotonic clock at the end
// of its first frame ("first_frame_ns N"); the bench subtracts the moment it
// started the process.
#include <time.h>

#include <cstdio>
#include <cstring>

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "client/launcher/startup.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/window_host.hpp"

namespace {

void print_now() {
  glFinish();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::printf("first_frame_ns %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  std::fflush(stdout);
}

int client() {
  using namespace talvo;
  start_leftover_cleanup(current_executable_path());
  Result<RunnerOptions> options = client_window_options();
  if (!options) return 1;
  options->max_frames = 1;
  options->after_frame = [](u64, ClientApp&, FrameIo&) { print_now(); };
  Result<void> ran = run_window(*options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  return ran ? 0 : 1;
}

int bare() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS);
  if (window == nullptr) return 1;
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) return 1;
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 150");
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) ImGui_ImplSDL2_ProcessEvent(&ev);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::Render();
  glViewport(0, 0, 1280, 720);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  print_now();
  SDL_GL_SwapWindow(window);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "client") == 0) return client();
  if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return bare();
  std::fprintf(stderr, "usage: bench_startup_driver client|bare\n");
  return 2;
}
