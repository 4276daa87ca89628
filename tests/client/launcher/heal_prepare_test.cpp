// The preparation of a heal's files on its own: where it stops when the run
// stops, and the copies of a hard-link detach, its own temporary files,
// which it never leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "client/launcher/heal_prepare.hpp"
#include "heal_fixture.hpp"
#include "support/temp_dir.hpp"

namespace talvo::testing {
namespace {

// The heal's temporary copies in `folder` (not below it).
std::vector<std::string> temp_copies(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (is_heal_temp_name(name)) out.push_back(name);
  }
  return out;
}

// A manifest of the given files and a scan that lists each of them as
// damaged (one chunk over the whole file).
struct PrepareInput {
  BuildManifest manifest;
  InstallScan scan;

  void add(std::string rel_path, u64 size) {
    manifest.files.push_back(ManifestFile{rel_path, size, std::string(64, '0'), {}});
    scan.delta_chunks.push_back(DeltaChunk{rel_path, std::string(64, '1'), 0, static_cast<u32>(size), 1, size});
  }
};

TEST(HealTempName, OnlyTheHealsOwnFormIsItsOwn) {
  EXPECT_TRUE(is_heal_temp_name(heal_temp_name(0)));
  EXPECT_TRUE(is_heal_temp_name(heal_temp_name(~u64{0})));
  EXPECT_EQ(heal_temp_name(0x0123456789abcdefu), ".talvo-heal-0123456789abcdef");
  for (const char* other : {".talvo-heal-0123456789ABCDEF", ".talvo-heal-0123456789abcde", ".talvo-heal-0123456789abcdef0",
                            "x.talvo-heal-0123456789abcdef", ".talvo-heal-0123456789abcdeg", ".talvo-heal-",
                            "talvo-heal-0123456789abcdef"}) {
    EXPECT_FALSE(is_heal_temp_name(other)) << other;
  }
}

// The stop is asked between files: once it answers, no further file is
// touched and the preparation ends as cancelled.
TEST(PrepareHealFiles, AStopBetweenFilesLeavesTheRestUntouched) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  PrepareInput in;
  for (int i = 0; i < 10; ++i) in.add(fmt::format("data/f{}.bin", i), 100);
  const fs::path fourth = root / "data/f3.bin";
  const StopQuery stop = [&] { return fs::exists(fourth); };

  const Result<void> prepared = prepare_heal_files(root, in.manifest, in.scan, stop);

  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().to_string(), kHealCancelled);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fs::exists(root / fmt::format("data/f{}.bin", i)), i <= 3) << i;
}

// A file that has another name outside the install is copied before the heal
// writes it. A stop halfway through the copy removes the copy and leaves the
// entry as it was, still shared with its other name; the next preparation
// copies it whole.
TEST(PrepareHealFiles, AStopDuringAHardLinkCopyRemovesTheCopy) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  const fs::path entry = root / "data/big.pak";
  const fs::path other = dir.path() / "snapshot.pak";
  // Several pieces of the copy, so that the stop falls between two of them.
  const std::string bytes = filler_bytes(std::size_t{20} << 20, 5);
  write_text(entry, bytes);
  fs::create_hard_link(entry, other);
  PrepareInput in;
  in.add("data/big.pak", bytes.size());
  // Stops once the copy has taken its first bytes.
  bool saw_copy = false;
  const StopQuery stop = [&] {
    for (const std::string& name : temp_copies(entry.parent_path())) {
      if (fs::file_size(entry.parent_path() / name) > 0) saw_copy = true;
    }
    return saw_copy;
  };

  const Result<void> stopped = prepare_heal_files(root, in.manifest, in.scan, stop);

  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().to_string(), kHealCancelled);
  EXPECT_TRUE(saw_copy);
  EXPECT_TRUE(temp_copies(entry.parent_path()).empty());
  EXPECT_EQ(fs::hard_link_count(entry), 2u);
  // Tens of megabytes: compared whole, but never printed.
  EXPECT_TRUE(read_text(entry) == bytes);

  ASSERT_TRUE(prepare_heal_files(root, in.manifest, in.scan).has_value());
  EXPECT_TRUE(temp_copies(entry.parent_path()).empty());
  EXPECT_EQ(fs::hard_link_count(entry), 1u);
  EXPECT_TRUE(read_text(entry) == bytes);
  EXPECT_TRUE(read_text(other) == bytes);
}

