// The parallel subtree split must give b3sum's digest at every tree shape:
// sizes around each power-of-two chunk count, split down to single chunks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <sstream>

#include "base/hex.hpp"
#include "core/parallel_blake3.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

class ParallelBlake3 : public ScratchDir {};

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
    for (const std::size_t subtree : {std::size_t{1024}, std::size_t{8192}, kFileSubtreeBytes}) {
      const auto hash = detail::blake3_fd_prefix(fd, sizes[i], subtree);
      ASSERT_TRUE(hash.has_value() && hash->has_value()) << "subtree " << subtree;
      EXPECT_EQ(hex_encode(**hash), expected[i]) << "subtree " << subtree;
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
  for (const u64 len : {u64{0}, u64{5000}, u64{kFileSubtreeBytes + 1}, u64{data.size()}}) {
    const auto hash = blake3_fd_prefix(fd, len);
    ASSERT_TRUE(hash.has_value() && hash->has_value()) << len;
    EXPECT_EQ(**hash, blake3(std::span<const u8>(data.data(), len))) << len;
  }
  for (const u64 len : {u64{data.size() + 1}, u64{kFileSubtreeBytes * 8}, u64{1} << 40}) {
    const auto hash = blake3_fd_prefix(fd, len);
    ASSERT_TRUE(hash.has_value()) << hash.error().to_string();
    EXPECT_FALSE(hash->has_value()) << len;
  }
  ::close(fd);
}

// A file cut short after it was sized and opened for hashing (here by the
// stop query, which every subtree task asks before its bytes are touched) has
// no hash, also when it ends inside the page of its old end: the pages past
// its new end are no crash, and the same descriptor
// hashes again once the file is whole.
TEST_F(ParallelBlake3, AFileCutShortWhileItIsHashedHasNoHash) {
  const auto data = pattern(24 * kFileSubtreeBytes + 17, 5);
  const fs::path p = dir_ / "f";
  write_file(p, data);
  const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const u64 cut_to : {u64{0}, u64{kFileSubtreeBytes / 2}, u64{5 * kFileSubtreeBytes + 3}, u64{data.size() - 1}}) {
    SCOPED_TRACE(cut_to);
    // The first question cuts the file; every other waits until it is cut.
    std::once_flag once;
    const std::function<bool()> cut = [&] {
      std::call_once(once, [&] { EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(cut_to)), 0); });
      return false;
    };
    const auto hash = blake3_fd_prefix(fd, data.size(), cut);
    ASSERT_TRUE(hash.has_value()) << hash.error().to_string();
    EXPECT_FALSE(hash->has_value());
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
    const auto again = blake3_fd_prefix(fd, data.size());
    ASSERT_TRUE(again.has_value() && again->has_value());
    EXPECT_EQ(**again, blake3(std::span<const u8>(data)));
  }
  ::close(fd);
}

TEST_F(ParallelBlake3, FileErrorsCarryTheSystemMessage) {
  EXPECT_EQ(blake3_file(dir_ / "missing").error().to_string(), "No such file or directory");
  EXPECT_EQ(blake3_file(dir_).error().to_string(), "Is a directory");
}

}  // namespace
}  // namespace talvo
