#pragma once
// Images compiled into the executable (ui/assets/*.png, see embed.cmake).
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace talvo {

struct EmbeddedAsset {
  std::string_view name;
  std::span<const unsigned char> bytes;
};

std::span<const EmbeddedAsset> embedded_assets();

inline std::optional<std::span<const unsigned char>> find_embedded_asset(std::string_view name) {
  for (const EmbeddedAsset& a : embedded_assets())
    if (a.name == name) return a.bytes;
  return std::nullopt;
}

}  // namespace talvo
