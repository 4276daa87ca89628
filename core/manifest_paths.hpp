#pragma once
// Checks on names that come from a manifest before they touch the disk: a
// file's rel_path must stay inside the install root, and a chunk's hash,
// which names chunk files, must be exactly 64 hex digits.
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace talvo {

// Relative, no empty, "." or ".." component (either separator counts, so a
// path written for Windows cannot climb out either), no drive prefix, no NUL.
bool is_safe_rel_path(std::string_view rel_path);
bool is_chunk_name(std::string_view blake3_hash);

// install_root / rel_path, or an error naming the refused path.
Result<std::filesystem::path> install_file_path(const std::filesystem::path& install_root,
                                                std::string_view rel_path);

}  // namespace talvo
