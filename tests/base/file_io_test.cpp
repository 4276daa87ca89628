// The file layer: owning descriptors, errors that name the file, bounded
// reads that refuse what is not a regular file, atomic owner-only writes and
// move-aside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "support/temp_dir.hpp"

namespace talvo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// F_GETFD only reads the descriptor's flags, and fails when the number is not open.
bool fd_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceAndMovesOwnership) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd a(raw);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), raw);
    UniqueFd c;
    // Ownership has passed from a to b to c, so three destructors run at the end of the scope but
    // only c still has something to close.
    c = std::move(b);
    EXPECT_TRUE(fd_open(raw));
  }
  EXPECT_FALSE(fd_open(raw));

  UniqueFd d(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // release hands the descriptor over without closing it, so the test must close it itself.
  const int kept = d.release();
  EXPECT_FALSE(d.valid());
  EXPECT_TRUE(fd_open(kept));
  ::close(kept);

  UniqueFd e(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(e.close(), 0);
  EXPECT_EQ(e.close(), 0);  // already closed: nothing to do
}

TEST(OsError, NamesTheSubjectAboveTheSystemText) {
  // The system text is the root cause and the subject goes in front of it, the same shape as a
  // wrapped error.
  const Error e = os_error(ENOENT, "Failed to read /x/settings.json");
  EXPECT_EQ(e.to_string(), "Failed to read /x/settings.json: No such file or directory");
  EXPECT_EQ(e.root_cause(), "No such file or directory");
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask drops the file type bits, so the result compares directly with values such as 0600.
  return st.st_mode & 0777;
}

TEST(WriteFileAtomic, CreatesOwnerOnlyFoldersAndFile) {
  TempDir dir;
  const fs::path file = dir / "a/b/identity.json";
  ASSERT_TRUE(write_file_atomic(file, "secret", FileAccess::OwnerOnly).has_value());
  EXPECT_EQ(read_file_bytes(file).value(), "secret");
  EXPECT_EQ(mode_of(file), 0600u);
  // Both folders made on the way are private too, not just the innermost one.
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
}

TEST(WriteFileAtomic, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path file = dir / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, std::string(1000, 'x'), FileAccess::Shared).has_value());
  // The second text is much shorter than the first, so writing over the old file in place without
  // truncating would leave x's behind.
  ASSERT_TRUE(write_file_atomic(file, "short", FileAccess::Shared).has_value());
  EXPECT_EQ(read_file_bytes(file).value(), "short");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // One entry means that only the target remains and neither write left its temporary file.
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomic, ReportsAFolderThatCannotBeCreated) {
  TempDir dir;
  // A regular file stands where a folder is needed, so creating the path below it fails. The error
  // names the folder, not the file that was to be written.
  ASSERT_TRUE(write_file_atomic(dir / "blocker", "x", FileAccess::Shared).has_value());
  auto r = write_file_atomic(dir / "blocker/sub/f.json", "y", FileAccess::Shared);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain().front(), "Failed to create " + (dir / "blocker/sub").string());
}

TEST(WriteFileAtomic, ReportsAReadOnlyFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
  // Without the write bit the folder can be entered and listed but no file can be created in it,
  // so the failure comes from the write and not from the folder step.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto r = write_file_atomic(dir / "f.json", "y", FileAccess::Shared);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain().front(), "Failed to write " + (dir / "f.json").string());
}

TEST(MoveFileAside, NeverReplacesAnEarlierCopy) {
  TempDir dir;
  const fs::path file = dir / "identity.json";
  ASSERT_TRUE(write_file_atomic(file, "one", FileAccess::Shared).has_value());
  const fs::path first = move_file_aside(file, ".bad-7").value();
  ASSERT_TRUE(write_file_atomic(file, "two", FileAccess::Shared).has_value());
  // The same suffix is used again while the first copy still exists, so a different name has to be
  // found; a plain rename would silently replace the first copy.
  const fs::path second = move_file_aside(file, ".bad-7").value();
  EXPECT_EQ(first, dir / "identity.json.bad-7");
  EXPECT_NE(second, first);
  EXPECT_EQ(read_file_bytes(first).value(), "one");
  EXPECT_EQ(read_file_bytes(second).value(), "two");
  EXPECT_FALSE(fs::exists(file));
}

TEST(ReadFileBytes, NamesTheMissingFile) {
  TempDir dir;
  auto r = read_file_bytes(dir / "none.json");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain().front(), "Failed to read " + (dir / "none.json").string());
}

TEST(WriteFileAtomic, OwnerOnlyIgnoresAPermissiveUmaskAndExistingModes) {
  TempDir dir;
  const fs::path file = dir / "identity.json";
  ASSERT_TRUE(write_file_atomic(file, "old", FileAccess::Shared).has_value());
  ::chmod(file.c_str(), 0644);
  // With umask 0 nothing masks the mode, so 0600 has to come from the write itself. The mask
  // belongs to the whole process, so it is put back before the ASSERT, which may leave the test
  // early.
  const mode_t old_mask = ::umask(0);
  auto r = write_file_atomic(file, "keys", FileAccess::OwnerOnly);
  ::umask(old_mask);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(WriteFileAtomic, RemovesTheTemporaryWhenTheRenameFails) {
  TempDir dir;
  // A folder in the target's place: the rename fails after the temporary
  // was written, and the temporary must go.
  fs::create_directories(dir / "settings.json" / "inside");
  auto r = write_file_atomic(dir / "settings.json", "x", FileAccess::Shared);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain().front(), "Failed to write " + (dir / "settings.json").string());
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // The one entry is the folder that blocked the rename.
  EXPECT_EQ(entries, 1);
}

TEST(ReadFileBytes, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The link leads to a device, so the check has to look at what the link points to.
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_directories(dir / "folder");
  for (const char* name : {"fifo", "zero", "folder"}) {
    // A FIFO without a writer would block a plain open forever; /dev/zero
    // never ends.
    auto r = read_file_bytes(dir / name);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().to_string(), "Failed to read " + (dir / name).string() + ": not a regular file") << name;
  }
}

TEST(ReadFileBytes, CapsTheSizeAndFollowsALinkToARegularFile) {
  TempDir dir;
  const fs::path file = dir / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, std::string(100, 'x'), FileAccess::Shared).has_value());
  // The limit is inclusive: 100 bytes pass a cap of 100 and fail a cap of 99, with an error
  // instead of a cut-off text.
  EXPECT_EQ(read_file_bytes(file, 100).value().size(), 100u);
  auto r = read_file_bytes(file, 99);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Failed to read " + file.string() + ": larger than 99 bytes");

  // Links as such are allowed; only the kind of the target decides, unlike the link to a device in
  // the test above.
  fs::create_symlink(file, dir / "link.json");
  EXPECT_EQ(read_file_bytes(dir / "link.json").value(), std::string(100, 'x'));
}

}  // namespace
}  // namespace talvo
