#pragma once
// Ed25519 identity keys as lower-case hex: the device key and the account
// root key. Seeds come from the operating system's random source.
#include <expected>
#include <string>
#include <string_view>

namespace talvo {

struct Ed25519KeyPairHex {
  std::string signing_key_hex;  // the 32-byte seed, 64 lower-case hex digits
  std::string public_key_hex;   // 64 lower-case hex digits
};

// The public key of a seed given as hex (either case, white space around it
// ignored). Fails with "invalid Ed25519 signing key hex" or
// "Ed25519 signing key must be 32 bytes". Decoded secret bytes are wiped.
std::expected<std::string, std::string> ed25519_public_key_hex(std::string_view signing_key_hex);

// A fresh key pair from 32 bytes of OS randomness. Stops the process when the
// random source fails.
Ed25519KeyPairHex generate_ed25519_keypair();

// The account flows' name for the same operation.
inline Ed25519KeyPairHex generate_root_key_pair() { return generate_ed25519_keypair(); }

}  // namespace talvo
