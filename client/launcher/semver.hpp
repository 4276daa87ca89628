#pragma once
// Strict SemVer 2.0.0 text: MAJOR.MINOR.PATCH of decimal numbers without
// leading zeros, optional "-" pre-release identifiers, optional "+" build
// metadata. No "v" prefix, no white space.
//
// Precedence is SemVer's: build metadata does not rank, so "0.2.25+ci.7" and
// "0.2.25" compare equal (a build stamped differently is the same release).
#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

struct SemVer {
  u64 major = 0;
  u64 minor = 0;
  u64 patch = 0;
  std::vector<std::string> pre;    // identifiers, in order
  std::vector<std::string> build;  // identifiers, in order
};

// The parser's message on failure, e.g. "unexpected character 'v' while
// parsing major version number".
Result<SemVer> parse_semver(std::string_view text);

// SemVer 2.0.0 precedence; build metadata ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// The normal form: "1.2.3", "-" and the pre-release, "+" and the build.
std::string semver_text(const SemVer& v);

}  // namespace talvo
