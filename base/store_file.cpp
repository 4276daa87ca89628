/*
 * Reads a store's file and settles what happens to one that cannot be used: it is moved aside
 * under a new name or, when the move fails, its path joins a process-wide set behind a mutex.
 * store_file_held looks paths up in that set, and the notice turns the outcome into a line of
 * text. Nothing here removes a path from the set.
 */
#include "base/store_file.hpp"

#include <cerrno>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/clock.hpp"

namespace talvo {
namespace fs = std::filesystem;

namespace {

// Files held this process: written by no store until the program ends.
struct HeldFiles {
  std::mutex mutex;
  std::set<std::string> paths;
};

HeldFiles& held_files() {
  static HeldFiles held;
  return held;
}

// Makes different spellings of one path compare equal: with /data as the working directory,
// "a/../b.json" and "/data/b.json" both give "/data/b.json". The work is on the text alone, so
// symbolic links are not resolved. If no absolute path can be formed, the path as given is
// normalized instead.
std::string held_key(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  return (ec ? path : abs).lexically_normal().native();
}

// No directory entry at all. A dangling link, a file in a folder we may not
// search and the like are present: something is there that is not ours.
bool nothing_there(const fs::path& path) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling link counts as present. ENOTDIR means a parent
  // in the path is not a folder, so no entry can exist below it.
  return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

StoreFileRead set_store_file_aside(const fs::path& path, i64 unix_secs, std::string problem) {
  StoreFileRead out;
  out.problem = std::move(problem);
  Result<fs::path> moved = move_file_aside(path, fmt::format(".bad-{}", unix_secs));
  if (moved) {
    out.state = StoreFileState::SetAside;
    out.set_aside_as = std::move(*moved);
    return out;
  }
  out.state = StoreFileState::Held;
  out.move_problem = moved.error().root_cause();
  HeldFiles& held = held_files();
  const std::lock_guard lock(held.mutex);
  held.paths.insert(held_key(path));
  return out;
}

StoreFileRead read_store_file(const fs::path& path, i64 unix_secs, u64 max_bytes) {
  Result<std::string> bytes = read_file_bytes(path, max_bytes);
  if (bytes) {
    StoreFileRead out;
    out.state = StoreFileState::Read;
    out.bytes = std::move(*bytes);
    return out;
  }
  // Asked only after the read has failed, so a missing file yields the default result, Missing,
  // and is never moved or held.
  if (nothing_there(path)) return {};
  return set_store_file_aside(path, unix_secs, bytes.error().root_cause());
}

std::optional<std::string> store_file_notice(const StoreFileRead& read, const fs::path& path) {
  const std::string name = path.filename().string();
  switch (read.state) {
    case StoreFileState::Missing:
    case StoreFileState::Read:
      return std::nullopt;
    case StoreFileState::SetAside:
      return fmt::format("STORE_FAULT // {} could not be used ({}); set aside as {}", name, read.problem,
                         read.set_aside_as ? read.set_aside_as->filename().string() : std::string());
    case StoreFileState::Held:
      return fmt::format(
          "STORE_FAULT // {} could not be used ({}) nor set aside ({}); left as it is, changes stay in memory this "
          "session",
          name, read.problem, read.move_problem);
  }
  return std::nullopt;
}

bool store_file_held(const fs::path& path) {
  HeldFiles& held = held_files();
  const std::lock_guard lock(held.mutex);
  // With nothing held, this saves building the key.
  if (held.paths.empty()) return false;
  return held.paths.contains(held_key(path));
}

// floor rounds down even before 1970, where the cast alone would round toward zero: -0.5 becomes
// -1.
i64 store_file_now() { return static_cast<i64>(std::floor(system_clock().unix_seconds())); }

}  // namespace talvo
