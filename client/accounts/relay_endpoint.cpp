/*
 * Builds the relay's base URL and the chunk store URL on it, both through normalize_base_url.
 */
#include "client/accounts/relay_endpoint.hpp"

#include "base/unicode.hpp"

namespace talvo {

std::string normalize_base_url(std::string_view base) {
  std::string_view t = trim_white_space(base);
  while (!t.empty() && t.back() == '/') t.remove_suffix(1);
  return std::string(t);
}

std::string relay_base_url(const EnvLookup& env) {
  auto v = env("TALVO_RELAY_URL");
  if (v && is_valid_utf8(*v)) {
    std::string url = normalize_base_url(*v);
    if (!url.empty()) return url;
  }
  return std::string(kDefaultRelayBaseUrl);
}

std::string relay_base_url() { return relay_base_url(process_env()); }

std::string game_chunks_url(std::string_view base) {
  // Normalised here too, so a caller may pass a base ending in "/" without getting "//v1" in the
  // result.
  return normalize_base_url(base) + "/v1/games/" + std::string(kArenaGameId) + "/chunks";
}

}  // namespace talvo
