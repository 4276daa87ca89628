#include "core/parallel_blake3.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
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

// Per-thread scratch of the one-thread subtree hash, kept between calls so a
// scan takes its memory once per thread, not once per subtree.
struct SerialScratch {
  std::vector<u8> cvs, next;
  std::vector<const u8*> inputs;
};

// One thread: every chunk's value through the SIMD many-input primitive,
// then pairwise parent merging, which yields the same left-complete tree.
void serial_subtree_cv(const u8* in, std::size_t len, u64 counter, u8* out) {
  thread_local SerialScratch scratch;
  auto& [cvs, next, inputs] = scratch;
  const std::size_t full = len / kBlake3ChunkLen;
  const std::size_t tail = len % kBlake3ChunkLen;
  const std::size_t count = full + (tail ? 1 : 0);
  if (cvs.size() < count * 32) cvs.resize(count * 32);
  if (next.size() < ((count + 1) / 2) * 32) next.resize(((count + 1) / 2) * 32);
  inputs.resize(full);
  for (std::size_t i = 0; i < full; ++i) inputs[i] = in + i * kBlake3ChunkLen;
  blake3_hash_many(inputs.data(), full, kBlake3ChunkLen / kBlake3BlockLen, kIv, counter, true, 0, kChunkStart,
                   kChunkEnd, cvs.data());
  if (tail) chunk_cv(in + full * kBlake3ChunkLen, tail, counter + full, cvs.data() + full * 32);

  u8* cur = cvs.data();
  u8* nxt = next.data();
  std::size_t n = count;
  while (n > 1) {
    const std::size_t pairs = n / 2;
    inputs.resize(pairs);
    for (std::size_t i = 0; i < pairs; ++i) inputs[i] = cur + i * 64;
    blake3_hash_many(inputs.data(), pairs, 1, kIv, 0, false, kParent, 0, 0, nxt);
    if (n % 2) std::memcpy(nxt + pairs * 32, cur + (n - 1) * 32, 32);
    n = pairs + n % 2;
    std::swap(cur, nxt);
  }
  std::memcpy(out, cur, 32);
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


// The file ended before the bytes asked for.
constexpr int kShrank = -1;
// The caller's stop query answered true.
constexpr int kStopped = -2;

// Reads exactly `len` bytes at `offset`: 0, kShrank, or the errno of a failed
// read. Interrupted reads are retried.
int read_fully(int fd, u8* buf, std::size_t len, u64 offset) {
  std::size_t done = 0;
  while (done < len) {
    const u64 at = offset + done;
    if (at > static_cast<u64>(std::numeric_limits<off_t>::max())) return EOVERFLOW;
    const ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return kShrank;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// This thread's read buffer. A subtree task reads and hashes without
// yielding to the pool, so one buffer per thread is never shared.
u8* read_buffer(std::size_t len) {
  thread_local std::unique_ptr<u8[]> buf;
  thread_local std::size_t capacity = 0;
  if (capacity < len) {
    buf = std::make_unique_for_overwrite<u8[]>(len);
    capacity = len;
  }
  return buf.get();
}

struct FileTree {
  int fd;
  std::size_t subtree_bytes;
  const std::function<bool()>* stop = nullptr;
  std::atomic<int> failure{0};  // the first errno, kShrank or kStopped; later tasks skip their reads
};

void file_subtree_cv(FileTree& tree, u64 offset, u64 len, u8* out) {
  if (tree.failure.load(std::memory_order_relaxed) != 0) return;
  if (len <= tree.subtree_bytes) {
    if (tree.stop && (*tree.stop)()) {
      int none = 0;
      tree.failure.compare_exchange_strong(none, kStopped, std::memory_order_relaxed);
      return;
    }
    u8* buf = read_buffer(tree.subtree_bytes);
    if (const int rc = read_fully(tree.fd, buf, len, offset); rc != 0) {
      int none = 0;
      tree.failure.compare_exchange_strong(none, rc, std::memory_order_relaxed);
      return;
    }
    const u64 counter = offset / kBlake3ChunkLen;
    if (len <= kBlake3ChunkLen) {
      chunk_cv(buf, len, counter, out);
    } else {
      serial_subtree_cv(buf, len, counter, out);
    }
    return;
  }
  const u64 left = left_len(len);
  Cv l, r;
  tbb::parallel_invoke([&] { file_subtree_cv(tree, offset, left, l.data()); },
                       [&] { file_subtree_cv(tree, offset + left, len - left, r.data()); });
  parent_cv(l.data(), r.data(), 0, out);
}

// Streams to the end of whatever is there: for files that are not regular
// or that changed size under a sized read.
Result<Blake3Hash> hash_to_end(int fd) {
  constexpr std::size_t kStep = 64 * 1024;
  u8* buf = read_buffer(kStep);
  Blake3Hasher hasher;
  off_t offset = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf, kStep, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (n == 0) break;
    hasher.update(std::span<const u8>(buf, static_cast<std::size_t>(n)));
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

Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, std::size_t subtree_bytes,
                                                   const std::function<bool()>* stop) {
  // A file that fits one subtree is read and hashed by this thread alone.
  if (len <= subtree_bytes) {
    u8* buf = read_buffer(subtree_bytes);
    const int rc = read_fully(fd, buf, static_cast<std::size_t>(len), 0);
    if (rc == kShrank) return std::nullopt;
    if (rc != 0) return std::unexpected(errno_error(rc));
    return blake3(std::span<const u8>(buf, static_cast<std::size_t>(len)));
  }
  // Every split falls on a multiple of the subtree size (a power of two
  // chunks), so each task reads one aligned subtree.
  FileTree tree{fd, subtree_bytes, stop};
  const u64 left = left_len(len);
  Cv l, r;
  tbb::parallel_invoke([&] { file_subtree_cv(tree, 0, left, l.data()); },
                       [&] { file_subtree_cv(tree, left, len - left, r.data()); });
  if (const int rc = tree.failure.load(); rc == kShrank) {
    return std::nullopt;
  } else if (rc == kStopped) {
    return make_error(std::string(kHashStopped));
  } else if (rc != 0) {
    return std::unexpected(errno_error(rc));
  }
  Blake3Hash out;
  parent_cv(l.data(), r.data(), kRoot, out.data());
  return out;
}

}  // namespace detail

Blake3Hash blake3_parallel(std::span<const u8> data) {
  return detail::blake3_parallel(data, kDefaultSerialBytes);
}

Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len) {
  return detail::blake3_fd_prefix(fd, len, kFileSubtreeBytes);
}

Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, const std::function<bool()>& stop) {
  return detail::blake3_fd_prefix(fd, len, kFileSubtreeBytes, stop ? &stop : nullptr);
}

Result<Blake3Hash> blake3_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return hash_to_end(fd);
  auto hash = TRY(blake3_fd_prefix(fd, static_cast<u64>(st.st_size)));
  if (hash) return *hash;
  return hash_to_end(fd);
}

Result<Blake3Hash> blake3_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error(errno));
  auto hash = blake3_fd(fd);
  ::close(fd);
  return hash;
}

}  // namespace talvo
