// The one policy for a store file the client cannot use: set aside without
// replacing anything (by rename, where a hard link is refused), or held and
// never written over.
#include "base/store_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "support/temp_dir.hpp"

namespace talvo {
namespace {
namespace fs = std::filesystem;

// A failed ASSERT leaves only this helper, not the test that called it, though the test is still
// marked as failed.
void write_text(const fs::path& p, std::string_view text) {
  ASSERT_TRUE(write_file_atomic(p, text, FileAccess::Shared).has_value());
}

TEST(StoreFile, AMissingFileIsMissingAndADanglingLinkIsNot) {
  testing::TempDir dir;
  EXPECT_EQ(read_store_file(dir / "absent.json", 7).state, StoreFileState::Missing);
  EXPECT_EQ(read_store_file(dir / "no-folder/absent.json", 7).state, StoreFileState::Missing);
  // The link's target is never created, so following the link finds nothing although the name
  // itself is taken. Such a name counts as unusable rather than missing, and the link itself is
  // moved.
  fs::create_symlink(dir / "elsewhere", dir / "link.json");
  const StoreFileRead read = read_store_file(dir / "link.json", 7);
  EXPECT_EQ(read.state, StoreFileState::SetAside);
  EXPECT_EQ(read.set_aside_as, dir / "link.json.bad-7");
  EXPECT_TRUE(fs::is_symlink(dir / "link.json.bad-7"));
}

TEST(StoreFile, SettingAsideNeverReplacesAnEarlierCopy) {
  testing::TempDir dir;
  write_text(dir / "s.json", "second");
  // The plain ".bad-5" name is occupied, so the move has to go on to the numbered name ".bad-5-1"
  // and leave the first copy intact.
  write_text(dir / "s.json.bad-5", "first");
  const StoreFileRead read = set_store_file_aside(dir / "s.json", 5, "wrong shape");
  ASSERT_EQ(read.state, StoreFileState::SetAside);
  EXPECT_EQ(read.set_aside_as, dir / "s.json.bad-5-1");
  EXPECT_EQ(read_file_bytes(dir / "s.json.bad-5").value(), "first");
  EXPECT_EQ(read_file_bytes(dir / "s.json.bad-5-1").value(), "second");
  EXPECT_FALSE(fs::exists(dir / "s.json"));
  EXPECT_EQ(store_file_notice(read, dir / "s.json"),
            "STORE_FAULT // s.json could not be used (wrong shape); set aside as s.json.bad-5-1");
}

TEST(StoreFile, AFolderIsSetAsideWhereNoLinkCouldBeMade) {
  testing::TempDir dir;
  fs::create_directory(dir / "s.json");
  write_text(dir / "s.json/inner", "kept");
  const StoreFileRead read = read_store_file(dir / "s.json", 9);
  ASSERT_EQ(read.state, StoreFileState::SetAside) << read.move_problem;
  EXPECT_EQ(read.problem, "not a regular file");
  EXPECT_EQ(read_file_bytes(dir / "s.json.bad-9/inner").value(), "kept");
}

TEST(StoreFile, AFileThatCannotBeSetAsideIsHeldAndNeverWritten) {
  testing::TempDir dir;
  const fs::path path = dir / "s.json";
  write_text(path, "theirs");
  write_text(dir / "s.json.bad-3", "taken");
  // Together with ".bad-3" this takes ".bad-3-1" to ".bad-3-99", one hundred names in all. With
  // none of them free the move gives up, and the file becomes held.
  for (int i = 1; i < 100; ++i) write_text(fmt::format("{}-{}", (dir / "s.json.bad-3").string(), i), "taken");
  EXPECT_FALSE(store_file_held(path));
  const StoreFileRead read = set_store_file_aside(path, 3, "wrong shape");
  ASSERT_EQ(read.state, StoreFileState::Held);
  EXPECT_EQ(read.move_problem, "File exists");
  EXPECT_TRUE(store_file_held(path));
  // The same file spelled with an extra "." is held too, so another spelling of the path does not
  // get round the hold.
  EXPECT_TRUE(store_file_held(dir.path() / "." / "s.json"));
  EXPECT_EQ(store_file_notice(read, path),
            "STORE_FAULT // s.json could not be used (wrong shape) nor set aside (File exists); left as it is, "
            "changes stay in memory this session");
  // The refusal comes from write_file_atomic itself, so a caller that never asks store_file_held
  // still cannot overwrite the file.
  const Result<void> written = write_file_atomic(path, "ours", FileAccess::Shared);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().to_string(),
            fmt::format("Failed to write {}: left as it is: it could not be set aside", path.string()));
  EXPECT_EQ(read_file_bytes(path).value(), "theirs");
  EXPECT_FALSE(store_file_held(dir / "other.json"));
}

// A file of another user in a folder of ours, the client run as an ordinary
// user: fs.protected_hardlinks refuses the hard link, a rename works. The
// same for a file the user may not even read.
TEST(StoreFile, SetsAsideByRenameWhereAHardLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two other users";
  testing::TempDir dir;
  // The child runs as another user and needs execute permission on the temporary folder to reach
  // anything inside it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path folder = dir / "data";
  fs::create_directory(folder);
  // Renaming needs write permission on the folder, not on the file. The folder therefore goes to
  // 65534, the user the child becomes, while the files go to 65533.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const fs::path readable = folder / "identity.json";
  const fs::path unreadable = folder / "settings.json";
  write_text(readable, "theirs");
  write_text(unreadable, "secret");
  for (const fs::path& p : {readable, unreadable}) ASSERT_EQ(::chown(p.c_str(), 65533, 65533), 0);
  fs::permissions(readable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);

  // The switch of user happens in a child because it cannot be undone, and the parent needs root
  // afterwards to read the results.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: once setuid has given up root, setgid would be refused. _exit
    // ends the child without running the parent's exit handlers or the rest of the test program.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    // Only where the kernel refuses the link is this the case in question.
    if (::link(readable.c_str(), (folder / "probe").c_str()) == 0) ::_exit(11);
    // "theirs" is six bytes, so the cap makes a readable file unusable, while the next call covers
    // one that cannot be opened at all.
    const StoreFileRead a = read_store_file(readable, 4, 1);  // too large for a cap of 1 byte
    const StoreFileRead b = read_store_file(unreadable, 4);   // permission denied
    const bool ok = a.state == StoreFileState::SetAside && b.state == StoreFileState::SetAside &&
                    b.problem == "Permission denied";
    ::_exit(ok ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child reports through its exit code: 10 means it could not change user, 11 that the hard
  // link was allowed, and 12 that a result was wrong.
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "fs.protected_hardlinks is off";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Contents are compared from the parent, as settings.json keeps its owner-only mode after the
  // rename and the child could not read it.
  EXPECT_EQ(read_file_bytes(folder / "identity.json.bad-4").value(), "theirs");
  EXPECT_EQ(read_file_bytes(folder / "settings.json.bad-4").value(), "secret");
  EXPECT_FALSE(fs::exists(readable));
  EXPECT_FALSE(fs::exists(unreadable));
}

}  // namespace
}  // namespace talvo
