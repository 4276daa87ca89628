// Ed25519 proof of signed manifest envelopes: RFC 8032 vectors, keys made
// at test time (libsodium and openssl), and every failure's message, cause
// and order.
#include <gtest/gtest.h>

#include <sodium.h>

#include <array>
#include <set>
#include <string>

#include "base/hex.hpp"
#include "base/json_writer.hpp"
#include "core/manifest_signature.hpp"
#include "core/manifest_verify.hpp"
#include "core/root_key.hpp"
#include "manifest_test_util.hpp"

namespace talvo {
namespace {

using namespace talvo::testing;

// Checks that a signed envelope passes under the right Ed25519 key and that a bad one is refused
// with an exact message. The tests take a valid signature, made by the helpers, a published vector
// or the openssl command, hand it with a key to verify_manifest_signature, and then break one
// thing at a time. Turning each result into text lets the tables pin down which check speaks
// first: the key, then the signature's hex and length, then its scalar, then the equation. The
// point decoder is also tried directly, on small y values and on the built-in root key.
struct KeyPair {
  std::array<u8, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<u8, crypto_sign_SECRETKEYBYTES> sk{};
};

// sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so at least 0
// means ready. Calling it here lets each test run alone or in any order. The keys differ on every
// run, so no expected text may depend on their digits.
KeyPair fresh_key_pair() {
  EXPECT_GE(sodium_init(), 0);
  KeyPair kp;
  crypto_sign_keypair(kp.pk.data(), kp.sk.data());
  return kp;
}

// The length pointer may be null because a detached Ed25519 signature has a fixed size of 64
// bytes. In the 128 hex digits returned, the first 64 encode the point R and the last 64 the
// scalar S; the failure cases below cut at that boundary.
std::string sign_hex(const KeyPair& kp, std::string_view message) {
  std::array<u8, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const u8*>(message.data()), message.size(),
                       kp.sk.data());
  return hex_encode(sig);
}

// Gives a passing result the text "success", so a row that expects an error fails with a readable
// difference instead of asking for an error that is not there.
std::string failure(const Result<void>& r) { return r ? std::string("success") : r.error().to_string(); }

constexpr std::string_view kPayload = R"({"game_id":"morrowgale","channel":"live","files":[]})";
// Scalar and equation failures start with this text and add their cause after a colon. Key, hex
// and length failures do not carry it.
constexpr std::string_view kTampered = "CRITICAL: Ed25519 signature verification failed! Manifest tampered.";

// RFC 8032, section 7.1, tests 1 to 3.
struct RfcVector {
  std::string_view seed, pk, message, sig;
};
// The message is hex as well: "72" is the single byte 0x72, and the first vector signs an empty
// message.
constexpr RfcVector kRfcVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb0"
     "0d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc0"
     "27beceea1ec40a"},
};

TEST(ManifestSignature, Rfc8032VectorsVerify) {
  ASSERT_GE(sodium_init(), 0);
  for (const auto& v : kRfcVectors) {
    SCOPED_TRACE(v.pk);
    const auto message = *hex_decode(v.message);
    // The vectors' keys and signatures are what libsodium derives too.
    KeyPair kp;
    crypto_sign_seed_keypair(kp.pk.data(), kp.sk.data(), hex_decode_array<32>(v.seed)->data());
    EXPECT_EQ(hex_encode(kp.pk), v.pk);
    const std::string text(message.begin(), message.end());
    // Ed25519 signing uses no random input, so the same seed and message must reproduce the
    // published signature digit for digit.
    EXPECT_EQ(sign_hex(kp, text), v.sig);

    EXPECT_TRUE(verify_manifest_signature({text, std::string(v.sig)}, v.pk).has_value());
    std::string flipped(v.sig);
    // Changes a digit of R and leaves S canonical, so the equation is what fails. The first
    // vector's leading "e5" becomes "05"; the other branch covers a signature that already starts
    // with 0.
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    EXPECT_EQ(failure(verify_manifest_signature({text, flipped}, v.pk)),
              std::string(kTampered) + ": Verification equation was not satisfied");
  }
}

