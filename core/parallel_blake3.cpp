#include "core/parallel_blake3.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <tbb/parallel_invoke.h>

// Primitives of the packaged C code (blake3_impl.h, which is not C++-clean).
extern "C" {
void blake3_compress_in_place(uint32_t cv[8], const uint8_t block[BLAKE3_BLOCK_LEN], uint8_t block_len,
                              uint64_t counter, uint8_t flags);
void blake3_hash_many(const uint8_t* const* inputs, size_t num_inputs, size_t blocks, const uint32_t key[8],
                      uint64_t counter, bool increment_counter, uint8_t flags, uint8_t flags_start,
                      uint8_t flags_end, uint8_t* out);
}

namespace talvo {
namespace {

constexpr u8 kChunkStart = 1 << 0;
constexpr u8 kChunkEnd = 1 << 1;
constexpr u8 kParent = 1 << 2;
constexpr u8 kRoot = 1 << 3;

constexpr u32 kIv[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                        0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// Below this a subtree is not split further: a task then hashes at least
// this many bytes, enough to amortise scheduling.
constexpr std::size_t kDefaultSerialBytes = 64 * 1024;

using Cv = std::array<u8, 32>;

void store_words(const u32 words[8], u8* out) {
  for (int i = 0; i < 8; ++i) {
    out[4 * i + 0] = static_cast<u8>(words[i]);
    out[4 * i + 1] = static_cast<u8>(words[i] >> 8);
    out[4 * i + 2] = static_cast<u8>(words[i] >> 16);
    out[4 * i + 3] = static_cast<u8>(words[i] >> 24);
  }
}

// Chaining value of one chunk (1 to 1024 bytes), not the root.
void chunk_cv(const u8* in, std::size_t len, u64 counter, u8* out) {
  u32 cv[8];
  std::memcpy(cv, kIv, sizeof cv);
  const std::size_t blocks = (len + kBlake3BlockLen - 1) / kBlake3BlockLen;
  for (std::size_t b = 0; b < blocks; ++b) {
    u8 block[kBlake3BlockLen] = {};
    const std::size_t n = std::min(kBlake3BlockLen, len - b * kBlake3BlockLen);
    std::memcpy(block, in + b * kBlake3BlockLen, n);
    u8 flags = 0;
    if (b == 0) flags |= kChunkStart;
    if (b + 1 == blocks) flags |= kChunkEnd;
    blake3_compress_in_place(cv, block, static_cast<u8>(n), counter, flags);
  }
  store_words(cv, out);
}

void parent_cv(const u8* left, const u8* right, u8 extra_flags, u8* out) {
  u8 block[kBlake3BlockLen];
  std::memcpy(block, left, 32);
  std::memcpy(block + 32, right, 32);
  u32 cv[8];
  std::memcpy(cv, kIv, sizeof cv);
  blake3_compress_in_place(cv, block, kBlake3BlockLen, 0, kParent | extra_flags);
  store_words(cv, out);
}

// Bytes in the left subtree of a tree over `len` bytes (len > one chunk):
// the largest power-of-two number of whole chunks that leaves at least one
// byte for the right.
std::size_t left_len(std::size_t len) {
  const u64 full_chunks = (len - 1) / kBlake3ChunkLen;
  return static_cast<std::size_t>(std::bit_floor(full_chunks)) * kBlake3ChunkLen;
}

// One thread: every chunk's value through the SIMD many-input primitive,
// then pairwise parent merging, which yields the same left-complete tree.
void serial_subtree_cv(const u8* in, std::size_t len, u64 counter, u8* out) {
  const std::size_t full = len / kBlake3ChunkLen;
  const std::size_t tail = len % kBlake3ChunkLen;
  const std::size_t count = full + (tail ? 1 : 0);
  std::vector<u8> cvs(count * 32);
  std::vector<const u8*> inputs(full);
  for (std::size_t i = 0; i < full; ++i) inputs[i] = in + i * kBlake3ChunkLen;
  blake3_hash_many(inputs.data(), full, kBlake3ChunkLen / kBlake3BlockLen, kIv, counter, true, 0, kChunkStart,
                   kChunkEnd, cvs.data());
  if (tail) chunk_cv(in + full * kBlake3ChunkLen, tail, counter + full, cvs.data() + full * 32);

  std::vector<u8> next(((count + 1) / 2) * 32);
  std::size_t n = count;
  while (n > 1) {
    const std::size_t pairs = n / 2;
    inputs.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i) inputs[i] = cvs.data() + i * 64;
    blake3_hash_many(inputs.data(), pairs, 1, kIv, 0, false, kParent, 0, 0, next.data());
    if (n % 2) std::memcpy(next.data() + pairs * 32, cvs.data() + (n - 1) * 32, 32);
    n = pairs + n % 2;
    std::swap(cvs, next);
  }
  std::memcpy(out, cvs.data(), 32);
}

void subtree_cv(const u8* in, std::size_t len, u64 counter, std::size_t serial_bytes, u8* out) {
  if (len <= kBlake3ChunkLen) {
    chunk_cv(in, len, counter, out);
    return;
  }
  if (len <= serial_bytes) {
    serial_subtree_cv(in, len, counter, out);
    return;
  }
  const std::size_t left = left_len(len);
  Cv l, r;
  tbb::parallel_invoke([&] { subtree_cv(in, left, counter, serial_bytes, l.data()); },
                       [&] {
                         subtree_cv(in + left, len - left, counter + left / kBlake3ChunkLen, serial_bytes,
                                    r.data());
                       });
  parent_cv(l.data(), r.data(), 0, out);
}

std::unexpected<Error> os_error(int err) { return make_error(std::system_category().message(err)); }

Result<Blake3Hash> hash_by_reading(int fd) {
  std::vector<u8> buf(kFileReadBlock);
  Blake3Hasher hasher;
  off_t offset = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    hasher.update(std::span<const u8>(buf.data(), static_cast<std::size_t>(n)));
    offset += n;
  }
  return hasher.finalize();
}

}  // namespace

namespace detail {

Blake3Hash blake3_parallel(std::span<const u8> data, std::size_t serial_bytes) {
  // A single chunk is its own root: the plain hasher handles it.
  if (data.size() <= kBlake3ChunkLen) return blake3(data);
  serial_bytes = std::max(serial_bytes, kBlake3ChunkLen);
  const std::size_t left = left_len(data.size());
  Cv l, r;
  tbb::parallel_invoke([&] { subtree_cv(data.data(), left, 0, serial_bytes, l.data()); },
                       [&] {
                         subtree_cv(data.data() + left, data.size() - left, left / kBlake3ChunkLen, serial_bytes,
                                    r.data());
                       });
  Blake3Hash out;
  parent_cv(l.data(), r.data(), kRoot, out.data());
  return out;
}

}  // namespace detail

Blake3Hash blake3_parallel(std::span<const u8> data) {
  return detail::blake3_parallel(data, kDefaultSerialBytes);
}

Result<Blake3Hash> blake3_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error(errno);
  const auto size = static_cast<std::size_t>(st.st_size);
  if (!S_ISREG(st.st_mode) || size < kMapThreshold) return hash_by_reading(fd);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return hash_by_reading(fd);
  const Blake3Hash hash = blake3_parallel(std::span<const u8>(static_cast<const u8*>(map), size));
  ::munmap(map, size);
  return hash;
}

Result<Blake3Hash> blake3_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  auto hash = blake3_fd(fd);
  ::close(fd);
  return hash;
}

}  // namespace talvo
