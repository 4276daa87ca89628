// Envelopes and manifests decoded only after their signature is proven:
// decode tables for the envelope, the build manifest and the release
// manifest, with payloads signed at test time.
#include <gtest/gtest.h>

#include <sodium.h>

#include <array>

#include "base/hex.hpp"
#include "core/manifest_verify.hpp"

namespace talvo {
namespace {

// Checks what happens to an envelope from its JSON text to a typed manifest, for build and
// launcher releases. Signer makes a key pair and signs whatever text a test gives it, so even
// malformed payloads carry a valid signature and get past the proof to the decoder. The small
// builders assemble payloads from fragments, and table rows pair each payload with its exact
// error, or with an empty error when it must decode. For build manifests the tables also cover the
// rules applied after decoding: paths inside the install root, chunk names that are proper hashes,
// and chunks that cover their file exactly.
constexpr std::string_view kHashA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Holds one key pair for its lifetime, so envelopes from the same object verify under its
// key_hex() and a second object serves as a foreign key.
class Signer {
 public:
  Signer() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk_.data(), sk_.data());
  }
  std::string key_hex() const { return hex_encode(pk_); }
  // Signs the payload byte for byte and does not look at whether it is JSON. The envelope gets its
  // own copy of the text, so a test may alter that copy afterwards to break the signature.
  SignedManifestEnvelope sign(std::string_view payload) const {
    std::array<u8, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const u8*>(payload.data()), payload.size(),
                         sk_.data());
    return {std::string(payload), hex_encode(sig)};
  }

 private:
  std::array<u8, crypto_sign_PUBLICKEYBYTES> pk_{};
  std::array<u8, crypto_sign_SECRETKEYBYTES> sk_{};
};

// Works for any manifest type because the value itself is never read. An unexpected pass shows up
// as "success" in the comparison.
template <class T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("success") : r.error().to_string();
}

TEST(ManifestEnvelope, DecodeTable) {
  struct Case {
    std::string_view text, payload, signature, error;
  };
  // Raw strings leave escapes such as \n for the JSON decoder, while the expected payloads hold
  // the real characters. Signatures come back untouched, inner and outer spaces included, since
  // this step checks no hex. Wrong types, missing fields and duplicates are reported at the
  // closing brace: in the duplicate row the record is 59 characters long, so column 59 is its end,
  // not the place of the second key.
  constexpr Case cases[] = {
      {R"({"payload_json":"{\"a\":1}\n","signature_hex":"AB cd"})", "{\"a\":1}\n", "AB cd", ""},
      {R"( {"key_id":{"x":[1,2]},"signature_hex":"00","payload_json":"p"} )", "p", "00", ""},
      {R"(["p\u00e9\r\n","  ff  "])", "p\u00e9\r\n", "  ff  ", ""},
      {R"({"payload_json":"p"})", "", "", "missing field `signature_hex` at line 1 column 20"},
      {R"({"payload_json":"p","signature_hex":"a","payload_json":"q"})", "", "",
       "duplicate field `payload_json` at line 1 column 59"},
      {R"({"payload_json":5,"signature_hex":"a"})", "", "",
       "invalid type: integer `5`, expected a string at line 1 column 38"},
      {"[]", "", "", "invalid length 0, expected struct SignedManifestEnvelope with 2 elements at line 1 column 2"},
      {R"(["p","s","x"])", "", "", "invalid length 3, expected 2 elements in sequence at line 1 column 13"},
      {R"("text")", "", "", "invalid type: string \"text\", expected struct SignedManifestEnvelope at line 1 column 6"},
      {R"({"payload_json":"p","signature_hex":"a"} x)", "", "", "trailing characters at line 1 column 42"},
      {R"({"payload_json":"p","signature_hex":"a"})"
       "\n\n{}",
       "", "", "trailing characters at line 3 column 1"},
      {R"({"payload_json":"p","signature_hex":"a")", "", "", "EOF while parsing an object at line 1 column 39"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = decode_signed_manifest_envelope(c.text);
    if (c.error.empty()) {
      // ASSERT leaves the test here on failure, because the lines below read through r and need a
      // value.
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      EXPECT_EQ(r->payload_json, c.payload);
      EXPECT_EQ(r->signature_hex, c.signature);
    } else {
      EXPECT_EQ(error_of(r), c.error);
    }
  }
}

// Mixes the accepted shapes: the first file is an object with an unknown "note" key, the second an
// array giving path, size, hash and chunks in order. The first file's chunk runs from 0 to 3 and
// matches its total_size, and the second has size 0 and no chunks; otherwise the coverage rule
// would refuse the manifest. The full-file hash "ff" passes, so the 64-digit rule seen for chunk
// names does not apply to it.
constexpr std::string_view kBuildPayload = R"({
  "game_id": "morrowgale",
  "channel": "live",
  "platform": "Windows",
  "build_id": "b-42",
  "physics_engine_hash": "phys-7",
  "executable_rel_path": "bin/game.exe",
  "chunk_size_bytes": 2097152,
  "files": [
    {"rel_path": "bin/game.exe", "total_size": 3, "full_blake3_hash": "ff", "note": {"any": [null]},
     "chunks": [{"offset": 0, "uncompressed_size": 3, "compressed_size": 12,
                 "blake3_hash": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]},
    ["data/a.pak", 0, "ee", []]
  ],
  "verified_signature_hex": "carried by the payload"
}
)";

