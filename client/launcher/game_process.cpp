#include "client/launcher/game_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/hex.hpp"
#include "base/unicode.hpp"
#include "core/open_beneath.hpp"
#include "core/manifest_paths.hpp"
#include "core/parallel_blake3.hpp"

extern char** environ;

namespace talvo {

namespace {

// The spawn attributes and file actions, destroyed whatever happens.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  bool attr_ready = false;
  bool actions_ready = false;
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

Result<VerifiedExecutable> open_verified_executable(const std::filesystem::path& install_root,
                                                    std::string_view rel_path, std::string_view expected_blake3) {
  TRY_VOID(check_install_rel_path(rel_path));
  std::error_code ec;
  std::filesystem::path path = install_root / std::filesystem::path(std::string(rel_path));
  // Absolute: the game starts in the install folder, and a script's
  // interpreter resolves this path from there.
  if (auto absolute = std::filesystem::absolute(path, ec); !ec) path = std::move(absolute);
  const std::string shown = utf8_lossy(path.native());
  UniqueFd root = TRY(open_install_root(install_root));
  // Through links, as the scan judged it; non-blocking, as a FIFO would wait.
  UniqueFd fd = TRY(open_for_reading(root.get(), rel_path, O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno, fmt::format("Failed to inspect {}", shown)));
  if (!S_ISREG(st.st_mode)) return make_error(fmt::format("'{}' is not a regular file", shown));
  Blake3Hash hash = TRY(blake3_fd(fd.get()));
  if (hex_encode(hash) != expected_blake3)
    return make_error(fmt::format("'{}' does not match its signed manifest hash", shown));
  char magic[2] = {};
  ssize_t n = 0;
  do {
    n = ::pread(fd.get(), magic, sizeof magic, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(os_error(errno, fmt::format("Failed to read {}", shown)));
  const bool script = n == 2 && magic[0] == '#' && magic[1] == '!';
  return VerifiedExecutable{std::move(fd), std::move(path), script};
}

Result<void> check_may_execute(const VerifiedExecutable& exe) {
  // Effective ids, as execve judges; root passes only where some x bit is set.
  int rc = ::faccessat(exe.fd.get(), "", X_OK, AT_EMPTY_PATH | AT_EACCESS);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // No faccessat2: the same question through the descriptor's own path.
    rc = ::faccessat(AT_FDCWD, fmt::format("/proc/self/fd/{}", exe.fd.get()).c_str(), X_OK, AT_EACCESS);
  }
  if (rc != 0) return std::unexpected(os_error(errno, fmt::format("Failed to start {}", utf8_lossy(exe.path.native()))));
  return {};
}

Result<i32> wait_for_game_process(const VerifiedExecutable& exe, const std::filesystem::path& install_root,
                                  std::string_view ticket, const std::function<void()>& on_exit,
                                  const std::function<bool()>& stop, std::chrono::milliseconds poll) {
  // 1. The process: the checked file itself, its own session, the install
  // folder, the client's standard streams.
  SpawnSetup setup;
  if (int e = posix_spawnattr_init(&setup.attr)) return std::unexpected(os_error(e, "Failed to prepare the game start"));
  setup.attr_ready = true;
  if (int e = posix_spawn_file_actions_init(&setup.actions))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));
  setup.actions_ready = true;
  if (int e = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));
  const std::string cwd = install_root.native();
  if (int e = posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str()))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));

  // A program runs from its descriptor. A script's interpreter opens the
  // script again by the path it is given, and the script finds its folder
  // from it: it starts by its real path, once that path is seen to name the
  // file that was hashed.
  std::string program = fmt::format("/proc/self/fd/{}", exe.fd.get());
  if (exe.script) {
    struct stat held {}, named {};
    if (::fstat(exe.fd.get(), &held) != 0 || ::stat(exe.path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      return make_error(fmt::format("'{}' changed after its check", utf8_lossy(exe.path.native())));
    }
    program = exe.path.native();
  }
  std::string arg0 = exe.path.native();
  std::string arg1(kTicketArgument);
  std::string arg2(ticket);
  std::vector<char*> argv{arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = -1;
  if (int e = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ))
    return std::unexpected(os_error(e, fmt::format("Failed to start {}", utf8_lossy(exe.path.native()))));

  // 2.-3. Poll until it has ended; the client never ends the game itself.
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r == 0) {
      if (stop && stop()) return make_error(std::string(kGameWatchStopped));
      std::this_thread::sleep_for(poll);
      continue;
    }
    if (errno == EINTR) continue;
    return std::unexpected(os_error(errno, "Failed to wait for the game process"));
  }
  i32 code = 0;
  if (WIFEXITED(status)) {
    code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    code = -WTERMSIG(status);
  } else {
    return make_error(fmt::format("Game process ended with unknown status {}", status));
  }

  // 4. The client comes back to the front.
  if (on_exit) on_exit();
  return code;
}

}  // namespace talvo
