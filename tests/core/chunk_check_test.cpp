// Chunk and client-executable checks against fixtures made by the zstd tool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "core/chunk_check.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

// The cast through unsigned char matters because toupper is undefined for negative values other
// than EOF, which a plain signed char can hold. Applied to a hex hash, it gives the same digest in
// another spelling.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fixtures come from the real command-line tool, run through the shell inside the scratch folder,
// so these tests need `zstd` to be installed.
class ChunkCheck : public ScratchDir {
 protected:
  // zstd's own compression of `bytes`.
  std::vector<u8> zstd(std::span<const u8> bytes, const std::string& name = "in") {
    // Calls that use the same name overwrite the same two files. That does no harm, because the
    // compressed bytes are read into memory before the function returns.
    const fs::path in = dir_ / name;
    write_file(in, bytes);
    run("zstd -q -f -c " + shell_quoted(in) + " > " + shell_quoted(in.string() + ".zst"));
    return read_file(in.string() + ".zst");
  }
  // A success turns into the word "success", so a check that expected a failure prints a readable
  // mismatch instead of asking a good result for its error.
  template <class T>
  static std::string error_of(const Result<T>& r) {
    return r ? std::string("success") : r.error().to_string();
  }
};

TEST_F(ChunkCheck, GoodChunksDecode) {
  const auto data = pattern(200 * 1024 + 3, 1);
  // The length is 204803 bytes, more than the 128 KiB a single zstd block can hold, so the decoder
  // has to join several blocks.
  auto good = verify_update_chunk(zstd(data), blake3_hex(data), data.size());
  ASSERT_TRUE(good.has_value()) << good.error().to_string();
  EXPECT_EQ(*good, data);

  // Two frames one after the other decode as one stream.
  const auto a = pattern(5000, 2), b = pattern(7000, 3);
  auto both = zstd(a, "a");
  const auto second = zstd(b, "b");
  both.insert(both.end(), second.begin(), second.end());
  std::vector<u8> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  // Hash and length cover both parts, 5000 + 7000 = 12000 bytes. A decoder that stopped at the end
  // of the first frame would deliver only 5000.
  auto multi = verify_update_chunk(both, blake3_hex(joined), joined.size());
  ASSERT_TRUE(multi.has_value()) << multi.error().to_string();
  EXPECT_EQ(*multi, joined);

  // An empty chunk in a valid empty frame.
  auto empty = verify_update_chunk(zstd({}), blake3_hex({}), 0);
  ASSERT_TRUE(empty.has_value()) << empty.error().to_string();
  EXPECT_TRUE(empty->empty());
}

// Each call breaks one thing and leaves the other arguments right where it can, so the message
// shows which check answered: decoding first, then length, then hash.
TEST_F(ChunkCheck, FailuresInCheckOrder) {
  const auto data = pattern(50000, 4);
  const auto z = zstd(data);
  const std::string hash = blake3_hex(data);
  auto truncated = z;
  // The tool ends a frame with a four-byte checksum by default, so cutting seven bytes also takes
  // some of the data before it.
  truncated.resize(z.size() - 7);
  auto corrupt = z;
  // XOR with 0xff flips every bit, so both bytes are certain to change whatever they held.
  corrupt[z.size() / 2] ^= 0xff;
  corrupt[z.size() / 2 + 1] ^= 0xff;
  std::vector<u8> not_zstd(100, 'x');

  EXPECT_EQ(error_of(verify_update_chunk(truncated, hash, data.size())), "zstd decompression failed: incomplete frame");
  EXPECT_EQ(error_of(verify_update_chunk({}, blake3_hex({}), 0)), "zstd decompression failed: incomplete frame");
  EXPECT_EQ(error_of(verify_update_chunk(not_zstd, hash, data.size())),
            "zstd decompression failed: Unknown frame descriptor");
  // Only the prefix is compared, because the detail zstd reports depends on what the damaged bytes
  // happen to encode.
  EXPECT_TRUE(error_of(verify_update_chunk(corrupt, hash, data.size())).starts_with("zstd decompression failed: "));
  EXPECT_EQ(error_of(verify_update_chunk(z, hash, data.size() - 1)), "Chunk size mismatch: expected 49999, got 50000");
  EXPECT_EQ(error_of(verify_update_chunk(z, hash, data.size() + 1)), "Chunk size mismatch: expected 50001, got 50000");
  // The chunk check compares the hash text exactly, so an upper-case spelling of the right digest
  // is refused. The launcher check further down accepts it.
  EXPECT_EQ(error_of(verify_update_chunk(z, upper(hash), data.size())),
            "SECURITY ALERT: Chunk BLAKE3 mismatch! Expected " + upper(hash) + ", got " + hash);
  // The byte past the largest length does not exist: the length still
  // compares, it does not wrap to nothing.
  EXPECT_EQ(error_of(verify_update_chunk(z, hash, std::numeric_limits<u64>::max())),
            "Chunk size mismatch: expected 18446744073709551615, got 50000");
}