// What a heal killed halfway through a copy leaves: its own temporary files,
// which the next preparation removes wherever they lie in the install.
// Anything else stays: other names, folders and links of that name, files
// the build lists by that name, and whatever lies behind a link.
TEST(PrepareHealFiles, RemovesOnlyTheLeftoversOfEarlierHeals) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  const fs::path outside = dir.path() / "outside";
  const std::string mine = heal_temp_name(0x0123456789abcdef);
  const std::vector<std::string> removed{mine, "data/" + mine, "data/deep/er/" + heal_temp_name(42),
                                         "unrelated/" + heal_temp_name(7)};
  std::vector<std::string> kept{".talvo-heal-0123456789ABCDEF", "data/.talvo-heal-0123", "data/x" + mine,
                                      "data/" + mine + ".bak", "data/f.bin"};
  for (const std::string& rel : removed) write_text(root / rel, "partial copy");
  for (const std::string& rel : kept) write_text(root / rel, "keep");
  // A folder and a link by the heal's name, and a linked folder with a
  // leftover name inside: none of them is the heal's to remove.
  fs::create_directories(root / "data" / heal_temp_name(1) / "inner");
  write_text(outside / heal_temp_name(2), "outside");
  write_text(outside / "target.bin", "outside");
  fs::create_symlink(outside / "target.bin", root / "data" / heal_temp_name(3));
  fs::create_directory_symlink(outside, root / "linked");
  PrepareInput in;
  in.add("data/f.bin", 4);
  // Files the build lists by such names are the build's, intact or not.
  for (const std::string& rel : {"data/" + heal_temp_name(9), heal_temp_name(10)}) {
    write_text(root / rel, "listed");
    kept.push_back(rel);
    in.manifest.files.push_back(ManifestFile{rel, 6, std::string(64, '0'), {}});
  }

  ASSERT_TRUE(prepare_heal_files(root, in.manifest, in.scan).has_value());

  for (const std::string& rel : removed) EXPECT_FALSE(fs::exists(root / rel)) << rel;
  for (const std::string& rel : kept) EXPECT_TRUE(fs::exists(root / rel)) << rel;
  EXPECT_TRUE(fs::is_directory(root / "data" / heal_temp_name(1) / "inner"));
  EXPECT_TRUE(fs::is_symlink(root / "data" / heal_temp_name(3)));
  EXPECT_EQ(read_text(outside / "target.bin"), "outside");
  EXPECT_EQ(read_text(outside / heal_temp_name(2)), "outside");
}

// The clean-up keeps to the file system it is given: with the install's
// own it removes a leftover, with any other it enters no folder at all.
TEST(PrepareHealFiles, TheCleanUpKeepsToOneFileSystem) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  const std::string leftover = "data/" + heal_temp_name(5);
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own);
    write_text(root / leftover, "partial copy");
    const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root_fd);
    struct stat root_st {};
    ASSERT_EQ(::fstat(root_fd.get(), &root_st), 0);
    const dev_t device = own ? root_st.st_dev : root_st.st_dev + 1;

    ASSERT_TRUE(detail::remove_heal_leftovers(root_fd.get(), device, {}, {}).has_value());

    EXPECT_EQ(fs::exists(root / leftover), !own);
  }
}

// Writes `text` to `path`; false on failure.
bool put(const fs::path& path, std::string_view text) {
  std::ofstream f(path);
  f << text;
  return f.good();
}

// What stands inside the install, or is the install, beside its own folders.
enum class Mounted {
  Nothing,
  Tmpfs,        // a file system mounted at data/mnt
  BoundFolder,  // a folder from outside bound at data/mnt
  BoundFile,    // a file from outside bound over a name of the heal's form
  Overlay,      // the install is an overlay: its layers on two file systems
  // The build's files on another disk: a file system mounted, or a folder
  // bound, at data/mnt, where the build lists files (and the heal writes
  // its copies); a tmpfs inside it holds nothing of the build.
  BuildOnTmpfs,
  BuildInBoundFolder,
};

struct MountCase {
  const char* name;
  Mounted mounted;
  bool lower_on_tmpfs = false;  // Overlay: the lower layer on a tmpfs, else on the disk
};

// Where a probe could not set up its mounts (no right to make a mount
// namespace here, overlay mounts refused).
constexpr int kMountSkipped = 77;

// Makes the process's mount namespace its own (dropped with the process);
// false where the process may not.
bool enter_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Not privileged: a user namespace of our own brings the right.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", fmt::format("0 {} 1", uid)) ||
        !put("/proc/self/gid_map", fmt::format("0 {} 1", gid))) {
      return false;
    }
  }
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mount_tmpfs(const fs::path& at) {
  std::error_code ec;
  fs::create_directories(at, ec);
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4m") == 0;
}

