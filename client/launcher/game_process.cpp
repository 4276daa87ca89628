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
  const std::filesystem::path path = install_root / std::filesystem::path(std::string(rel_path));
  const std::string shown = utf8_lossy(path.native());
  UniqueFd root = TRY(open_install_root(install_root));
  UniqueFd fd = TRY(open_beneath(root.get(), rel_path, O_RDONLY | O_NONBLOCK));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno, fmt::format("Failed to inspect {}", shown)));
  if (!S_ISREG(st.st_mode)) return make_error(fmt::format("'{}' is not a regular file", shown));
  Blake3Hash hash = TRY(blake3_fd(fd.get()));
  if (hex_encode(hash) != expected_blake3)
    return make_error(fmt::format("'{}' does not match its signed manifest hash", shown));
  return VerifiedExecutable{std::move(fd), path};
}

Result<i32> wait_for_game_process(const VerifiedExecutable& exe, const std::filesystem::path& install_root,
                                  std::string_view ticket, const std::function<void()>& on_exit,
                                  const std::function<bool()>& stop, std::chrono::milliseconds poll) {
  // 1. The process: the checked file itself (through its descriptor), its
  // own session, the install folder, null standard streams.
  SpawnSetup setup;
  if (int e = posix_spawnattr_init(&setup.attr)) return std::unexpected(os_error(e, "Failed to prepare the game start"));
  setup.attr_ready = true;
  if (int e = posix_spawn_file_actions_init(&setup.actions))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));
  setup.actions_ready = true;
  if (int e = posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int mode = stream == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if (int e = posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null", mode, 0))
      return std::unexpected(os_error(e, "Failed to prepare the game start"));
  }
  const std::string cwd = install_root.native();
  if (int e = posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str()))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));
  // The child's copy of the checked descriptor loses close-on-exec (a dup2
  // onto itself): a script's interpreter opens the program again by this
  // path after the exec, and must still find the very file that was hashed.
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, exe.fd.get(), exe.fd.get()))
    return std::unexpected(os_error(e, "Failed to prepare the game start"));

  const std::string program = fmt::format("/proc/self/fd/{}", exe.fd.get());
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
