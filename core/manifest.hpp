#pragma once
// The signed-manifest records: the envelope, the build manifest with its
// files and chunks, the release manifest and the code-sign receipt.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "core/update_addresses.hpp"

namespace talvo {

// A manifest's JSON text and the Ed25519 signature over exactly that text.
struct SignedManifestEnvelope {
  std::string payload_json;
  std::string signature_hex;
};

struct FileChunk {
  u64 offset = 0;
  u32 uncompressed_size = 0;
  u32 compressed_size = 0;
  std::string blake3_hash;
};

struct ManifestFile {
  std::string rel_path;
  u64 total_size = 0;
  std::string full_blake3_hash;
  std::vector<FileChunk> chunks;
};

struct BuildManifest {
  std::string game_id;
  std::string channel;
  std::string platform = default_platform();
  std::string build_id;
  std::string physics_engine_hash;
  std::string executable_rel_path;
  u64 chunk_size_bytes = 0;
  std::vector<ManifestFile> files;
  // Set by verify_build_manifest to the signature it proved.
  std::optional<std::string> verified_signature_hex;
};

struct LauncherReleaseManifest {
  std::string version;
  std::string platform;
  std::string binary_url;
  std::string blake3_hash;
  u64 uncompressed_size = 0;
  u64 compressed_size = 0;
  u64 published_at_unix = 0;
};

struct CodesignFileEntry {
  std::string blake3_hash;
  u64 len = 0;
  friend bool operator==(const CodesignFileEntry&, const CodesignFileEntry&) = default;
};

// rel_path -> entry, for one manifest.
using CodesignEntries = std::map<std::string, CodesignFileEntry>;

struct CodesignReceipt {
  // Verified manifest signature (trimmed, lower-case) -> its entries.
  std::map<std::string, CodesignEntries> manifests;
};

}  // namespace talvo