// A worker decodes chunk after chunk into the one buffer it keeps; a longer
// chunk grows it, a shorter or failed one leaves nothing stale behind.
TEST_F(ChunkCheck, CallerBufferIsReusedAcrossChunks) {
  const auto big = pattern(300000, 6), small = pattern(1000, 7);
  const auto z_big = zstd(big, "big"), z_small = zstd(small, "small");
  ChunkBuffer buf;
  // The second round starts with a buffer that has already grown to 300000 bytes and then seen a
  // failure, so the 1000-byte chunk must show its own length and not the old one.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(verify_update_chunk(z_small, blake3_hex(small), small.size(), buf).has_value());
    EXPECT_TRUE(std::ranges::equal(buf.bytes(), small));
    ASSERT_TRUE(verify_update_chunk(z_big, blake3_hex(big), big.size(), buf).has_value());
    EXPECT_TRUE(std::ranges::equal(buf.bytes(), big));
    EXPECT_EQ(error_of(verify_update_chunk(z_small, blake3_hex(small), small.size() + 1, buf)),
              "Chunk size mismatch: expected 1001, got 1000");
    // The 1000 bytes did decode, but the length check failed, so the caller must not be able to
    // see them.
    EXPECT_TRUE(buf.bytes().empty());
  }
  auto truncated = z_big;
  truncated.resize(truncated.size() - 7);
  EXPECT_EQ(error_of(verify_update_chunk(truncated, blake3_hex(big), big.size(), buf)),
            "zstd decompression failed: incomplete frame");
  EXPECT_TRUE(buf.bytes().empty());
}

// A small download that expands without end stops one byte past the
// expected length instead of filling memory.
TEST_F(ChunkCheck, OverLongStreamStopsOneBytePastTheExpectedLength) {
  const std::vector<u8> zeros(64 << 20, 0);
  const auto bomb = zstd(zeros);
  // This guards the fixture itself: 64 MiB of zeros must shrink below 64 KiB, a ratio above 1024,
  // or the test would not show a small download expanding.
  ASSERT_LT(bomb.size(), 64u * 1024);
  // The 1001 is the point where decoding stopped, 1000 + 1, and not the real length of 67108864.
  // The hash passed in plays no part, since the length is judged first.
  EXPECT_EQ(error_of(verify_update_chunk(bomb, blake3_hex({}), 1000)), "Chunk size mismatch: expected 1000, got 1001");
}

TEST_F(ChunkCheck, LauncherBinaryIsWrittenOnlyWhenItMatches) {
  const auto exe = pattern(300000, 5);
  const auto z = zstd(exe);
  const std::string hash = blake3_hex(exe);
  const fs::path staging = dir_ / "talvo.new";
  // A file already stands at the staging path, so the successful call must replace its content
  // completely.
  write_file(staging, bytes_of("old staging file"));

  // The client check ignores the case of the hash.
  ASSERT_TRUE(verify_launcher_binary(z, exe.size(), upper(hash), staging).has_value());
  EXPECT_EQ(read_file(staging), exe);
  struct stat st {};
  ASSERT_EQ(::stat(staging.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  // Removing the good file lets the check after the failing calls prove that none of them left a
  // staging file behind.
  fs::remove(staging);
  auto truncated = z;
  truncated.resize(z.size() / 2);
  // A listed size of zero is refused as a manifest error even though the compressed data is good.
  EXPECT_EQ(error_of(verify_launcher_binary(z, 0, hash, staging)), "Invalid launcher manifest: uncompressed_size is 0");
  EXPECT_EQ(error_of(verify_launcher_binary(truncated, exe.size(), hash, staging)),
            "zstd decompression of launcher binary failed: incomplete frame");
  // Decoding stops one byte past the listed size, so 300000 - 10 gives an expected 299990 and a
  // reported 299991. In the next case the stream ends by itself, and its true length of 300000 is
  // reported.
  EXPECT_EQ(error_of(verify_launcher_binary(z, exe.size() - 10, hash, staging)),
            "SECURITY ALERT: Launcher uncompressed size mismatch (expected 299990, got 299991)");
  EXPECT_EQ(error_of(verify_launcher_binary(z, exe.size() + 1, hash, staging)),
            "SECURITY ALERT: Launcher uncompressed size mismatch (expected 300001, got 300000)");
  const std::string other(64, 'e');
  // The expected hash is quoted as it was given, leading space included, which is why the message
  // has two spaces after "Expected".
  EXPECT_EQ(error_of(verify_launcher_binary(z, exe.size(), " " + other, staging)),
            "SECURITY ALERT: Launcher BLAKE3 mismatch! Expected  " + other + ", got " + hash);
  EXPECT_FALSE(fs::exists(staging));

  // Binary, size and hash are all right here, so the only possible failure is creating the file.
  // The missing parent folder is reported and not created.
  const fs::path nowhere = dir_ / "no-such-folder" / "talvo.new";
  EXPECT_EQ(error_of(verify_launcher_binary(z, exe.size(), hash, nowhere)),
            "Failed to create staging executable " + nowhere.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(nowhere));
}

// The staging file is this process's own: made fresh, never through a link
// left in its place, and readable by its owner only.
TEST_F(ChunkCheck, LauncherStagingFileIsFreshAndOwnerOnly) {
  const auto exe = pattern(4096, 9);
  const auto z = zstd(exe);
  const fs::path staging = dir_ / "talvo.new";
  const fs::path target = dir_ / "elsewhere";
  const std::string untouched = "not to be touched";
  write_file(target, bytes_of(untouched));
  fs::create_symlink(target, staging);

  // Had the write followed the link, the binary would have landed in `target`. The three checks
  // below show that the link itself was replaced and the file it pointed to kept its bytes.
  ASSERT_TRUE(verify_launcher_binary(z, exe.size(), blake3_hex(exe), staging).has_value());
  EXPECT_FALSE(fs::is_symlink(staging));
  EXPECT_EQ(read_file(staging), exe);
  EXPECT_EQ(read_file(target), std::vector<u8>(untouched.begin(), untouched.end()));
  struct stat st {};
  ASSERT_EQ(::stat(staging.c_str(), &st), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so equality with
  // 0700 rules those out along with any group or other access.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace talvo
