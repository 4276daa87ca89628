// Install scan: an install built at test time, damaged in one way per case,
// judged against its manifest.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "core/install_scan_stop.hpp"
#include "core/install_verify.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

constexpr u32 kChunk = 4096;

ManifestFile describe(const std::string& rel_path, std::span<const u8> bytes, u32 chunk = kChunk) {
  ManifestFile f{rel_path, bytes.size(), blake3_hex(bytes), {}};
  for (std::size_t off = 0; off < bytes.size(); off += chunk) {
    const auto part = bytes.subspan(off, std::min<std::size_t>(chunk, bytes.size() - off));
    // Compressed sizes differ from the plain ones so the byte count shows
    // which one was summed.
    f.chunks.push_back({off, static_cast<u32>(part.size()), static_cast<u32>(part.size() / 3 + 1), blake3_hex(part)});
  }
  return f;
}

class InstallScanTest : public ScratchDir {
 protected:
  // Writes the file into the install and lists it in the manifest.
  void add(const std::string& rel_path, std::vector<u8> bytes) {
    write_file(dir_ / rel_path, bytes);
    manifest_.files.push_back(describe(rel_path, bytes));
    contents_.push_back(std::move(bytes));
  }
  InstallScan scan(const std::optional<CodesignEntries>& receipt = std::nullopt) {
    auto result = verify_install(dir_, manifest_, receipt);
    EXPECT_TRUE(result.has_value()) << result.error().to_string();
    return result.value_or(InstallScan{});
  }
  std::vector<u64> delta_offsets(const InstallScan& s) {
    std::vector<u64> out;
    for (const auto& d : s.delta_chunks) out.push_back(d.offset);
    return out;
  }

  BuildManifest manifest_;
  std::vector<std::vector<u8>> contents_;
};

TEST_F(InstallScanTest, EmptyManifest) {
  const auto s = scan();
  EXPECT_EQ(s.total_files, 0u);
  EXPECT_EQ(s.intact_files, 0u);
  EXPECT_TRUE(s.delta_chunks.empty());
  EXPECT_EQ(s.delta_bytes, 0u);
  EXPECT_FALSE(s.needs_heal());
}

TEST_F(InstallScanTest, IntactInstall) {
  add("game.bin", pattern(5 * kChunk + 100, 1));
  add("data/big.pak", pattern(100 * kChunk, 2));  // hashed as two subtree tasks
  add("data/tiny.txt", pattern(10, 3));
  add("empty.cfg", {});
  const auto s = scan();
  EXPECT_EQ(s.total_files, 4u);
  EXPECT_EQ(s.intact_files, 4u);
  EXPECT_TRUE(s.delta_chunks.empty());
  EXPECT_EQ(s.delta_bytes, 0u);
  EXPECT_FALSE(s.needs_heal());
}

