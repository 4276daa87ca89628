#pragma once
// Signed manifests end to end: the envelope from its JSON text, then each
// manifest decoded only after its signature has been proven.
#include <string_view>

#include "base/error.hpp"
#include "core/manifest.hpp"

namespace talvo {

// The JSON reader's error, position included, on failure.
Result<SignedManifestEnvelope> decode_signed_manifest_envelope(std::string_view text);

// Proves the envelope, decodes the build manifest, and records the proven
// signature (trimmed, lower-case) in verified_signature_hex. Refuses a
// manifest whose paths leave the install root or whose chunk hashes could
// not name a chunk file.
Result<BuildManifest> verify_build_manifest(const SignedManifestEnvelope& envelope, std::string_view public_key_hex);

Result<LauncherReleaseManifest> verify_launcher_manifest(const SignedManifestEnvelope& envelope,
                                                         std::string_view public_key_hex);

// Lower-case ASCII letters of the white-space-trimmed text: the form a
// verified signature is stored and compared in.
std::string normalized_signature_hex(std::string_view signature_hex);

}  // namespace talvo
