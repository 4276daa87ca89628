/*
 * Derives a short, repeatable tag from a name by hashing a normalised copy, so the same name and
 * prefix give the same alias every time.
 */
#include "proto/ghost_alias.hpp"

#include "base/blake3.hpp"
#include "base/hex.hpp"
#include "base/unicode.hpp"

namespace talvo {

namespace {
// Fixed, so ghost aliases cannot be had by hashing the bare name.
constexpr std::string_view kGhostContext = "talvo-ghost-v1:";
static_assert(kGhostContext.size() == 15);
}  // namespace

std::string ghost_alias(std::string_view name, std::string_view prefix) {
  std::string input(kGhostContext);
  for (char c : trim_white_space(name)) input.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  const std::string digest = blake3_hex(std::span<const u8>(reinterpret_cast<const u8*>(input.data()), input.size()));
  // Four hex digits leave 65,536 tags, so two names can share one; an alias is no unique key.
  std::string tag = digest.substr(0, 4);
  for (char& c : tag)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return std::string(prefix) + "-" + tag;
}

}  // namespace talvo