// Runs the clean-up over an install holding, besides what `c.mounted` puts
// there, its own leftover and files the build reaches under names of the
// heal's form: listed plainly, through a folder link and behind a listed
// link. Returns 0 when the leftovers of the install went and everything else
// stayed, kMountSkipped, or 1 with what went wrong written to `report`.
int probe_clean_up(const MountCase& c, const fs::path& base, int report) {
  std::string faults;
  auto expect = [&](bool holds, std::string_view what) {
    if (!holds) faults += fmt::format("{}\n", what);
  };
  const bool own_namespace = c.mounted != Mounted::Nothing;
  if (own_namespace && !enter_mount_namespace()) return kMountSkipped;

  const fs::path root = base / "game";
  // An overlay's files are laid in its lower layer before it is mounted.
  fs::path lower = root;
  if (c.mounted == Mounted::Overlay) {
    lower = base / "lower";
    if (c.lower_on_tmpfs && !mount_tmpfs(lower)) return kMountSkipped;
  }
  const std::string leftover = "data/" + heal_temp_name(11);
  const std::string listed_plainly = "data/" + heal_temp_name(12);
  const std::string listed_behind_folder_link = "c/" + heal_temp_name(13);
  const std::string link_target = "c3/" + heal_temp_name(0xbb);
  std::error_code ec;
  for (const char* folder : {"data/mnt", "c.moved", "c3"}) {
    if (fs::create_directories(lower / folder, ec); ec) return 2;
  }
  if (fs::create_directory_symlink("c.moved", lower / "c", ec); ec) return 2;
  if (fs::create_symlink("../" + link_target, lower / "data/link.bin", ec); ec) return 2;
  for (const std::string& rel : {leftover, listed_plainly, std::string("c.moved/") + heal_temp_name(13), link_target,
                                 std::string("data/f.bin")}) {
    if (!put(lower / rel, rel)) return 2;
  }
  PrepareInput in;
  in.add("data/f.bin", 4);
  for (const std::string& rel : {listed_plainly, listed_behind_folder_link, std::string("data/link.bin")}) {
    in.manifest.files.push_back(ManifestFile{rel, 4, std::string(64, '0'), {}});
  }

  // What lies on another mount, by the name it has there; and, where the
  // build's files lie on one, the files it reaches and the leftovers there.
  std::vector<fs::path> not_the_installs;
  std::vector<std::string> reached{listed_plainly, listed_behind_folder_link, link_target};
  std::vector<std::string> installs_leftovers{leftover};
  const fs::path elsewhere = base / "elsewhere";
  fs::create_directories(elsewhere, ec);
  switch (c.mounted) {
    case Mounted::Nothing:
      break;
    case Mounted::Tmpfs:
    case Mounted::BoundFolder:
    case Mounted::BuildOnTmpfs:
    case Mounted::BuildInBoundFolder: {
      const fs::path at = root / "data/mnt";
      const bool tmpfs = c.mounted == Mounted::Tmpfs || c.mounted == Mounted::BuildOnTmpfs;
      const int rc = tmpfs ? ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m")
                           : ::mount(elsewhere.c_str(), at.c_str(), nullptr, MS_BIND, nullptr);
      if (rc != 0) return kMountSkipped;
      if (c.mounted == Mounted::Tmpfs || c.mounted == Mounted::BoundFolder) {
        not_the_installs.push_back(at / heal_temp_name(14));
        break;
      }
      // The build's there: so are the copies of a heal killed there, in the
      // folder of a file it lists and in a folder an earlier build had.
      for (const std::string& rel : {std::string("data/mnt/g.bin"), "data/mnt/" + heal_temp_name(18)}) {
        if (!put(root / rel, rel)) return 2;
        in.manifest.files.push_back(ManifestFile{rel, 4, std::string(64, '0'), {}});
        reached.push_back(rel);
      }
      fs::create_directories(at / "older", ec);
      for (const std::string& rel : {"data/mnt/" + heal_temp_name(16), "data/mnt/older/" + heal_temp_name(17)}) {
        if (!put(root / rel, "partial copy")) return 2;
        installs_leftovers.push_back(rel);
      }
      if (!mount_tmpfs(at / "other")) return kMountSkipped;
      not_the_installs.push_back(at / "other" / heal_temp_name(19));
      break;
    }
    case Mounted::BoundFile: {
      const fs::path at = root / "data" / heal_temp_name(14);
      if (!put(elsewhere / "bound.bin", "not the install's") || !put(at, "covered")) return 2;
      if (::mount((elsewhere / "bound.bin").c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return kMountSkipped;
      }
      break;
    }
    case Mounted::Overlay: {
      const fs::path upper = base / "upper";
      if (!mount_tmpfs(upper)) return kMountSkipped;
      fs::create_directories(upper / "u", ec);
      fs::create_directories(upper / "w", ec);
      fs::create_directories(root, ec);
      // Without inode numbers folded into one device, as most systems
      // mount an overlay: each file reports its own layer's device.
      const std::string options = fmt::format("lowerdir={},upperdir={},workdir={},xino=off", lower.string(),
                                              (upper / "u").string(), (upper / "w").string());
      if (::mount("overlay", root.c_str(), "overlay", 0, options.c_str()) != 0) return kMountSkipped;
      // A file written on the install lies in the upper layer; a listed
      // link may name it there, where it reports the layer's own device.
      const std::string in_upper = "c4/" + heal_temp_name(0xcc);
      fs::create_directories(root / "c4", ec);
      if (!put(root / in_upper, in_upper)) return 2;
      if (fs::create_symlink(upper / "u" / in_upper, root / "data/upper.bin", ec); ec) return 2;
      in.manifest.files.push_back(ManifestFile{"data/upper.bin", 4, std::string(64, '0'), {}});
      reached.push_back(in_upper);
      break;
    }
  }
  for (const fs::path& p : not_the_installs) {
    if (!put(p, "not the install's")) return 2;
  }
  // A copy left by a heal killed on this install: on an overlay it lies in
  // the upper layer, while `leftover` lies in the lower one.
  const std::string new_leftover = "data/" + heal_temp_name(15);
  if (!put(root / new_leftover, "partial copy")) return 2;
  if (c.mounted == Mounted::Overlay) {
    struct stat folder {};
    struct stat file {};
    if (::stat((root / "data").c_str(), &folder) != 0 || ::stat((root / new_leftover).c_str(), &file) != 0) return 2;
    expect(file.st_dev != folder.st_dev, "the overlay's files report the device of their folder");
  }

  const Result<void> prepared = prepare_heal_files(root, in.manifest, in.scan);

  expect(prepared.has_value(), prepared ? "" : prepared.error().to_string());
  installs_leftovers.push_back(new_leftover);
  for (const std::string& rel : installs_leftovers) {
    expect(!fs::exists(root / rel), "the install's leftover " + rel + " is still there");
  }
  for (const std::string& rel : reached) expect(fs::exists(root / rel), rel + " was removed");
  expect(fs::is_symlink(root / "data/link.bin"), "data/link.bin is no longer a link");
  for (const fs::path& p : not_the_installs) expect(fs::exists(p), p.string() + " was removed");
  if (c.mounted == Mounted::BoundFile) {
    const fs::path at = root / "data" / heal_temp_name(14);
    expect(fs::exists(at), "the file bound over " + at.string() + " was removed");
    expect(fs::exists(elsewhere / "bound.bin"), "the bound file's source was removed");
  }
  if (faults.empty()) return 0;
  (void)!::write(report, faults.data(), faults.size());
  return 1;
}

// The clean-up removes the install's own leftovers and nothing else: not a
// file the build reaches by a name of the heal's form, plainly, through a
// folder link or behind a listed link; nor anything on a file system mounted
// in the install, a folder or a file bound into it, that holds nothing of the
// build. Where the build's files lie on such a mount (a data folder moved to
// another disk), the heal writes its copies there, and they go. On an overlay
// whose layers lie on two file systems, where files report another device
// than their folders, the leftovers of both layers go, and a file a listed
// link names by its path in the upper layer stays. Each row runs in a process
// of its own, in a mount namespace of its own where it mounts anything;
// skipped where the process may not make one or the kernel refuses the mount.
TEST(PrepareHealFiles, TheCleanUpRemovesOnlyTheInstallsOwnLeftovers) {
  const MountCase cases[] = {
      {"listed files, plainly and through links", Mounted::Nothing},
      {"a tmpfs mounted in the install", Mounted::Tmpfs},
      {"a folder bound into the install", Mounted::BoundFolder},
      {"a file bound into the install", Mounted::BoundFile},
      {"an overlay, the lower layer on the disk and the upper on a tmpfs", Mounted::Overlay},
      {"an overlay, each layer on a tmpfs of its own", Mounted::Overlay, true},
      {"the build's files on a tmpfs mounted in the install", Mounted::BuildOnTmpfs},
      {"the build's files in a folder bound into the install", Mounted::BuildInBoundFolder},
  };
  std::string skipped;
  for (const MountCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::close(pipe_fds[0]);
      ::_exit(probe_clean_up(c, dir.path(), pipe_fds[1]));
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kMountSkipped) {
      skipped += fmt::format("{}{}", skipped.empty() ? "" : "; ", c.name);
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  }
  if (!skipped.empty()) GTEST_SKIP() << "not mounted here: " << skipped;
}

}  // namespace
}  // namespace talvo::testing
