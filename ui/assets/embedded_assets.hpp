#pragma once
// Images compiled into the executable: the icons of ui/assets/*.png, baked
// at build time to the sizes drawn (see ui/CMakeLists.txt and embed.cmake).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "ui/shell/image.hpp"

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

// The baked icon `name`: edge x edge RGBA pixels.
inline Result<RgbaImage> baked_image(std::string_view name, u32 edge) {
  const std::optional<std::span<const unsigned char>> bytes = find_embedded_asset(name);
  if (!bytes) return make_error(std::string(name) + ": not embedded");
  if (bytes->size() != std::size_t{edge} * edge * 4) return make_error(std::string(name) + ": not baked at that size");
  return RgbaImage{edge, edge, std::vector<u8>(bytes->begin(), bytes->end())};
}

}  // namespace talvo
