#pragma once
// Addresses of build manifests and chunks, platform ids, and the small path
// tests the manifest users share. Pure functions; nothing here fails except
// canonical_platform_id.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace talvo {

// The platform id of the machine the client runs on.
inline constexpr std::string_view kHostPlatformId = "linux-x64";

// The platform of a build manifest that names none: the host's.
std::string default_platform();

// "{base}/v1/games/{game}/manifest/{platform}".
std::string manifest_url(std::string_view base, std::string_view game_id, std::string_view platform_id);
// "{base}/v1/games/{game}/chunks/{name}", one ".zst" dropped from the name.
std::string chunk_url(std::string_view base, std::string_view game_id, std::string_view chunk_name);
// A chunk under a separate chunk base (a storage address or folder).
std::string chunk_url_from_base(std::string_view chunk_base, std::string_view chunk_name);

// "win-x64", "linux-x64" or "macos-arm64" for the accepted spellings.
Result<std::string> canonical_platform_id(std::string_view platform);
bool is_macos_arm64(std::string_view platform);
// Whether a relative path lies inside an application bundle (".app/").
bool path_in_app_bundle(std::string_view rel_path);

}  // namespace talvo
