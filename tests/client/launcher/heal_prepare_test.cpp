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

// Exit codes of the mount probe below.
constexpr int kMountSkipped = 77;
constexpr int kMountKept = 0;

// In a mount namespace of its own (dropped with the process): a file system
// mounted inside the install, or with `bind_from` that folder bound there,
// holding a file of the heal's form. Needs the right to make the namespace
// and the mount; kMountSkipped without it.
int probe_mounted_leftover(const fs::path& root, const fs::path& bind_from = {}) {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Not privileged: a user namespace of our own brings the right.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kMountSkipped;
    if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", fmt::format("0 {} 1", uid)) ||
        !put("/proc/self/gid_map", fmt::format("0 {} 1", gid))) {
      return kMountSkipped;
    }
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kMountSkipped;
  const fs::path mounted = root / "data/mnt";
  const int mounted_rc = bind_from.empty() ? ::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m")
                                            : ::mount(bind_from.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr);
  if (mounted_rc != 0) return kMountSkipped;
  const std::string name = heal_temp_name(11);
  if (!put(mounted / name, "not the install's") || !put(root / "data" / name, "partial copy")) return 2;
  PrepareInput in;
  in.add("data/f.bin", 4);
  if (!prepare_heal_files(root, in.manifest, in.scan).has_value()) return 3;
  if (fs::exists(root / "data" / name)) return 4;  // the install's own leftover stays
  return fs::exists(mounted / name) ? kMountKept : 5;
}

// A file system mounted inside the install is not the install's: the
// clean-up does not enter it, while it still sweeps the install's own
// folders. Skipped where the process may not make a mount namespace (a
// container without the right to mount).
TEST(PrepareHealFiles, TheCleanUpStaysOffFileSystemsMountedInTheInstall) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  fs::create_directories(root / "data/mnt");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) ::_exit(probe_mounted_leftover(root));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kMountSkipped) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kMountKept);
}

// A folder from elsewhere bound inside the install is no more the install's
// than another file system is, though both lie on one device: the clean-up
// does not enter it.
TEST(PrepareHealFiles, TheCleanUpStaysOffFoldersBoundIntoTheInstall) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(root / "data/mnt");
  fs::create_directories(elsewhere);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) ::_exit(probe_mounted_leftover(root, elsewhere));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kMountSkipped) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kMountKept);
}

}  // namespace
}  // namespace talvo::testing
