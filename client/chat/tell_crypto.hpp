#pragma once
// The cryptography of end-to-end encrypted tells: the local X25519 session
// key, the signed statement that binds it to an operator id, the tell key
// shared by a pair of session keys, and sealing and opening a tell with
// XChaCha20-Poly1305. Every operation reports bad input as an error text and
// never aborts on it; only a failing OS random source stops the process.
//
// Ed25519 (RFC 8032), X25519 (RFC 7748), BLAKE3 derive-key, and
// XChaCha20-Poly1305 with the 16-byte tag after the ciphertext. Hex output is
// lower case; hex input takes either case and white space around it.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/chat/secret_text.hpp"

namespace talvo {

// The three byte strings that keep the primitives' uses apart. Every client
// that exchanges tells must use the same values.
inline constexpr std::string_view kDmStatementPrefix = "talvo-dm-stmt-v1:";  // first bytes of a key statement
inline constexpr std::string_view kTellKeyContext = "talvo-tell-keys-v1";    // BLAKE3 derive-key context
inline constexpr std::string_view kTellDataPrefix = "talvo-tell-v1:";        // first bytes of a tell's AD
static_assert(kDmStatementPrefix.size() == 17 && kDmStatementPrefix.back() == ':');
static_assert(kTellKeyContext.size() == 18 && kTellKeyContext.find(':') == std::string_view::npos);
static_assert(kTellDataPrefix.size() == 14 && kTellDataPrefix.back() == ':');

template <class T>
using CryptoResult = std::expected<T, std::string>;

using X25519Key = std::array<u8, 32>;

// The local key pair of the tell session. `secret` is kept exactly as drawn
// (unclamped); the clamping happens on a copy at every use.
struct DmSessionKey {
  std::string public_key_hex;
  SecretKey32 secret;
  X25519Key public_key{};
};

struct SealedTell {
  std::string nonce_hex;       // 48 hex digits
  std::string ciphertext_hex;  // ciphertext then the 16-byte tag
};

struct DmKeySignature {
  std::string signer_pubkey_hex;
  std::string ephem_sig_hex;
};

DmSessionKey new_dm_session_key();

// A fixed secret, for known-answer tests.
DmSessionKey dm_session_key_from_secret(const std::array<u8, 32>& secret);

// Prefix, the operator id trimmed and ASCII-lower-cased, then the 32 key bytes.
std::vector<u8> dm_key_statement(std::string_view operator_id, const X25519Key& public_key);

CryptoResult<DmKeySignature> sign_dm_key_statement(std::string_view signing_key_hex, std::string_view operator_id,
                                                  const X25519Key& public_key);

// The verified X25519 key, or the text of the first check that failed. The
// signature is checked in the strict form (canonical scalar, neither R nor
// the signer key of small order).
CryptoResult<X25519Key> verify_dm_key(std::string_view signer_hex, std::string_view operator_id,
                                      std::string_view public_key_hex, std::string_view signature_hex);

// Whether a peer's X25519 key would give an all-zero shared secret with any
// secret (a point of small order, the zero point included).
bool is_low_order_x25519(const X25519Key& public_key);

// BLAKE3 derive-key over shared ‖ smaller key ‖ larger key: both ends of a
// pair get the same key whatever their roles.
CryptoResult<SecretKey32> derive_tell_key(const X25519Key& shared, const X25519Key& key_a, const X25519Key& key_b);

// Prefix, normalized sender, ':', normalized recipient.
std::vector<u8> tell_associated_data(std::string_view sender, std::string_view recipient);

CryptoResult<SealedTell> encrypt_tell(const DmSessionKey& local, const X25519Key& peer, std::string_view sender,
                                      std::string_view recipient, std::string_view text);

CryptoResult<SecretText> decrypt_tell(const DmSessionKey& local, const X25519Key& peer, std::string_view sender,
                                      std::string_view recipient, std::string_view nonce_hex,
                                      std::string_view ciphertext_hex);

// [SECTION] The primitives as the operations above use them (known-answer
// tests check these).

// Ed25519 signature of `message` with the seed given as hex (the seed's
// texts of ed25519_public_key_hex on bad input).
using Ed25519Signature = std::array<u8, 64>;
CryptoResult<Ed25519Signature> ed25519_sign(std::string_view seed_hex, std::span<const u8> message);
// The strict check: canonical S, neither R nor the key of small order.
bool ed25519_verify_strict(const std::array<u8, 32>& public_key, std::span<const u8> message,
                           const Ed25519Signature& signature);

// X25519 of the local secret (clamped on a copy) and a peer key; all zero
// for a peer key of small order.
X25519Key x25519_shared_secret(const DmSessionKey& local, const X25519Key& peer);

using XNonce = std::array<u8, 24>;
// Ciphertext followed by the 16-byte tag; none beyond the cipher's limit.
std::optional<std::vector<u8>> xchacha_seal(const SecretKey32& key, const XNonce& nonce, std::span<const u8> ad,
                                            std::span<const u8> plain);
// The plain bytes; none when the tag does not verify (or the input is
// shorter than a tag).
std::optional<std::vector<u8>> xchacha_open(const SecretKey32& key, const XNonce& nonce, std::span<const u8> ad,
                                            std::span<const u8> sealed);

// What a key-change warning shows of a signer key: the first 10 bytes of its
// BLAKE3 hash as hex in groups of four digits. Hex that does not decode is
// shown as it came.
std::string key_fingerprint(std::string_view signer_pubkey_hex);

}  // namespace talvo
