/*
 * Parses strict version text, ranks two parsed versions and writes one back as text. parse_semver
 * walks the text once with a single cursor, which read_number and read_identifiers move past what
 * they accept; the separators between the parts are checked by parse_semver itself. The first
 * failure leaves through TRY with its message, so no half-filled SemVer gets out. Ranking leans on
 * parsing: compare_identifier orders numeric identifiers by length first, which holds only because
 * the parser refuses leading zeros in them.
 */
#include "client/launcher/semver.hpp"

#include <charconv>

#include <fmt/format.h>

namespace talvo {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
// False for an empty text, which the loop alone would let through as a number.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return !s.empty();
}

std::string describe(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return "unexpected end of input";
  // Where char is signed, a byte from 0x80 up would be negative; unsigned, it prints as its plain
  // hex value, such as 0xc3.
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x20 || c >= 0x7f) return fmt::format("unexpected character 0x{:02x}", c);
  return fmt::format("unexpected character '{}'", text[pos]);
}

// Stops at the first non-digit without judging it: "12x" gives 12 with pos on the x, and the
// caller decides whether x may stand there.
Result<u64> read_number(std::string_view text, std::size_t& pos, std::string_view what) {
  const std::size_t start = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  if (pos == start) return make_error(fmt::format("{} while parsing {}", describe(text, pos), what));
  const std::string_view digits = text.substr(start, pos - start);
  // A lone "0" is a valid number; "01" is not.
  if (digits.size() > 1 && digits[0] == '0') return make_error(fmt::format("invalid leading zero in {}", what));
  u64 value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The text holds digits only, so overflow is what can fail here: 18446744073709551615 still
  // fits, one more does not.
  if (ec != std::errc() || end != digits.data() + digits.size())
    return make_error(fmt::format("value of {} exceeds u64::MAX", what));
  return value;
}

// Dot-separated identifiers up to the next `stop` (or the end).
Result<std::vector<std::string>> read_identifiers(std::string_view text, std::size_t& pos, char stop,
                                                  bool numeric_rules, std::string_view what) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t start = pos;
    while (pos < text.size() && is_ident_char(text[pos])) ++pos;
    const std::string_view ident = text.substr(start, pos - start);
    // Catches "1.0.0-", "a..b" and a trailing dot alike, since after each dot the loop demands
    // another identifier.
    if (ident.empty()) return make_error(fmt::format("empty identifier segment in {}", what));
    // Refuses "01" but keeps "0" and "01a", which is not all digits.
    if (numeric_rules && all_digits(ident) && ident.size() > 1 && ident[0] == '0')
      return make_error(fmt::format("invalid leading zero in {} identifier", what));
    out.emplace_back(ident);
    // The stop character stays unread, so the caller can see it and go on to the next part.
    if (pos == text.size() || text[pos] == stop) return out;
    if (text[pos] != '.') return make_error(fmt::format("{} while parsing {}", describe(text, pos), what));
    ++pos;
  }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Numerically, without overflow: no leading zeros, so length first.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length, text order is numeric order.
    return a.compare(b) <=> 0;
  }
  if (an) return std::strong_ordering::less;  // numeric below alphanumeric
  if (bn) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return make_error("empty string, expected a semver version");
  SemVer v;
  std::size_t pos = 0;
  v.major = TRY(read_number(text, pos, "major version number"));
  if (pos >= text.size() || text[pos] != '.')
    return make_error(fmt::format("{} after major version number", describe(text, pos)));
  ++pos;
  v.minor = TRY(read_number(text, pos, "minor version number"));
  if (pos >= text.size() || text[pos] != '.')
    return make_error(fmt::format("{} after minor version number", describe(text, pos)));
  ++pos;
  v.patch = TRY(read_number(text, pos, "patch version number"));
  if (pos < text.size() && text[pos] == '-') {
    ++pos;
    v.pre = TRY(read_identifiers(text, pos, '+', true, "pre-release"));
  }
  if (pos < text.size() && text[pos] == '+') {
    ++pos;
    // With '\0' as stop, the list normally runs to the end; a real NUL byte would end it too, and
    // the length check below then refuses the text.
    v.build = TRY(read_identifiers(text, pos, '\0', false, "build metadata"));
  }
  if (pos != text.size()) return make_error(fmt::format("{} after patch version number", describe(text, pos)));
  return v;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release ranks below the release itself.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // With all shared identifiers equal, the shorter list ranks lower: "1.0.0-rc" is below
  // "1.0.0-rc.1". Two releases compare 0 with 0 and are equal.
  return a.pre.size() <=> b.pre.size();
}

// An empty list writes no separator, so parsed text comes back unchanged.
std::string semver_text(const SemVer& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  for (std::size_t i = 0; i < v.pre.size(); ++i) {
    out += i == 0 ? '-' : '.';
    out += v.pre[i];
  }
  for (std::size_t i = 0; i < v.build.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += v.build[i];
  }
  return out;
}

}  // namespace talvo
