/*
 * Checks typed aliases, derives the hashed ones shown in ghost mode, and supplies the comparisons
 * behind lookups and sorted lists. visible_alias picks what others see: outside ghost mode the
 * alias itself, in ghost mode a tag that ghost_alias hashes from the seed if there is one, so it
 * survives a change of alias. Case folding is ASCII only, and no state is kept between calls.
 */
#include "proto/aliases.hpp"

#include <algorithm>
#include <charconv>

#include "base/ascii.hpp"
#include "base/blake3.hpp"
#include "base/unicode.hpp"

namespace talvo {

namespace {

bool is_alias_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

constexpr std::size_t GHOST_ALIAS_LENGTH = 10;  // "GHOST-" and four hex digits

}  // namespace

// [SECTION] Alias rules and ghost aliases

Result<std::string> validate_alias(std::string_view text) {
  const std::string_view alias = trim_white_space(text);
  if (alias.find('@') != std::string_view::npos) return make_error("alias must not contain '@'");
  // The length is in bytes, so a lone two-byte letter fails here before the character test sees
  // it.
  if (alias.size() < 3 || alias.size() > 20) return make_error("alias must be 3..=20 characters");
  if (!std::all_of(alias.begin(), alias.end(), is_alias_char)) {
    return make_error("alias may only contain ASCII letters, digits, '_', and '-'");
  }
  return std::string(alias);
}

std::string ghost_alias(std::string_view name, std::string_view prefix) {
  std::string input(GHOST_CONTEXT);
  input += ascii_lowered(trim_white_space(name));
  // Four hex digits leave 65,536 tags, so two names can share a ghost alias; it is a label, not an
  // identity.
  std::string tag = blake3_hex(std::span(reinterpret_cast<const u8*>(input.data()), input.size())).substr(0, 4);
  for (char& c : tag) c = ascii_upper(c);
  std::string out(prefix);
  out += '-';
  out += tag;
  return out;
}

std::string visible_alias(std::string_view seed, std::string_view alias, std::string_view privacy_mode) {
  const std::string_view shown = strip_leading_at(trim_white_space(alias));
  // Any mode other than "ghost", "anon" included, shows the alias itself.
  if (!ascii_ieq(trim_white_space(privacy_mode), "ghost")) {
    return shown.empty() ? std::string("UNKNOWN") : std::string(shown);
  }
  const std::string_view trimmed_seed = trim_white_space(seed);
  if (!trimmed_seed.empty()) return ghost_alias(trimmed_seed, "GHOST");
  if (shown.size() <= 5) return ghost_alias(shown, "GHOST");
  // An alias already in ghost form is kept, since hashing it again would give a different tag.
  // Only length and prefix are tested.
  if (shown.size() == GHOST_ALIAS_LENGTH && shown.starts_with("GHOST-")) return std::string(shown);
  constexpr std::string_view redacted = "REDACTED-";
  // Keeps the existing tag under the new prefix: "REDACTED-AB12" becomes "GHOST-AB12".
  if (shown.starts_with(redacted)) return "GHOST-" + std::string(shown.substr(redacted.size()));
  return ghost_alias(shown, "GHOST");
}

// [SECTION] Lookups

namespace {

struct CodeRange {
  char32_t first, last;
};

// General category Cf and Default_Ignorable_Code_Point together (reserved
// ignorable ranges included, so a later Unicode version cannot let one in).
constexpr std::array<CodeRange, 25> kInvisibleInNames = {{
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
}};

}  // namespace

bool is_invisible_in_names(char32_t code_point) {
  // Finds the first range starting beyond the code point; only the range before it can hold the
  // point, which needs the table sorted and free of overlaps. U+200D lands in 200B..200F, while
  // U+2010 gets the same candidate but lies past its end. Below U+00AD there is no earlier range,
  // and the begin() test keeps std::prev off the front.
  auto after = std::upper_bound(kInvisibleInNames.begin(), kInvisibleInNames.end(), code_point,
                                [](char32_t c, const CodeRange& r) { return c < r.first; });
  return after != kInvisibleInNames.begin() && code_point <= std::prev(after)->last;
}

std::string_view strip_leading_at(std::string_view alias) {
  while (!alias.empty() && alias.front() == '@') alias.remove_prefix(1);
  return alias;
}

namespace detail {

// Only the text is lowered, so the word must arrive in lower case. An empty word matches any text.
bool lowered_contains(std::string_view text, std::string_view word) {
  return ascii_lowered(text).find(word) != std::string::npos;
}

}  // namespace detail

// The result points into the caller's storage and is valid only as long as that is; nullptr when
// nothing matches.
const std::string* find_name_ignore_case(std::span<const std::string> names, std::string_view word) {
  for (const std::string& name : names) {
    if (ascii_ieq(name, word)) return &name;
  }
  return nullptr;
}

// [SECTION] Orderings

bool alias_comes_before(std::string_view a, std::string_view b) {
  // Lexicographic on lowered bytes: a proper prefix sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not plain char
    // is signed.
    return static_cast<unsigned char>(ascii_lower(x)) < static_cast<unsigned char>(ascii_lower(y));
  });
}

bool pal_comes_before(bool a_online, std::string_view a_alias, bool b_online, std::string_view b_alias) {
  if (a_online != b_online) return a_online;
  return alias_comes_before(a_alias, b_alias);
}

u64 numeric_text_value(std::string_view text) {
  constexpr u64 not_a_number = 999;
  // One plus is removed by hand because from_chars does not accept it: "+5" is 5, "++5" is 999.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return not_a_number;
  }
  u64 value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits too large for u64 also end up as 999 instead of wrapping.
  if (ec != std::errc() || end != text.data() + text.size()) return not_a_number;
  return value;
}

// Texts that are not numbers tie with "999", so they sort after 998 but before 1000.
bool numeric_text_comes_before(std::string_view a, std::string_view b) {
  return numeric_text_value(a) < numeric_text_value(b);
}

}  // namespace talvo
