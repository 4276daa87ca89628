/*
 * Seals and opens tells, and signs and checks the X25519 session keys they use, with libsodium and
 * BLAKE3. encrypt_tell and decrypt_tell both get their key from pair_key, which mixes the shared
 * secret with both public keys, and both bind the two aliases as associated data.
 * sign_dm_key_statement and verify_dm_key build the same bytes through dm_key_statement, so an
 * Ed25519 signature ties a session key to an operator id. Secrets are overwritten with zeros once
 * they have been used.
 */
#include "client/chat/tell_crypto.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sodium.h>

#include "base/ascii.hpp"
#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "base/unicode.hpp"
#include "proto/tell_keys.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

// sodium_init returns 1 when the library is already set up, so calling this at the start of many
// functions is fine; only a negative result is a failure.
void require_sodium() {
  if (sodium_init() < 0) {
    std::fputs("Error: libsodium failed to initialise\n", stderr);
    std::abort();
  }
}

// White space around the hex is accepted. The decoded length is not checked here, so callers must
// do that before copying into fixed arrays.
std::optional<std::vector<u8>> decode_trimmed(std::string_view hex) { return hex_decode(trim_white_space(hex)); }

// clear alone would leave the bytes in the buffer. Only the current size is zeroed, so wipe before
// shrinking the vector.
void wipe(std::vector<u8>& bytes) {
  sodium_memzero(bytes.data(), bytes.size());
  bytes.clear();
}

// The Ed25519 base point; adding it to a key decompresses the key.
constexpr std::array<u8, 32> kEd25519BasePoint = {
    0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
    0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};

// The sum itself is not used. The addition fails when an input is not a point on the curve, and
// since the base point is one, the result depends on the key alone. The pointer must lead to 32
// bytes.
bool ed25519_point_decompresses(const u8* key) {
  std::array<u8, 32> sum{};
  return crypto_core_ed25519_add(sum.data(), key, kEd25519BasePoint.data()) == 0;
}

// Both partners reach the same key: X25519 gives them the same shared secret, and derive_tell_key
// puts the two public keys in a fixed order. The shared secret is zeroed before the result is
// looked at, so that happens on failure too.
CryptoResult<SecretKey32> pair_key(const DmSessionKey& local, const X25519Key& peer) {
  X25519Key shared = x25519_shared_secret(local, peer);
  auto key = derive_tell_key(shared, local.public_key, peer);
  sodium_memzero(shared.data(), shared.size());
  return key;
}

}  // namespace

// libsodium clamps its own copy of the scalar; a small-order peer leaves the
// output all zero, which derive_tell_key refuses.
X25519Key x25519_shared_secret(const DmSessionKey& local, const X25519Key& peer) {
  require_sodium();
  X25519Key shared{};
  // Failure is reported as zeros and not as an error, so a caller that bypasses derive_tell_key
  // has to test for them itself.
  if (crypto_scalarmult(shared.data(), local.secret.bytes.data(), peer.data()) != 0) shared.fill(0);
  return shared;
}

// The result is the ciphertext with the 16-byte tag behind it, so 5 plain bytes give 21. A nonce
// must not be used twice with the same key.
std::optional<std::vector<u8>> xchacha_seal(const SecretKey32& key, const XNonce& nonce, std::span<const u8> ad,
                                            std::span<const u8> plain) {
  require_sodium();
  // Keeps the size sum below from wrapping, and libsodium from aborting the process over a message
  // that is too long.
  if (plain.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) return std::nullopt;
  std::vector<u8> sealed(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long sealed_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_len, plain.data(), plain.size(), ad.data(),
                                                 ad.size(), nullptr, nonce.data(), key.bytes.data()) != 0)
    return std::nullopt;
  sealed.resize(static_cast<std::size_t>(sealed_len));
  return sealed;
}

