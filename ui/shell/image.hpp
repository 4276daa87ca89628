#pragma once
// Decoding of embedded images and the Lanczos-3 resize used for the window
// icon and the emblem textures.
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"

namespace talvo {

// 8-bit RGBA, rows top to bottom, no padding.
struct RgbaImage {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> pixels;
};

// PNG, BMP and the other stb_image formats; always converted to RGBA.
Result<RgbaImage> decode_image(std::span<const unsigned char> bytes);

// Separable Lanczos filter of radius 3 (widened when shrinking), in straight
// alpha after premultiplying so transparent pixels do not bleed colour.
RgbaImage resize_lanczos3(const RgbaImage& src, u32 width, u32 height);

}  // namespace talvo
