#pragma once
// Where the relay is: its base URL from the environment, and the rule by
// which a base URL is made ready for a path to be appended.
#include <string>
#include <string_view>

#include "client/platform/env.hpp"

namespace talvo {

inline constexpr std::string_view kDefaultRelayBaseUrl = "https://relay.orlem.net";
inline constexpr std::string_view kArenaGameId = "morrowgale";

// White space trimmed at both ends, then every trailing "/" removed (white
// space uncovered by that stays).
std::string normalize_base_url(std::string_view base);

// TALVO_RELAY_URL normalised, or the built-in default when it is unset, not
// UTF-8, or empty after normalising.
std::string relay_base_url(const EnvLookup& env);
std::string relay_base_url();

// The arena game's chunk store: base + "/v1/games/morrowgale/chunks".
std::string game_chunks_url(std::string_view base);

}  // namespace talvo
