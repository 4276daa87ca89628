#include "client/launcher/heal_prepare.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/random.hpp"
#include "client/launcher/result_context.hpp"
#include "core/manifest_paths.hpp"
#include "core/open_beneath.hpp"

namespace talvo {

namespace {

constexpr std::string_view kTempPrefix = ".talvo-heal-";

bool failed_with(const Error& e, int err) { return e.root_cause() == std::system_category().message(err); }

// Creates each missing folder of `rel_dir` beneath the root, one component at
// a time, and returns the last one (empty for the root itself). A link or a
// file in the way fails naming it: a heal never writes through a link.
Result<UniqueFd> make_folders_beneath(int root_fd, std::string_view rel_dir) {
  UniqueFd dir;
  std::size_t start = 0;
  while (start < rel_dir.size()) {
    const std::size_t slash = rel_dir.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? rel_dir.size() : slash;
    const std::string part(rel_dir.substr(start, end - start));
    const int at = dir ? dir.get() : root_fd;
    if (::mkdirat(at, part.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(errno_error(errno));
    UniqueFd next(::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      const int err = errno;
      struct stat st {};
      if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const std::string_view shown = rel_dir.substr(0, end);
        if (S_ISLNK(st.st_mode)) {
          return make_error(fmt::format("'{}' is a link; the heal does not write through links", shown));
        }
        if (!S_ISDIR(st.st_mode)) return make_error(fmt::format("'{}' is not a folder", shown));
      }
      return std::unexpected(errno_error(err));
    }
    dir = std::move(next);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return dir;
}

// Random 64-bit tags: a second try is already a rarity.
constexpr int kTempNameTries = 8;

// A detach copies at most this much between two looks at the stop: a copy of
// gigabytes then ends within moments of a stop.
constexpr u64 kCopyPiece = u64{8} << 20;

Error stopped_error() { return Error(std::string(kHealCancelled)); }
bool stop_asked(const StopQuery& stop) { return stop && stop(); }

struct CopyOutcome {
  int err = 0;  // errno of the failed call
  bool stopped = false;
};

// Copies the first `len` bytes of `from` to `to` (fewer when `from` ends
// first); the file system may share the blocks instead of copying them.
CopyOutcome copy_prefix(int from, int to, u64 len, const StopQuery& stop) {
  u64 done = 0;
  bool ranged = true;
  std::vector<char> buf;
  while (done < len) {
    if (stop_asked(stop)) return {.stopped = true};
    const std::size_t want = static_cast<std::size_t>(std::min<u64>(len - done, kCopyPiece));
    ssize_t n = -1;
    if (ranged) {
      n = ::copy_file_range(from, nullptr, to, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        ranged = false;
        continue;
      }
    } else {
      buf.resize(64 * 1024);
      n = ::read(from, buf.data(), std::min(buf.size(), want));
      for (ssize_t put = 0; n > 0 && put < n;) {
        const ssize_t w = ::write(to, buf.data() + put, static_cast<std::size_t>(n - put));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return {.err = errno};
        put += w;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return {.err = errno};
    }
    if (n == 0) break;
    done += static_cast<u64>(n);
  }
  return {};
}

// A file with other names (a hard-linked snapshot of the install, say) must
// not change under those names: its bytes go to a new file that is renamed
// over the entry, as store files are written, and the heal then writes the
// new file alone. The copy keeps the chunks that are already right. A failed
// or stopped copy is removed; only a killed process leaves one behind, for
// the next preparation to remove.
Result<void> detach_hard_link(int dir_fd, const std::string& name, const struct stat& st, u64 total_size,
                              const StopQuery& stop) {
  UniqueFd from(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!from) return std::unexpected(errno_error(errno));
  const mode_t mode = st.st_mode & 07777;
  // Never opens a file that exists, a listed one of that name included: a
  // name that is taken is passed over for another tag.
  std::string tmp;
  UniqueFd to;
  for (int tries = 0; !to && tries < kTempNameTries; ++tries) {
    tmp = heal_temp_name(thread_random().next_u64());
    to = UniqueFd(::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!to && errno != EEXIST) break;
  }
  if (!to) return std::unexpected(errno_error(errno));
  const CopyOutcome copied =
      copy_prefix(from.get(), to.get(), std::min<u64>(static_cast<u64>(st.st_size), total_size), stop);
  int err = copied.err;
  // The new file has the old one's permissions, whatever the umask says.
  if (err == 0 && !copied.stopped && ::fchmod(to.get(), mode) != 0) err = errno;
  if (const int closed = to.close(); err == 0) err = closed;
  if (err == 0 && !copied.stopped && ::renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str()) != 0) err = errno;
  if (err != 0 || copied.stopped) {
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    if (copied.stopped) return std::unexpected(stopped_error());
    return std::unexpected(errno_error(err));
  }
  return {};
}

// Every file an entry of the manifest reaches as the scan reads it
// (through links), known by which file it is: the walk, which never follows
// a link, may meet it under another path, and a signed build may reach a file
// of any name, the heal's form included. Such a file is the build's. And
// every folder above an entry, by the entry's path: where the heal makes
// folders and writes its copies.
detail::ListedEntries listed_entries(int root_fd, const BuildManifest& manifest) {
  detail::ListedEntries out;
  for (const ManifestFile& f : manifest.files) {
    if (!is_safe_rel_path(f.rel_path)) continue;
    struct stat st {};
    if (::fstatat(root_fd, f.rel_path.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) out.files.add(st);
    const std::string_view rel = f.rel_path;
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
      out.folders.emplace(rel.substr(0, slash));
    }
  }
  return out;
}

// The mount a folder lies in, where the kernel tells it (0 where not): a
// folder bound in from elsewhere has the device of the install but a mount
// of its own.
u64 mount_id_of(int fd) {
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0) return 0;
  return (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
}

}  // namespace

namespace detail {

namespace {
FileStamp stamp_of(const struct stat& st) {
  return {st.st_ino, static_cast<i64>(st.st_ctim.tv_sec), static_cast<i64>(st.st_ctim.tv_nsec)};
}
}  // namespace

void FileSet::add(const struct stat& st) {
  ids.insert({st.st_dev, st.st_ino});
  stamps.insert(stamp_of(st));
}

bool FileSet::contains(const struct stat& st) const {
  return ids.contains(FileId{st.st_dev, st.st_ino}) || stamps.contains(stamp_of(st));
}

// Removes every regular file named like the heal's copies beneath the root,
// one folder at a time, but the files the manifest lists. Links are never
// entered: a folder is opened beneath the root with no link on its path, so
// nothing outside the install is touched. Nor is a folder on another file
// system or mount than the folder above it (a file system mounted inside the
// install, a folder bound into it) unless the build lists a file beneath it:
// what lies there is not the install's to sweep, but the build's own files
// moved to another disk are, and the heal writes its copies beside them as
// anywhere else. The root keeps to `install_dev` and its own mount. A file is
// not asked for its device: on an overlay a file reports the device of its
// layer, its folder the overlay's, and the folder's tests already keep the
// walk on the install. A file bound into the install is a mount point, which
// the kernel refuses to unlink. A folder that cannot be read is passed over;
// the leftovers only take room, and the heal does not depend on them being
// gone.
Result<void> remove_heal_leftovers(int root_fd, dev_t install_dev, const ListedLookup& listed,
                                   const StopQuery& stop) {
  // Looked up at the first file of the heal's form, or the first folder on
  // another mount: most walks meet neither, and a large build lists hundreds
  // of thousands of files.
  std::optional<ListedEntries> entries;
  auto lists = [&]() -> const ListedEntries& {
    if (!entries) entries = listed ? listed() : ListedEntries{};
    return *entries;
  };
  // A folder, with the file system and mount of the folder above it ("" is
  // the root itself).
  struct Folder {
    std::string rel;
    dev_t above_dev;
    u64 above_mount;
  };
  std::vector<Folder> folders{{std::string(), install_dev, mount_id_of(root_fd)}};
  while (!folders.empty()) {
    if (stop_asked(stop)) return std::unexpected(stopped_error());
    const Folder folder = std::move(folders.back());
    folders.pop_back();
    const std::string& rel = folder.rel;
    Result<UniqueFd> fd = rel.empty()
                              ? Result<UniqueFd>(UniqueFd(::openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)))
                              : open_beneath(root_fd, rel, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd || !*fd) continue;
    const int dir_fd = fd->get();
    struct stat dir_st {};
    if (::fstat(dir_fd, &dir_st) != 0) continue;
    const u64 mount = mount_id_of(dir_fd);
    if ((dir_st.st_dev != folder.above_dev || mount != folder.above_mount) &&
        (rel.empty() || !lists().folders.contains(rel))) {
      continue;
    }
    DIR* listing = ::fdopendir(dir_fd);
    if (listing == nullptr) continue;
    (void)fd->release();  // closedir closes it
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    while (const struct dirent* e = ::readdir(listing)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      const bool heal_form = is_heal_temp_name(name);
      // The listing's type, looked up where it gives none, and for a name
      // of the heal's form, whose identity counts too.
      unsigned char type = e->d_type;
      struct stat st {};
      if (type == DT_UNKNOWN || (heal_form && type == DT_REG)) {
        if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) {
        folders.push_back({rel.empty() ? std::string(name) : rel + "/" + std::string(name), dir_st.st_dev, mount});
      } else if (type == DT_REG && heal_form && !lists().files.contains(st)) {
        // A regular file only: never a folder (unlinkat without
        // AT_REMOVEDIR refuses one), and a link is removed itself, never
        // its target.
        ::unlinkat(dir_fd, e->d_name, 0);
      }
    }
  }
  return {};
}

}  // namespace detail

namespace {

// Makes room for a regular file named `name` in `dir_fd` that the heal can
// write in place: any other entry there (a link, a FIFO, a socket, a device
// node, an empty folder) is removed itself, never what a link points to, and
// a file with other hard links is detached from them. A folder with content
// is left alone.
Result<void> clear_for_file(int dir_fd, const std::string& name, std::string_view rel_path, u64 total_size,
                            const StopQuery& stop) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(errno_error(errno));
  }
  if (S_ISREG(st.st_mode)) {
    if (st.st_nlink > 1) return detach_hard_link(dir_fd, name, st, total_size, stop);
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
    if (errno == ENOTEMPTY || errno == EEXIST) {
      return make_error(fmt::format("'{}' is a folder with content where the build has a file", rel_path));
    }
    return std::unexpected(errno_error(errno));
  }
  if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(errno_error(errno));
  return {};
}

Result<void> prepare_file(int root_fd, const ManifestFile& file, const StopQuery& stop) {
  TRY_VOID(check_install_rel_path(file.rel_path));
  const std::string_view rel = file.rel_path;
  const std::size_t slash = rel.rfind('/');
  UniqueFd dir;
  if (slash != std::string_view::npos) dir = TRY(make_folders_beneath(root_fd, rel.substr(0, slash)));
  const int at = dir ? dir.get() : root_fd;
  const std::string name(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
  TRY_VOID(clear_for_file(at, name, rel, file.total_size, stop));
  // Non-blocking: should a FIFO appear here after all, the open fails at once
  // instead of waiting for a reader.
  UniqueFd fd(::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(errno_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return make_error(fmt::format("'{}' is not a regular file", rel));
  if (::ftruncate(fd.get(), static_cast<off_t>(file.total_size)) != 0) return std::unexpected(errno_error(errno));
  if (file.total_size > 0 && ::fallocate(fd.get(), 0, 0, static_cast<off_t>(file.total_size)) != 0) {
    // Some file systems cannot reserve ahead; the writes will tell.
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return std::unexpected(errno_error(errno));
  }
  if (const int err = fd.close(); err != 0) return std::unexpected(errno_error(err));
  return {};
}

// Execute permission wherever the file can be read. A missing executable is
// left to the scan; one reached through a link is left as it is (its target
// is not the heal's to change), as is anything but a regular file.
Result<void> mark_executable_beneath(int root_fd, std::string_view rel_path) {
  TRY_VOID(check_install_rel_path(rel_path));
  // Non-blocking: opening a FIFO for reading would wait for a writer.
  auto fd = open_beneath(root_fd, rel_path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) {
    if (failed_with(fd.error(), ENOENT) || failed_with(fd.error(), ELOOP) || failed_with(fd.error(), ENOTDIR)) return {};
    return std::unexpected(std::move(fd).error());
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return {};
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = mode | ((mode & 0444) >> 2);
  if (wanted != mode && ::fchmod(fd->get(), wanted) != 0) return std::unexpected(errno_error(errno));
  return {};
}

}  // namespace

std::string heal_temp_name(u64 tag) { return fmt::format("{}{:016x}", kTempPrefix, tag); }

bool is_heal_temp_name(std::string_view name) {
  if (name.size() != kTempPrefix.size() + 16 || !name.starts_with(kTempPrefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTempPrefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<void> prepare_heal_files(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                const InstallScan& scan, const StopQuery& stop) {
  std::error_code ec;
  std::filesystem::create_directories(install_root, ec);
  if (ec) {
    return std::unexpected(
        Error(ec.message()).wrap(fmt::format("Failed to create install folder {}", install_root.string())));
  }
  const UniqueFd root = TRY(
      add_context(open_install_root(install_root), fmt::format("Failed to open install folder {}", install_root.string())));

  struct stat root_st {};
  if (::fstat(root.get(), &root_st) != 0) {
    return std::unexpected(errno_error(errno).wrap(fmt::format("Failed to open install folder {}", install_root.string())));
  }
  TRY_VOID(detail::remove_heal_leftovers(
      root.get(), root_st.st_dev, [&] { return listed_entries(root.get(), manifest); }, stop));

  std::set<std::string_view> wanted;
  for (const DeltaChunk& c : scan.delta_chunks) wanted.insert(c.rel_path);
  for (const BareFile& f : scan.bare_files) wanted.insert(f.rel_path);
  for (const ManifestFile& file : manifest.files) {
    if (!wanted.contains(file.rel_path)) continue;
    if (stop_asked(stop)) return std::unexpected(stopped_error());
    Result<void> prepared = prepare_file(root.get(), file, stop);
    // A file cut short by the stop is the stop's, not a fault of the file.
    if (!prepared && stop_asked(stop)) return std::unexpected(stopped_error());
    TRY_VOID(add_context(std::move(prepared), fmt::format("Failed to prepare {}", file.rel_path)));
  }
  if (!manifest.executable_rel_path.empty()) {
    TRY_VOID(add_context(mark_executable_beneath(root.get(), manifest.executable_rel_path),
                         fmt::format("Failed to mark {} executable", manifest.executable_rel_path)));
  }
  return {};
}

Result<void> mark_game_executable(const std::filesystem::path& install_root, std::string_view rel_path) {
  const std::string context = fmt::format("Failed to mark {} executable", rel_path);
  const UniqueFd root = TRY(add_context(open_install_root(install_root), context));
  return add_context(mark_executable_beneath(root.get(), rel_path), context);
}

}  // namespace talvo
