/*
 * Builds manifest and chunk addresses from loosely typed parts and settles platform spellings. The
 * address functions clean the base through base_of and chunk names through chunk_name_of before
 * formatting, so outer white space and the base's trailing slashes do not reach the result. The
 * platform and path tests compare lower-cased copies.
 */
#include "core/update_addresses.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace talvo {
namespace {

constexpr std::string_view kZstSuffix = ".zst";

struct PlatformAlias {
  std::string_view text;
  std::string_view id;
};
constexpr std::array<PlatformAlias, 8> kPlatformAliases{{
    {"win-x64", "win-x64"},
    {"windows", "win-x64"},
    {"windows-x64", "win-x64"},
    {"linux", "linux-x64"},
    {"linux-x64", "linux-x64"},
    {"macos", "macos-arm64"},
    {"macos-arm64", "macos-arm64"},
    {"darwin-arm64", "macos-arm64"},
}};

// Trimmed, with every trailing '/' removed.
std::string_view base_of(std::string_view base) {
  base = trim_white_space(base);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

// Trimmed, with one ".zst" removed when something precedes it.
std::string_view chunk_name_of(std::string_view name) {
  name = trim_white_space(name);
  if (name.size() > 3 && name.ends_with(kZstSuffix)) name.remove_suffix(kZstSuffix.size());
  return name;
}

}  // namespace

std::string default_platform() { return std::string(kHostPlatformId); }

std::string manifest_url(std::string_view base, std::string_view game_id, std::string_view platform_id) {
  return fmt::format("{}/v1/games/{}/manifest/{}", base_of(base), trim_white_space(game_id),
                     trim_white_space(platform_id));
}

std::string chunk_url(std::string_view base, std::string_view game_id, std::string_view chunk_name) {
  return fmt::format("{}/v1/games/{}/chunks/{}", base_of(base), trim_white_space(game_id),
                     chunk_name_of(chunk_name));
}

// Unlike chunk_url, this puts .zst back on the name: "s/chunks/" with either "ab" or "ab.zst"
// gives "s/chunks/ab.zst".
std::string chunk_url_from_base(std::string_view chunk_base, std::string_view chunk_name) {
  const std::string_view base = base_of(chunk_base);
  const std::string_view name = chunk_name_of(chunk_name);
  if (base.size() < 4) return fmt::format("{}/chunks/{}.zst", base, name);
  // A base that itself ends in .zst is taken as the whole chunk address, and the name is ignored.
  if (base.ends_with(kZstSuffix)) return std::string(base);
  if (base.size() >= 7 && base.ends_with("/chunks")) return fmt::format("{}/{}.zst", base, name);
  return fmt::format("{}/chunks/{}.zst", base, name);
}

Result<std::string> canonical_platform_id(std::string_view platform) {
  // The table holds lower-case spellings only, so the key is lowered before the compare: " Windows
  // " finds "windows" and yields "win-x64".
  const std::string key = ascii_lowered(trim_white_space(platform));
  for (const auto& alias : kPlatformAliases) {
    if (alias.text == key) return std::string(alias.id);
  }
  return make_error(
      fmt::format("Unsupported platform '{}' (expected win-x64, linux-x64, or macos-arm64)", key));
}

bool is_macos_arm64(std::string_view platform) {
  // Neither trims nor consults the alias table: "MacOS-ARM64" passes, "macos" does not.
  return platform.size() == 11 && ascii_lowered(platform) == "macos-arm64";
}

bool path_in_app_bundle(std::string_view rel_path) {
  std::string path = ascii_lowered(trim_white_space(rel_path));
  for (char& c : path) {
    // Backslashes count as separators, so "Game.app\Bin" matches; "Game.app" with nothing after it
    // does not.
    if (c == '\\') c = '/';
  }
  return path.find(".app/") != std::string::npos;
}

}  // namespace talvo
