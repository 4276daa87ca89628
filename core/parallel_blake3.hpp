#pragma once
// BLAKE3 of large inputs with the hash tree split over the oneTBB pool, and
// whole-file hashing (memory-mapped from 16 KiB up). The packaged C code has
// no multithreaded API, so subtrees are built on its compression primitives;
// the digest is the standard one.
#include <filesystem>
#include <span>

#include "base/blake3.hpp"
#include "base/error.hpp"

namespace talvo {

inline constexpr std::size_t kMapThreshold = 16 * 1024;
inline constexpr std::size_t kFileReadBlock = 64 * 1024;

Blake3Hash blake3_parallel(std::span<const u8> data);

// Whole file by path; errors carry the operating system's message.
Result<Blake3Hash> blake3_file(const std::filesystem::path& path);
// The same over an open file descriptor, from offset 0 (the file position is
// left alone).
Result<Blake3Hash> blake3_fd(int fd);

namespace detail {
// Subtrees of at most `serial_bytes` are hashed on one thread; tests make it
// one chunk to exercise every split.
Blake3Hash blake3_parallel(std::span<const u8> data, std::size_t serial_bytes);
}  // namespace detail

}  // namespace talvo
