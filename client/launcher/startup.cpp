#include "client/launcher/startup.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace talvo {

LeftoverPaths leftover_paths(const std::filesystem::path& exe) {
  return {std::filesystem::path(exe.native() + ".old"), std::filesystem::path(exe.native() + ".new")};
}

namespace {

bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  // A failed status query counts as absent.
  return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

void remove_update_leftovers(const LeftoverPaths& paths, std::chrono::milliseconds retry_pause) {
  for (const std::filesystem::path* p : {&paths.old_path, &paths.new_path}) {
    if (!path_exists(*p)) continue;
    for (int attempt = 1; attempt <= 4; ++attempt) {
      std::error_code ec;
      std::filesystem::remove(*p, ec);  // a folder or a held file fails here
      if (!path_exists(*p)) break;
      if (attempt < 4) std::this_thread::sleep_for(retry_pause);
    }
  }
}

void prepare_start_heap() {
#if defined(__GLIBC__)
  // glibc's own ceiling for the dynamic threshold on 64-bit, and twice it
  // for the trim, as it would set them.
  constexpr int kMmapThreshold = 32 << 20;
  static_assert(kStartHeapAhead < kMmapThreshold);
  (void)mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  (void)mallopt(M_TRIM_THRESHOLD, 2 * kMmapThreshold);
  prefer_huge_pages_ahead(kStartHeapAhead);
#endif
}

void prefer_huge_pages_ahead(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (at + bytes) & ~(kHugePage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(block);
#else
  (void)bytes;
#endif
}

bool start_leftover_cleanup(const std::optional<std::filesystem::path>& exe) {
  if (!exe) return false;
  LeftoverPaths paths = leftover_paths(*exe);
  if (!path_exists(paths.old_path) && !path_exists(paths.new_path)) return false;
  // std::thread throws when it cannot be created: a fatal start-up error.
  std::thread([paths] { remove_update_leftovers(paths); }).detach();
  return true;
}

std::optional<std::filesystem::path> current_executable_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

namespace {

// A client run from this project's CMake build tree, told by the tree's own
// cache file: in the program's folder or the one above it (the client is
// built into {tree}/ui), naming this project. Whatever the tree's folder is
// called, a developer's build must never ask the release store, let alone be
// swapped for a published build; an installed copy has no cache beside it,
// whatever its folders are called.
bool names_this_project(const std::filesystem::path& cache) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(cache, ec)) return false;
  std::ifstream in(cache);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("talvo_BINARY_DIR:")) return true;
  }
  return false;
}

bool in_build_tree(const std::filesystem::path& exe) {
  const std::filesystem::path dir = exe.parent_path();
  if (dir.empty()) return false;
  return names_this_project(dir / "CMakeCache.txt") || names_this_project(dir.parent_path() / "CMakeCache.txt");
}

// Only "1", white space around it ignored, and valid UTF-8.
bool switch_on(const EnvLookup& env, const char* name) {
  std::optional<std::string> v = env(name);
  return v && is_valid_utf8(*v) && trim_white_space(*v) == "1";
}

}  // namespace

SelfUpdateDecision decide_self_update(const EnvLookup& env, const std::optional<std::filesystem::path>& exe) {
  if (switch_on(env, "TALVO_FORCE_SELF_UPDATE_CHECK")) return SelfUpdateDecision::Check;
  if (switch_on(env, "QUORVALEN_FORCE_SELF_UPDATE_CHECK")) return SelfUpdateDecision::Check;
  if (switch_on(env, "TALVO_SKIP_SELF_UPDATE")) return SelfUpdateDecision::Skip;
  if (!exe) return SelfUpdateDecision::Check;
  return in_build_tree(*exe) ? SelfUpdateDecision::Skip : SelfUpdateDecision::Check;
}

bool choose_language(const EnvLookup& env) {
  constexpr std::array<const char*, 5> vars = {"TALVO_LANG", "QUORVALEN_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : vars) {
    std::optional<std::string> v = env(name);
    if (!v || !is_valid_utf8(*v)) continue;
    std::string s(trim_white_space(*v));
    for (char& c : s)
      c = ascii_lower(c);
    if (s.starts_with("ja") || s.find("ja_jp") != std::string::npos || s == "jp") return true;
    if (s.starts_with("en")) return false;
  }
  return false;
}

}  // namespace talvo
