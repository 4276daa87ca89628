// The parallel subtree split must give b3sum's digest at every tree shape:
// sizes around each power-of-two chunk count, split down to single chunks,
// with the file's bytes read and mapped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "base/hex.hpp"
#include "core/parallel_blake3.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

class ParallelBlake3 : public ScratchDir {};

// Each way bytes reach the hash. A mapping's pages are faulted in by the
// hash itself, so a cut file's SIGBUS lands inside it.
struct Way {
  FileReadMethod method;
  const char* name;
};
constexpr Way kWays[] = {
    {FileReadMethod::kRead, "read"},
    {FileReadMethod::kMap, "map"},
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(ParallelBlake3, MatchesB3sumAroundPowerOfTwoChunkCounts) {
  std::vector<std::size_t> sizes = {0, 1, 1023, 1025, 2047, 2049, 3072, 3073, 5 * 1024 + 7};
  for (int k = 1; k <= 14; ++k) {
    const std::size_t n = (std::size_t{1} << k) * kBlake3ChunkLen;
    for (const std::size_t s : {n - kBlake3ChunkLen - 1, n - 1, n, n + 1, n + kBlake3ChunkLen + 1}) sizes.push_back(s);
  }
  const auto data = pattern(sizes.back() + kBlake3ChunkLen, 7);
  std::string command = "b3sum --no-names";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const fs::path p = dir_ / ("f" + std::to_string(i));
    write_file(p, std::span<const u8>(data.data(), sizes[i]));
    command += " " + shell_quoted(p);
  }
  const auto expected = lines_of(run(command));
  ASSERT_EQ(expected.size(), sizes.size());

  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::span<const u8> input(data.data(), sizes[i]);
    for (const std::size_t serial : {std::size_t{1024}, std::size_t{4096}, std::size_t{64 * 1024}}) {
      EXPECT_EQ(hex_encode(detail::blake3_parallel(input, serial)), expected[i]) << "serial " << serial;
    }
    EXPECT_EQ(hex_encode(blake3_parallel(input)), expected[i]);
    // By path, and by descriptor with one-chunk to default subtrees per task.
    const fs::path p = dir_ / ("f" + std::to_string(i));
    EXPECT_EQ(hex_encode(blake3_file(p).value()), expected[i]);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const Way& way : kWays) {
      for (const std::size_t subtree : {std::size_t{1024}, std::size_t{8192}, kFileSubtreeBytes}) {
        const auto hash = detail::blake3_fd_prefix(fd, sizes[i], subtree, nullptr, way.method);
        ASSERT_TRUE(hash.has_value() && hash->has_value()) << way.name << ", subtree " << subtree;
        EXPECT_EQ(hex_encode(**hash), expected[i]) << way.name << ", subtree " << subtree;
      }
    }
    ::close(fd);
  }
}

// A prefix is the hash of those bytes alone; a file shorter than the length
// asked for (it shrank under the reader) has no hash, and is no error.
TEST_F(ParallelBlake3, PrefixOfAFileAndAFileThatEndsEarly) {
  const auto data = pattern(3 * kFileSubtreeBytes + 5, 3);
  const fs::path p = dir_ / "f";
  write_file(p, data);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    for (const u64 len : {u64{0}, u64{5000}, u64{kFileSubtreeBytes + 1}, u64{data.size()}}) {
      const auto hash = detail::blake3_fd_prefix(fd, len, kFileSubtreeBytes, nullptr, way.method);
      ASSERT_TRUE(hash.has_value() && hash->has_value()) << len;
      EXPECT_EQ(**hash, blake3(std::span<const u8>(data.data(), len))) << len;
    }
    for (const u64 len : {u64{data.size() + 1}, u64{kFileSubtreeBytes * 8}, u64{1} << 40}) {
      const auto hash = detail::blake3_fd_prefix(fd, len, kFileSubtreeBytes, nullptr, way.method);
      ASSERT_TRUE(hash.has_value()) << hash.error().to_string();
      EXPECT_FALSE(hash->has_value()) << len;
    }
  }
  ::close(fd);
}

