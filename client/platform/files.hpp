#pragma once
// Whole-file reads and crash-safe writes. A write goes to a temporary sibling,
// is flushed to disk, then renamed over the target, so a reader sees the old
// file or the new one, never a torn one.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace talvo {

enum class FileAccess : unsigned char {
  Shared,     // the process's default permissions
  OwnerOnly,  // keys and tokens: file 0600, folders created 0700
};

// The whole file as bytes. "Failed to read {path}" wrapping the OS error.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Creates `folder` and every missing ancestor. With OwnerOnly the folders it
// creates are 0700; existing folders are left as they are.
// "Failed to create {path}" wrapping the OS error.
Result<void> create_folders(const std::filesystem::path& folder, FileAccess access);

// Creates the parent folders, then replaces `path` atomically with `bytes`.
// "Failed to create {parent}" or "Failed to write {path}".
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access);

// Renames `path` to `path` + `suffix` (never replacing an existing file).
// Returns the new path.
Result<std::filesystem::path> move_file_aside(const std::filesystem::path& path, std::string_view suffix);

}  // namespace talvo
