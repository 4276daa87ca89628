#pragma once
// Opens files of an install beneath its root. Writes never follow a symbolic
// link: a link in place of a file (or of a folder on the way) would lead a
// heal to write outside the install. Where the kernel has openat2 it checks
// the whole walk at once; elsewhere every component is opened with
// O_NOFOLLOW. Reads follow links as the game itself does: a data folder
// moved to another disk and linked back is still the install's.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/error.hpp"
#include "base/file_io.hpp"

namespace talvo {

// The install root as a folder handle for open_beneath. The root itself is
// the user's choice and may be reached through a link.
Result<UniqueFd> open_install_root(const std::filesystem::path& install_root);

// Opens `rel_path` (already accepted by is_safe_rel_path; '/' separates
// folders) beneath `root_fd` with open(2) `flags` and, when creating, `mode`.
// O_CLOEXEC is always added. A link anywhere on the path fails (ELOOP or
// ENOTDIR, as the kernel says); so does a path that would leave the root.
// The error carries the operating system's message.
Result<UniqueFd> open_beneath(int root_fd, std::string_view rel_path, int flags, mode_t mode = 0);

// Opens `rel_path` (accepted by is_safe_rel_path) beneath `root_fd` for
// reading, following links as the game would. Only read flags (O_NONBLOCK,
// O_NOCTTY, ...) may be added; O_CLOEXEC is always added.
Result<UniqueFd> open_for_reading(int root_fd, std::string_view rel_path, int flags = 0);

namespace detail {
// The per-component walk alone, as used where the kernel lacks openat2.
Result<UniqueFd> open_beneath_by_components(int root_fd, std::string_view rel_path, int flags, mode_t mode);
}  // namespace detail

}  // namespace talvo