// A file cut short after it was sized and opened for hashing (here by the
// stop query, which every subtree task asks before its bytes are touched) has
// no hash, also when it ends inside the page of its old end: under a mapping
// the pages past its new end raise SIGBUS, which must end in no hash, not in
// a crash, and the same descriptor hashes again once the file is whole.
TEST_F(ParallelBlake3, AFileCutShortWhileItIsHashedHasNoHash) {
  const auto data = pattern(24 * kFileSubtreeBytes + 17, 5);
  const fs::path p = dir_ / "f";
  write_file(p, data);
  const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const Way& way : kWays) {
    for (const u64 cut_to :
         {u64{0}, u64{kFileSubtreeBytes / 2}, u64{5 * kFileSubtreeBytes + 3}, u64{data.size() - 1}}) {
      SCOPED_TRACE(std::string(way.name) + ", cut to " + std::to_string(cut_to));
      // The first question cuts the file; every other waits until it is cut.
      std::once_flag once;
      const std::function<bool()> cut = [&] {
        std::call_once(once, [&] { EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(cut_to)), 0); });
        return false;
      };
      const auto hash = detail::blake3_fd_prefix(fd, data.size(), kFileSubtreeBytes, &cut, way.method);
      ASSERT_TRUE(hash.has_value()) << hash.error().to_string();
      EXPECT_FALSE(hash->has_value());
      ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
      const auto again = detail::blake3_fd_prefix(fd, data.size(), kFileSubtreeBytes, nullptr, way.method);
      ASSERT_TRUE(again.has_value() && again->has_value());
      EXPECT_EQ(**again, blake3(std::span<const u8>(data)));
    }
  }
  ::close(fd);
}

// The guard takes only the faults inside the bytes a hash is touching: a
// SIGBUS anywhere else still ends the process.
TEST_F(ParallelBlake3, ASigbusOutsideAHashStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto data = pattern(4 * kFileSubtreeBytes, 9);
  const fs::path p = dir_ / "f";
  write_file(p, data);
  const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A mapped hash installs the guard in this process first.
  ASSERT_TRUE(detail::blake3_fd_prefix(fd, data.size(), kFileSubtreeBytes, nullptr, FileReadMethod::kMap)->has_value());
  EXPECT_DEATH(
      {
        void* m = ::mmap(nullptr, data.size(), PROT_READ, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) std::_Exit(0);
        if (::ftruncate(fd, 0) != 0) std::_Exit(0);
        volatile const u8* bytes = static_cast<const u8*>(m);
        std::fprintf(stderr, "read %d\n", bytes[2 * kFileSubtreeBytes]);
        std::_Exit(0);
      },
      "");
  ::close(fd);
}

// Pages of this process mapped from files, in KiB.
long rss_file_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("RssFile:")) return std::stol(line.substr(8));
  }
  return -1;
}

// A large mapped file is let go piece by piece right behind the hash: what
// the hash holds mapped stays about one piece per thread, not the whole file.
TEST_F(ParallelBlake3, AMappedLargeFileIsLetGoBehindTheHash) {
  const auto data = pattern((std::size_t{64} << 20) + 4097, 13);
  const fs::path p = dir_ / "f";
  write_file(p, data);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const long before = rss_file_kib();
  ASSERT_GE(before, 0);
  long peak = before;
  // Asked before every leaf: one thread, so no lock.
  const std::function<bool()> watch = [&] {
    peak = std::max(peak, rss_file_kib());
    return false;
  };
  tbb::task_arena one_thread(1);
  const auto hash = one_thread.execute(
      [&] { return detail::blake3_fd_prefix(fd, data.size(), kFileSubtreeBytes, &watch, FileReadMethod::kMap); });
  ::close(fd);
  ASSERT_TRUE(hash.has_value() && hash->has_value());
  EXPECT_EQ(**hash, blake3(std::span<const u8>(data)));
  EXPECT_LT(peak - before, 32 * 1024) << "KiB mapped at most while hashing 64 MiB";
}

// The choice between reading and mapping: the median leaf of each, the
// mapping's per-file cost added to it, a mapping chosen only when it is
// clearly faster.
TEST(ReadMethodChoice, TheClearlyFasterMethodByMedianLeaf) {
  struct Case {
    const char* name;
    std::vector<u32> read, map;
    double overhead;
    FileReadMethod want;
  };
  const std::vector<u32> even(16, 400);
  std::vector<u32> map_with_outliers(16, 280);
  map_with_outliers[0] = map_with_outliers[5] = map_with_outliers[9] = 50'000;
  const Case cases[] = {
      {"a copy dearer than a fault", even, std::vector<u32>(16, 270), 0, FileReadMethod::kMap},
      {"faults five times the copy", even, std::vector<u32>(16, 2000), 0, FileReadMethod::kRead},
      {"a mapping barely faster", even, std::vector<u32>(16, 390), 0, FileReadMethod::kRead},
      {"a few slow mapped leaves", even, map_with_outliers, 0, FileReadMethod::kMap},
      {"faster leaves, dear unmapping", even, std::vector<u32>(16, 300), 150, FileReadMethod::kRead},
      {"no samples", {}, {}, 0, FileReadMethod::kRead},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::choose_read_method(c.read, c.map, c.overhead), c.want) << c.name;
  }
}

