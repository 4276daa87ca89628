#pragma once
// The one low-level file layer of core and client: an owning descriptor, OS
// errors that name their file, bounded reads of small stores and crash-safe
// writes. A write goes to a temporary sibling, is flushed to disk, then
// renamed over the target, so a reader sees the old file or the new one,
// never a torn one.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

// Owns one file descriptor and closes it on destruction. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  // Gives up ownership without closing.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the held descriptor (its error is lost) and takes `fd`.
  void reset(int fd = -1) noexcept;
  // Closes now and returns 0 or the errno of close(2): after a write, that
  // error is the last word on whether the bytes reached the file.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// The OS error `err` under `subject`, which names the file and what was done
// to it: chain ["Failed to read /x/settings.json", "No such file or directory"].
Error os_error(int err, std::string subject);

enum class FileAccess : unsigned char {
  Shared,     // the process's default permissions
  OwnerOnly,  // keys and tokens: file 0600, folders created 0700
};

// Stores (settings, identity, receipts, profiles) are a few kilobytes; the
// cap keeps a file swapped for something huge from exhausting memory.
inline constexpr u64 kStoreFileMaxBytes = u64{16} << 20;

// The whole file as bytes. Opens without blocking (a FIFO in the file's
// place cannot stall the caller), accepts a regular file only and refuses
// one longer than `max_bytes`. Errors read "Failed to read {path}" wrapping
// the OS error, "not a regular file" or "larger than {max_bytes} bytes".
Result<std::string> read_file_bytes(const std::filesystem::path& path, u64 max_bytes = kStoreFileMaxBytes);

// Creates `folder` and every missing ancestor. With OwnerOnly the folders it
// creates are 0700; existing folders are left as they are.
// "Failed to create {path}" wrapping the OS error.
Result<void> create_folders(const std::filesystem::path& folder, FileAccess access);

// Creates the parent folders, then replaces `path` atomically with `bytes`
// through a uniquely named temporary sibling (flushed with fsync, renamed,
// then the folder synced). "Failed to create {parent}" or "Failed to write
// {path}". A store file held by store_file.hpp's policy (unusable and not
// movable) is never replaced: "Failed to write {path}" at once.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access);

// Renames `path` to `path` + `suffix`, or with "-1" to "-99" appended when
// that is taken, never replacing an existing file (renameat2 with
// RENAME_NOREPLACE; link + unlink where the filesystem lacks it). Returns
// the new path; "Failed to move {path} aside" wrapping the OS error.
Result<std::filesystem::path> move_file_aside(const std::filesystem::path& path, std::string_view suffix);

}  // namespace talvo
