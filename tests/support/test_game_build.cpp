/*
 * Turns a list of in-memory files into a signed, chunked build and serves or writes it for
 * download tests. The constructor does the main work: it makes a signing key pair, cuts each file
 * into compressed chunks while writing the manifest JSON, then signs that text. After that the
 * build does not change, and the const methods only hand its stored chunks and envelope to a relay
 * or a folder. Chunks are named by the hash of their uncompressed bytes, so equal chunks share one
 * route and one file name.
 */
#include "support/test_game_build.hpp"

#include <fstream>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>
#include <zstd.h>

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "base/json_writer.hpp"
#include "support/byte_view.hpp"

namespace talvo::testing {

namespace fs = std::filesystem;

namespace {

std::string compress(std::string_view raw, int level) {
  // The bound is the largest size zstd can need for this input, so the call has room even for data
  // that does not compress; the string is then cut to the size really used.
  std::string out(ZSTD_compressBound(raw.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), level);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

void write_bytes(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string filler_bytes(std::size_t len, u32 seed) {
  std::string out(len, '\0');
  u64 x = seed * 0x9E3779B97F4A7C15ull + 0x1234567ull;
  // The generator steps for each byte, even where a letter is written, so byte i depends only on
  // the seed and i: a shorter result is a prefix of a longer one with the same seed. Bytes 0 to 63
  // come from the generator, 64 to 127 are letters (byte 64 is 'b', as 64 % 7 is 1), and so on in
  // turn.
  for (std::size_t i = 0; i < len; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Half the bytes repeat, so the chunks compress somewhat, as game data does.
    out[i] = (i & 64) ? static_cast<char>('a' + (i % 7)) : static_cast<char>(x >> 56);
  }
  return out;
}

TestGameBuild::TestGameBuild(std::vector<GameFile> files, GameBuildOptions options)
    : options_(std::move(options)), files_(std::move(files)) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
  secret_key_.assign(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<u8*>(pk.data()), reinterpret_cast<u8*>(secret_key_.data()));
  public_key_hex_ = hex_encode(bytes_of(pk));

  std::string m = "{";
  // Each field leaves a comma behind it, which is valid because "chunk_size_bytes" follows the
  // last one.
  auto text_field = [&](std::string_view key, std::string_view value) {
    append_json_string(m, key);
    m += ':';
    append_json_string(m, value);
    m += ',';
  };
  text_field("game_id", options_.game_id);
  text_field("channel", options_.channel);
  text_field("platform", options_.platform);
  text_field("build_id", options_.build_id);
  text_field("physics_engine_hash", options_.physics_engine_hash);
  text_field("executable_rel_path", options_.executable_rel_path);
  m += fmt::format("\"chunk_size_bytes\":{},\"files\":[", options_.chunk_size);
  for (std::size_t f = 0; f < files_.size(); ++f) {
    const GameFile& file = files_[f];
    if (f) m += ',';
    m += "{\"rel_path\":";
    append_json_string(m, file.rel_path);
    m += fmt::format(",\"total_size\":{},\"full_blake3_hash\":\"{}\",\"chunks\":[", file.content.size(),
                     blake3_hex(bytes_of(file.content)));
    // With chunks of 4096, a file of 10000 bytes gives offsets 0, 4096 and 8192 with sizes 4096,
    // 4096 and 1808. An empty file gets an empty chunk list. The chunk size must be above zero, or
    // the offset would not advance.
    for (u64 off = 0; off < file.content.size(); off += options_.chunk_size) {
      const std::string_view raw = std::string_view(file.content).substr(off, options_.chunk_size);
      GameChunk c = make_chunk(file.rel_path, off, raw, options_.zstd_level);
      if (off) m += ',';
      m += chunk_json(c);
      chunks_.push_back(std::move(c));
    }
    m += "]}";
  }
  m += "]}";
  manifest_json_ = std::move(m);
  envelope_json_ = sign(manifest_json_);
}

// The signature covers the payload's exact bytes before JSON escaping, so a reader must unescape
// the string and verify it as it stands, not rebuild the JSON. The secret key is libsodium's raw
// key, not hex.
std::string sign_manifest_envelope(const std::string& payload_json, const std::string& secret_key) {
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<u8*>(sig.data()), nullptr, reinterpret_cast<const u8*>(payload_json.data()),
                       payload_json.size(), reinterpret_cast<const u8*>(secret_key.data()));
  std::string out = "{\"payload_json\":";
  append_json_string(out, payload_json);
  out += ",\"signature_hex\":";
  append_json_string(out, hex_encode(bytes_of(sig)));
  out += '}';
  return out;
}

std::string TestGameBuild::sign(const std::string& payload_json) const {
  return sign_manifest_envelope(payload_json, secret_key_);
}

std::string TestGameBuild::manifest_path() const {
  return fmt::format("/v1/games/{}/manifest/{}", options_.game_id, options_.platform);
}

std::string TestGameBuild::chunk_path(const std::string& hash) const {
  return fmt::format("/v1/games/{}/chunks/{}", options_.game_id, hash);
}

void TestGameBuild::publish(TestRelay& relay, const std::set<std::string>& held_back) const {
  relay.reply("GET", manifest_path(), RelayReply::json(200, envelope_json_));
  // Starting from the held-back hashes makes insert fail for them, so they get no route here. The
  // set also gives a chunk shared by several files a single reply instead of one queued per use.
  std::set<std::string> seen = held_back;
  for (const GameChunk& c : chunks_) {
    if (seen.insert(c.hash).second) relay.reply("GET", chunk_path(c.hash), chunk_reply(c));
  }
}

void TestGameBuild::publish_chunks_at(TestRelay& relay, const std::string& prefix) const {
  std::set<std::string> seen;
  for (const GameChunk& c : chunks_) {
    if (seen.insert(c.hash).second) relay.reply("GET", fmt::format("{}/{}.zst", prefix, c.hash), chunk_reply(c));
  }
}

void TestGameBuild::write_install(const fs::path& root) const {
  for (const GameFile& f : files_) write_bytes(root / f.rel_path, f.content);
}

void TestGameBuild::write_chunk_folder(const fs::path& folder) const {
  for (const GameChunk& c : chunks_) write_bytes(folder / (c.hash + ".zst"), c.compressed);
}

GameChunk TestGameBuild::make_chunk(std::string rel_path, u64 offset, std::string_view raw, int zstd_level) {
  return GameChunk{std::move(rel_path), offset, static_cast<u32>(raw.size()), blake3_hex(bytes_of(raw)),
                   compress(raw, zstd_level)};
}

std::string TestGameBuild::chunk_json(const GameChunk& c) {
  return fmt::format(R"({{"offset":{},"uncompressed_size":{},"compressed_size":{},"blake3_hash":"{}"}})", c.offset,
                     c.size, c.compressed.size(), c.hash);
}

RelayReply TestGameBuild::chunk_reply(const GameChunk& chunk) {
  RelayReply r;
  r.status = 200;
  r.body = chunk.compressed;
  r.headers = {{"Content-Type", "application/zstd"}};
  return r;
}

// Decompresses the chunk, changes the middle byte and compresses it again, so zstd decodes it to
// the right length and only the hash gives the change away. The compressed length may differ from
// the one in the manifest. An empty chunk throws, as it has no byte to change.
RelayReply TestGameBuild::corrupt_reply(const GameChunk& chunk) {
  std::string raw(ZSTD_getFrameContentSize(chunk.compressed.data(), chunk.compressed.size()), '\0');
  const std::size_t n = ZSTD_decompress(raw.data(), raw.size(), chunk.compressed.data(), chunk.compressed.size());
  if (ZSTD_isError(n) || raw.empty()) throw std::runtime_error("corrupt_reply: chunk does not decode");
  raw[raw.size() / 2] = static_cast<char>(raw[raw.size() / 2] ^ 0x5a);
  RelayReply r = chunk_reply(chunk);
  r.body = compress(raw, 1);
  return r;
}

RelayReply TestGameBuild::redirect_reply(const std::string& location, u16 status) {
  RelayReply r;
  r.status = status;
  r.headers = {{"Location", location}};
  return r;
}

}  // namespace talvo::testing
