#pragma once
// Checks on names that come from a manifest before they touch the disk: a
// file's rel_path must stay inside the install root, and a chunk's hash,
// which names chunk files, must be exactly 64 lower-case hex digits (the
// form every computed digest takes, so any other form could never match).
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace talvo {

// The longest file name and path the system can open: a longer one would be
// read as missing by every scan and never healed. The path limit counts the
// terminating NUL, as the kernel's does.
inline constexpr std::size_t kMaxPathComponentBytes = 255;
inline constexpr std::size_t kMaxRelPathBytes = 4096 - 1;

// Relative, no empty, "." or ".." component (either separator counts, so a
// path written for Windows cannot climb out either), no drive prefix, no NUL,
// no component over kMaxPathComponentBytes, at most kMaxRelPathBytes.
bool is_safe_rel_path(std::string_view rel_path);
bool is_chunk_name(std::string_view blake3_hash);

// The error that names a refused path, when is_safe_rel_path fails.
Result<void> check_install_rel_path(std::string_view rel_path);

// install_root / rel_path, or an error naming the refused path.
Result<std::filesystem::path> install_file_path(const std::filesystem::path& install_root,
                                                std::string_view rel_path);

}  // namespace talvo
