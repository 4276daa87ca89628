/*
 * Reads privacy texts in two ways that differ in their fallback: an unknown word becomes Public in
 * normalize_privacy_mode but Anon in privacy_mode_from_text, so the two are not interchangeable.
 */
#include "proto/privacy_mode.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace talvo {

PrivacyMode normalize_privacy_mode(std::string_view text) {
  const std::string mode = ascii_lowered(trim_white_space(text));
  if (mode == "anon" || mode == "unlisted" || mode == "anonymous") return PrivacyMode::Anon;
  if (mode == "ghost") return PrivacyMode::Ghost;
  return PrivacyMode::Public;
}

PrivacyMode privacy_mode_from_text(std::string_view text) {
  if (ascii_ieq(text, "public")) return PrivacyMode::Public;
  if (ascii_ieq(text, "ghost")) return PrivacyMode::Ghost;
  return PrivacyMode::Anon;
}

}  // namespace talvo
