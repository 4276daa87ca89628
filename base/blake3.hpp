#pragma once
// BLAKE3 over the packaged C implementation: one-shot, keyed and derive-key
// hashing, and a streaming hasher with extendable output.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <blake3.h>

#include "base/types.hpp"

namespace talvo {

inline constexpr std::size_t kBlake3OutLen = BLAKE3_OUT_LEN;
inline constexpr std::size_t kBlake3KeyLen = BLAKE3_KEY_LEN;
inline constexpr std::size_t kBlake3BlockLen = BLAKE3_BLOCK_LEN;
inline constexpr std::size_t kBlake3ChunkLen = BLAKE3_CHUNK_LEN;

using Blake3Hash = std::array<u8, kBlake3OutLen>;
using Blake3Key = std::array<u8, kBlake3KeyLen>;

Blake3Hash blake3(std::span<const u8> data);
Blake3Hash blake3(std::string_view data);
Blake3Hash blake3_keyed(const Blake3Key& key, std::span<const u8> data);
// Derives key material from `context` (a fixed, application-chosen string)
// and `key_material`.
Blake3Hash blake3_derive_key(std::string_view context, std::span<const u8> key_material);

// Lower-case hex of a hash, the form hashes travel in.
std::string blake3_hex(std::span<const u8> data);

class Blake3Hasher {
 public:
  Blake3Hasher();
  static Blake3Hasher keyed(const Blake3Key& key);
  static Blake3Hasher derive_key(std::string_view context);

  Blake3Hasher& update(std::span<const u8> data);
  Blake3Hasher& update(std::string_view data);

  // Finalizing does not consume the state: more input may follow.
  Blake3Hash finalize() const;
  std::string finalize_hex() const;
  // Extendable output: fills `out` whatever its length.
  void finalize(std::span<u8> out) const;
  std::vector<u8> finalize(std::size_t out_len) const;
  // Output bytes starting `seek` bytes into the output stream.
  void finalize_seek(u64 seek, std::span<u8> out) const;

  // Back to the empty input, keeping the mode and key.
  void reset();

 private:
  blake3_hasher state_{};
};

}  // namespace talvo
