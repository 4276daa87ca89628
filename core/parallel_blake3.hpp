#pragma once
// BLAKE3 of large inputs with the hash tree split over the oneTBB pool, and
// whole-file hashing by positioned reads into per-thread buffers. The
// packaged C code has no multithreaded API, so subtrees are built on its
// compression primitives; the digest is the standard one.
//
// Files are read, never memory-mapped: a mapped file that shrinks under the
// reader raises SIGBUS, and a mapping's page faults can cost more than
// copying the pages out of the cache.
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "base/blake3.hpp"
#include "base/error.hpp"

namespace talvo {

// One pool task reads and hashes one aligned subtree of this many bytes (a
// power of two chunks): small enough to stay in the core's cache between the
// copy and the hash, large enough to amortise the read and the scheduling.
inline constexpr std::size_t kFileSubtreeBytes = 256 * 1024;

Blake3Hash blake3_parallel(std::span<const u8> data);

// The first `len` bytes of an open file (positioned reads; the file position
// is left alone). nullopt when the file ends before `len` bytes: it shrank
// while it was read, so it cannot match anything measured at that length.
// Errors carry the operating system's message.
Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len);
// The same, asking `stop` before each subtree's read: once it answers true
// no further bytes are read and the hash fails with kHashStopped.
inline constexpr std::string_view kHashStopped = "hashing stopped";
Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, const std::function<bool()>& stop);

// The whole file as fstat sizes it; a file that shrinks while it is read is
// an error.
Result<Blake3Hash> blake3_fd(int fd);
Result<Blake3Hash> blake3_file(const std::filesystem::path& path);

namespace detail {
// Subtrees of at most `serial_bytes` are hashed on one thread; tests make it
// one chunk to exercise every split.
Blake3Hash blake3_parallel(std::span<const u8> data, std::size_t serial_bytes);
Result<std::optional<Blake3Hash>> blake3_fd_prefix(int fd, u64 len, std::size_t subtree_bytes,
                                                   const std::function<bool()>* stop = nullptr);
}  // namespace detail

}  // namespace talvo