TEST(ManifestSignature, KeyAndSignatureTextsMayCarryWhiteSpaceAndUpperCase) {
  const auto kp = fresh_key_pair();
  const std::string key = hex_encode(kp.pk);
  std::string upper_key = key;
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char& c : upper_key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string sig = sign_hex(kp, kPayload);
  // The last entry uses an ideographic space and a no-break space. Both take several bytes in
  // UTF-8, so trimming that only knows ASCII white space would reject this key.
  const std::string keys[] = {key, " " + key, key + "\t", "\n" + key + "\r\n", upper_key, "\u3000" + key + "\u00a0"};
  for (const auto& k : keys) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(verify_manifest_signature({std::string(kPayload), sig}, k).has_value());
    EXPECT_TRUE(verify_manifest_signature({std::string(kPayload), " " + sig + "\n"}, k).has_value());
  }
}

TEST(ManifestSignature, KeyFailuresInOrder) {
  const auto kp = fresh_key_pair();
  const std::string key = hex_encode(kp.pk);
  const std::string sig = sign_hex(kp, kPayload);
  std::string not_a_point(64, '0');
  // The encoding is little-endian and digit 1 is the low half of the first byte, so this writes 02
  // 00 ... 00. Setting digit 0 instead would give 0x20, which is y = 32.
  not_a_point[1] = '2';  // y = 2 has no x on the curve
  struct Case {
    std::string key;
    std::string_view expected;
  };
  // Hex is decoded before the size is checked: 63 digits are an odd count, while 62 and 66 decode
  // to 31 and 33 bytes. Positions count from the trimmed text, so the accented letter after " 0"
  // is at 1, not 2. That letter is two bytes, which with 1 + 61 digits makes 64, an even length,
  // and so the character is reported rather than the count.
  const Case cases[] = {
      {key.substr(0, 63), "Invalid hex in public key: Odd number of digits"},
      {key.substr(0, 62), "Ed25519 public key must be 32 bytes"},
      {key + "00", "Ed25519 public key must be 32 bytes"},
      {"", "Ed25519 public key must be 32 bytes"},
      {"zz" + key.substr(2), "Invalid hex in public key: Invalid character 'z' at position 0"},
      {key.substr(0, 10) + "g" + key.substr(11), "Invalid hex in public key: Invalid character 'g' at position 10"},
      // The odd length is reported before the bad character.
      {"x" + key.substr(0, 62), "Invalid hex in public key: Odd number of digits"},
      {" 0\u00e9" + key.substr(0, 61), "Invalid hex in public key: Invalid character '\u00e9' at position 1"},
      {not_a_point, "Failed to parse Ed25519 VerifyingKey: Cannot decompress Edwards point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(failure(verify_manifest_signature({std::string(kPayload), sig}, c.key)), c.expected);
    // The key's error wins over a malformed signature.
    EXPECT_EQ(failure(verify_manifest_signature({std::string(kPayload), "not hex"}, c.key)), c.expected);
  }
}

TEST(ManifestSignature, SignatureFailures) {
  const auto kp = fresh_key_pair();
  const std::string key = hex_encode(kp.pk);
  const std::string sig = sign_hex(kp, kPayload);
  std::string high_s = sig;
  // Digits 126 and 127 form the last byte, which becomes 0x80. A canonical S is below the group
  // order, so its last byte is at most 0x10.
  high_s[126] = '8';  // top bit of S's last byte
  high_s[127] = '0';
  // S = L, the group order: below 2^253 but not canonical.
  const std::string s_is_l = sig.substr(0, 64) + "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";
  // R is replaced by the encoding of y = 1, the identity point, while S stays as signed. The next
  // constant uses y = 2, which is not on the curve; it is still expected to fail as an equation,
  // not as a parse error.
  const std::string small_order_r = "0100000000000000000000000000000000000000000000000000000000000000" + sig.substr(64);
  const std::string r_not_a_point = "0200000000000000000000000000000000000000000000000000000000000000" + sig.substr(64);
  struct Case {
    std::string sig;
    std::string_view expected;
  };
  const std::string equation = std::string(kTampered) + ": Verification equation was not satisfied";
  const std::string scalar = std::string(kTampered) + ": Cannot use scalar with high-bit set";
  // White space alone trims to nothing and so counts as a wrong size. 126 digits make 63 bytes,
  // whereas dropping one digit leaves 127 and stops at the hex step.
  const Case cases[] = {
      {"", "Ed25519 signature must be 64 bytes"},
      {" \t\n", "Ed25519 signature must be 64 bytes"},
      {sig.substr(0, 126), "Ed25519 signature must be 64 bytes"},
      {sig.substr(1), "Invalid hex in manifest signature: Odd number of digits"},
      {sig.substr(0, 127) + "q", "Invalid hex in manifest signature: Invalid character 'q' at position 127"},
      {high_s, scalar},
      {s_is_l, scalar},
      {small_order_r, equation},
      {r_not_a_point, equation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    EXPECT_EQ(failure(verify_manifest_signature({std::string(kPayload), c.sig}, key)), c.expected);
  }
}

// Small y values whose x^2 has no square root, worked out independently.
TEST(ManifestSignature, PointDecompressionFollowsTheCurveEquation) {
  const std::set<int> no_root = {2, 7, 8, 11, 12, 13, 17};
  for (int y = 0; y < 20; ++y) {
    std::array<u8, 32> enc{};
    enc[0] = static_cast<u8>(y);
    EXPECT_EQ(ed25519_point_decompresses(enc), !no_root.contains(y)) << y;
    // This also covers y = 1, where x is 0 and has no distinct negative: the set bit is still
    // expected to decode.
    enc[31] = 0x80;  // the sign of x does not change whether a root exists
    EXPECT_EQ(ed25519_point_decompresses(enc), !no_root.contains(y)) << y;
  }
  // y = p + 2 reads as 2.
  std::array<u8, 32> enc{};
  // p is 2^255 - 19, stored little-endian as ed ff ... ff 7f. Adding 2 turns the first byte into
  // ef, and 7f keeps the sign bit clear.
  enc.fill(0xff);
  enc[0] = 0xef;
  enc[31] = 0x7f;
  EXPECT_FALSE(ed25519_point_decompresses(enc));
}

TEST(ManifestSignature, SmallOrderKeyDecodesButNeverVerifies) {
  // The identity point: it decompresses, so the failure is the equation's.
  const std::string identity = "0100000000000000000000000000000000000000000000000000000000000000";
  const auto kp = fresh_key_pair();
  // The signature is well formed, though made with an unrelated key, so no hex, size or scalar
  // check can fail before the equation.
  EXPECT_EQ(failure(verify_manifest_signature({std::string(kPayload), sign_hex(kp, kPayload)}, identity)),
            std::string(kTampered) + ": Verification equation was not satisfied");
}

TEST(ManifestSignature, AnyChangeToThePayloadFails) {
  const auto kp = fresh_key_pair();
  const std::string key = hex_encode(kp.pk);
  const std::string signed_text = "{\n  \"channel\": \"live\",\n  \"game_id\": \"morrowgale\"\n}";
  const std::string sig = sign_hex(kp, signed_text);
  // Without this passing check, the refusals below could come from a bad key or signature rather
  // than from the changed text.
  ASSERT_TRUE(verify_manifest_signature({signed_text, sig}, key).has_value());
  // Each variant parses to the same JSON data as the signed text. They must fail because the
  // signature covers the exact bytes, so a payload must not be reformatted or parsed and rewritten
  // between signing and verifying.
  const std::string tampered[] = {
      "{\n  \"channel\":  \"live\",\n  \"game_id\": \"morrowgale\"\n}",      // one more space
      "{\r\n  \"channel\": \"live\",\r\n  \"game_id\": \"morrowgale\"\r\n}",  // CRLF line ends
      "{\n  \"game_id\": \"morrowgale\",\n  \"channel\": \"live\"\n}",        // reordered keys
      signed_text + "\n",                                                      // trailing line break
      " " + signed_text,
  };
  for (const auto& t : tampered) {
    SCOPED_TRACE(t);
    EXPECT_EQ(failure(verify_manifest_signature({t, sig}, key)),
              std::string(kTampered) + ": Verification equation was not satisfied");
  }
}

// A fixture of its own gives these tests the scratch folder dir_, with this suite's name in its
// path.
class ManifestSignatureFiles : public ScratchDir {};

// A build manifest signed by openssl, travelling in an envelope text, all
// the way to the decoded manifest.
TEST_F(ManifestSignatureFiles, OpensslSignedEnvelopeVerifies) {
  const fs::path key = dir_ / "key.pem";
  const fs::path payload = dir_ / "payload.json";
  const std::string text =
      "{\"game_id\":\"morrowgale\",\"channel\":\"live\",\"build_id\":\"b1\",\"physics_engine_hash\":\"p\",\n"
      " \"executable_rel_path\":\"game\",\"chunk_size_bytes\":2097152,\"files\":[]}\n";
  write_file(payload, bytes_of(text));
  run("openssl genpkey -algorithm ed25519 -out " + shell_quoted(key));
  // The DER form of an Ed25519 public key ends in the 32 raw key bytes, which tail keeps. The -v
  // flag stops od from folding repeated lines into an asterisk, and tr joins the digits into one
  // string.
  const std::string pub = run("openssl pkey -in " + shell_quoted(key) +
                              " -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \\n'");
  // -rawin hands openssl the message itself rather than a ready-made digest.
  const std::string sig = run("openssl pkeyutl -sign -rawin -inkey " + shell_quoted(key) + " -in " +
                              shell_quoted(payload) + " | od -An -v -tx1 | tr -d ' \\n'");
  // The shell reports the exit status of a pipeline's last command, so run() does not notice an
  // openssl failure ahead of tr. These sizes do: 32 and 64 bytes as hex.
  ASSERT_EQ(pub.size(), 64u);
  ASSERT_EQ(sig.size(), 128u);

  std::string envelope_text = "{\"payload_json\":";
  // The payload holds quotes and line breaks, so it must be escaped to travel as a JSON string.
  // Decoding has to restore the same bytes or the signature no longer matches.
  append_json_string(envelope_text, text);
  envelope_text += ",\"signature_hex\":\"" + sig + "\"}";
  const auto envelope = decode_signed_manifest_envelope(envelope_text);
  ASSERT_TRUE(envelope.has_value()) << envelope.error().to_string();
  const auto manifest = verify_build_manifest(*envelope, pub);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().to_string();
  EXPECT_EQ(manifest->build_id, "b1");
  EXPECT_EQ(manifest->verified_signature_hex, sig);

  auto tampered = *envelope;
  tampered.payload_json.pop_back();  // the final line break
  EXPECT_EQ(failure(verify_manifest_signature(tampered, pub)),
            std::string(kTampered) + ": Verification equation was not satisfied");
}

TEST(ManifestSignature, BuiltInRootKeyIsAUsableKey) {
  const std::string_view key = manifest_root_key_hex();
  ASSERT_EQ(key.size(), 64u);
  // Stricter than the verifier, which also takes upper case and surrounding white space.
  for (const char c : key) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
  EXPECT_TRUE(ed25519_point_decompresses(*hex_decode_array<32>(key)));
  // Anything not signed by its owner fails on the signature, not the key.
  const auto kp = fresh_key_pair();
  EXPECT_EQ(failure(verify_manifest_signature({std::string(kPayload), sign_hex(kp, kPayload)}, key)),
            std::string(kTampered) + ": Verification equation was not satisfied");
}

}  // namespace
}  // namespace talvo
