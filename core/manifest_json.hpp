/*
 * Maps each manifest record to its JSON form by specialising JsonRecord with a name and a tuple of
 * fields, each pairing a JSON key with a pointer to its member. The key strings are the outside
 * format: renaming a member leaves it alone, while changing a string changes the JSON. Records
 * used inside others are specialised first, ahead of the tables whose lists or maps hold them.
 */
#pragma once
// The signed-manifest records as field tables for the generic record
// engine.
#include <string>

#include "base/json_decode.hpp"
#include "core/manifest.hpp"

namespace talvo {

// payload_json stays a plain string rather than a nested record because the signature covers its
// exact text; decoding and writing it again could change spacing or key order and break the proof.
template <>
struct JsonRecord<SignedManifestEnvelope> {
  static constexpr std::string_view name = "struct SignedManifestEnvelope";
  static constexpr auto fields = std::tuple{
      field("payload_json", &SignedManifestEnvelope::payload_json),
      field("signature_hex", &SignedManifestEnvelope::signature_hex),
  };
};

template <>
struct JsonRecord<FileChunk> {
  static constexpr std::string_view name = "struct FileChunk";
  static constexpr auto fields = std::tuple{
      field("offset", &FileChunk::offset),
      field("uncompressed_size", &FileChunk::uncompressed_size),
      field("compressed_size", &FileChunk::compressed_size),
      field("blake3_hash", &FileChunk::blake3_hash),
  };
};

template <>
struct JsonRecord<ManifestFile> {
  static constexpr std::string_view name = "struct ManifestFile";
  static constexpr auto fields = std::tuple{
      field("rel_path", &ManifestFile::rel_path),
      field("total_size", &ManifestFile::total_size),
      field("full_blake3_hash", &ManifestFile::full_blake3_hash),
      field("chunks", &ManifestFile::chunks),
  };
};

// Two fields carry a presence mark. platform is marked Default and has an initial value in the
// struct, default_platform(); verified_signature_hex is a std::optional, empty until a signature
// has been proved.
template <>
struct JsonRecord<BuildManifest> {
  static constexpr std::string_view name = "struct BuildManifest";
  static constexpr auto fields = std::tuple{
      field("game_id", &BuildManifest::game_id),
      field("channel", &BuildManifest::channel),
      field("platform", &BuildManifest::platform, Presence::Default),
      field("build_id", &BuildManifest::build_id),
      field("physics_engine_hash", &BuildManifest::physics_engine_hash),
      field("executable_rel_path", &BuildManifest::executable_rel_path),
      field("chunk_size_bytes", &BuildManifest::chunk_size_bytes),
      field("files", &BuildManifest::files),
      field("verified_signature_hex", &BuildManifest::verified_signature_hex, Presence::Optional),
  };
};

template <>
struct JsonRecord<LauncherReleaseManifest> {
  static constexpr std::string_view name = "struct LauncherReleaseManifest";
  static constexpr auto fields = std::tuple{
      field("version", &LauncherReleaseManifest::version),
      field("platform", &LauncherReleaseManifest::platform),
      field("binary_url", &LauncherReleaseManifest::binary_url),
      field("blake3_hash", &LauncherReleaseManifest::blake3_hash),
      field("uncompressed_size", &LauncherReleaseManifest::uncompressed_size),
      field("compressed_size", &LauncherReleaseManifest::compressed_size),
      field("published_at_unix", &LauncherReleaseManifest::published_at_unix),
  };
};

template <>
struct JsonRecord<CodesignFileEntry> {
  static constexpr std::string_view name = "struct CodesignFileEntry";
  static constexpr auto fields = std::tuple{
      field("blake3_hash", &CodesignFileEntry::blake3_hash),
      field("len", &CodesignFileEntry::len),
  };
};

// Only the innermost values are records: the outer map leads from a manifest's signature to a map
// from rel_path to CodesignFileEntry.
template <>
struct JsonRecord<CodesignReceipt> {
  static constexpr std::string_view name = "struct CodesignReceipt";
  static constexpr auto fields = std::tuple{
      field("manifests", &CodesignReceipt::manifests),
  };
};

}  // namespace talvo
