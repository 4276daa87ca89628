// Data folder rules over a table of environments, and the file layer's
// atomic, owner-only writes and move-aside.
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "client/platform/data_dir.hpp"
#include "client/platform/files.hpp"

namespace talvo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

EnvLookup table_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ResolveDataDir, FollowsTheEnvironmentRules) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path expected;
  };
  const Case cases[] = {
      {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/l/ORLEM/talvo"},
      {{{"LOCALAPPDATA", "/l/"}}, "/l/ORLEM/talvo"},  // no doubled separator
      {{{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/x"}}, "/x/ORLEM/talvo"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/op"}}, "/home/op/.local/share/ORLEM/talvo"},
      {{{"LOCALAPPDATA", ""}, {"HOME", ""}}, "./ORLEM/talvo"},
      {{}, "./ORLEM/talvo"},
      {{{"LOCALAPPDATA", "/d\xff"}}, "/d\xff/ORLEM/talvo"},  // raw OS text is taken as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_data_dir(table_env(c.env)).lexically_normal(), c.expected.lexically_normal()) << c.expected;
  }
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(WriteFileAtomic, CreatesOwnerOnlyFoldersAndFile) {
  TempDir dir;
  const fs::path file = dir / "a/b/identity.json";
  ASSERT_TRUE(write_file_atomic(file, "secret", FileAccess::OwnerOnly).has_value());
  EXPECT_EQ(read_file_bytes(file).value(), "secret");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
}

TEST(WriteFileAtomic, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path file = dir / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, std::string(1000, 'x'), FileAccess::Shared).has_value());
  ASSERT_TRUE(write_file_atomic(file, "short", FileAccess::Shared).has_value());
  EXPECT_EQ(read_file_bytes(file).value(), "short");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomic, ReportsAFolderThatCannotBeCreated) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "blocker", "x", FileAccess::Shared).has_value());
  auto r = write_file_atomic(dir / "blocker/sub/f.json", "y", FileAccess::Shared);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain().front(), "Failed to create " + (dir / "blocker/sub").string());
}

TEST(WriteFileAtomic, ReportsAReadOnlyFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  TempDir dir;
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

}  // namespace
}  // namespace talvo
