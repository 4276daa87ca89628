#pragma once
// A published game build for the test relay: files cut into chunks, each
// chunk zstd-compressed, the build manifest signed with an Ed25519 key made
// when the build is made. publish() answers the manifest and chunk routes on
// a relay; the reply helpers script the faults a download can meet.
//
//   TestGameBuild build({{"bin/game", bytes}, {"data/a.pak", more}}, {.chunk_size = 4096});
//   TestRelay relay;
//   build.publish(relay);
//   relay.reply("GET", build.chunk_path(build.chunks()[0].hash), RelayReply::stall_in_body(200, "x"));
//   ... heal with build.public_key_hex() as the root key ...
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "support/test_relay.hpp"

namespace talvo::testing {

struct GameFile {
  std::string rel_path;
  std::string content;
};

struct GameBuildOptions {
  std::string game_id = "morrowgale";
  std::string channel = "alpha";
  std::string platform = "linux-x64";
  std::string build_id = "build-1";
  std::string physics_engine_hash = "phys-0";
  std::string executable_rel_path = "bin/morrowgale";  // need not be one of the files
  u32 chunk_size = 64 * 1024;
  int zstd_level = 1;
};

struct GameChunk {
  std::string rel_path;
  u64 offset = 0;
  u32 size = 0;
  std::string hash;        // BLAKE3 of the uncompressed bytes
  std::string compressed;  // zstd frame
};

// The signed envelope the client reads: the payload text and its detached
// signature by `secret_key`.
std::string sign_manifest_envelope(const std::string& payload_json, const std::string& secret_key);

class TestGameBuild {
 public:
  explicit TestGameBuild(std::vector<GameFile> files, GameBuildOptions options = {});

  const GameBuildOptions& options() const { return options_; }
  const std::vector<GameFile>& files() const { return files_; }
  const std::vector<GameChunk>& chunks() const { return chunks_; }
  const std::string& public_key_hex() const { return public_key_hex_; }
  const std::string& manifest_json() const { return manifest_json_; }
  // {"payload_json": manifest, "signature_hex": signature}
  const std::string& envelope_json() const { return envelope_json_; }
  // The envelope of another manifest text, signed with this build's key.
  std::string sign(const std::string& payload_json) const;

  std::string manifest_path() const;  // "/v1/games/{game}/manifest/{platform}"
  std::string chunk_path(const std::string& hash) const;  // "/v1/games/{game}/chunks/{hash}"
  // The manifest route and one route per distinct chunk, except the chunks
  // held back (a test scripts their answers itself).
  void publish(TestRelay& relay, const std::set<std::string>& held_back = {}) const;
  // The chunks under `prefix` (a path such as "/store/chunks"), as "{hash}.zst".
  void publish_chunks_at(TestRelay& relay, const std::string& prefix) const;

  // Every file written under `root` as the build has it.
  void write_install(const std::filesystem::path& root) const;
  // The chunks as "{hash}.zst" files in `folder`.
  void write_chunk_folder(const std::filesystem::path& folder) const;

  // A chunk of any bytes at `offset` of `rel_path` (an empty one included),
  // for manifests a test writes by hand.
  static GameChunk make_chunk(std::string rel_path, u64 offset, std::string_view raw, int zstd_level = 1);
  // The chunk's entry as a manifest lists it.
  static std::string chunk_json(const GameChunk& chunk);

  static RelayReply chunk_reply(const GameChunk& chunk);
  // A well-formed zstd frame whose bytes differ from the chunk's in one place.
  static RelayReply corrupt_reply(const GameChunk& chunk);
  static RelayReply redirect_reply(const std::string& location, u16 status = 302);

 private:
  GameBuildOptions options_;
  std::vector<GameFile> files_;
  std::vector<GameChunk> chunks_;
  std::string public_key_hex_;
  std::string secret_key_;
  std::string manifest_json_;
  std::string envelope_json_;
};

// Deterministic filler bytes.
std::string filler_bytes(std::size_t len, u32 seed);

}  // namespace talvo::testing
