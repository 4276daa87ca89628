/*
 * Reads whole files, creates chains of folders, replaces files atomically and moves files aside,
 * with POSIX calls. A replacement first makes the folder, then fills and syncs a temporary file
 * beside the target and renames it over the target, so a reader finds the old bytes or the new,
 * not a mix. Failures come back as the system's error text wrapped in a message naming the path.
 */
#include "client/platform/files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/random.hpp"

namespace talvo {
namespace fs = std::filesystem;
namespace {

Error os_error(int err, const std::string& context) {
  Error e(std::strerror(err));
  return std::move(e).wrap(context);
}

// Writes every byte, retrying interrupted and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The new name is an entry in the folder, which needs its own sync to outlast a crash. Failure is
// ignored because the file is already in place by then.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<std::string> read_file_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno, fmt::format("Failed to read {}", path.string())));
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return std::unexpected(os_error(err, fmt::format("Failed to read {}", path.string())));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// 0 or the errno of the first folder that could not be made.
int make_folders(const fs::path& folder, mode_t mode) {
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return 0;
  // The second test ends the recursion at a root, whose parent is itself.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (const int err = make_folders(folder.parent_path(), mode)) return err;
  }
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return errno;
  // EEXIST can mean that another process made the folder meanwhile or that a plain file has the
  // name; this check tells them apart.
  return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
}

}  // namespace

Result<void> create_folders(const fs::path& folder, FileAccess access) {
  const int err = make_folders(folder, access == FileAccess::OwnerOnly ? 0700 : 0777);
  if (err) return std::unexpected(os_error(err, fmt::format("Failed to create {}", folder.string())));
  return {};
}

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, FileAccess access) {
  const fs::path parent = path.parent_path();
  TRY_VOID(create_folders(parent, access));
  const std::string context = fmt::format("Failed to write {}", path.string());
  // A random suffix keeps two writers (or a stale leftover) apart.
  fs::path tmp = path;
  tmp += fmt::format(".tmp-{:016x}", thread_random().next_u64());
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
  // O_EXCL makes an existing file of that name an error instead of reusing it.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(os_error(errno, context));
  if (access == FileAccess::OwnerOnly) ::fchmod(fd, 0600);  // whatever the umask said
  // Synced before the rename; otherwise a crash could leave the final name on a file whose data
  // never reached the disk.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err, context));
  }
  // Some file systems report a failed write only at close, so this is checked while the target is
  // still untouched.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err, context));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(os_error(err, context));
  }
  sync_folder(parent);
  return {};
}

Result<fs::path> move_file_aside(const fs::path& path, std::string_view suffix) {
  fs::path target = path;
  target += std::string(suffix);
  // link + unlink never replaces an existing file, unlike rename.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Built afresh from `target` each time, so the names run "x.bad", "x.bad-1", up to "x.bad-99".
    fs::path candidate = target;
    if (attempt > 0) candidate += fmt::format("-{}", attempt);
    if (::link(path.c_str(), candidate.c_str()) == 0) {
      ::unlink(path.c_str());
      return candidate;
    }
    // A taken name is worth another try; other errors end the loop at once.
    if (errno != EEXIST) {
      return std::unexpected(os_error(errno, fmt::format("Failed to move {} aside", path.string())));
    }
  }
  return std::unexpected(os_error(EEXIST, fmt::format("Failed to move {} aside", path.string())));
}

}  // namespace talvo