std::optional<std::vector<u8>> xchacha_open(const SecretKey32& key, const XNonce& nonce, std::span<const u8> ad,
                                            std::span<const u8> sealed) {
  require_sodium();
  // Without this the subtraction below would wrap to a huge size. Exactly 16 bytes is allowed and
  // opens to an empty text.
  if (sealed.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  std::vector<u8> plain(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long plain_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, sealed.data(), sealed.size(),
                                                 ad.data(), ad.size(), nonce.data(), key.bytes.data()) != 0) {
    // A wrong key, nonce or associated data and a changed byte all end here, and the caller cannot
    // tell which it was.
    sodium_memzero(plain.data(), plain.size());
    return std::nullopt;
  }
  plain.resize(static_cast<std::size_t>(plain_len));
  return plain;
}

// The secret is kept as given, since libsodium clamps its own copy, and the same secret gives the
// same public key again. Wiping the caller's array stays with the caller.
DmSessionKey dm_session_key_from_secret(const std::array<u8, 32>& secret) {
  require_sodium();
  DmSessionKey key;
  key.secret.bytes = secret;
  crypto_scalarmult_base(key.public_key.data(), key.secret.bytes.data());
  key.public_key_hex = hex_encode(key.public_key);
  return key;
}

DmSessionKey new_dm_session_key() {
  require_sodium();
  // Held in a SecretKey32 so the drawn bytes are zeroed when this function returns.
  SecretKey32 drawn;
  randombytes_buf(drawn.bytes.data(), drawn.bytes.size());
  return dm_session_key_from_secret(drawn.bytes);
}

// The signed bytes are prefix, operator id, then the 32 raw key bytes. Signer and verifier must
// build them identically, so the id is trimmed and lowered: " AB12 " and "ab12" give the same
// statement. The key has a fixed length and comes last, so the id needs no separator.
std::vector<u8> dm_key_statement(std::string_view operator_id, const X25519Key& public_key) {
  const std::string id = ascii_lowered(trim_white_space(operator_id));
  std::vector<u8> out;
  out.reserve(kDmStatementPrefix.size() + id.size() + public_key.size());
  out.insert(out.end(), kDmStatementPrefix.begin(), kDmStatementPrefix.end());
  out.insert(out.end(), id.begin(), id.end());
  out.insert(out.end(), public_key.begin(), public_key.end());
  return out;
}

CryptoResult<Ed25519Signature> ed25519_sign(std::string_view seed_hex, std::span<const u8> message) {
  require_sodium();
  // Checks the seed with the identity key's own texts.
  auto checked = ed25519_public_key_hex(seed_hex);
  if (!checked) return std::unexpected(std::move(checked).error());
  // The unchecked dereference and the 32 bytes read below both rely on the check above having
  // accepted the seed.
  std::vector<u8> seed = *decode_trimmed(seed_hex);
  std::array<u8, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<u8, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
  wipe(seed);
  Ed25519Signature sig{};
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
  // libsodium's secret key contains the seed itself, so wiping the seed alone would not be enough.
  sodium_memzero(sk.data(), sk.size());
  return sig;
}

