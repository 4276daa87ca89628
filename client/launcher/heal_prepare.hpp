#pragma once
// Before any worker starts: every file the heal writes exists beneath the
// install root at its manifest length, and the build's executable may run.
#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/types.hpp"
#include "core/install_scan_stop.hpp"
#include "core/install_verify.hpp"
#include "core/manifest.hpp"

namespace talvo {

// The error of a heal that was stopped (cancelled, or its runtime going away).
inline constexpr std::string_view kHealCancelled = "Heal cancelled";

// The name of the copy a hard-link detach writes before it renames it over
// the entry: hidden, short and fixed in length, so a name near the limit
// still has room. Only names of this form are the heal's own to remove.
std::string heal_temp_name(u64 tag);
bool is_heal_temp_name(std::string_view name);

// First removes the copies that an earlier heal left behind when it was
// killed halfway through a detach (regular files named by heal_temp_name,
// anywhere beneath the root in the root's own mount and in any other mount
// that the manifest lists a file beneath, but for every file an entry of the
// manifest reaches, through links too, however the walk reaches it; links
// are neither followed nor removed). Then,
// for each file of the manifest (in manifest order) that has a delta chunk or
// is a bare file of the scan: creates the missing folders above it and the
// file itself (never truncating), sets its length to total_size and reserves
// its blocks, so a full disk shows here rather than halfway through the
// chunks. Folders and files are reached beneath the root without following
// links; an entry that is not a regular file (a link, a FIFO, an empty
// folder) is replaced by one, a file with other hard links is copied to a
// new file renamed over it (its other names keep their bytes), and a linked
// folder on the way fails naming the link. The manifest's executable, when
// present, gains execute permission wherever it has read permission. Stops at
// the first failure, naming the file.
//
// `stop` is asked between folders of the clean-up, between files and between
// the pieces of a detach copy; once it answers true the preparation fails
// with kHealCancelled, its copy in progress removed. A large install has
// hundreds of thousands of files and copies of gigabytes: closing the client
// must not wait for them.
Result<void> prepare_heal_files(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                const InstallScan& scan, const StopQuery& stop = {});

// The game's executable gains execute permission wherever it has read
// permission (a missing file is left alone). An install copied or unpacked
// without its modes is intact by every hash, so the launch sets the bit
// itself rather than waiting for a heal that never comes.
Result<void> mark_game_executable(const std::filesystem::path& install_root, std::string_view rel_path);

namespace detail {
// A file as its file system knows it, whatever path leads to it.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};
// The same file as another view of its file system shows it: an overlay
// reports a device of its own for a file of its upper layer, which a link may
// name by its path in the layer. Its inode number and change time stay.
struct FileStamp {
  ino_t ino = 0;
  i64 changed_s = 0;
  i64 changed_ns = 0;
  auto operator<=>(const FileStamp&) const = default;
};
// Files known by either: keeping a file of another view that happens to
// share a stamp only keeps a leftover.
struct FileSet {
  std::set<FileId> ids;
  std::set<FileStamp> stamps;
  void add(const struct stat& st);
  bool contains(const struct stat& st) const;
};
// What the clean-up asks of the manifest: the files it keeps whatever their
// names, and the folders above its entries (paths beneath the root), which
// it enters on any mount.
struct ListedEntries {
  FileSet files;
  std::set<std::string, std::less<>> folders;
};
// Asked at most once.
using ListedLookup = std::function<ListedEntries()>;
// The clean-up walk of prepare_heal_files on its own: `install_dev` is the
// file system it keeps to (the root's st_dev), besides the root's mount;
// `listed` gives what the manifest lists (nothing when empty).
Result<void> remove_heal_leftovers(int root_fd, dev_t install_dev, const ListedLookup& listed,
                                   const StopQuery& stop);
}  // namespace detail

}  // namespace talvo
