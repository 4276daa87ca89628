#include "core/manifest_verify.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "core/manifest_json.hpp"
#include "core/manifest_paths.hpp"
#include "core/manifest_signature.hpp"

namespace talvo {
namespace {

// Paths in a manifest are created, written and run; chunk hashes name chunk
// files. Neither may point anywhere but where it belongs.
Result<void> check_manifest_names(const BuildManifest& m) {
  TRY_VOID(check_install_rel_path(m.executable_rel_path));
  for (const auto& file : m.files) {
    TRY_VOID(check_install_rel_path(file.rel_path));
    for (const auto& chunk : file.chunks) {
      if (!is_chunk_name(chunk.blake3_hash)) {
        return make_error(fmt::format("Refusing chunk name '{}' of '{}': not 64 hexadecimal digits",
                                      chunk.blake3_hash, file.rel_path));
      }
    }
  }
  return {};
}

}  // namespace

std::string normalized_signature_hex(std::string_view signature_hex) {
  std::string out(trim_white_space(signature_hex));
  for (char& c : out) {
    c = ascii_lower(c);
  }
  return out;
}

Result<SignedManifestEnvelope> decode_signed_manifest_envelope(std::string_view text) {
  auto envelope = decode_json_text<SignedManifestEnvelope>(text);
  if (!envelope) return std::unexpected(envelope.error().to_error());
  return std::move(*envelope);
}

Result<BuildManifest> verify_build_manifest(const SignedManifestEnvelope& envelope, std::string_view public_key_hex) {
  TRY_VOID(verify_manifest_signature(envelope, public_key_hex));
  auto manifest = decode_json_text<BuildManifest>(envelope.payload_json);
  if (!manifest) {
    return std::unexpected(manifest.error().to_error().wrap("Failed to deserialize verified BuildManifest JSON"));
  }
  TRY_VOID(check_manifest_names(*manifest));
  manifest->verified_signature_hex = normalized_signature_hex(envelope.signature_hex);
  return std::move(*manifest);
}

Result<LauncherReleaseManifest> verify_launcher_manifest(const SignedManifestEnvelope& envelope,
                                                         std::string_view public_key_hex) {
  TRY_VOID(verify_manifest_signature(envelope, public_key_hex));
  auto manifest = decode_json_text<LauncherReleaseManifest>(envelope.payload_json);
  if (!manifest) {
    return std::unexpected(
        manifest.error().to_error().wrap("Failed to deserialize verified LauncherReleaseManifest JSON"));
  }
  return std::move(*manifest);
}

}  // namespace talvo