bool ed25519_verify_strict(const std::array<u8, 32>& public_key, std::span<const u8> message,
                           const Ed25519Signature& signature) {
  require_sodium();
  // libsodium's check is the strict one: canonical S, and neither R nor the
  // public key of small order.
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

// Returns the signer's public key beside the signature, because verify_dm_key needs both.
CryptoResult<DmKeySignature> sign_dm_key_statement(std::string_view signing_key_hex, std::string_view operator_id,
                                                  const X25519Key& public_key) {
  auto signer = ed25519_public_key_hex(signing_key_hex);
  if (!signer) return std::unexpected(std::move(signer).error());
  auto sig = ed25519_sign(signing_key_hex, dm_key_statement(operator_id, public_key));
  if (!sig) return std::unexpected(std::move(sig).error());
  return DmKeySignature{std::move(*signer), hex_encode(*sig)};
}

// The inputs are checked in the order signer, key, signature, and the first fault decides the
// error text. On success it returns the decoded key, so the caller goes on with the very bytes the
// signature covers.
CryptoResult<X25519Key> verify_dm_key(std::string_view signer_hex, std::string_view operator_id,
                                      std::string_view public_key_hex, std::string_view signature_hex) {
  require_sodium();
  const auto signer = decode_trimmed(signer_hex);
  if (!signer) return std::unexpected(std::string("invalid signer_pubkey_hex"));
  if (signer->size() != 32) return std::unexpected(std::string("signer_pubkey_hex must decode to 32 bytes"));
  // Gives a malformed signer key its own error; otherwise it would show up as a failed signature.
  if (!ed25519_point_decompresses(signer->data())) return std::unexpected(std::string("invalid Ed25519 signer public key"));
  const auto key = decode_trimmed(public_key_hex);
  if (!key) return std::unexpected(std::string("invalid ephem_x25519_pubkey_hex"));
  if (key->size() != 32) return std::unexpected(std::string("ephem_x25519_pubkey_hex must decode to 32 bytes"));
  const auto sig = decode_trimmed(signature_hex);
  if (!sig) return std::unexpected(std::string("invalid ephem_sig_hex"));
  if (sig->size() != 64) return std::unexpected(std::string("ephem_sig_hex must decode to 64 bytes"));
  X25519Key out{};
  std::copy(key->begin(), key->end(), out.begin());
  std::array<u8, 32> signer_key{};
  std::copy(signer->begin(), signer->end(), signer_key.begin());
  Ed25519Signature signature{};
  std::copy(sig->begin(), sig->end(), signature.begin());
  if (!ed25519_verify_strict(signer_key, dm_key_statement(operator_id, out), signature))
    return std::unexpected(std::string("Ed25519 DM key signature verification failed"));
  return out;
}

bool is_low_order_x25519(const X25519Key& public_key) {
  require_sodium();
  // Any clamped scalar is a multiple of the cofactor, so the product is zero
  // exactly for the points of small order.
  std::array<u8, 32> scalar{};
  // The scalar is no secret; a fixed one serves because clamping makes any value suitable.
  scalar.fill(0x5a);
  X25519Key out{};
  const bool low = crypto_scalarmult(out.data(), scalar.data(), public_key.data()) != 0 ||
                   sodium_is_zero(out.data(), out.size()) != 0;
  return low;
}

// Sorts the public keys by their bytes so that the order of the arguments does not matter. If one
// key starts with 0x10 and the other with 0x9f, both sides hash shared secret, 0x10 key, 0x9f key.
CryptoResult<SecretKey32> derive_tell_key(const X25519Key& shared, const X25519Key& key_a, const X25519Key& key_b) {
  if (sodium_is_zero(shared.data(), shared.size()))
    return std::unexpected(std::string("rejected low-order all-zero X25519 shared secret"));
  const bool a_low = std::memcmp(key_a.data(), key_b.data(), key_a.size()) <= 0;
  const X25519Key& low = a_low ? key_a : key_b;
  const X25519Key& high = a_low ? key_b : key_a;
  std::array<u8, 96> material{};
  std::copy(shared.begin(), shared.end(), material.begin());
  std::copy(low.begin(), low.end(), material.begin() + 32);
  std::copy(high.begin(), high.end(), material.begin() + 64);
  Blake3Hash derived = blake3_derive_key(kTellKeyContext, material);
  SecretKey32 key;
  std::copy(derived.begin(), derived.end(), key.bytes.begin());
  // This hash is the tell key itself and the material holds the shared secret, so both are zeroed
  // once the key is copied.
  sodium_memzero(derived.data(), derived.size());
  sodium_memzero(material.data(), material.size());
  return key;
}

// Aliases are normalized so that both sides get the same bytes from different spellings. Direction
// counts: the pair's key is the same both ways, but a tell from kaz to mira does not open as one
// from mira to kaz.
std::vector<u8> tell_associated_data(std::string_view sender, std::string_view recipient) {
  const std::string from = normalize_alias(sender);
  const std::string to = normalize_alias(recipient);
  std::vector<u8> out;
  out.reserve(kTellDataPrefix.size() + from.size() + 1 + to.size());
  out.insert(out.end(), kTellDataPrefix.begin(), kTellDataPrefix.end());
  out.insert(out.end(), from.begin(), from.end());
  out.push_back(':');
  out.insert(out.end(), to.begin(), to.end());
  return out;
}

CryptoResult<SealedTell> encrypt_tell(const DmSessionKey& local, const X25519Key& peer, std::string_view sender,
                                      std::string_view recipient, std::string_view text) {
  require_sodium();
  auto key = pair_key(local, peer);
  if (!key) return std::unexpected(std::move(key).error());
  XNonce nonce{};
  // The pair's key stays the same while both session keys last, so each tell needs a fresh nonce.
  // With 24 random bytes a repeat is practically ruled out and no counter has to be kept.
  randombytes_buf(nonce.data(), nonce.size());
  const std::vector<u8> ad = tell_associated_data(sender, recipient);
  auto sealed = xchacha_seal(*key, nonce, ad, std::span(reinterpret_cast<const u8*>(text.data()), text.size()));
  if (!sealed) return std::unexpected(std::string("XChaCha20Poly1305 encryption failed"));
  return SealedTell{hex_encode(nonce), hex_encode(*sealed)};
}

// Sender and recipient are those of the tell, in the order used when sealing, although the local
// key here is usually the recipient's.
CryptoResult<SecretText> decrypt_tell(const DmSessionKey& local, const X25519Key& peer, std::string_view sender,
                                      std::string_view recipient, std::string_view nonce_hex,
                                      std::string_view ciphertext_hex) {
  const auto nonce_bytes = decode_trimmed(nonce_hex);
  if (!nonce_bytes) return std::unexpected(std::string("invalid 24-byte XNonce hex"));
  // The copy below writes into a fixed 24-byte array, so a longer nonce would run past its end.
  if (nonce_bytes->size() != XNonce().size()) return std::unexpected(std::string("XNonce must be exactly 24 bytes"));
  XNonce nonce{};
  std::copy(nonce_bytes->begin(), nonce_bytes->end(), nonce.begin());
  const auto sealed = decode_trimmed(ciphertext_hex);
  if (!sealed) return std::unexpected(std::string("invalid ciphertext hex"));
  auto key = pair_key(local, peer);
  if (!key) return std::unexpected(std::move(key).error());
  const std::vector<u8> ad = tell_associated_data(sender, recipient);
  auto plain = xchacha_open(*key, nonce, ad, *sealed);
  if (!plain) return std::unexpected(std::string("E2EE Poly1305 authentication failed"));
  const std::string_view view(reinterpret_cast<const char*>(plain->data()), plain->size());
  const bool utf8 = is_valid_utf8(view);
  // Copied before the wipe, because the view points into the plain bytes. The UTF-8 error is
  // returned only after the wipe, so a refused text is zeroed as well.
  SecretText text(utf8 ? view : std::string_view());
  wipe(*plain);
  if (!utf8) return std::unexpected(std::string("decrypted tell is not valid UTF-8"));
  return text;
}

// Hashes the decoded key and shows the first 10 bytes as 20 hex digits in five groups of four
// joined by dashes, 24 characters in all. Text that does not decode is returned unchanged.
std::string key_fingerprint(std::string_view signer_pubkey_hex) {
  const auto bytes = decode_trimmed(signer_pubkey_hex);
  if (!bytes) return std::string(signer_pubkey_hex);
  const Blake3Hash h = blake3(std::span<const u8>(*bytes));
  const std::string hex = hex_encode(std::span<const u8>(h.data(), 10));
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    if (i != 0) out += '-';
    out += hex.substr(i, 4);
  }
  return out;
}

}  // namespace talvo