// While it times, the probe gives alternate leaves to each method, then the
// rest to the method short of samples; with both full it chooses, and a
// reset starts over.
TEST(ReadMethodChoice, TheProbeAlternatesThenChooses) {
  detail::ReadMethodProbe probe;
  EXPECT_EQ(probe.method_for_leaf(0), FileReadMethod::kRead);
  EXPECT_EQ(probe.method_for_leaf(1), FileReadMethod::kMap);
  constexpr u64 kLeaf = 256 * 1024;
  for (int i = 0; i < detail::ReadMethodProbe::kSamples; ++i) {
    EXPECT_EQ(probe.chosen(), FileReadMethod::kAuto);
    probe.record_leaf(FileReadMethod::kRead, kLeaf, 100'000);
  }
  EXPECT_EQ(probe.method_for_leaf(0), FileReadMethod::kMap) << "read has its samples";
  // Tail leaves too short to time count for nothing.
  probe.record_leaf(FileReadMethod::kMap, 1024, 1);
  for (int i = 0; i + 1 < detail::ReadMethodProbe::kSamples; ++i) probe.record_leaf(FileReadMethod::kMap, kLeaf, 500'000);
  EXPECT_EQ(probe.chosen(), FileReadMethod::kAuto);
  probe.record_leaf(FileReadMethod::kMap, kLeaf, 500'000);
  EXPECT_EQ(probe.chosen(), FileReadMethod::kRead);
  EXPECT_NE(probe.chosen_at_ns(), 0u);

  probe.reset();
  EXPECT_EQ(probe.chosen(), FileReadMethod::kAuto);
  for (int i = 0; i < detail::ReadMethodProbe::kSamples; ++i) {
    probe.record_leaf(FileReadMethod::kRead, kLeaf, 100'000);
    probe.record_leaf(FileReadMethod::kMap, kLeaf, 60'000);
  }
  EXPECT_EQ(probe.chosen(), FileReadMethod::kMap);
  // Unmapping that costs more than the faults saved turns it round.
  probe.reset();
  probe.record_map_overhead(kLeaf, 60'000);
  for (int i = 0; i < detail::ReadMethodProbe::kSamples; ++i) {
    probe.record_leaf(FileReadMethod::kRead, kLeaf, 100'000);
    probe.record_leaf(FileReadMethod::kMap, kLeaf, 60'000);
  }
  EXPECT_EQ(probe.chosen(), FileReadMethod::kRead);
}

// Left to itself the hash times both methods on the first large file and
// settles on one, giving b3sum's digest throughout.
TEST_F(ParallelBlake3, UnforcedTheFirstLargeFileSettlesTheMethod) {
  set_file_read_method(FileReadMethod::kAuto);
  detail::reset_read_method_probe();
  EXPECT_EQ(file_read_method_in_use(), FileReadMethod::kAuto);
  const auto data = pattern(2 * detail::ReadMethodProbe::kSamples * kFileSubtreeBytes + 4096, 11);
  const fs::path p = dir_ / "f";
  write_file(p, data);
  const std::string expected = run("b3sum --no-names " + shell_quoted(p));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(hex_encode(blake3_file(p).value()), expected) << round;
    const FileReadMethod in_use = file_read_method_in_use();
    EXPECT_TRUE(in_use == FileReadMethod::kRead || in_use == FileReadMethod::kMap) << round;
  }
  // A forced method is what is in use.
  for (const FileReadMethod forced : {FileReadMethod::kRead, FileReadMethod::kMap}) {
    set_file_read_method(forced);
    EXPECT_EQ(file_read_method_in_use(), forced);
    EXPECT_EQ(hex_encode(blake3_file(p).value()), expected);
  }
  set_file_read_method(FileReadMethod::kAuto);
}

TEST_F(ParallelBlake3, FileErrorsCarryTheSystemMessage) {
  EXPECT_EQ(blake3_file(dir_ / "missing").error().to_string(), "No such file or directory");
  EXPECT_EQ(blake3_file(dir_).error().to_string(), "Is a directory");
}

}  // namespace
}  // namespace talvo
