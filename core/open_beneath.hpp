#pragma once
// Opens files of an install beneath its root without following any symbolic
// link: a manifest names real files inside the install, and a link in their
// place (or in place of a folder on the way) could lead the scan to judge a
// copy outside the install, or a heal to write there. Where the kernel has
// openat2 it checks the whole walk at once; elsewhere every component is
// opened with O_NOFOLLOW. The scan reads and the heal writes through it.
#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace talvo {

// Owns one file descriptor and closes it on destruction. Move-only.
class BeneathFd {
 public:
  BeneathFd() = default;
  explicit BeneathFd(int fd) noexcept : fd_(fd) {}
  BeneathFd(BeneathFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  BeneathFd& operator=(BeneathFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  BeneathFd(const BeneathFd&) = delete;
  BeneathFd& operator=(const BeneathFd&) = delete;
  ~BeneathFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// The install root as a folder handle for open_beneath. The root itself is
// the user's choice and may be reached through a link.
Result<BeneathFd> open_install_root(const std::filesystem::path& install_root);

// Opens `rel_path` (already accepted by is_safe_rel_path; '/' separates
// folders) beneath `root_fd` with open(2) `flags` and, when creating, `mode`.
// O_CLOEXEC is always added. A link anywhere on the path fails (ELOOP or
// ENOTDIR, as the kernel says); so does a path that would leave the root.
// The error carries the operating system's message.
Result<BeneathFd> open_beneath(int root_fd, std::string_view rel_path, int flags, mode_t mode = 0);

namespace detail {
// The per-component walk alone, as used where the kernel lacks openat2.
Result<BeneathFd> open_beneath_by_components(int root_fd, std::string_view rel_path, int flags, mode_t mode);
}  // namespace detail

}  // namespace talvo
