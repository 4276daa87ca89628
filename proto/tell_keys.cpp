/*
 * Derives Ed25519 public keys from 32-byte seeds, supplied as hex or freshly drawn. Both entry
 * points initialise libsodium first, then share one derivation helper and wipe the binary seed
 * before returning.
 */
#include "proto/tell_keys.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sodium.h>

#include "base/hex.hpp"
#include "base/unicode.hpp"

namespace talvo {
namespace {

void require_sodium() {
  if (sodium_init() < 0) {
    std::fputs("Error: libsodium failed to initialise\n", stderr);
    std::abort();
  }
}

// Reads crypto_sign_SEEDBYTES bytes without a length check, so callers must guarantee that size.
std::string public_key_of_seed(const unsigned char* seed) {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed);
  // libsodium's secret key contains the seed itself; unlike a plain memset, this wipe is not
  // optimised away.
  sodium_memzero(sk.data(), sk.size());
  return hex_encode(pk);
}

}  // namespace

std::expected<std::string, std::string> ed25519_public_key_hex(std::string_view signing_key_hex) {
  require_sodium();
  std::optional<std::vector<u8>> bytes = hex_decode(trim_white_space(signing_key_hex));
  if (!bytes) return std::unexpected(std::string("invalid Ed25519 signing key hex"));
  // 64 hex digits give the required 32 bytes. Input of another length may still be key material,
  // so it is wiped too.
  if (bytes->size() != crypto_sign_SEEDBYTES) {
    sodium_memzero(bytes->data(), bytes->size());
    return std::unexpected(std::string("Ed25519 signing key must be 32 bytes"));
  }
  std::string pk = public_key_of_seed(bytes->data());
  sodium_memzero(bytes->data(), bytes->size());
  return pk;
}

Ed25519KeyPairHex generate_ed25519_keypair() {
  require_sodium();
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  randombytes_buf(seed.data(), seed.size());
  Ed25519KeyPairHex out{hex_encode(seed), public_key_of_seed(seed.data())};
  sodium_memzero(seed.data(), seed.size());
  return out;
}

}  // namespace talvo
