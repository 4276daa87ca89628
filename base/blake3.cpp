/*
 * Hashes bytes through one blake3_hasher state per object. Construction, keyed or derive_key sets
 * the mode, update absorbs input in call order, and the finalize forms read output without
 * changing the state. The free functions run that same sequence on a temporary hasher, so calls
 * share nothing.
 */
#include "base/blake3.hpp"

#include "base/hex.hpp"

namespace talvo {

Blake3Hasher::Blake3Hasher() { blake3_hasher_init(&state_); }

Blake3Hasher Blake3Hasher::keyed(const Blake3Key& key) {
  Blake3Hasher h;
  blake3_hasher_init_keyed(&h.state_, key.data());
  return h;
}

Blake3Hasher Blake3Hasher::derive_key(std::string_view context) {
  Blake3Hasher h;
  // The raw form: the context need not be NUL-terminated.
  blake3_hasher_init_derive_key_raw(&h.state_, context.data(), context.size());
  return h;
}

// Only the byte order matters, not how input is split: "ab" then "c" hashes like "abc".
Blake3Hasher& Blake3Hasher::update(std::span<const u8> data) {
  blake3_hasher_update(&state_, data.data(), data.size());
  return *this;
}

Blake3Hasher& Blake3Hasher::update(std::string_view data) {
  blake3_hasher_update(&state_, data.data(), data.size());
  return *this;
}

Blake3Hash Blake3Hasher::finalize() const {
  Blake3Hash out{};
  blake3_hasher_finalize(&state_, out.data(), out.size());
  return out;
}

std::string Blake3Hasher::finalize_hex() const { return hex_encode(finalize()); }

void Blake3Hasher::finalize(std::span<u8> out) const {
  blake3_hasher_finalize(&state_, out.data(), out.size());
}

std::vector<u8> Blake3Hasher::finalize(std::size_t out_len) const {
  std::vector<u8> out(out_len);
  // The explicit span selects the overload that fills a buffer.
  finalize(std::span<u8>(out));
  return out;
}

// With seek 32 and a 32-byte span this gives bytes 32 to 63, directly after those finalize()
// returns.
void Blake3Hasher::finalize_seek(u64 seek, std::span<u8> out) const {
  blake3_hasher_finalize_seek(&state_, seek, out.data(), out.size());
}

void Blake3Hasher::reset() { blake3_hasher_reset(&state_); }

Blake3Hash blake3(std::span<const u8> data) { return Blake3Hasher().update(data).finalize(); }

Blake3Hash blake3(std::string_view data) { return Blake3Hasher().update(data).finalize(); }

Blake3Hash blake3_keyed(const Blake3Key& key, std::span<const u8> data) {
  return Blake3Hasher::keyed(key).update(data).finalize();
}

Blake3Hash blake3_derive_key(std::string_view context, std::span<const u8> key_material) {
  return Blake3Hasher::derive_key(context).update(key_material).finalize();
}

// Hashes data first, so a finished hash passed here would be hashed again.
std::string blake3_hex(std::span<const u8> data) { return hex_encode(blake3(data)); }

}  // namespace talvo
