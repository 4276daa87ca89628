// The parallel subtree split must give b3sum's digest at every tree shape:
// sizes around each power-of-two chunk count, split down to single chunks.
#include <gtest/gtest.h>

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
    // By path: read in blocks below 16 KiB, memory-mapped from there up.
    EXPECT_EQ(hex_encode(blake3_file(dir_ / ("f" + std::to_string(i))).value()), expected[i]);
  }
}

TEST_F(ParallelBlake3, FileErrorsCarryTheSystemMessage) {
  EXPECT_EQ(blake3_file(dir_ / "missing").error().to_string(), "No such file or directory");
  EXPECT_EQ(blake3_file(dir_).error().to_string(), "Is a directory");
}

}  // namespace
}  // namespace talvo