// One kind of damage per case, always to game.bin (6 chunks, the last short).
TEST_F(InstallScanTest, DamageTable) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& file, std::vector<u8> bytes);
    std::vector<u64> offsets;  // delta chunk offsets expected, in order
  };
  const Case cases[] = {
      {"one flipped byte",
       [](const fs::path& f, std::vector<u8> b) {
         b[2 * kChunk + 17] ^= 0x01;
         write_file(f, b);
       },
       {2 * kChunk}},
      {"flipped first and last byte",
       [](const fs::path& f, std::vector<u8> b) {
         b.front() ^= 0x80;
         b.back() ^= 0x80;
         write_file(f, b);
       },
       {0, 5 * kChunk}},
      {"cut at a chunk boundary",
       [](const fs::path& f, std::vector<u8> b) {
         b.resize(3 * kChunk);
         write_file(f, b);
       },
       {3 * kChunk, 4 * kChunk, 5 * kChunk}},
      {"cut inside a chunk",
       [](const fs::path& f, std::vector<u8> b) {
         b.resize(3 * kChunk + 5);
         write_file(f, b);
       },
       {3 * kChunk, 4 * kChunk, 5 * kChunk}},
      {"longer than listed",
       [](const fs::path& f, std::vector<u8> b) {
         b.push_back(0);
         write_file(f, b);
       },
       {5 * kChunk}},
      {"missing", [](const fs::path& f, std::vector<u8>) { fs::remove(f); },
       {0, kChunk, 2 * kChunk, 3 * kChunk, 4 * kChunk, 5 * kChunk}},
      {"a folder in its place",
       [](const fs::path& f, std::vector<u8>) {
         fs::remove(f);
         fs::create_directory(f);
       },
       {0, kChunk, 2 * kChunk, 3 * kChunk, 4 * kChunk, 5 * kChunk}},
      {"empty", [](const fs::path& f, std::vector<u8>) { write_file(f, {}); },
       {0, kChunk, 2 * kChunk, 3 * kChunk, 4 * kChunk, 5 * kChunk}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    manifest_ = {};
    contents_.clear();
    add("other.bin", pattern(3 * kChunk, 9));
    add("game.bin", pattern(5 * kChunk + 100, 1));
    c.damage(dir_ / "game.bin", contents_[1]);

    const auto s = scan();
    EXPECT_EQ(s.total_files, 2u);
    EXPECT_EQ(s.intact_files, 1u);
    EXPECT_EQ(delta_offsets(s), c.offsets);
    u64 bytes = 0;
    for (const auto& d : s.delta_chunks) {
      EXPECT_EQ(d.rel_path, "game.bin");
      EXPECT_EQ(d.file_total_size, 5 * kChunk + 100);
      const auto& chunk = manifest_.files[1].chunks[d.offset / kChunk];
      EXPECT_EQ(d, (DeltaChunk{"game.bin", chunk.blake3_hash, chunk.offset, chunk.uncompressed_size,
                               chunk.compressed_size, 5 * kChunk + 100}));
      bytes += chunk.compressed_size;
    }
    EXPECT_EQ(s.delta_bytes, bytes);
    EXPECT_TRUE(s.bare_files.empty());
  }
}

// The whole hash decides: chunks that match cannot vouch for a file whose
// whole hash differs, so the file is damaged and every chunk is fetched.
TEST_F(InstallScanTest, WholeHashMismatchWithMatchingChunksIsDamaged) {
  add("game.bin", pattern(3 * kChunk, 1));
  manifest_.files[0].full_blake3_hash = std::string(64, '0');
  const auto s = scan();
  EXPECT_EQ(s.intact_files, 0u);
  EXPECT_EQ(delta_offsets(s), (std::vector<u64>{0, kChunk, 2 * kChunk}));
  EXPECT_TRUE(s.needs_heal());
}

// A scan stops at its stop query even inside one file's hash: the file here
// is 8 TiB of holes, whose whole hash would take many minutes. The query
// answers true from its 64th question on; the scan then reads no further
// block, asks only the few tasks already under way, and fails.
TEST_F(InstallScanTest, AStoppedScanStopsInsideAFileAndFails) {
  constexpr u64 kHuge = u64{8} << 40;
  constexpr u32 kPart = u32{1} << 31;
  {
    const int fd = ::open((dir_ / "huge.pak").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kHuge)), 0);
    ::close(fd);
  }
  ManifestFile f{"huge.pak", kHuge, std::string(64, '0'), {}};
  for (u64 off = 0; off < kHuge; off += kPart) f.chunks.push_back({off, kPart, 1, std::string(64, '1')});
  manifest_.files.push_back(std::move(f));

  std::atomic<int> asked{0};
  const StopQuery stop = [&] { return asked.fetch_add(1) + 1 >= 64; };
  const auto result = verify_install(dir_, manifest_, stop);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(), kInstallScanStopped);
  // Past the answer, only tasks that had already started ask again.
  EXPECT_LT(asked.load(), 64 + 4 * static_cast<int>(std::thread::hardware_concurrency()) + 8);

  // Without a stop query the scan is unchanged.
  asked = 0;
  manifest_.files.clear();
  add("game.bin", pattern(3 * kChunk, 1));
  const auto whole = verify_install(dir_, manifest_, StopQuery{});
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->intact_files, 1u);
}

