#pragma once
// Proves a zstd-compressed download against the length and BLAKE3 a signed
// manifest gives: one game chunk (bytes handed back) or the client
// executable (written to its staging path). CPU-bound: run on a blocking
// pool, never on an async worker.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

// Decoded bytes in memory the caller keeps from one chunk to the next: a heal
// worker takes its buffer once instead of fresh pages for every chunk.
// Growing does not clear it (the decoder writes every byte that counts).
class ChunkBuffer {
 public:
  std::span<const u8> bytes() const { return {data_.get(), size_}; }
  // Room for `n` bytes from the start; what the buffer held is lost.
  std::span<u8> make_room(std::size_t n);
  // Marks the first `n` bytes (at most the room made) as the content.
  void set_size(std::size_t n) { size_ = n; }

 private:
  std::unique_ptr<u8[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Decodes into `out` and proves the bytes; on failure `out` holds nothing
// that counts.
Result<void> verify_update_chunk(std::span<const u8> compressed, std::string_view expected_hash, u64 expected_len,
                                 ChunkBuffer& out);
// The same, handing back the bytes.
Result<std::vector<u8>> verify_update_chunk(std::vector<u8> compressed, std::string expected_hash,
                                            u64 expected_len);

Result<void> verify_launcher_binary(std::vector<u8> compressed, u64 expected_len, std::string expected_hash,
                                    std::filesystem::path staging_path);

}  // namespace talvo
