#pragma once
// Judges an installed game against a verified build manifest: whole files
// first (length, BLAKE3), then chunk by chunk for the files that differ, one
// oneTBB task per file. Reads only; never changes the disk.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"
#include "core/manifest.hpp"

namespace talvo {

struct DeltaChunk {
  std::string rel_path;
  std::string blake3_hash;
  u64 offset = 0;
  u32 uncompressed_size = 0;
  u32 compressed_size = 0;
  u64 file_total_size = 0;
  friend bool operator==(const DeltaChunk&, const DeltaChunk&) = default;
};

// A file that is not intact but has no chunk to fetch (a file listed with no
// chunks that is missing or has the wrong length or content): the heal must
// still create it at its total_size.
struct BareFile {
  std::string rel_path;
  u64 total_size = 0;
  friend bool operator==(const BareFile&, const BareFile&) = default;
};

struct FileVerdict {
  bool intact = false;
  std::vector<DeltaChunk> deltas;
  std::optional<BareFile> bare;
};

struct InstallScan {
  std::vector<DeltaChunk> delta_chunks;
  u64 total_files = 0;
  u64 intact_files = 0;
  u64 delta_bytes = 0;  // sum of compressed_size: what a heal downloads
  std::vector<BareFile> bare_files;

  // Whether anything must be written for the install to match.
  bool needs_heal() const { return !delta_chunks.empty() || !bare_files.empty(); }
};

// Receipt entries of the code-sign receipt for this manifest (rel_path ->
// {blake3_hash, len}); only macos-arm64 installs have them.
Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest);
Result<InstallScan> verify_install(const std::filesystem::path& install_root, const BuildManifest& manifest,
                                   const std::optional<CodesignEntries>& receipt_entries);
Result<FileVerdict> verify_install_file(const std::filesystem::path& install_root, const ManifestFile& file,
                                        const std::optional<CodesignEntries>& receipt_entries);

}  // namespace talvo
