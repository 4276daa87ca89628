/*
 * Keeps a JSON record of app bundle files whose hash or length on disk differs from the manifest,
 * filed under that manifest's normalized signature. Writing goes from the platform test through
 * the comparison to the text and an atomic file write; reading decodes the same file. Each write
 * builds a new receipt with a single signature, so entries for other manifests are not carried
 * over.
 */
#include "core/codesign_receipt.hpp"

#include "base/file_io.hpp"
#include "base/hex.hpp"
#include "base/json_writer.hpp"
#include "core/manifest_json.hpp"
#include "core/manifest_paths.hpp"
#include "core/manifest_verify.hpp"
#include "core/parallel_blake3.hpp"
#include "core/update_addresses.hpp"

namespace talvo {

std::string codesign_receipt_text(const CodesignReceipt& receipt) {
  // Maps iterate in key byte order; entries are written blake3_hash, len.
  std::string out = "{\n  \"manifests\": {";
  bool first_manifest = true;
  for (const auto& [signature, entries] : receipt.manifests) {
    // The separator goes before each entry, so no comma trails the last one.
    out += first_manifest ? "\n    " : ",\n    ";
    first_manifest = false;
    append_json_string(out, signature);
    out += ": {";
    bool first_file = true;
    for (const auto& [rel_path, entry] : entries) {
      out += first_file ? "\n      " : ",\n      ";
      first_file = false;
      append_json_string(out, rel_path);
      out += ": {\n        \"blake3_hash\": ";
      append_json_string(out, entry.blake3_hash);
      out += ",\n        \"len\": ";
      append_json_u64(out, entry.len);
      out += "\n      }";
    }
    // An empty map closes on its opening line, as {}.
    out += entries.empty() ? "}" : "\n    }";
  }
  out += receipt.manifests.empty() ? "}\n}" : "\n  }\n}";
  return out;
}

std::optional<CodesignReceipt> read_codesign_receipt(const std::filesystem::path& install_root) {
  const auto text = read_file_bytes(install_root / kCodesignReceiptName);
  if (!text) return std::nullopt;
  auto receipt = decode_json_text<CodesignReceipt>(*text);
  // A malformed receipt looks the same to the caller as a missing one.
  if (!receipt) return std::nullopt;
  return std::move(*receipt);
}

Result<void> write_codesign_receipt(const std::filesystem::path& install_root, const BuildManifest& manifest) {
  if (!manifest.verified_signature_hex) return {};
  const std::string key = normalized_signature_hex(*manifest.verified_signature_hex);
  // Without a signature there is nothing to file entries under, so this succeeds without writing.
  if (key.empty()) return {};

  CodesignEntries recorded;
  for (const auto& file : manifest.files) {
    if (!path_in_app_bundle(file.rel_path)) continue;
    auto path = install_file_path(install_root, file.rel_path);
    if (!path) continue;
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) continue;
    const u64 len = std::filesystem::file_size(*path, ec);
    if (ec) continue;
    // Files that are missing or not regular were passed over above, but a failed hash ends the
    // whole write with its error.
    const std::string hash = hex_encode(TRY(blake3_file(*path)));
    if (len != file.total_size || hash != file.full_blake3_hash) {
      recorded.insert_or_assign(file.rel_path, CodesignFileEntry{hash, len});
    }
  }
  if (recorded.empty()) return {};

  CodesignReceipt receipt;
  receipt.manifests.emplace(key, std::move(recorded));
  return write_file_atomic(install_root / kCodesignReceiptName, codesign_receipt_text(receipt), FileAccess::Shared);
}

void prepare_installed_executable(const std::filesystem::path& install_root, const BuildManifest& manifest) {
  // On other platforms nothing is hashed or written. A failed write is dropped here and does not
  // reach the caller.
  if (!is_macos_arm64(manifest.platform)) return;
  (void)write_codesign_receipt(install_root, manifest);
}

}  // namespace talvo
