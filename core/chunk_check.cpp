#include "core/chunk_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/hex.hpp"
#include "core/parallel_blake3.hpp"

namespace talvo {
namespace {

constexpr std::size_t kChunkReadStep = 8 * 1024;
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

std::unexpected<Error> os_error(int err) { return make_error(std::system_category().message(err)); }

Result<void> write_staging(const std::filesystem::path& path, std::span<const u8> bytes) {
  // Executable: the self-update runs it after the rename.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) {
    return std::unexpected(
        Error(std::system_category().message(errno)).wrap(fmt::format("Failed to create staging executable {}",
                                                                      path.string())));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_error(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return os_error(err);
  }
  if (::close(fd) != 0) return os_error(errno);
  return {};
}

}  // namespace

Result<std::vector<u8>> verify_update_chunk(std::vector<u8> compressed, std::string expected_hash,
                                            u64 expected_len) {
  auto decoder = make_decoder();
  if (!decoder) return std::unexpected(std::move(decoder.error()).wrap("zstd decompression failed"));
  std::vector<u8> out;
  // Stop one byte past the expected length: a longer stream fails on its
  // length without being decoded to the end. Sizing the buffer up front
  // saves the regrowth copies; the cap keeps a wrong length from reserving
  // more than a chunk could sensibly hold.
  const u64 limit = expected_len + 1;
  out.reserve(static_cast<std::size_t>(std::min<u64>(limit, kChunkReserveCap)));
  if (auto ok = decode_all(decoder->get(), compressed, out, kChunkReadStep, limit); !ok) {
    return std::unexpected(std::move(ok.error()).wrap("zstd decompression failed"));
  }
  if (out.size() != expected_len) {
    return make_error(fmt::format("Chunk size mismatch: expected {}, got {}", expected_len, out.size()));
  }
  const std::string got = hex_encode(blake3_parallel(out));
  if (got != expected_hash) {
    return make_error(fmt::format("SECURITY ALERT: Chunk BLAKE3 mismatch! Expected {}, got {}", expected_hash, got));
  }
  return out;
}

Result<void> verify_launcher_binary(std::vector<u8> compressed, u64 expected_len, std::string expected_hash,
                                    std::filesystem::path staging_path) {
  if (expected_len == 0) return make_error("Invalid launcher manifest: uncompressed_size is 0");
  auto decoder = make_decoder();
  if (!decoder) return std::unexpected(std::move(decoder.error()).wrap("Failed to initialize zstd decoder"));

  std::vector<u8> out;
  try {
    out.reserve(static_cast<std::size_t>(expected_len) + 1);
  } catch (const std::bad_alloc&) {
    return std::unexpected(Error("out of memory").wrap("zstd decompression of launcher binary failed"));
  } catch (const std::length_error&) {
    return std::unexpected(Error("out of memory").wrap("zstd decompression of launcher binary failed"));
  }
  // One read for the whole expected length plus the byte that tells an
  // over-long stream.
  if (auto ok = decode_all(decoder->get(), compressed, out, out.capacity(), expected_len + 1); !ok) {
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

  std::error_code ec;
  if (std::filesystem::symlink_status(staging_path, ec).type() != std::filesystem::file_type::not_found && !ec) {
    std::filesystem::remove(staging_path, ec);
  }
  auto written = write_staging(staging_path, out);
  if (!written) {
    std::filesystem::remove(staging_path, ec);
    return written;
  }
  return {};
}

}  // namespace talvo
