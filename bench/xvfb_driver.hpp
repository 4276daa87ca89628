#pragma once
// For the benches that time the real client in a window: one Xvfb for the
// whole program (display :$TALVO_BENCH_DISPLAY, default 87) and a driver
// process spawned under it with its standard output read back. The driver
// gets a data folder of its own under the system temp folder, no self-update
// check and a relay address nobody answers on.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace talvo::bench {

// The driver program, when the bench was built with the frontend.
#ifdef TALVO_CLIENT_DRIVER
inline constexpr const char* kClientDriver = TALVO_CLIENT_DRIVER;
#else
inline constexpr const char* kClientDriver = nullptr;
#endif

inline long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

inline std::string display_number() {
  const char* d = std::getenv("TALVO_BENCH_DISPLAY");
  return d != nullptr && *d != '\0' ? d : "87";
}

class Xvfb {
 public:
  Xvfb() {
    const std::string display = ":" + display_number();
    const std::filesystem::path socket = "/tmp/.X11-unix/X" + display_number();
    std::string a0 = "Xvfb", a2 = "-screen", a3 = "0", a4 = "1280x720x24", a5 = "-nolisten", a6 = "tcp";
    std::string a1 = display;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), nullptr};
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("no Xvfb");
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~Xvfb() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

 private:
  pid_t pid_ = 0;
};

inline Xvfb& xvfb() {
  static Xvfb x;
  return x;
}

struct DriverRun {
  long long spawned_ns = 0;
  std::string output;
};

// Runs `driver mode` to its end under the bench's Xvfb with `data_dir` as
// its data folder; none when it could not start or failed.
inline std::optional<DriverRun> run_driver(const char* driver, const char* mode, const std::filesystem::path& data_dir) {
  xvfb();
  setenv("LOCALAPPDATA", data_dir.c_str(), 1);
  setenv("TALVO_SKIP_SELF_UPDATE", "1", 1);
  setenv("TALVO_RELAY_URL", "http://127.0.0.1:9", 1);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string a0 = driver, a1 = mode;
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = 0;
  DriverRun run;
  run.spawned_ns = now_ns();
  const int spawned = posix_spawn(&pid, driver, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.output.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return run;
}

}  // namespace talvo::bench
