/*
 * Checks encrypted tells from the primitives upwards: signatures, key agreement, sealing and key
 * derivation against fixed answers, then the operations built on them. Each side has an X25519
 * session key, whose public half a device key signs and the peer verifies. One side's secret and
 * the other's public key give a shared secret, from which the tell key is derived, and the text is
 * sealed under it with both aliases as associated data. Failures come back as error strings, and
 * the tests compare them exactly, so rewording a message breaks them.
 */
#include "client/chat/tell_crypto.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "proto/tell_keys.hpp"
#include "support/temp_dir.hpp"

namespace talvo {
namespace {

// The result is dereferenced without a check, so this is for well-formed literals only. Input that
// is meant to fail goes to the tested functions as text.
std::vector<u8> unhex(std::string_view hex) { return *hex_decode(hex); }

template <std::size_t N>
std::array<u8, N> unhex_array(std::string_view hex) {
  // N counts bytes, so the literal needs exactly 2 * N digits, 64 for a 32-byte key.
  return *hex_decode_array<N>(hex);
}

// [SECTION] Known answers

// RFC 8032, section 7.1, tests 1 to 3.
TEST(TellCryptoKnownAnswers, Ed25519Rfc8032) {
  struct Case {
    const char* seed;
    const char* pub;
    const char* msg;
    const char* sig;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ed25519_public_key_hex(c.seed), c.pub);
    auto sig = ed25519_sign(c.seed, unhex(c.msg));
    ASSERT_TRUE(sig.has_value());
    EXPECT_EQ(hex_encode(*sig), c.sig);
    EXPECT_TRUE(ed25519_verify_strict(unhex_array<32>(c.pub), unhex(c.msg), *sig));
    std::vector<u8> other = unhex(c.msg);
    // An added zero byte gives a different message even where the original is empty, so the same
    // signature must no longer verify.
    other.push_back(0);
    EXPECT_FALSE(ed25519_verify_strict(unhex_array<32>(c.pub), other, *sig));
  }
}

// RFC 7748, section 5.2 (one step each) and section 6.1.
TEST(TellCryptoKnownAnswers, X25519Rfc7748) {
  struct Case {
    const char* scalar;
    const char* u;
    const char* out;
  };
  // These inputs need the masking that X25519 prescribes. The first scalar starts with a5, whose
  // low three bits are cleared to give a0, and the second u ends in 93, whose top bit is ignored,
  // leaving 13. Without either step the outputs would differ.
  const Case cases[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
  };
  for (const Case& c : cases) {
    const DmSessionKey k = dm_session_key_from_secret(unhex_array<32>(c.scalar));
    EXPECT_EQ(hex_encode(x25519_shared_secret(k, unhex_array<32>(c.u))), c.out);
  }
  const DmSessionKey alice =
      dm_session_key_from_secret(unhex_array<32>("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
  const DmSessionKey bob =
      dm_session_key_from_secret(unhex_array<32>("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6"));
  EXPECT_EQ(alice.public_key_hex, "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(bob.public_key_hex, "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
  // Each side combines its own secret with the other's public key, and both must reach the same 32
  // bytes.
  EXPECT_EQ(hex_encode(x25519_shared_secret(alice, bob.public_key)), shared);
  EXPECT_EQ(hex_encode(x25519_shared_secret(bob, alice.public_key)), shared);
  // The secret stays as drawn; only the copies are clamped.
  EXPECT_EQ(hex_encode(alice.secret.bytes), "7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
}

// draft-irtf-cfrg-xchacha-03, appendix A.3.1.
TEST(TellCryptoKnownAnswers, XChaCha20Poly1305) {
  SecretKey32 key;
  key.bytes = unhex_array<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const XNonce nonce = unhex_array<24>("404142434445464748494a4b4c4d4e4f5051525354555657");
  const std::vector<u8> ad = unhex("50515253c0c1c2c3c4c5c6c7");
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
      "be it.";
  // The first 228 digits are the ciphertext, as long as the 114-byte text, and the last 32 digits
  // are the 16-byte Poly1305 tag.
  const std::string expected =
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
      "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
      "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
      "21f9664c97637da9768812f615c68b13b52e"
      "c0875924c1c7987947deafd8780acf49";
  const std::span<const u8> plain_bytes(reinterpret_cast<const u8*>(plain.data()), plain.size());
  auto sealed = xchacha_seal(key, nonce, ad, plain_bytes);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(hex_encode(*sealed), expected);
  auto opened = xchacha_open(key, nonce, ad, *sealed);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(std::string(opened->begin(), opened->end()), plain);
  (*sealed)[5] ^= 1;
  // One flipped ciphertext bit makes the tag check fail, and the caller gets no text at all
  // instead of a garbled one.
  EXPECT_FALSE(xchacha_open(key, nonce, ad, *sealed).has_value());
}

// shared = the RFC 7748 section 6.1 secret, keys = Alice's and Bob's public
// keys. The expected value was computed with
//   b3sum --derive-key "talvo-tell-keys-v1" over shared ‖ alice ‖ bob;
// when b3sum is installed the test asks it again.
TEST(TellCryptoKnownAnswers, TellKeyIsBlake3DeriveKeyOverSharedAndSortedKeys) {
  const X25519Key shared = unhex_array<32>("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  const X25519Key alice = unhex_array<32>("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  const X25519Key bob = unhex_array<32>("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  const std::string expected = "375081e574ee7a9910b0612d156e9af123a3fe89434878b372fb1b1c97302685";
  // The two public keys are sorted before hashing, so both ends derive the same key without
  // agreeing on who comes first.
  auto ab = derive_tell_key(shared, alice, bob);
  auto ba = derive_tell_key(shared, bob, alice);
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(hex_encode(ab->bytes), expected);
  EXPECT_EQ(hex_encode(ba->bytes), expected);

  // The fixed answers above have been compared by now, so skipping here gives up only the
  // cross-check with the external tool.
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "b3sum not installed";
  testing::TempDir dir;
  const auto material = dir / "material.bin";
  {
    // The stream lives in its own block, so its destructor writes out and closes the file before
    // b3sum opens it.
    std::ofstream out(material, std::ios::binary);
    // The tool hashes the bytes as they stand, so they must already be in sorted order: alice
    // starts with 85, bob with de. The file holds 3 * 32 = 96 bytes.
    for (const X25519Key* k : {&shared, &alice, &bob}) out.write(reinterpret_cast<const char*>(k->data()), 32);
  }
  const std::string cmd =
      "b3sum --no-names --derive-key \"" + std::string(kTellKeyContext) + "\" \"" + material.string() + "\"";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[128] = {};
  // Reading one byte less than the buffer holds keeps the final zero in place.
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  ASSERT_EQ(::pclose(pipe), 0);
  // The hash is 64 digits; the cut drops the newline that b3sum prints after it.
  EXPECT_EQ(std::string(buf, n).substr(0, 64), expected);
}

// [SECTION] Operations

TEST(TellCrypto, ConstantsHaveTheirFixedForms) {
  // These strings go into what is signed, derived and authenticated, so both ends need the same
  // bytes. Only the lengths are checked here: a changed letter that keeps the length would pass.
  EXPECT_EQ(kDmStatementPrefix.size(), 17u);
  EXPECT_EQ(kTellKeyContext.size(), 18u);
  EXPECT_EQ(kTellDataPrefix.size(), 14u);
}

TEST(TellCrypto, TwoSessionKeysSealAndOpenEitherWay) {
  const DmSessionKey a = new_dm_session_key();
  const DmSessionKey b = new_dm_session_key();
  EXPECT_EQ(a.public_key_hex.size(), 64u);
  // The aliases are given untidily on purpose: sealing normalises them, so the other side can open
  // the tell with ora and kaz.
  auto sealed = encrypt_tell(a, b.public_key, "@Ora ", "KAZ", "hello \u3042");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->nonce_hex.size(), 48u);
  // The text is 6 + 3 = 9 bytes, the tag adds 16, and hex doubles the 25 to 50 digits.
  EXPECT_EQ(sealed->ciphertext_hex.size(), 2 * (std::string("hello \u3042").size() + 16));
  auto opened = decrypt_tell(b, a.public_key, "ora", "kaz", sealed->nonce_hex, sealed->ciphertext_hex);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->view(), "hello \u3042");
  // Swapped roles: the associated data no longer matches.
  auto swapped = decrypt_tell(b, a.public_key, "kaz", "ora", sealed->nonce_hex, sealed->ciphertext_hex);
  ASSERT_FALSE(swapped.has_value());
  EXPECT_EQ(swapped.error(), "E2EE Poly1305 authentication failed");
  // Each tell has its own nonce.
  auto again = encrypt_tell(a, b.public_key, "ora", "kaz", "hello \u3042");
  EXPECT_NE(again->nonce_hex, sealed->nonce_hex);
}

TEST(TellCrypto, StatementBindsTheNormalizedOperatorId) {
  const X25519Key key = new_dm_session_key().public_key;
  const auto a = dm_key_statement("  OP-42Ab ", key);
  const auto b = dm_key_statement("op-42ab", key);
  EXPECT_EQ(a, b);
  // 49 is the 17-byte prefix plus the 32-byte key, and 7 is the length of op-42ab after trimming
  // and lowering.
  EXPECT_EQ(a.size(), 49u + 7u);
  EXPECT_TRUE(std::equal(kDmStatementPrefix.begin(), kDmStatementPrefix.end(), a.begin()));
}

TEST(TellCrypto, AssociatedDataUsesNormalizedAliases) {
  EXPECT_EQ(tell_associated_data(" @@Ora\t", "KAZ"), tell_associated_data("ora", "kaz"));
  const auto ad = tell_associated_data("ora", "kaz");
  // The first alias comes before the colon and the second after it. This order is what makes a
  // tell opened with swapped roles fail.
  EXPECT_EQ(std::string(ad.begin(), ad.end()), std::string(kTellDataPrefix) + "ora:kaz");
}

TEST(TellCrypto, SignedKeyVerifiesWithHexInEitherCaseAndBlanks) {
  const auto device = generate_ed25519_keypair();
  const DmSessionKey key = new_dm_session_key();
  auto signed_key = sign_dm_key_statement(device.signing_key_hex, "Op-1", key.public_key);
  ASSERT_TRUE(signed_key.has_value());
  EXPECT_EQ(signed_key->signer_pubkey_hex, device.public_key_hex);
  EXPECT_EQ(signed_key->ephem_sig_hex.size(), 128u);
  // Adds a blank in front and a newline behind as well as raising the case. The cast to unsigned
  // char is needed because toupper is undefined for negative values.
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return " " + s + "\n";
  };
  auto verified = verify_dm_key(upper(signed_key->signer_pubkey_hex), " op-1 ", upper(key.public_key_hex),
                                upper(signed_key->ephem_sig_hex));
  ASSERT_TRUE(verified.has_value()) << verified.error();
  EXPECT_EQ(*verified, key.public_key);
  // The signature covers the operator id, so a key signed for op-1 cannot be presented as the key
  // of op-2.
  EXPECT_EQ(verify_dm_key(signed_key->signer_pubkey_hex, "op-2", key.public_key_hex, signed_key->ephem_sig_hex).error(),
            "Ed25519 DM key signature verification failed");
}

TEST(TellCrypto, VerifyNamesTheFirstFailingCheck) {
  const auto device = generate_ed25519_keypair();
  const DmSessionKey key = new_dm_session_key();
  const auto s = *sign_dm_key_statement(device.signing_key_hex, "op", key.public_key);
  const std::string pk = key.public_key_hex;
  const std::string signer = s.signer_pubkey_hex;
  const std::string sig = s.ephem_sig_hex;
  // y = 2 is not on the curve.
  const std::string off_curve = "02" + std::string(62, '0');
  struct Case {
    std::string signer, key, sig, error;
  };
  // Each row spoils one field and leaves the others valid, so the message names that field.
  // Dropping one digit leaves an odd count, which is not hex; dropping two leaves 31 whole bytes,
  // which decode but have the wrong length.
  const Case cases[] = {
      {"zz", pk, sig, "invalid signer_pubkey_hex"},
      {signer.substr(1), pk, sig, "invalid signer_pubkey_hex"},
      {signer.substr(2), pk, sig, "signer_pubkey_hex must decode to 32 bytes"},
      {off_curve, pk, sig, "invalid Ed25519 signer public key"},
      {signer, "xyz0", sig, "invalid ephem_x25519_pubkey_hex"},
      {signer, pk + "00", sig, "ephem_x25519_pubkey_hex must decode to 32 bytes"},
      {signer, pk, "0", "invalid ephem_sig_hex"},
      {signer, pk, sig.substr(2), "ephem_sig_hex must decode to 64 bytes"},
      {signer, pk, std::string(128, '0'), "Ed25519 DM key signature verification failed"},
      // Small-order signer key (the identity point).
      {"01" + std::string(62, '0'), pk, sig, "Ed25519 DM key signature verification failed"},
  };
  for (const Case& c : cases) {
    auto r = verify_dm_key(c.signer, "op", c.key, c.sig);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(TellCrypto, SigningRefusesBadSeeds) {
  const X25519Key k{};
  // The text xyz is no hex at all, while abcd decodes to two bytes, so the two messages tell a
  // decoding failure from a wrong length.
  EXPECT_EQ(sign_dm_key_statement("xyz", "op", k).error(), "invalid Ed25519 signing key hex");
  EXPECT_EQ(sign_dm_key_statement("abcd", "op", k).error(), "Ed25519 signing key must be 32 bytes");
}

TEST(TellCrypto, LowOrderPeerKeysGiveTheAllZeroError) {
  const DmSessionKey local = new_dm_session_key();
  // The zero point and the point of order 8 published with Curve25519.
  const X25519Key zero{};
  const X25519Key order8 = unhex_array<32>("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
  // A clamped scalar is a multiple of 8, so multiplying a point whose order divides 8 gives zero
  // whatever the local secret is. Such a peer key must be refused before a tell is sealed.
  for (const X25519Key& peer : {zero, order8}) {
    EXPECT_TRUE(is_low_order_x25519(peer));
    auto r = encrypt_tell(local, peer, "a", "b", "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "rejected low-order all-zero X25519 shared secret");
  }
  EXPECT_FALSE(is_low_order_x25519(new_dm_session_key().public_key));
  const X25519Key shared{};
  // The derivation makes the same check itself, so a caller that comes to it with a zero secret by
  // another route is refused too.
  EXPECT_EQ(derive_tell_key(shared, local.public_key, zero).error(), "rejected low-order all-zero X25519 shared secret");
}

TEST(TellCrypto, DecryptNamesBadInputs) {
  const DmSessionKey a = new_dm_session_key();
  const DmSessionKey b = new_dm_session_key();
  const auto sealed = *encrypt_tell(a, b.public_key, "a", "b", "text");
  struct Case {
    std::string nonce, ciphertext, error;
  };
  // The nonce is tried at 23 and 25 bytes to pin the length from both sides. A ciphertext of 15
  // bytes or none cannot hold the 16-byte tag, and that is reported as failed authentication, not
  // as a length error.
  const Case cases[] = {
      {"zz", sealed.ciphertext_hex, "invalid 24-byte XNonce hex"},
      {sealed.nonce_hex.substr(1), sealed.ciphertext_hex, "invalid 24-byte XNonce hex"},
      {sealed.nonce_hex.substr(2), sealed.ciphertext_hex, "XNonce must be exactly 24 bytes"},
      {sealed.nonce_hex + "00", sealed.ciphertext_hex, "XNonce must be exactly 24 bytes"},
      {sealed.nonce_hex, "abc", "invalid ciphertext hex"},
      {sealed.nonce_hex, std::string(30, '0'), "E2EE Poly1305 authentication failed"},  // 15 bytes
      {sealed.nonce_hex, "", "E2EE Poly1305 authentication failed"},
  };
  for (const Case& c : cases) {
    auto r = decrypt_tell(b, a.public_key, "a", "b", c.nonce, c.ciphertext);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // The spoiled rows fail only because of their one change: with the nonce and ciphertext intact
  // the tell opens, even with blanks around the nonce and untidy aliases.
  auto ok = decrypt_tell(b, a.public_key, " @A ", "B", " " + sealed.nonce_hex + " ", sealed.ciphertext_hex);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->view(), "text");
}

TEST(TellCrypto, OpenedTextMustBeUtf8) {
  const DmSessionKey a = new_dm_session_key();
  const DmSessionKey b = new_dm_session_key();
  // The byte ff never occurs in UTF-8. Sealing takes it without complaint, so the tell
  // authenticates and is turned down only after it has been opened.
  auto sealed = encrypt_tell(a, b.public_key, "a", "b", "ok\xff");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(decrypt_tell(b, a.public_key, "a", "b", sealed->nonce_hex, sealed->ciphertext_hex).error(),
            "decrypted tell is not valid UTF-8");
}

TEST(TellCrypto, FingerprintIsGroupedHashHex) {
  const std::string fp = key_fingerprint("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // Five groups of four digits and four dashes make 20 + 4 = 24 characters; only the first dash is
  // looked at here.
  EXPECT_EQ(fp.size(), 24u);
  EXPECT_EQ(fp[4], '-');
  // The same key in capitals has to give the same fingerprint.
  EXPECT_EQ(fp, key_fingerprint("D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A"));
  EXPECT_NE(fp, key_fingerprint("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"));
}

TEST(SecretText, WipesItsBufferAndWhatItWasMovedFrom) {
  const std::string long_text(100, 'x');
  // A hundred characters are too many for a string's inline buffer, so this covers text held on
  // the heap.
  SecretText a(long_text);
  // The pointer and capacity are taken before the wipe and used after it, so wipe has to zero the
  // buffer and keep it allocated. If it freed the memory, the loop would read a dead buffer.
  const char* buffer = a.storage().data();
  const std::size_t capacity = a.storage().capacity();
  a.wipe();
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], 0) << i;

  // Eight characters fit inside the string object in the common standard libraries, so a move
  // copies the bytes and leaves the originals behind. They have to be zeroed in the source, which
  // is still alive when the loop reads it.
  SecretText short_text("pin 1234");
  const char* inline_buffer = short_text.storage().data();
  SecretText moved(std::move(short_text));
  EXPECT_EQ(moved.view(), "pin 1234");
  for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(inline_buffer[i], 0) << i;
}

}  // namespace
}  // namespace talvo
