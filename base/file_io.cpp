#include "base/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/random.hpp"
#include "base/store_file.hpp"

namespace talvo {
namespace fs = std::filesystem;

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() noexcept {
  if (fd_ < 0) return 0;
  // Linux frees the descriptor even when close fails: never retry it.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

Error os_error(int err, std::string subject) {
  Error e(std::system_category().message(err));
  return std::move(e).wrap(std::move(subject));
}

namespace {

// Writes every byte, retrying interrupted and short writes; 0 or the errno.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void sync_folder(const fs::path& folder) {
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

// 0 or the errno of the first folder that could not be made.
int make_folders(const fs::path& folder, mode_t mode) {
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return 0;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (const int err = make_folders(folder.parent_path(), mode)) return err;
  }
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
}

}  // namespace

Result<std::string> read_file_bytes(const fs::path& path, u64 max_bytes) {
  auto context = [&] { return fmt::format("Failed to read {}", path.string()); };
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer forever.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::unexpected(os_error(errno, context()));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno, context()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(Error("not a regular file").wrap(context()));
  auto too_large = [&] {
    return std::unexpected(Error(fmt::format("larger than {} bytes", max_bytes)).wrap(context()));
  };
  if (static_cast<u64>(st.st_size) > max_bytes) return too_large();

  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno, context()));
    }
    if (n == 0) break;
    // The file may grow after fstat: the cap holds for what is read.
    if (static_cast<u64>(n) > max_bytes - out.size()) return too_large();
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<void> create_folders(const fs::path& folder, FileAccess access) {
  const int err = make_folders(folder, access == FileAccess::OwnerOnly ? 0700 : 0777);
  if (err) return std::unexpected(os_error(err, fmt::format("Failed to create {}", folder.string())));
  return {};
}

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, FileAccess access) {
  // A store file that could be neither used nor set aside is not ours to replace.
  if (store_file_held(path)) {
    return std::unexpected(
        Error("left as it is: it could not be set aside").wrap(fmt::format("Failed to write {}", path.string())));
  }
  const fs::path parent = path.parent_path();
  TRY_VOID(create_folders(parent, access));
  auto fail = [&](int err) { return std::unexpected(os_error(err, fmt::format("Failed to write {}", path.string()))); };
  // A random suffix keeps two writers (or a stale leftover) apart.
  fs::path tmp = path;
  tmp += fmt::format(".tmp-{:016x}", thread_random().next_u64());
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
  if (!fd) return fail(errno);
  if (access == FileAccess::OwnerOnly) ::fchmod(fd.get(), 0600);  // whatever the umask said
  int err = write_all(fd.get(), bytes);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (const int closed = fd.close(); err == 0) err = closed;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(err);
  }
  sync_folder(parent);
  return {};
}

Result<fs::path> move_file_aside(const fs::path& path, std::string_view suffix) {
  fs::path target = path;
  target += std::string(suffix);
  auto fail = [&](int err) {
    return std::unexpected(os_error(err, fmt::format("Failed to move {} aside", path.string())));
  };
  // A rename that never replaces an existing file. link + unlink is the
  // fallback for filesystems without it: it fails where rename works (a
  // file of another user under fs.protected_hardlinks, a folder).
  bool rename_works = true;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = target;
    if (attempt > 0) candidate += fmt::format("-{}", attempt);
    if (rename_works) {
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return fail(errno);
      rename_works = false;
    }
    if (::link(path.c_str(), candidate.c_str()) == 0) {
      // Should the unlink fail, the content still lives under the new name.
      ::unlink(path.c_str());
      return candidate;
    }
    if (errno != EEXIST) return fail(errno);
  }
  return fail(EEXIST);
}

}  // namespace talvo
