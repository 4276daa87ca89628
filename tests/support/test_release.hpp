#pragma once
// A published client release for the test relay: the executable's bytes
// zstd-compressed, and a release manifest naming them, signed with an
// Ed25519 key made with the release. publish() answers the manifest route
// and the binary route on a relay.
//
//   TestRelease release(stand_in_bytes, {.version = "0.2.26"});
//   TestRelay relay;
//   release.publish(relay);
//   ... self-update with release.manifest_url(relay) and release.public_key_hex() ...
#include <optional>
#include <string>

#include "base/types.hpp"
#include "support/test_relay.hpp"

namespace talvo::testing {

struct ReleaseOptions {
  std::string version = "0.2.26";
  std::string platform = "linux-x64";
  // The manifest's hash; the executable's BLAKE3 when absent.
  std::optional<std::string> blake3_hash;
  // The manifest's compressed size; the archive's when absent.
  std::optional<u64> compressed_size;
  std::string manifest_path = "/launcher/linux-x64/launcher_manifest.signed.json";
  std::string binary_path = "/launcher/linux-x64/talvo.zst";
  // The binary address in the manifest; the relay's binary route when empty.
  std::string binary_url;

  // Copies with one field changed (tables of cases read better than
  // designated initialisers, which g++ 12 warns about when partial).
  ReleaseOptions with_version(std::string v) const { auto o = *this; o.version = std::move(v); return o; }
  ReleaseOptions with_platform(std::string p) const { auto o = *this; o.platform = std::move(p); return o; }
  ReleaseOptions with_hash(std::string h) const { auto o = *this; o.blake3_hash = std::move(h); return o; }
  ReleaseOptions with_compressed_size(u64 n) const { auto o = *this; o.compressed_size = n; return o; }
  ReleaseOptions with_manifest_path(std::string p) const { auto o = *this; o.manifest_path = std::move(p); return o; }
  ReleaseOptions with_binary_path(std::string p) const { auto o = *this; o.binary_path = std::move(p); return o; }
};
inline ReleaseOptions release_version(std::string v) { return ReleaseOptions{}.with_version(std::move(v)); }

class TestRelease {
 public:
  explicit TestRelease(std::string executable, ReleaseOptions options = {});

  const ReleaseOptions& options() const { return options_; }
  const std::string& executable() const { return executable_; }
  const std::string& archive() const { return archive_; }  // the zstd frame
  const std::string& executable_hash() const { return executable_hash_; }
  const std::string& public_key_hex() const { return public_key_hex_; }

  // The manifest JSON naming `binary_url`, and its signed envelope.
  std::string manifest_json(const std::string& binary_url) const;
  std::string envelope_json(const std::string& binary_url) const;
  // An envelope around any payload, signed with this release's key.
  std::string sign(const std::string& payload_json) const;

  std::string manifest_url(const TestRelay& relay) const;
  std::string binary_url(const TestRelay& relay) const;
  // The manifest route and the binary route.
  void publish(TestRelay& relay) const;

 private:
  ReleaseOptions options_;
  std::string executable_;
  std::string archive_;
  std::string executable_hash_;
  std::string public_key_hex_;
  std::string secret_key_;
};

}  // namespace talvo::testing
