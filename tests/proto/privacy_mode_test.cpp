// The privacy mode's two readings of a text: normalised (files, account
// answers) and exact (a text taken as it was sent), and its JSON form.
#include <gtest/gtest.h>

#include "proto/privacy_mode.hpp"

namespace talvo {
namespace {

// Case and surrounding white space are ignored here, and a text that matches no known word, such
// as "private" or an empty one, becomes Public.
TEST(PrivacyMode, NormalizeMapsTheKnownWords) {
  struct Case {
    const char* in;
    PrivacyMode out;
  };
  const Case cases[] = {
      {" Anonymous ", PrivacyMode::Anon}, {"UNLISTED", PrivacyMode::Anon}, {"anon", PrivacyMode::Anon},
      {"GHOST ", PrivacyMode::Ghost},     {"public", PrivacyMode::Public}, {"", PrivacyMode::Public},
      {"private", PrivacyMode::Public},   {"\tghost\n", PrivacyMode::Ghost},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_privacy_mode(c.in), c.out) << c.in;
  EXPECT_EQ(default_privacy_mode(), PrivacyMode::Public);
}

// The fallback is the reverse of the normalised reading: whatever is not exactly one of the words
// becomes Anon. The accented row is split into two literals because the b after the escape is a
// hex digit and would be read as part of it.
TEST(PrivacyMode, ExactTextIsPublicOnlyWhenItIsTheWordItself) {
  struct Case {
    const char* in;
    PrivacyMode out;
  };
  // Only ASCII case is ignored: padding keeps the operator unlisted.
  const Case cases[] = {
      {"public", PrivacyMode::Public}, {"PUBLIC", PrivacyMode::Public}, {"Public", PrivacyMode::Public},
      {" public", PrivacyMode::Anon},  {"public ", PrivacyMode::Anon},  {"", PrivacyMode::Anon},
      {"ghost", PrivacyMode::Ghost},   {"GhOsT", PrivacyMode::Ghost},   {"ghost ", PrivacyMode::Anon},
      {"anon", PrivacyMode::Anon},     {"unlisted", PrivacyMode::Anon}, {"p\xc3\xba" "blic", PrivacyMode::Anon},
  };
  for (const auto& c : cases) EXPECT_EQ(privacy_mode_from_text(c.in), c.out) << c.in;
}

// Decoding accepts any string, so "x" turns into Public, but null and numbers are errors and not a
// default.
TEST(PrivacyMode, JsonReadsAnyStringNormalisedAndWritesTheName) {
  EXPECT_EQ(decode_json_text<PrivacyMode>(R"(" Unlisted ")").value(), PrivacyMode::Anon);
  EXPECT_EQ(decode_json_text<PrivacyMode>(R"("x")").value(), PrivacyMode::Public);
  EXPECT_FALSE(decode_json_text<PrivacyMode>("null").has_value());
  EXPECT_FALSE(decode_json_text<PrivacyMode>("1").has_value());
  for (PrivacyMode m : {PrivacyMode::Public, PrivacyMode::Anon, PrivacyMode::Ghost}) {
    std::string out;
    JsonEncode<PrivacyMode>::write(out, m, 0);
    // The written form must be the quoted name and must read back as the same mode, or a saved
    // setting would change on reload.
    EXPECT_EQ(out, "\"" + std::string(privacy_mode_name(m)) + "\"");
    EXPECT_EQ(decode_json_text<PrivacyMode>(out).value(), m);
  }
}

}  // namespace
}  // namespace talvo
