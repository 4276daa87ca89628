#include "core/chunk_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/blake3.hpp"
#include "base/file_io.hpp"
#include "base/hex.hpp"
#include "core/launcher_binary.hpp"
#include "core/parallel_blake3.hpp"

namespace talvo {
namespace {

constexpr std::size_t kChunkReadStep = 8 * 1024;
// The most a chunk check sets aside up front: a wrong length must not claim
// more memory than a chunk could sensibly hold. Longer chunks decode by
// streaming into a growing buffer.
constexpr u64 kChunkReserveCap = 64 << 20;
constexpr std::string_view kIncompleteFrame = "incomplete frame";

struct DStreamFree {
  void operator()(ZSTD_DStream* d) const { ZSTD_freeDStream(d); }
};
using DStream = std::unique_ptr<ZSTD_DStream, DStreamFree>;

Result<DStream> make_decoder() {
  DStream d(ZSTD_createDStream());
  if (!d) return make_error("failed to allocate the decompression context");
  const std::size_t rc = ZSTD_initDStream(d.get());
  if (ZSTD_isError(rc)) return make_error(ZSTD_getErrorName(rc));
  return d;
}

// Decodes every frame of `in` into `out`, `step` bytes of output at a time,
// stopping once `limit` bytes are out (the caller then knows the stream is
// too long). Fails on corrupt input or input that ends inside a frame; an
// input without any frame counts as ending inside one.
Result<void> decode_all(ZSTD_DStream* d, std::span<const u8> in, std::vector<u8>& out, std::size_t step,
                        u64 limit) {
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  std::size_t last = 1;  // a frame is open until the decoder says otherwise
  while (out.size() < limit) {
    if (input.pos == input.size && last == 0) return {};
    const std::size_t room = static_cast<std::size_t>(std::min<u64>(step, limit - out.size()));
    const std::size_t before = out.size();
    out.resize(before + room);
    ZSTD_outBuffer output{out.data() + before, room, 0};
    last = ZSTD_decompressStream(d, &output, &input);
    out.resize(before + output.pos);
    if (ZSTD_isError(last)) return make_error(ZSTD_getErrorName(last));
    // No input left and no output produced: the frame can never finish.
    if (input.pos == input.size && output.pos == 0 && last != 0) return make_error(std::string(kIncompleteFrame));
  }
  return {};
}

// Decoding stops one byte past the expected length, so a longer stream fails
// on its length without being decoded to its end. Saturates: the byte past
// the largest length does not exist.
u64 decode_limit(u64 expected_len) {
  return expected_len == std::numeric_limits<u64>::max() ? expected_len : expected_len + 1;
}

// One decompression context per thread, kept for the thread's life: a
// context is some hundred kilobytes whose pages a fresh one faults in again.
ZSTD_DCtx* thread_dctx() {
  struct Free {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
  };
  thread_local std::unique_ptr<ZSTD_DCtx, Free> dctx(ZSTD_createDCtx());
  return dctx.get();
}

// The streaming decode into a growing buffer, `limit` bytes at most: for
// lengths past the up-front cap, and to name the failure when the one-shot
// decode fails (truncated, corrupt, over-long) exactly as a stream reader
// sees it.
Result<std::vector<u8>> decode_streaming(std::span<const u8> compressed, u64 limit) {
  auto decoder = make_decoder();
  if (!decoder) return std::unexpected(std::move(decoder.error()).wrap("zstd decompression failed"));
  std::vector<u8> out;
  out.reserve(static_cast<std::size_t>(std::min<u64>(limit, kChunkReserveCap)));
  if (auto ok = decode_all(decoder->get(), compressed, out, kChunkReadStep, limit); !ok) {
    return std::unexpected(std::move(ok.error()).wrap("zstd decompression failed"));
  }
  return out;
}

// Decodes the chunk into room from `make_room` (bytes) and returns the
// decoded length, or the failure. The fast path is one call of the thread's
// context straight into the caller's memory.
template <class MakeRoom>
Result<std::span<u8>> decode_chunk(std::span<const u8> compressed, u64 expected_len, MakeRoom make_room) {
  const u64 limit = decode_limit(expected_len);
  // An empty download holds no frame: the stream reader names that.
  if (limit <= kChunkReserveCap && !compressed.empty()) {
    if (ZSTD_DCtx* dctx = thread_dctx()) {
      const std::span<u8> room = make_room(static_cast<std::size_t>(limit));
      const std::size_t n = ZSTD_decompressDCtx(dctx, room.data(), room.size(), compressed.data(), compressed.size());
      if (!ZSTD_isError(n)) return room.first(n);
    }
  }
  const auto streamed = TRY(decode_streaming(compressed, limit));
  const std::span<u8> room = make_room(streamed.size());
  std::copy(streamed.begin(), streamed.end(), room.begin());
  return room;
}

Result<void> check_chunk(std::span<const u8> decoded, std::string_view expected_hash, u64 expected_len) {
  if (decoded.size() != expected_len) {
    return make_error(fmt::format("Chunk size mismatch: expected {}, got {}", expected_len, decoded.size()));
  }
  // One thread per chunk: the heal checks many chunks at once.
  const std::string got = hex_encode(blake3(decoded));
  if (got != expected_hash) {
    return make_error(fmt::format("SECURITY ALERT: Chunk BLAKE3 mismatch! Expected {}, got {}", expected_hash, got));
  }
  return {};
}


// The staging file is made fresh (never through a link or a file someone
// left there), owner-only while it is written, flushed and its length
// checked, and only then made executable: a half-written file never carries
// the executable bit.
Result<void> write_staging(const std::filesystem::path& path, std::span<const u8> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::unexpected(
        talvo::os_error(errno, fmt::format("Failed to create staging executable {}", path.string())));
  }
  auto fail = [&](int err) {
    ::close(fd);
    return std::unexpected(
        talvo::os_error(err, fmt::format("Failed to write staging executable {}", path.string())));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (static_cast<u64>(st.st_size) != bytes.size()) {
    ::close(fd);
    return make_error(fmt::format("Staging executable {} holds {} bytes after writing {}", path.string(),
                                  st.st_size, bytes.size()));
  }
  if (::fchmod(fd, 0700) != 0) return fail(errno);
  if (::close(fd) != 0) {
    return std::unexpected(
        talvo::os_error(errno, fmt::format("Failed to write staging executable {}", path.string())));
  }
  return {};
}

}  // namespace

std::span<u8> ChunkBuffer::make_room(std::size_t n) {
  if (capacity_ < n) {
    data_ = std::make_unique_for_overwrite<u8[]>(n);
    capacity_ = n;
  }
  size_ = 0;
  return {data_.get(), n};
}

Result<void> verify_update_chunk(std::span<const u8> compressed, std::string_view expected_hash, u64 expected_len,
                                 ChunkBuffer& out) {
  const auto decoded = TRY(decode_chunk(compressed, expected_len, [&](std::size_t n) { return out.make_room(n); }));
  TRY_VOID(check_chunk(decoded, expected_hash, expected_len));
  out.set_size(decoded.size());
  return {};
}

Result<std::vector<u8>> verify_update_chunk(std::vector<u8> compressed, std::string expected_hash,
                                            u64 expected_len) {
  std::vector<u8> out;
  const auto decoded = TRY(decode_chunk(compressed, expected_len, [&](std::size_t n) {
    out.resize(n);
    return std::span<u8>(out);
  }));
  TRY_VOID(check_chunk(decoded, expected_hash, expected_len));
  out.resize(decoded.size());
  return out;
}

Result<std::vector<u8>> prove_launcher_binary(std::span<const u8> compressed, u64 expected_len,
                                              std::string_view expected_hash) {
  if (expected_len == 0) return make_error("Invalid launcher manifest: uncompressed_size is 0");
  auto decoder = make_decoder();
  if (!decoder) return std::unexpected(std::move(decoder.error()).wrap("Failed to initialize zstd decoder"));

  const u64 limit = decode_limit(expected_len);
  std::vector<u8> out;
  try {
    if (limit > out.max_size()) throw std::length_error("launcher binary");
    out.reserve(static_cast<std::size_t>(limit));
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error("out of memory").wrap("zstd decompression of launcher binary failed"));
  } catch (const std::length_error&) {
    return std::unexpected(Error("out of memory").wrap("zstd decompression of launcher binary failed"));
  }
  // One read for the whole expected length plus the byte that tells an
  // over-long stream.
  if (auto ok = decode_all(decoder->get(), compressed, out, out.capacity(), limit); !ok) {
    return std::unexpected(std::move(ok.error()).wrap("zstd decompression of launcher binary failed"));
  }
  if (out.size() != expected_len) {
    return make_error(fmt::format("SECURITY ALERT: Launcher uncompressed size mismatch (expected {}, got {})",
                                  expected_len, out.size()));
  }
  const std::string got = hex_encode(blake3_parallel(out));
  if (!ascii_ieq(got, expected_hash)) {
    return make_error(fmt::format("SECURITY ALERT: Launcher BLAKE3 mismatch! Expected {}, got {}", expected_hash, got));
  }
  return out;
}

Result<void> write_launcher_staging(const std::filesystem::path& staging_path, std::span<const u8> bytes) {
  std::error_code ec;
  if (std::filesystem::symlink_status(staging_path, ec).type() != std::filesystem::file_type::not_found && !ec) {
    std::filesystem::remove(staging_path, ec);
  }
  auto written = write_staging(staging_path, bytes);
  if (!written) {
    std::filesystem::remove(staging_path, ec);
    return written;
  }
  return {};
}

Result<void> verify_launcher_binary(std::vector<u8> compressed, u64 expected_len, std::string expected_hash,
                                    std::filesystem::path staging_path) {
  const std::vector<u8> proven = TRY(prove_launcher_binary(compressed, expected_len, expected_hash));
  return write_launcher_staging(staging_path, proven);
}

}  // namespace talvo
