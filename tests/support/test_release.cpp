/*
 * Builds a signed release in memory and offers it through a relay as two GET answers. The
 * constructor makes the key pair, the zstd archive and the BLAKE3 hash once; the const methods
 * only read them. publish() picks the binary address, writes it into the manifest, signs that into
 * an envelope and registers the envelope and the archive under their paths.
 */
#include "support/test_release.hpp"

#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>
#include <zstd.h>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "base/json_writer.hpp"
#include "support/byte_view.hpp"
#include "support/test_game_build.hpp"

namespace talvo::testing {

TestRelease::TestRelease(std::string executable, ReleaseOptions options)
    : options_(std::move(options)), executable_(std::move(executable)) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and several releases can be made in one process.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
  secret_key_.assign(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<u8*>(pk.data()), reinterpret_cast<u8*>(secret_key_.data()));
  public_key_hex_ = hex_encode(bytes_of(pk));

  archive_.assign(ZSTD_compressBound(executable_.size()), '\0');
  const std::size_t n = ZSTD_compress(archive_.data(), archive_.size(), executable_.data(), executable_.size(), 3);
  // A size and an error code share one return value, so the check must come before the resize
  // below. That resize trims the worst-case buffer to the real frame, whose length is the
  // manifest's default compressed size.
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  archive_.resize(n);
  executable_hash_ = blake3_hex(bytes_of(executable_));
}

// Overrides for the hash and the compressed size change only what the manifest claims: the archive
// served stays the same, and uncompressed_size is taken from the real executable.
std::string TestRelease::manifest_json(const std::string& binary_url) const {
  std::string m = "{\"version\":";
  append_json_string(m, options_.version);
  m += ",\"platform\":";
  append_json_string(m, options_.platform);
  m += ",\"binary_url\":";
  append_json_string(m, binary_url);
  m += ",\"blake3_hash\":";
  append_json_string(m, options_.blake3_hash.value_or(executable_hash_));
  m += fmt::format(",\"uncompressed_size\":{},\"compressed_size\":{},\"published_at_unix\":1765000000}}",
                   executable_.size(), options_.compressed_size.value_or(archive_.size()));
  return m;
}

std::string TestRelease::sign(const std::string& payload_json) const {
  return sign_manifest_envelope(payload_json, secret_key_);
}

std::string TestRelease::envelope_json(const std::string& binary_url) const { return sign(manifest_json(binary_url)); }

std::string TestRelease::manifest_url(const TestRelay& relay) const { return relay.base_url() + options_.manifest_path; }

std::string TestRelease::binary_url(const TestRelay& relay) const {
  return options_.binary_url.empty() ? relay.base_url() + options_.binary_path : options_.binary_url;
}

// The binary route is registered even when options_.binary_url sends the manifest's readers
// elsewhere.
void TestRelease::publish(TestRelay& relay) const {
  relay.reply("GET", options_.manifest_path, RelayReply::json(200, envelope_json(binary_url(relay))));
  RelayReply binary;
  binary.status = 200;
  binary.body = archive_;
  binary.headers = {{"Content-Type", "application/zstd"}};
  relay.reply("GET", options_.binary_path, std::move(binary));
}

}  // namespace talvo::testing
