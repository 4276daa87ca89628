/*
 * Reads back this process's own arguments and launches a separate program that lives on without
 * it. The launch collects its setup in two RAII wrappers, file actions for descriptors and folder,
 * attributes for session and signals, and then hands both to posix_spawn. The posix_spawn calls
 * return an error number instead of setting errno, so `rc` carries the first failure past the
 * remaining steps to `fail`.
 */
#include "client/platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/file_io.hpp"

extern char** environ;

namespace talvo {

std::optional<std::vector<std::string>> own_arguments() {
  Result<std::string> raw = read_file_bytes("/proc/self/cmdline", u64{1} << 20);
  if (!raw) return std::nullopt;
  // NUL-terminated arguments, the program name first.
  std::vector<std::string> args;
  // An empty argument survives: "talvo\0-v\0\0" yields "talvo", "-v" and "", with `start` moving
  // 0, 6, 9, 10. A last argument without its NUL runs to the end of the data.
  std::size_t start = 0;
  while (start < raw->size()) {
    const std::size_t end = raw->find('\0', start);
    const std::size_t stop = end == std::string::npos ? raw->size() : end;
    args.emplace_back(raw->substr(start, stop - start));
    start = stop + 1;
  }
  if (args.empty()) return std::nullopt;
  args.erase(args.begin());
  return args;
}

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

// Fails, for instance, when the current folder has been deleted; the error_code overload reports
// that without throwing.
bool own_dir_readable() {
  std::error_code ec;
  (void)std::filesystem::current_path(ec);
  return !ec;
}

}  // namespace

Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::optional<std::filesystem::path>& fallback_dir) {
  auto fail = [&](int err) { return std::unexpected(os_error(err, fmt::format("Failed to start {}", program.string()))); };

  FileActions fa;
  int rc = 0;
  for (int fd = 0; fd <= 2 && rc == 0; ++fd)
    rc = posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Sockets and files of this process stay with it.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
  // The child keeps our folder unless it is unreadable and a fallback was given.
  if (rc == 0 && !own_dir_readable() && fallback_dir)
    rc = posix_spawn_file_actions_addchdir_np(&fa.actions, fallback_dir->c_str());
  if (rc != 0) return fail(rc);

  SpawnAttr sa;
  // Its own session: the new client outlives this one and its terminal.
  rc = posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // An exec keeps blocked and ignored signals as they were, so the child gets an empty mask and
  // default handling instead of ours.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&sa.attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&sa.attr, &all);
  if (rc != 0) return fail(rc);

  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program.string());
  owned.insert(owned.end(), args.begin(), args.end());
  // Taken only once `owned` is complete: growing it afterwards could move the strings and leave
  // these pointers dangling.
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawn(&pid, program.c_str(), &fa.actions, &sa.attr, argv.data(), environ);
  if (rc != 0) return fail(rc);
  return {};
}

}  // namespace talvo
