// The preparation of a heal's files on its own: where it stops when the run
// stops, and the copies of a hard-link detach, its own temporary files,
// which it never leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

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
// Anything else stays: other names, folders and links of that name, and
// whatever lies behind a link.
TEST(PrepareHealFiles, RemovesOnlyTheLeftoversOfEarlierHeals) {
  TempDir dir;
  const fs::path root = dir.path() / "game";
  const fs::path outside = dir.path() / "outside";
  const std::string mine = heal_temp_name(0x0123456789abcdef);
  const std::vector<std::string> removed{mine, "data/" + mine, "data/deep/er/" + heal_temp_name(42),
                                         "unrelated/" + heal_temp_name(7)};
  const std::vector<std::string> kept{".talvo-heal-0123456789ABCDEF", "data/.talvo-heal-0123", "data/x" + mine,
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

  ASSERT_TRUE(prepare_heal_files(root, in.manifest, in.scan).has_value());

  for (const std::string& rel : removed) EXPECT_FALSE(fs::exists(root / rel)) << rel;
  for (const std::string& rel : kept) EXPECT_TRUE(fs::exists(root / rel)) << rel;
  EXPECT_TRUE(fs::is_directory(root / "data" / heal_temp_name(1) / "inner"));
  EXPECT_TRUE(fs::is_symlink(root / "data" / heal_temp_name(3)));
  EXPECT_EQ(read_text(outside / "target.bin"), "outside");
  EXPECT_EQ(read_text(outside / heal_temp_name(2)), "outside");
}

}  // namespace
}  // namespace talvo::testing
