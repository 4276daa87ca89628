// BLAKE3 wrapper against the b3sum tool, on inputs around the 64-byte block
// and 1024-byte chunk boundaries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/blake3.hpp"
#include "base/hex.hpp"

// The packaged C code's dispatcher; not part of our API, checked here only.
extern "C" std::size_t blake3_simd_degree(void);

namespace talvo {
namespace {

namespace fs = std::filesystem;

// 251 is prime, so the pattern does not line up with 64-byte blocks or 1024-byte chunks.
// Neighbouring chunks differ, and a chunk read twice or out of order changes the hash.
std::vector<u8> pattern(std::size_t len) {
  std::vector<u8> out(len);
  for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<u8>(i % 251);
  return out;
}

// Runs a shell command and returns its standard output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // If the shell cannot be started the result is empty, which matches no hash, so the caller's
  // comparison fails.
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command and gives its exit status; it comes after the read loop so that
  // the command is never stuck on a full pipe.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Good for paths with spaces, but a single quote inside the path would end the quoting early.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Gives each test its own folder, named after the process id and the test, so that tests run in
// parallel do not overwrite each other's input file. The folder goes away with everything in it
// after the test.
class Blake3VsB3sum : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvo-blake3-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream closes on return, so the bytes are on file before a command reads them. Writing the
  // same name again replaces the content, which the size loop relies on.
  fs::path write(const std::string& name, std::span<const u8> bytes) {
    const fs::path p = dir_ / name;
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  fs::path dir_;
};

// Sizes sit on and beside block and chunk limits, and around powers of two of chunks, where the
// hash tree changes shape. 31745 is 31 chunks plus one byte.
constexpr std::size_t kSizes[] = {
    0,    1,    63,   64,   65,   127,  128,  129,   1023,  1024,   1025,      2047,
    2048, 2049, 3071, 3072, 3073, 4096, 4097, 8193,  16383, 16384,  16385,     31745,
    65536, 65537, 102400, 1 << 20, (1 << 20) + 1,
};

// Distinct bytes counting up from a0, so a key read in the wrong order or cut short gives a
// different hash.
const Blake3Key kKey = [] {
  Blake3Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<u8>(0xa0 + i);
  return k;
}();
constexpr std::string_view kContext = "TALVO test 2024-01-01 derive-key context";

TEST_F(Blake3VsB3sum, PlainKeyedAndDeriveKeyMatchTheTool) {
  // b3sum takes the raw key from standard input in keyed mode, hence a key file that is redirected
  // below.
  const fs::path key_file = write("key", kKey);
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const auto input = pattern(size);
    const fs::path file = write("input", input);

    EXPECT_EQ(hex_encode(blake3(input)), run("b3sum --no-names " + quoted(file)));
    EXPECT_EQ(blake3_hex(input), hex_encode(blake3(input)));
    EXPECT_EQ(hex_encode(blake3_keyed(kKey, input)),
              run("b3sum --no-names --keyed " + quoted(file) + " < " + quoted(key_file)));
    EXPECT_EQ(hex_encode(blake3_derive_key(kContext, input)),
              run("b3sum --no-names --derive-key '" + std::string(kContext) + "' " + quoted(file)));
  }
}

TEST_F(Blake3VsB3sum, ExtendedOutputMatchesTheTool) {
  const auto input = pattern(1025);
  const fs::path file = write("input", input);
  Blake3Hasher h;
  h.update(input);
  // The lengths straddle the 32-byte default and the 64-byte output block. One hasher serves them
  // all, so this also relies on finalize leaving the state alone.
  for (const std::size_t len : {1, 31, 32, 33, 63, 64, 65, 128, 1000, 1025}) {
    SCOPED_TRACE(len);
    EXPECT_EQ(hex_encode(h.finalize(len)),
              run("b3sum --no-names --length " + std::to_string(len) + " " + quoted(file)));
  }
}

// Streaming must not depend on how the input is cut: feed the same bytes in
// pieces that straddle blocks and chunks differently.
TEST(Blake3Hasher, PiecewiseUpdatesMatchOneShot) {
  // 333 bytes past 64 KiB make the input end in a partial chunk and a partial block.
  const auto input = pattern((1 << 16) + 333);
  const Blake3Hash whole = blake3(input);
  for (const std::size_t piece : {1, 7, 63, 64, 65, 1023, 1024, 1025, 4096, 40000}) {
    SCOPED_TRACE(piece);
    Blake3Hasher h;
    std::span<const u8> rest(input);
    while (!rest.empty()) {
      // The last piece may be shorter; without the min, first(n) would run past the span.
      const std::size_t n = std::min(piece, rest.size());
      h.update(rest.first(n));
      rest = rest.subspan(n);
    }
    EXPECT_EQ(h.finalize(), whole);
  }
}

TEST(Blake3Hasher, FinalizeKeepsStateAndResetKeepsMode) {
  auto h = Blake3Hasher::keyed(kKey);
  h.update(std::string_view("abc"));
  // finalize does not consume the state: a second call gives the same hash and the later update
  // carries on after "abc".
  EXPECT_EQ(h.finalize(), h.finalize());
  h.update(std::string_view("def"));
  const auto abcdef = std::string_view("abcdef");
  const std::span<const u8> bytes(reinterpret_cast<const u8*>(abcdef.data()), abcdef.size());
  EXPECT_EQ(h.finalize(), blake3_keyed(kKey, bytes));
  EXPECT_EQ(h.finalize_hex(), hex_encode(blake3_keyed(kKey, bytes)));
  h.reset();
  // After reset the hasher equals a keyed one with no input, so the key survived and only the data
  // was dropped. The same is checked for the derive-key context below.
  EXPECT_EQ(h.finalize(), blake3_keyed(kKey, {}));

  auto d = Blake3Hasher::derive_key(kContext);
  d.update(bytes);
  d.reset();
  EXPECT_EQ(d.finalize(), blake3_derive_key(kContext, {}));
}

TEST(Blake3Hasher, SeekReadsInsideTheOutputStream) {
  Blake3Hasher h;
  h.update(std::string_view("seek"));
  // 300 bytes cover the furthest read, 100 bytes from offset 200.
  const auto long_out = h.finalize(300);
  for (const std::size_t seek : {0, 1, 63, 64, 65, 200}) {
    SCOPED_TRACE(seek);
    std::vector<u8> part(100);
    h.finalize_seek(seek, part);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), long_out.begin() + static_cast<std::ptrdiff_t>(seek)));
  }
  // The first 32 bytes of any longer output are the default hash.
  EXPECT_TRUE(std::equal(long_out.begin(), long_out.begin() + 32, h.finalize().begin()));
}

// The assembly is linked and the dispatcher picks the widest the CPU offers.
TEST(Blake3Build, DispatchesToTheWidestSupportedInstructionSet) {
  __builtin_cpu_init();
  std::size_t expected = 1;
  // Tested from widest to narrowest, since a CPU with AVX-512 also reports the smaller sets. The
  // degree is the number of inputs hashed side by side: 16, 8 or 4, and 1 for portable code.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
    expected = 16;
  } else if (__builtin_cpu_supports("avx2")) {
    expected = 8;
  } else if (__builtin_cpu_supports("sse4.1") || __builtin_cpu_supports("sse2")) {
    expected = 4;
  }
  EXPECT_EQ(blake3_simd_degree(), expected);
}

}  // namespace
}  // namespace talvo
