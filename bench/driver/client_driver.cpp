// The client as the window benches run it, one mode a process:
//   client  the talvo executable's start-up (the prefetch of fonts and
//           emblems, leftover clean-up, window options and icon, the runner,
//           the client's construction) stopped after its first frame
//   bare    the floor under it: an SDL window with an OpenGL 3.2 context and
//           ImGui's built-in font drawing one empty frame, after the same
//           heap set-up as the client (prepare_start_heap), with the GL
//           driver loaded on a thread of its own while the main thread
//           opens the window, as the client's prefetch loads it
//   bare_serial
//           the same window with the driver loaded inside the context's
//           creation, one step after another: the floor before the client
//           loaded it ahead
//   bare_loop
//           that window drawing empty frames back to back for 10 s, each
//           frame's time printed: the floor under a world frame
//   walk    the offline sandbox walked for 30 s with W held, turning left for
//           one second in every five; prints each frame's time
//   idle_library, idle_world
//           the LIBRARY tab, or the world with the operator standing still,
//           left alone: after 3 s to settle, the frames drawn and the
//           process's CPU time over 10 s
// `client`, `bare` and `bare_serial` print the monotonic clock at the end of
// their first frame ("first_frame_ns N"); the bench subtracts the moment it
// started the process.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "client/launcher/startup.hpp"
#include "client/session/session_transitions.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/startup_prefetch.hpp"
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
  begin_startup_prefetch();
  start_leftover_cleanup(current_executable_path());
  RunnerOptions options = client_window_options();
  options.max_frames = 1;
  options.after_frame = [](u64, ClientApp&, FrameIo&) { print_now(); };
  Result<void> ran = run_window(options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  return ran ? 0 : 1;
}

long long mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long cpu_ns() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ns = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_usec * 1000LL; };
  return ns(u.ru_utime) + ns(u.ru_stime);
}

void push_key(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void enter_world(talvo::ClientApp& app) {
  talvo::enter_offline_sandbox(app);
  app.screen_tab = talvo::ScreenTab::Viewport;
}

int run_client(const std::function<void(talvo::u64, talvo::ClientApp&, talvo::FrameIo&)>& after_frame) {
  using namespace talvo;
  RunnerOptions options = client_window_options();
  options.after_frame = after_frame;
  Result<void> ran = run_window(options, [](ClientAppDeps deps) { return client_app_new(std::move(deps)); });
  return ran ? 0 : 1;
}

int walk() {
  constexpr long long kWalk = 30'000'000'000LL, kTurnEvery = 5'000'000'000LL, kTurnFor = 1'000'000'000LL;
  long long start = 0, last = 0;
  bool turning = false, done = false;
  std::vector<long long> frames;
  frames.reserve(1 << 16);
  // A client that stops asking for frames ends the walk after a minute.
  std::atomic<bool> ended{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) push_quit();
  });
  const int rc = run_client([&](talvo::u64 frame, talvo::ClientApp& app, talvo::FrameIo& io) {
    const long long now = mono_ns();
    if (done) return;
    if (frame == 0) {
      enter_world(app);
      io.request_repaint(0.0);
      return;
    }
    if (start == 0) {  // the world's first frame is drawn: start walking
      if (frame < 3) {
        io.request_repaint(0.0);
        return;
      }
      push_key(SDLK_w, true);
      start = last = now;
      return;
    }
    frames.push_back(now - last);
    last = now;
    const bool turn = (now - start) % kTurnEvery < kTurnFor;
    if (turn != turning) push_key(SDLK_a, turn);
    turning = turn;
    if (now - start >= kWalk) {
      push_key(SDLK_w, false);
      push_quit();
      done = true;
    }
  });
  ended = true;
  watchdog.join();
  for (long long f : frames) std::printf("frame_ns %lld\n", f);
  std::fflush(stdout);
  return rc;
}

// A thread of its own keeps the time, so a client that asks for no frame at
// all is measured too (0 wake-ups) and still ends.
int idle(bool in_world) {
  constexpr auto kSettle = std::chrono::seconds(3), kMeasure = std::chrono::seconds(10);
  std::atomic<bool> measuring{false};
  std::atomic<long long> frames{0};
  long long wall = 0, cpu = 0;
  std::thread clock([&] {
    std::this_thread::sleep_for(kSettle);
    const long long wall0 = mono_ns(), cpu0 = cpu_ns();
    measuring = true;
    std::this_thread::sleep_for(kMeasure);
    measuring = false;
    wall = mono_ns() - wall0;
    cpu = cpu_ns() - cpu0;
    push_quit();
  });
  const int rc = run_client([&](talvo::u64 frame, talvo::ClientApp& app, talvo::FrameIo&) {
    if (frame == 0 && in_world) enter_world(app);
    if (measuring) ++frames;
  });
  clock.join();
  std::printf("idle_frames %lld\nidle_wall_ns %lld\nidle_cpu_ns %lld\n", frames.load(), wall, cpu);
  std::fflush(stdout);
  return rc;
}

// `seconds` 0: one frame, then the first-frame clock; else empty frames
// back to back for that long, each frame's time printed. With `preload`,
// the client's own preload of the GL driver runs beside the window's set-up.
int bare(double seconds, bool preload) {
  std::thread loader;
  if (preload) loader = std::thread([] { talvo::preload_gl_driver(talvo::process_env()); });
  // Joined once the window is gone: the window never waits for it but
  // through the loader's own lock, as the client's does not.
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{loader};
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
  std::vector<long long> frames;
  const long long start = mono_ns();
  for (long long last = start;;) {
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
    if (seconds <= 0) {
      print_now();
      SDL_GL_SwapWindow(window);
      break;
    }
    SDL_GL_SwapWindow(window);
    const long long now = mono_ns();
    frames.push_back(now - last);
    last = now;
    if (static_cast<double>(now - start) * 1e-9 >= seconds) break;
  }
  for (long long f : frames) std::printf("frame_ns %lld\n", f);
  std::fflush(stdout);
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
  // Every mode starts with the talvo executable's heap set-up, the bare
  // window too: its floor then differs from the client by the client's own
  // work alone, not by how the heap was prepared.
  if (argc == 2) talvo::prepare_start_heap();
  if (argc == 2 && std::strcmp(argv[1], "client") == 0) return client();
  if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return bare(0.0, true);
  if (argc == 2 && std::strcmp(argv[1], "bare_serial") == 0) return bare(0.0, false);
  if (argc == 2 && std::strcmp(argv[1], "bare_loop") == 0) return bare(10.0, false);
  if (argc == 2 && std::strcmp(argv[1], "walk") == 0) return walk();
  if (argc == 2 && std::strcmp(argv[1], "idle_library") == 0) return idle(false);
  if (argc == 2 && std::strcmp(argv[1], "idle_world") == 0) return idle(true);
  std::fprintf(stderr, "usage: bench_client_driver client|bare|bare_serial|bare_loop|walk|idle_library|idle_world\n");
  return 2;
}
