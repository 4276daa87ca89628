/*
 * Checks the SemVer functions as one chain: text is parsed, a parsed version is printed back, and
 * two parsed versions are ranked. Accepted text must survive the round trip unchanged, and refused
 * text must give one exact message. The ranking test dereferences its parse results without a
 * check, so its strings have to be ones the parser accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/launcher/semver.hpp"

namespace talvo {
namespace {

TEST(SemVer, ParsesStrictTextAndPrintsTheNormalForm) {
  // The last entry has the largest major number a u64 holds; one more is refused in the next test.
  // Hyphens are ordinary identifier characters, so even "--" is a valid segment.
  for (const char* text : {"0.2.25", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92",
                           "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0-x-y-z.--",
                           "18446744073709551615.0.0"}) {
    Result<SemVer> v = parse_semver(text);
    ASSERT_TRUE(v.has_value()) << text << ": " << v.error().to_string();
    EXPECT_EQ(semver_text(*v), text);
  }
}

TEST(SemVer, RefusesLooseText) {
  struct Case { const char* text; const char* message; };
  // The wording is compared whole because callers pass it on: the self-update test expects the
  // 'v0.2.26' message inside its fault text.
  const Case cases[] = {
      {"v0.2.26", "unexpected character 'v' while parsing major version number"},
      {"", "empty string, expected a semver version"},
      {"0.2", "unexpected end of input after minor version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release"},
      {"1.2.3-a..b", "empty identifier segment in pre-release"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"1.2.3-a b", "unexpected character ' ' while parsing pre-release"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const Case& c : cases) {
    Result<SemVer> v = parse_semver(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().to_string(), c.message) << c.text;
  }
  // Leading zeros are fine in build metadata.
  EXPECT_TRUE(parse_semver("1.2.3+001").has_value());
}

TEST(SemVer, PrecedenceFollowsSemVerAndIgnoresBuildMetadata) {
  // Each strictly below the next (the list from SemVer 2.0.0, then more).
  const std::vector<std::string> ascending = {
      "0.2.24",        "0.2.25-0",         "0.2.25-2",      "0.2.25-11",       "0.2.25-alpha",
      "0.2.25-alpha.1", "0.2.25-alpha.beta", "0.2.25-beta", "0.2.25-beta.2",   "0.2.25-beta.11",
      "0.2.25-rc.1",   "0.2.25",           "0.2.26",        "0.3.0",           "1.0.0",
      "10.0.0",        "18446744073709551615.0.0"};
  // Each pair is compared in both directions and with itself, so the order of the indices is the
  // expected answer. For i = 2 and j = 3, "0.2.25-2" must rank below "0.2.25-11": numeric
  // identifiers compare as numbers, not as text.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      const std::strong_ordering got = compare_precedence(*parse_semver(ascending[i]), *parse_semver(ascending[j]));
      EXPECT_EQ(got, i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
  // A build stamped differently is the same release.
  struct Same { const char* a; const char* b; };
  for (const Same& s : {Same{"0.2.25+meta", "0.2.25"}, Same{"0.2.25+a", "0.2.25+b"},
                        Same{"1.0.0-rc.1+x", "1.0.0-rc.1"}}) {
    EXPECT_EQ(compare_precedence(*parse_semver(s.a), *parse_semver(s.b)), std::strong_ordering::equal)
        << s.a << " vs " << s.b;
  }
}

}  // namespace
}  // namespace talvo
