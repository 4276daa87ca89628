#include "core/manifest_verify.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "core/manifest_json.hpp"
#include "core/manifest_paths.hpp"
#include "core/manifest_signature.hpp"

namespace talvo {
namespace {

// Paths in a manifest are created, written and run; chunk hashes name chunk
// files and are compared with computed (lower-case) digests. Neither may
// point anywhere but where it belongs, and a hash that could never match is
// refused here rather than healed forever.
Result<void> check_manifest_names(const BuildManifest& m) {
  TRY_VOID(check_install_rel_path(m.executable_rel_path));
  for (const auto& file : m.files) {
    TRY_VOID(check_install_rel_path(file.rel_path));
    for (const auto& chunk : file.chunks) {
      if (!is_chunk_name(chunk.blake3_hash)) {
        return make_error(fmt::format("Refusing chunk name '{}' of '{}': not 64 lower-case hexadecimal digits",
                                      chunk.blake3_hash, file.rel_path));
      }
    }
  }
  return {};
}

// A file's chunks must cover it exactly, 0 to total_size: the scan judges a
// file by its chunks, so a byte no chunk covers would never be checked nor
// fetched, and two chunks over one byte could disagree. Chunks are placed by
// their offsets, whatever order the manifest lists them in, and an empty
// chunk covers nothing (its empty frame still proves itself).
Result<void> check_chunk_tiling(const ManifestFile& file) {
  auto refuse = [&](std::string why) {
    return make_error(fmt::format("Refusing chunks of '{}': {}", file.rel_path, why));
  };
  std::vector<std::size_t> order;  // manifest indices of the chunks that hold bytes
  order.reserve(file.chunks.size());
  for (std::size_t i = 0; i < file.chunks.size(); ++i) {
    if (file.chunks[i].uncompressed_size != 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return file.chunks[a].offset < file.chunks[b].offset; });
  u64 expected = 0;
  for (const std::size_t i : order) {
    const FileChunk& c = file.chunks[i];
    if (c.offset != expected) {
      return refuse(fmt::format("chunk {} starts at {} instead of {} (gap or overlap)", i, c.offset, expected));
    }
    if (c.uncompressed_size > file.total_size - c.offset) {
      return refuse(fmt::format("chunk {} at {} runs past the file's {} bytes", i, c.offset, file.total_size));
    }
    expected = c.offset + c.uncompressed_size;
  }
  if (expected != file.total_size) {
    return refuse(fmt::format("they cover {} of the file's {} bytes", expected, file.total_size));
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
  for (const ManifestFile& file : manifest->files) TRY_VOID(check_chunk_tiling(file));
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
