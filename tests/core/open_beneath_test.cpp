// Opening beneath an install root: for writing, plain files and folders
// open and a link anywhere on the way does not, whether the kernel walks
// (openat2) or we do; for reading, links are followed as the game follows them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "core/open_beneath.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

// Builds an install root holding one plain file and four links, beside an outside folder whose
// file has the same name but different bytes, so what is read back tells which file was reached.
// Each test opens the root once and passes its descriptor with a relative path to the open under
// test. The two tests that refuse links run every check through both functions from openers(),
// while reads go through open_for_reading, which follows links. The outside file is read again
// after the write attempts, since a refused or read-only open must leave it unchanged.
class OpenBeneath : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    root_ = dir_ / "root";
    outside_ = dir_ / "outside";
    write_file(root_ / "data/a.pak", bytes_of("inside"));
    write_file(outside_ / "a.pak", bytes_of("outside"));
    fs::create_symlink(outside_ / "a.pak", root_ / "data/file-link");
    fs::create_symlink(outside_, root_ / "dir-link");
    // A relative target resolves from the folder holding the link, so this one means data/a.pak,
    // and data-link below means the root's own data folder.
    fs::create_symlink("a.pak", root_ / "data/inner-link");  // stays inside, still a link
    fs::create_directory_symlink("data", root_ / "data-link");
  }
  fs::path root_, outside_;
};

using OpenFn = std::function<Result<UniqueFd>(int, std::string_view, int, mode_t)>;

// The second entry calls the component walk directly, so it is tested even where open_beneath can
// use openat2. The name goes into the failure trace.
std::vector<std::pair<const char*, OpenFn>> openers() {
  return {{"openat2 or walk", [](int r, std::string_view p, int f, mode_t m) { return open_beneath(r, p, f, m); }},
          {"walk", [](int r, std::string_view p, int f, mode_t m) {
             return detail::open_beneath_by_components(r, p, f, m);
           }}};
}

TEST_F(OpenBeneath, OpensPlainFilesAndRefusesEveryLink) {
  const auto root = open_install_root(root_);
  ASSERT_TRUE(root.has_value()) << root.error().to_string();
  for (const auto& [name, open] : openers()) {
    SCOPED_TRACE(name);
    auto file = open(root->get(), "data/a.pak", O_RDONLY, 0);
    ASSERT_TRUE(file.has_value()) << file.error().to_string();
    char buf[16] = {};
    // "inside" has 6 bytes and "outside" 7, so the count alone tells the files apart. The zeroed
    // buffer leaves the text terminated for the string comparison.
    EXPECT_EQ(::read(file->get(), buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "inside");
    EXPECT_GE(::fcntl(file->get(), F_GETFD) & FD_CLOEXEC, 1);

    // Links as the last component and as a folder on the way, each both leaving the root and
    // staying within it.
    for (const char* link : {"data/file-link", "dir-link/a.pak", "data/inner-link", "data-link/a.pak"}) {
      EXPECT_FALSE(open(root->get(), link, O_RDONLY, 0).has_value()) << link;
    }
    EXPECT_EQ(open(root->get(), "data/missing", O_RDONLY, 0).error().to_string(), "No such file or directory");
  }
}

// The heal creates and writes files through the same call.
TEST_F(OpenBeneath, CreatesBeneathTheRootButNeverThroughALink) {
  const auto root = open_install_root(root_);
  ASSERT_TRUE(root.has_value());
  for (const auto& [name, open] : openers()) {
    SCOPED_TRACE(name);
    // The previous opener's round left this file behind, and O_EXCL would then fail. On the first
    // round there is nothing to remove, which is no error.
    fs::remove(root_ / "data/new.bin");
    auto made = open(root->get(), "data/new.bin", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(made.has_value()) << made.error().to_string();
    EXPECT_EQ(::write(made->get(), "x", 1), 1);
    EXPECT_EQ(read_file(root_ / "data/new.bin"), std::vector<u8>{'x'});
    EXPECT_EQ(fs::status(root_ / "data/new.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_FALSE(open(root->get(), "dir-link/new.bin", O_WRONLY | O_CREAT, 0600).has_value());
    // Had the link been followed, O_TRUNC would have emptied the outside file, which is why its
    // bytes are compared below.
    EXPECT_FALSE(open(root->get(), "data/file-link", O_WRONLY | O_TRUNC, 0).has_value());
    EXPECT_FALSE(fs::exists(outside_ / "new.bin"));
    EXPECT_EQ(read_file(outside_ / "a.pak"), std::vector<u8>({'o', 'u', 't', 's', 'i', 'd', 'e'}));
  }
}

// Reads go where the game's reads go, and never write or create.
TEST_F(OpenBeneath, ReadsFollowLinksAndNeverWrite) {
  const auto root = open_install_root(root_);
  ASSERT_TRUE(root.has_value());
  const std::pair<const char*, const char*> cases[] = {
      {"data/a.pak", "inside"},       {"data/file-link", "outside"}, {"dir-link/a.pak", "outside"},
      {"data/inner-link", "inside"},  {"data-link/a.pak", "inside"},
  };
  for (const auto& [path, content] : cases) {
    SCOPED_TRACE(path);
    auto file = open_for_reading(root->get(), path, O_NONBLOCK);
    ASSERT_TRUE(file.has_value()) << file.error().to_string();
    char buf[16] = {};
    EXPECT_GT(::read(file->get(), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, content);
    EXPECT_GE(::fcntl(file->get(), F_GETFD) & FD_CLOEXEC, 1);
    EXPECT_EQ(::write(file->get(), "x", 1), -1);
  }
  // Write flags are dropped: nothing is created, truncated or opened for writing.
  EXPECT_EQ(open_for_reading(root->get(), "data/new.bin", O_WRONLY | O_CREAT).error().to_string(),
            "No such file or directory");
  EXPECT_FALSE(fs::exists(root_ / "data/new.bin"));
  // The open must succeed with write flags given: they are dropped, not refused. The link leads to
  // the outside file, so a surviving O_TRUNC would show there.
  auto kept = open_for_reading(root->get(), "data/file-link", O_RDWR | O_TRUNC);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(::write(kept->get(), "x", 1), -1);
  EXPECT_EQ(read_file(outside_ / "a.pak"), std::vector<u8>({'o', 'u', 't', 's', 'i', 'd', 'e'}));
}

// Links are refused only below the root. The path to the root itself may pass through one, and
// files then open beneath the folder it leads to.
TEST_F(OpenBeneath, TheRootMayBeALinkItself) {
  fs::create_directory_symlink(root_, dir_ / "root-link");
  const auto root = open_install_root(dir_ / "root-link");
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(open_beneath(root->get(), "data/a.pak", O_RDONLY).has_value());
  EXPECT_EQ(open_install_root(dir_ / "nowhere").error().to_string(), "No such file or directory");
}

}  // namespace
}  // namespace talvo
