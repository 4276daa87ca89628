// Identity key helpers: RFC 8032 public keys of seeds, hex input rules and
// fresh pairs from OS randomness.
#include <gtest/gtest.h>

#include "proto/tell_keys.hpp"

namespace talvo {
namespace {

// RFC 8032, section 7.1, tests 1 and 2.
constexpr const char* kSeed1 = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kPub1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kSeed2 = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
constexpr const char* kPub2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

TEST(Ed25519PublicKeyHex, DerivesTheRfc8032PublicKeys) {
  EXPECT_EQ(ed25519_public_key_hex(kSeed1).value(), kPub1);
  EXPECT_EQ(ed25519_public_key_hex(kSeed2).value(), kPub2);
}

// The answer is compared with the lower-case kPub1, so neither the case of the input nor the
// padding around it may show in the output.
TEST(Ed25519PublicKeyHex, AcceptsUpperCaseAndSurroundingWhiteSpace) {
  std::string upper = kSeed1;
  // toupper is only defined for EOF and values an unsigned char can hold, so a plain char, which
  // may be negative, is cast first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ed25519_public_key_hex(" \t" + upper + "\n").value(), kPub1);
}

TEST(Ed25519PublicKeyHex, RefusesBadHexAndWrongLengths) {
  struct Case {
    std::string input;
    const char* error;
  };
  const std::string seed = kSeed1;
  // The error depends on what is wrong first with the digits. Clean hex of the wrong length, here
  // 0, 31 and 33 bytes, gets the length error, while 63 digits leave half a byte and count as bad
  // hex. The last case shows that white space is accepted at the ends but not inside.
  const Case cases[] = {
      {"", "Ed25519 signing key must be 32 bytes"},
      {seed.substr(0, 62), "Ed25519 signing key must be 32 bytes"},
      {seed + "00", "Ed25519 signing key must be 32 bytes"},
      {seed.substr(0, 63), "invalid Ed25519 signing key hex"},
      {"zz" + seed.substr(2), "invalid Ed25519 signing key hex"},
      {seed.substr(0, 32) + " " + seed.substr(32), "invalid Ed25519 signing key hex"},
  };
  for (const auto& c : cases) {
    auto r = ed25519_public_key_hex(c.input);
    ASSERT_FALSE(r.has_value()) << c.input;
    EXPECT_EQ(r.error(), c.error) << c.input;
  }
}

TEST(GenerateEd25519Keypair, MakesMatchingLowerCaseHexPairsThatDiffer) {
  const auto a = generate_ed25519_keypair();
  const auto b = generate_root_key_pair();
  for (const auto* pair : {&a, &b}) {
    EXPECT_EQ(pair->signing_key_hex.size(), 64u);
    EXPECT_EQ(pair->signing_key_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Deriving the public key again from the signing key shows that the two halves belong
    // together, which the size and digit checks can't.
    EXPECT_EQ(ed25519_public_key_hex(pair->signing_key_hex).value(), pair->public_key_hex);
  }
  EXPECT_NE(a.signing_key_hex, b.signing_key_hex);
}

}  // namespace
}  // namespace talvo