TEST_F(InstallScanTest, UpperCaseHashesNeverMatch) {
  add("game.bin", pattern(3 * kChunk, 1));
  auto& f = manifest_.files[0];
  for (char& c : f.full_blake3_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : f.chunks[1].blake3_hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto s = scan();
  EXPECT_EQ(s.intact_files, 0u);
  EXPECT_EQ(delta_offsets(s), (std::vector<u64>{kChunk}));
}

// A listed file without chunks has nothing to fetch, yet it must not let the
// install pass as complete while it is missing or wrong.
TEST_F(InstallScanTest, FilesWithoutChunksAreListedForCreation) {
  add("logs/.keep", {});
  add("settings.ini", {});
  fs::remove(dir_ / "logs/.keep");
  write_file(dir_ / "settings.ini", bytes_of("junk"));
  const auto s = scan();
  EXPECT_EQ(s.total_files, 2u);
  EXPECT_EQ(s.intact_files, 0u);
  EXPECT_TRUE(s.delta_chunks.empty());
  EXPECT_EQ(s.bare_files, (std::vector<BareFile>{{"logs/.keep", 0}, {"settings.ini", 0}}));
  EXPECT_TRUE(s.needs_heal());
}

TEST_F(InstallScanTest, ResultFollowsManifestOrderAcrossManyFiles) {
  for (int i = 0; i < 64; ++i) add("f" + std::to_string(i), pattern(2 * kChunk + static_cast<std::size_t>(i), i));
  for (int i = 0; i < 64; i += 3) {
    auto b = contents_[static_cast<std::size_t>(i)];
    b[kChunk + 1] ^= 1;
    write_file(dir_ / ("f" + std::to_string(i)), b);
  }
  const auto s = scan();
  EXPECT_EQ(s.intact_files, 64u - 22u);
  ASSERT_EQ(s.delta_chunks.size(), 22u);
  for (std::size_t j = 0; j < s.delta_chunks.size(); ++j) {
    EXPECT_EQ(s.delta_chunks[j].rel_path, "f" + std::to_string(3 * j));
    EXPECT_EQ(s.delta_chunks[j].offset, kChunk);
  }
}

TEST_F(InstallScanTest, PathsLeavingTheRootFailTheScan) {
  add("game.bin", pattern(kChunk, 1));
  manifest_.files.push_back(describe("../escape.bin", pattern(kChunk, 2)));
  const auto result = verify_install(dir_, manifest_, std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(), "Refusing manifest path '../escape.bin' outside the install root");
}

// Links are read through, as the game reads its files: a file or a data
// folder kept elsewhere and linked in is judged by what it holds. Entries that
// are not files (a FIFO, a folder, a dangling link) are damaged, and the scan
// never waits on them.
TEST_F(InstallScanTest, EntriesAreJudgedByWhatTheGameWouldRead) {
  const fs::path outside = dir_.string() + "-outside";
  struct Case {
    const char* name;
    void (*place)(const fs::path& root, const fs::path& outside);
    bool intact;
  };
  const Case cases[] = {
      {"file linked in from elsewhere", [](const fs::path& r, const fs::path& o) {
         fs::remove(r / "data/game.bin");
         fs::create_symlink(o / "data/game.bin", r / "data/game.bin");
       }, true},
      {"folder linked in from elsewhere", [](const fs::path& r, const fs::path& o) {
         fs::remove_all(r / "data");
         fs::create_directory_symlink(o / "data", r / "data");
       }, true},
      {"file linked inside", [](const fs::path& r, const fs::path&) {
         fs::rename(r / "data/game.bin", r / "data/real.bin");
         fs::create_symlink("real.bin", r / "data/game.bin");
       }, true},
      {"link to a changed copy", [](const fs::path& r, const fs::path& o) {
         fs::remove(r / "data/game.bin");
         write_file(o / "data/game.bin", pattern(2 * kChunk + 1, 7));
         fs::create_symlink(o / "data/game.bin", r / "data/game.bin");
       }, false},
      // The heal replaces a link by a file of its own, so none of the
      // target's chunks carries over: every chunk is listed.
      {"link to a copy differing in one chunk", [](const fs::path& r, const fs::path& o) {
         fs::remove(r / "data/game.bin");
         std::vector<u8> bytes = pattern(2 * kChunk + 1, 1);
         bytes[kChunk] ^= 0xff;
         write_file(o / "data/game.bin", bytes);
         fs::create_symlink(o / "data/game.bin", r / "data/game.bin");
       }, false},
      {"link to a copy cut short", [](const fs::path& r, const fs::path& o) {
         fs::remove(r / "data/game.bin");
         std::vector<u8> bytes = pattern(2 * kChunk + 1, 1);
         bytes.resize(kChunk + 10);
         write_file(o / "data/game.bin", bytes);
         fs::create_symlink(o / "data/game.bin", r / "data/game.bin");
       }, false},
      {"dangling link", [](const fs::path& r, const fs::path& o) {
         fs::remove(r / "data/game.bin");
         fs::create_symlink(o / "nowhere", r / "data/game.bin");
       }, false},
      {"FIFO", [](const fs::path& r, const fs::path&) {
         fs::remove(r / "data/game.bin");
         ASSERT_EQ(::mkfifo((r / "data/game.bin").c_str(), 0644), 0);
       }, false},
      {"folder", [](const fs::path& r, const fs::path&) {
         fs::remove(r / "data/game.bin");
         fs::create_directories(r / "data/game.bin/inner");
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::remove_all(outside);
    manifest_ = {};
    add("other.bin", pattern(kChunk, 9));
    add("data/game.bin", pattern(2 * kChunk + 1, 1));
    write_file(outside / "data/game.bin", contents_[1]);
    c.place(dir_, outside);

    const auto s = scan();
    EXPECT_EQ(s.intact_files, c.intact ? 2u : 1u);
    const std::vector<u64> damaged{0, kChunk, 2 * kChunk};
    EXPECT_EQ(delta_offsets(s), c.intact ? std::vector<u64>() : damaged);
  }
  fs::remove_all(outside);
}

// A file cut short and grown back by another thread while it is hashed is a
// changing file: the scan judges it intact or not, and never crashes.
TEST_F(InstallScanTest, FileShrinkingDuringTheScanIsNotACrash) {
  const auto bytes = pattern(16 << 20, 4);
  add("game.bin", bytes);
  const fs::path path = dir_ / "game.bin";
  std::atomic<bool> done{false};
  std::thread cutter([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (u32 i = 0; !done.load(); ++i) {
      EXPECT_EQ(::ftruncate(fd, static_cast<off_t>((i * 7919u) % (1u << 20))), 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
  });
  int not_intact = 0;
  for (int i = 0; i < 20; ++i) {
    const auto s = scan();
    EXPECT_EQ(s.total_files, 1u);
    if (s.intact_files == 0) {
      ++not_intact;
      EXPECT_FALSE(s.delta_chunks.empty());
    }
  }
  done = true;
  cutter.join();
  EXPECT_GT(not_intact, 0) << "the cutter never caught the scan";
  EXPECT_EQ(scan().intact_files, 1u);
}

TEST_F(InstallScanTest, UnreadableFileIsADelta) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  add("game.bin", pattern(2 * kChunk, 1));
  fs::permissions(dir_ / "game.bin", fs::perms::none);
  const auto s = scan();
  EXPECT_EQ(delta_offsets(s), (std::vector<u64>{0, kChunk}));
}

TEST_F(InstallScanTest, ReceiptAcceptsChangedBundleFilesOnly) {
  add("Game.app/Contents/MacOS/game", pattern(3 * kChunk, 1));
  add("tools/game", pattern(3 * kChunk, 1));
  // Both files changed after install (say, signed) to the same new bytes.
  auto signed_bytes = pattern(3 * kChunk + 50, 5);
  write_file(dir_ / "Game.app/Contents/MacOS/game", signed_bytes);
  write_file(dir_ / "tools/game", signed_bytes);
  const CodesignFileEntry entry{blake3_hex(signed_bytes), signed_bytes.size()};
  const CodesignEntries receipt = {{"Game.app/Contents/MacOS/game", entry}, {"tools/game", entry}};

  auto s = scan(receipt);
  EXPECT_EQ(s.intact_files, 1u);  // the bundle file; tools/game is outside any bundle
  ASSERT_FALSE(s.delta_chunks.empty());
  for (const auto& d : s.delta_chunks) EXPECT_EQ(d.rel_path, "tools/game");

  // Same length, other hash, or same hash, other length: not accepted.
  const CodesignEntries wrong_hash = {{"Game.app/Contents/MacOS/game", {std::string(64, 'a'), entry.len}}};
  EXPECT_EQ(scan(wrong_hash).intact_files, 0u);
  const CodesignEntries wrong_len = {{"Game.app/Contents/MacOS/game", {entry.blake3_hash, entry.len + 1}}};
  EXPECT_EQ(scan(wrong_len).intact_files, 0u);
}

}  // namespace
}  // namespace talvo
