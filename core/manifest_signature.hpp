#pragma once
// Ed25519 proof of a signed manifest envelope against a public key given as
// hex text. Each failure carries its own message and cause, in the order
// the checks run: key hex, key length, key point, signature hex, signature
// length, then the strict verification.
#include <array>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"
#include "core/manifest.hpp"

namespace talvo {

Result<void> verify_manifest_signature(const SignedManifestEnvelope& envelope, std::string_view public_key_hex);

// Trims Unicode white space and decodes hex; the error is the decoder's own
// ("Odd number of digits", "Invalid character 'x' at position 3").
Result<std::vector<u8>> decode_trimmed_hex(std::string_view text);

// Whether 32 bytes decode as a compressed Edwards point (small-order points
// included; only the square-root test can fail).
bool ed25519_point_decompresses(const std::array<u8, 32>& encoded);

}  // namespace talvo
