/*
 * Decides which names from a manifest may become disk paths. install_file_path goes through
 * check_install_rel_path, which turns a false from is_safe_rel_path into an error, so a path is
 * joined to the install root only after each component has passed.
 */
#include "core/manifest_paths.hpp"

#include <fmt/format.h>


namespace talvo {

bool is_safe_rel_path(std::string_view rel_path) {
  if (rel_path.empty() || rel_path.size() > kMaxRelPathBytes) return false;
  if (rel_path.find('\0') != std::string_view::npos) return false;
  // "C:" and "C:\x" name another drive's folders on Windows.
  if (rel_path.size() >= 2 && rel_path[1] == ':') return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = rel_path.find_first_of("/\\", start);
    const std::string_view part =
        rel_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty first part is a leading separator: an absolute path.
    if (part.empty() || part == "." || part == ".." || part.size() > kMaxPathComponentBytes) return false;
    if (end == std::string_view::npos) return true;
    // After a trailing separator start equals the size, which substr accepts; the part is then
    // empty, so "data/" is refused.
    start = end + 1;
  }
}

bool is_chunk_name(std::string_view blake3_hash) {
  if (blake3_hash.size() != 64) return false;
  for (const char c : blake3_hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<void> check_install_rel_path(std::string_view rel_path) {
  if (!is_safe_rel_path(rel_path)) {
    return make_error(fmt::format("Refusing manifest path '{}' outside the install root", rel_path));
  }
  return {};
}

Result<std::filesystem::path> install_file_path(const std::filesystem::path& install_root,
                                                std::string_view rel_path) {
  // The check must come before the join: operator/ drops install_root when the right side is
  // absolute.
  TRY_VOID(check_install_rel_path(rel_path));
  return install_root / std::filesystem::path(rel_path);
}

}  // namespace talvo
