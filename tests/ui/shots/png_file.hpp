#pragma once
// Frames kept by the drivers as PNG files.
#include <filesystem>

#include <stb_image_write.h>

#include "ui/shell/image.hpp"

namespace talvo::shots {

// The files are only looked at when a run fails, so the fastest compression
// will do (the default level took a tenth of a screenshot run).
inline void write_png(const std::filesystem::path& file, const RgbaImage& img) {
  stbi_write_png_compression_level = 1;
  stbi_write_png(file.c_str(), static_cast<int>(img.width), static_cast<int>(img.height), 4, img.pixels.data(),
                 static_cast<int>(img.width) * 4);
}

}  // namespace talvo::shots