TEST(BuildManifest, VerifiedManifestDecodes) {
  const Signer signer;
  auto envelope = signer.sign(kBuildPayload);
  std::string upper = envelope.signature_hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string lower = envelope.signature_hex;
  // Only the signature's spelling changes, to upper case with a line break. The payload must stay
  // as signed.
  envelope.signature_hex = upper + "\n";

  const auto m = verify_build_manifest(envelope, signer.key_hex());
  ASSERT_TRUE(m.has_value()) << m.error().to_string();
  EXPECT_EQ(m->game_id, "morrowgale");
  EXPECT_EQ(m->channel, "live");
  EXPECT_EQ(m->platform, "Windows");  // passed through as written
  EXPECT_EQ(m->build_id, "b-42");
  EXPECT_EQ(m->physics_engine_hash, "phys-7");
  EXPECT_EQ(m->executable_rel_path, "bin/game.exe");
  EXPECT_EQ(m->chunk_size_bytes, 2097152u);
  // Guards the indexing below; a wrong count ends the test instead of reading past the vector.
  ASSERT_EQ(m->files.size(), 2u);
  EXPECT_EQ(m->files[0].rel_path, "bin/game.exe");
  EXPECT_EQ(m->files[0].total_size, 3u);
  EXPECT_EQ(m->files[0].full_blake3_hash, "ff");
  ASSERT_EQ(m->files[0].chunks.size(), 1u);
  EXPECT_EQ(m->files[0].chunks[0].compressed_size, 12u);
  EXPECT_EQ(m->files[0].chunks[0].blake3_hash, kHashA);
  EXPECT_EQ(m->files[1].rel_path, "data/a.pak");
  EXPECT_TRUE(m->files[1].chunks.empty());
  // The proven signature replaces what the payload carried, trimmed and
  // lower-cased.
  EXPECT_EQ(m->verified_signature_hex, lower);
}

// Has no braces and leaves out platform, so the default can be tested. It is 128 characters long,
// and the expected columns depend on that: with the opening brace and the files key, the files
// value starts at column 139. Any edit here that changes the length shifts the columns in the
// table below.
constexpr std::string_view kHead =
    R"("game_id":"g","channel":"c","build_id":"b","physics_engine_hash":"p","executable_rel_path":"game.exe",)"
    R"("chunk_size_bytes":2097152)";

// extra goes in after the files value and must bring its own leading comma. With "[]" and no extra
// the record is 141 characters long, so a second value after one space starts at column 143, as
// the table expects.
std::string with_files(std::string_view files, std::string_view extra = "") {
  return "{" + std::string(kHead) + ",\"files\":" + std::string(files) + std::string(extra) + "}";
}

