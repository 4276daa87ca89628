// Data folder rules over a table of environments.
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "client/platform/data_dir.hpp"

namespace talvo {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The returned lookup owns the map, so it outlives the argument. A missing name gives nullopt and
// a variable set to "" gives an empty string, which lets the cases tell the two apart.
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
  // LOCALAPPDATA wins over XDG_DATA_HOME, and that over HOME. An empty value counts as unset, so
  // the search goes on, ending at the current folder.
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

TEST(CreateDataDir, MakesOwnerOnlyFoldersWhateverTheUmask) {
  TempDir dir;
  const fs::path data = dir / "share/ORLEM/talvo";
  // With no mask, a folder made with default permissions would show as 0777 and fail. The mask
  // belongs to the whole process, so it is restored before any assertion can leave the test.
  const mode_t old_mask = ::umask(0);
  auto r = create_data_dir(data);
  ::umask(old_mask);
  ASSERT_TRUE(r.has_value());
  for (const fs::path& p : {dir / "share", dir / "share/ORLEM", data}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
}

}  // namespace
}  // namespace talvo
