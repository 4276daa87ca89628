#include "core/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/types.hpp"

namespace talvo {
namespace {

// Set once a call reports that the kernel has no openat2, so later opens go
// straight to the walk.
std::atomic<bool> g_no_openat2{false};

// The open(2) result, or -errno; ENOSYS when the kernel lacks the call.
int try_openat2(int root_fd, const std::string& rel_path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<u64>(flags);
  // The kernel refuses a mode without O_CREAT or O_TMPFILE.
  if (flags & (O_CREAT | O_TMPFILE)) how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  while (true) {
    const long fd = ::syscall(SYS_openat2, root_fd, rel_path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

Result<UniqueFd> open_install_root(const std::filesystem::path& install_root) {
  UniqueFd fd(::open(install_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno_error(errno));
  return fd;
}

namespace detail {

Result<UniqueFd> open_beneath_by_components(int root_fd, std::string_view rel_path, int flags, mode_t mode) {
  UniqueFd dir;  // empty while the walk is still at the root
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rel_path.find('/', start);
    const std::string part(rel_path.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                 : slash - start));
    // Separators and dot components were refused by the path check; refuse
    // them here too rather than resolve them.
    if (part.empty() || part == "." || part == "..") return std::unexpected(errno_error(EINVAL));
    const int at = dir ? dir.get() : root_fd;
    if (slash == std::string_view::npos) {
      UniqueFd fd(::openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!fd) return std::unexpected(errno_error(errno));
      return fd;
    }
    // O_NOFOLLOW with O_DIRECTORY fails on a link instead of entering it.
    UniqueFd next(::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(errno_error(errno));
    dir = std::move(next);
    start = slash + 1;
  }
}

}  // namespace detail

Result<UniqueFd> open_beneath(int root_fd, std::string_view rel_path, int flags, mode_t mode) {
  if (!g_no_openat2.load(std::memory_order_relaxed)) {
    const int rc = try_openat2(root_fd, std::string(rel_path), flags | O_CLOEXEC, mode);
    if (rc >= 0) return UniqueFd(rc);
    if (rc != -ENOSYS) return std::unexpected(errno_error(-rc));
    g_no_openat2.store(true, std::memory_order_relaxed);
  }
  return detail::open_beneath_by_components(root_fd, rel_path, flags, mode);
}

Result<UniqueFd> open_for_reading(int root_fd, std::string_view rel_path, int flags) {
  // A read never creates, truncates or writes, whatever the caller passes.
  flags &= ~(O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | O_TMPFILE | O_PATH);
  const std::string path(rel_path);
  while (true) {
    UniqueFd fd(::openat(root_fd, path.c_str(), flags | O_RDONLY | O_CLOEXEC));
    if (fd) return fd;
    if (errno != EINTR) return std::unexpected(errno_error(errno));
  }
}

}  // namespace talvo