// Offset and size are passed as text so that rows can write numbers no u32 or u64 could hold, such
// as -1, 1.0 or 4294967296.
std::string chunk(std::string_view offset, std::string_view size, std::string_view hash = kHashA) {
  return "{\"offset\":" + std::string(offset) + ",\"uncompressed_size\":" + std::string(size) +
         ",\"compressed_size\":1,\"blake3_hash\":\"" + std::string(hash) + "\"}";
}

// total_size is fixed at 1, so one chunk at offset 0 with size 1 covers the file. chunks is
// inserted as given and must include its own brackets, which lets a row pass an object instead.
std::string file_with(std::string_view rel_path, const std::string& chunks) {
  return "[{\"rel_path\":\"" + std::string(rel_path) + "\",\"total_size\":1,\"full_blake3_hash\":\"h\",\"chunks\":" +
         chunks + "}]";
}

TEST(BuildManifest, DecodeTable) {
  const Signer signer;
  // Marks errors from decoding. Refusals of paths, chunk names and chunk layout come after a
  // successful decode and do not carry it.
  constexpr std::string_view kPrefix = "Failed to deserialize verified BuildManifest JSON: ";
  struct Case {
    std::string name;
    std::string payload;
    std::string error;  // empty: decodes
  };
  // The record has nine fields in array form. The ninth, the signature, may be left out, so eight
  // are enough.
  const std::string eight = R"(["g","c","linux-x64","b","p","game.exe",1,[]])";
  // A wrong type deep inside files is still reported at the end of the whole record: with "[5]"
  // the number stands at column 140, the outer brace at 142. 4294967296 is 2^32, one more than a
  // u32 holds. The path rows have a one-byte file without chunks, which would also break the
  // coverage rule, so they show that the path is refused first. In the raw string, ..\\x.exe is
  // JSON for a single backslash, which must count as a separator too.
  const Case cases[] = {
      {"no platform takes the host's", with_files("[]"), ""},
      {"null signature field", with_files("[]", ",\"verified_signature_hex\":null"), ""},
      {"array of eight", eight, ""},
      // The length reported is that of the first missing field without a
      // default: platform (index 2) has one.
      {"array of two", R"(["g","c"])",
       std::string(kPrefix) + "invalid length 3, expected struct BuildManifest with 9 elements at line 1 column 9"},
      {"array of ten", R"(["g","c","x","b","p","e",1,[],null,5])",
       std::string(kPrefix) + "invalid length 10, expected 9 elements in sequence at line 1 column 37"},
      {"not a record", "5", std::string(kPrefix) + "invalid type: integer `5`, expected struct BuildManifest at line 1 column 1"},
      {"file as a number", with_files("[5]"),
       std::string(kPrefix) + "invalid type: integer `5`, expected struct ManifestFile at line 1 column 142"},
      {"file without chunks", with_files(R"([{"rel_path":"a","total_size":1,"full_blake3_hash":"h"}])"),
       std::string(kPrefix) + "missing field `chunks` at line 1 column 195"},
      {"chunks as an object", with_files(file_with("a", "{}")),
       std::string(kPrefix) + "invalid type: map, expected a sequence at line 1 column 207"},
      {"files as an object", with_files("{}"),
       std::string(kPrefix) + "invalid type: map, expected a sequence at line 1 column 141"},
      {"chunk too long for u32", with_files(file_with("a", "[" + chunk("0", "4294967296") + "]")),
       std::string(kPrefix) + "invalid value: integer `4294967296`, expected u32 at line 1 column 351"},
      // The largest offset decodes; such a chunk cannot start a file of one byte.
      {"largest offset", with_files(file_with("a", "[" + chunk("18446744073709551615", "1") + "]")),
       "Refusing chunks of 'a': chunk 0 starts at 18446744073709551615 instead of 0 (gap or overlap)"},
      {"negative size", with_files(file_with("a", "[" + chunk("0", "-1") + "]")),
       std::string(kPrefix) + "invalid value: integer `-1`, expected u32 at line 1 column 343"},
      {"fractional offset", with_files(file_with("a", "[" + chunk("1.0", "1") + "]")),
       std::string(kPrefix) + "invalid type: floating point `1.0`, expected u64 at line 1 column 344"},
      {"chunk as an array", with_files(file_with("a", R"([[0,1,1,"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"]])")), ""},
      {"duplicate key", with_files("[]", ",\"game_id\":\"again\""),
       std::string(kPrefix) + "duplicate field `game_id` at line 1 column 159"},
      {"missing key", R"({"game_id":"g","files":[]})",
       std::string(kPrefix) + "missing field `channel` at line 1 column 26"},
      {"trailing white space", with_files("[]") + " \n\t\r\n", ""},
      {"second value", with_files("[]") + " {}", std::string(kPrefix) + "trailing characters at line 1 column 143"},
      // Paths and chunk names that could reach outside the install.
      {"path climbing out", with_files(file_with("../../.bashrc", "[]")),
       "Refusing manifest path '../../.bashrc' outside the install root"},
      {"absolute path", with_files(file_with("/usr/bin/x", "[]")),
       "Refusing manifest path '/usr/bin/x' outside the install root"},
      {"executable outside",
       R"({"game_id":"g","channel":"c","build_id":"b","physics_engine_hash":"p","executable_rel_path":"..\\x.exe","chunk_size_bytes":1,"files":[]})",
       "Refusing manifest path '..\\x.exe' outside the install root"},
      {"chunk name not a hash", with_files(file_with("a", "[" + chunk("0", "1", "../../x") + "]")),
       "Refusing chunk name '../../x' of 'a': not 64 lower-case hexadecimal digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The payload is signed exactly as written, so a failing row fails in decoding or in the later
    // rules and not on the signature.
    const auto m = verify_build_manifest(signer.sign(c.payload), signer.key_hex());
    if (c.error.empty()) {
      ASSERT_TRUE(m.has_value()) << m.error().to_string();
      // Holds for the rows without the field and for the one with null, since the proven signature
      // is filled in after decoding.
      EXPECT_TRUE(m->verified_signature_hex.has_value());
    } else {
      EXPECT_EQ(error_of(m), c.error);
    }
  }

  // kHead names no platform, so the host's must appear. The array form further down carries its
  // own, which must be kept.
  const auto defaulted = verify_build_manifest(signer.sign(with_files("[]")), signer.key_hex());
  EXPECT_EQ(defaulted->platform, kHostPlatformId);
  EXPECT_TRUE(defaulted->files.empty());
  const auto array_form = verify_build_manifest(signer.sign(eight), signer.key_hex());
  EXPECT_EQ(array_form->chunk_size_bytes, 1u);
  EXPECT_EQ(array_form->platform, "linux-x64");
}

// A file is judged and healed by its chunks, so they must cover it exactly:
// from 0 to total_size without gaps or overlaps, placed by their offsets in
// whatever order they are listed; an empty chunk covers nothing and may stand
// anywhere. A hash in upper case could never equal a computed digest.
TEST(BuildManifest, ChunksMustTileEachFile) {
  const Signer signer;
  // Right length and valid hex digits, so letter case is the only thing left to refuse.
  const std::string upper(64, 'A');
  // Builds a manifest with one file, p.pak, of the given size. A comma goes before each chunk but
  // the first, and an empty list gives "[]".
  auto file = [](std::string_view total, const std::vector<std::string>& chunks) {
    std::string list = "[";
    for (std::size_t i = 0; i < chunks.size(); ++i) list += (i ? "," : "") + chunks[i];
    return with_files(R"([{"rel_path":"p.pak","total_size":)" + std::string(total) +
                      R"(,"full_blake3_hash":"h","chunks":)" + list + "]}]");
  };
  struct Case {
    const char* name;
    std::string payload;
    std::string error;  // empty: accepted
  };
  // Chunks are compared by offset but named by their place in the list. For chunks at 8 and 0,
  // each 4 long, coverage runs from 0 to 4, then meets the one at 8, which is listed first and so
  // is called chunk 0. Of two chunks with the same offset, the later one in the list is blamed. An
  // empty chunk is skipped even inside another one, as with offset 2 within 0 to 4. Running past
  // the end has its own message: 4 + 7 is 11, beyond 10 bytes.
  const Case cases[] = {
      {"three in order", file("10", {chunk("0", "4"), chunk("4", "4"), chunk("8", "2")}), ""},
      {"empty file without chunks", file("0", {}), ""},
      {"first and last only",
       file("12", {chunk("0", "4"), chunk("8", "4")}),
       "Refusing chunks of 'p.pak': chunk 1 starts at 8 instead of 4 (gap or overlap)"},
      {"overlap", file("10", {chunk("0", "6"), chunk("4", "6")}),
       "Refusing chunks of 'p.pak': chunk 1 starts at 4 instead of 6 (gap or overlap)"},
      {"out of order", file("8", {chunk("4", "4"), chunk("0", "4")}), ""},
      {"reversed", file("10", {chunk("8", "2"), chunk("4", "4"), chunk("0", "4")}), ""},
      {"out of order with a gap", file("12", {chunk("8", "4"), chunk("0", "4")}),
       "Refusing chunks of 'p.pak': chunk 0 starts at 8 instead of 4 (gap or overlap)"},
      {"out of order with an overlap", file("10", {chunk("4", "6"), chunk("0", "6")}),
       "Refusing chunks of 'p.pak': chunk 0 starts at 4 instead of 6 (gap or overlap)"},
      {"out of order, short of the start", file("8", {chunk("6", "2"), chunk("2", "4")}),
       "Refusing chunks of 'p.pak': chunk 1 starts at 2 instead of 0 (gap or overlap)"},
      {"the same chunk twice", file("8", {chunk("0", "4"), chunk("4", "4"), chunk("4", "4")}),
       "Refusing chunks of 'p.pak': chunk 2 starts at 4 instead of 8 (gap or overlap)"},
      {"short of the end", file("10", {chunk("0", "4"), chunk("4", "4")}),
       "Refusing chunks of 'p.pak': they cover 8 of the file's 10 bytes"},
      {"past the end", file("10", {chunk("0", "4"), chunk("4", "7")}),
       "Refusing chunks of 'p.pak': chunk 1 at 4 runs past the file's 10 bytes"},
      {"bytes without chunks", file("5", {}), "Refusing chunks of 'p.pak': they cover 0 of the file's 5 bytes"},
      {"an empty chunk at the end", file("4", {chunk("0", "4"), chunk("4", "0")}), ""},
      {"empty chunks first and between", file("8", {chunk("0", "0"), chunk("0", "4"), chunk("2", "0"), chunk("4", "4")}),
       ""},
      {"an empty file with an empty chunk", file("0", {chunk("0", "0")}), ""},
      {"empty chunks alone cover nothing", file("5", {chunk("0", "0"), chunk("5", "0")}),
       "Refusing chunks of 'p.pak': they cover 0 of the file's 5 bytes"},
      {"an empty chunk does not close a gap", file("8", {chunk("0", "4"), chunk("4", "0"), chunk("6", "2")}),
       "Refusing chunks of 'p.pak': chunk 2 starts at 6 instead of 4 (gap or overlap)"},
      {"upper-case chunk hash", file("4", {chunk("0", "4", upper)}),
       "Refusing chunk name '" + upper + "' of 'p.pak': not 64 lower-case hexadecimal digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = verify_build_manifest(signer.sign(c.payload), signer.key_hex());
    if (c.error.empty()) {
      EXPECT_TRUE(m.has_value()) << m.error().to_string();
    } else {
      EXPECT_EQ(error_of(m), c.error);
    }
  }
}

TEST(BuildManifest, TamperedPayloadNeverReachesTheDecoder) {
  const Signer signer;
  auto envelope = signer.sign(with_files("[]"));
  // The signature now belongs to other text, and the new text is not JSON. If decoding ran first,
  // the error would carry the deserialize prefix instead of the signature message.
  envelope.payload_json = "not json at all";
  EXPECT_EQ(error_of(verify_build_manifest(envelope, signer.key_hex())),
            "CRITICAL: Ed25519 signature verification failed! Manifest tampered.: Verification equation was not "
            "satisfied");
  // And a manifest proven under another key fails the same way.
  const Signer other;
  // Payload and signature are intact here; the key alone is wrong. Just the refusal is checked,
  // not its text.
  EXPECT_FALSE(verify_build_manifest(signer.sign(with_files("[]")), other.key_hex()).has_value());
}

// compressed_size is above 2^32, so a 32-bit field could not hold it. It is also larger than
// uncompressed_size, and the hash has only two digits; the record must decode anyway, as neither
// is checked at this stage.
constexpr std::string_view kRelease =
    R"({"version":"0.3.0","platform":"linux-x64","binary_url":"https://cdn.example/talvo.zst",)"
    R"("blake3_hash":"AB","uncompressed_size":10,"compressed_size":5000000000,"published_at_unix":1700000000})";

TEST(ReleaseManifest, DecodeTable) {
  const Signer signer;
  constexpr std::string_view kPrefix = "Failed to deserialize verified LauncherReleaseManifest JSON: ";
  std::string no_time(kRelease);
  // The removed length is taken from the full text with its value, while the search looks for the
  // key alone, so both must match kRelease. The leading comma goes too, which keeps the record
  // valid JSON.
  no_time.replace(no_time.find(",\"published_at_unix\""), std::string_view(",\"published_at_unix\":1700000000").size(), "");
  std::string no_platform(kRelease);
  // This field stands in the middle, so it is cut together with the comma after it.
  no_platform.replace(no_platform.find("\"platform\":\"linux-x64\","), std::string_view("\"platform\":\"linux-x64\",").size(), "");
  std::string extra(kRelease);
  // Position 1 is just after the opening brace, so the inserted key needs a trailing comma.
  extra.insert(1, "\"notes\":{\"any\":[1,2.5,null]},");
  struct Case {
    std::string name, payload, error;
  };
  // Unlike in a build manifest, platform has no default here and its absence is an error. Both
  // missing-field columns are the closing brace: the full record is 189 characters, less 31 for
  // the time gives 158, less 23 for the platform gives 166. The row with "not semver" shows that
  // the version's form is not checked.
  const Case cases[] = {
      {"object", std::string(kRelease), ""},
      {"extra key", extra, ""},
      {"array of seven", R"(["not semver","linux-x64","u","h",1,2,3])", ""},
      {"array of six", R"(["1","linux-x64","u","h",1,2])",
       std::string(kPrefix) + "invalid length 6, expected struct LauncherReleaseManifest with 7 elements at line 1 column 29"},
      {"no publication time", no_time, std::string(kPrefix) + "missing field `published_at_unix` at line 1 column 158"},
      {"no platform", no_platform, std::string(kPrefix) + "missing field `platform` at line 1 column 166"},
      {"not a record", "\"x\"",
       std::string(kPrefix) + "invalid type: string \"x\", expected struct LauncherReleaseManifest at line 1 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses the same signing path as the build manifests, so these rows also get past the signature
    // and test the decoder.
    const auto m = verify_launcher_manifest(signer.sign(c.payload), signer.key_hex());
    if (c.error.empty()) {
      ASSERT_TRUE(m.has_value()) << m.error().to_string();
    } else {
      EXPECT_EQ(error_of(m), c.error);
    }
  }
  // Decodes the unmodified record again to compare its values, since the table checks only whether
  // a row decodes.
  const auto m = verify_launcher_manifest(signer.sign(kRelease), signer.key_hex()).value();
  EXPECT_EQ(m.version, "0.3.0");
  EXPECT_EQ(m.platform, "linux-x64");
  EXPECT_EQ(m.binary_url, "https://cdn.example/talvo.zst");
  EXPECT_EQ(m.blake3_hash, "AB");  // returned as written
  EXPECT_EQ(m.uncompressed_size, 10u);
  EXPECT_EQ(m.compressed_size, 5000000000u);
  EXPECT_EQ(m.published_at_unix, 1700000000u);
}

}  // namespace
}  // namespace talvo
