// Renders the landscape over the world bounds to a PNG, north up: sand and
// rock shaded by height with light from the north-west, water in blue (darker
// where deeper) at the given world time. A quick look at the whole world the
// ground rules describe.
//
//   bench_terrain_map [out.png] [metres per pixel = 2] [world time = 0, high water]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"

namespace {

using namespace talvo;

struct Rgb {
  f32 r, g, b;
};

Rgb mix(Rgb a, Rgb b, f32 t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Height to land colour: low sand, dune crests, mesa rock, canyon walls.
Rgb land_colour(f32 h) {
  constexpr Rgb deep{120, 96, 70};
  constexpr Rgb sand{222, 196, 140};
  constexpr Rgb crest{236, 214, 160};
  constexpr Rgb rock{176, 110, 70};
  constexpr Rgb wall{120, 84, 66};
  constexpr Rgb peak{236, 232, 226};
  if (h < 0.0f) return mix(deep, sand, (h + 12.0f) / 12.0f);
  if (h < 4.0f) return mix(sand, crest, h / 4.0f);
  if (h < 30.0f) return mix(crest, rock, (h - 4.0f) / 26.0f);
  if (h < 250.0f) return mix(rock, wall, (h - 30.0f) / 220.0f);
  return mix(wall, peak, (h - 250.0f) / 235.0f);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "terrain_map.png";
  const f32 step = argc > 2 ? std::max(0.25f, std::strtof(argv[2], nullptr)) : 2.0f;
  const f64 t = argc > 3 ? std::strtod(argv[3], nullptr) : 0.0;

  const int width = static_cast<int>((WORLD_MAX_X - WORLD_MIN_X) / step);
  const int height = static_cast<int>((WORLD_MAX_Z - WORLD_MIN_Z) / step);
  std::vector<f32> heights(static_cast<std::size_t>(width) * height);
  auto world_x = [&](int col) { return WORLD_MIN_X + (static_cast<f32>(col) + 0.5f) * step; };
  auto world_z = [&](int row) { return WORLD_MAX_Z - (static_cast<f32>(row) + 0.5f) * step; };
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) heights[row * width + col] = ground_height(world_x(col), world_z(row));
  }

  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const f32 h = heights[row * width + col];
      const f32 west = heights[row * width + std::max(col - 1, 0)];
      const f32 east = heights[row * width + std::min(col + 1, width - 1)];
      const f32 north = heights[std::max(row - 1, 0) * width + col];
      const f32 south = heights[std::min(row + 1, height - 1) * width + col];
      // Slope toward the north-west light, exaggerated so low dunes show.
      const f32 gx = (east - west) / (2.0f * step);
      const f32 gz = (north - south) / (2.0f * step);
      const f32 shade = std::clamp(1.0f + 1.6f * (-gx + gz) / std::sqrt(2.0f), 0.45f, 1.35f);

      Rgb c = land_colour(h);
      c = {c.r * shade, c.g * shade, c.b * shade};
      const WaterSample w = water_surface(world_x(col), world_z(row), t);
      if (w.present) {
        const Rgb shallow{96, 190, 200};
        const Rgb deep{18, 60, 130};
        const Rgb water = mix(shallow, deep, w.depth / 5.0f);
        c = mix(c, water, 0.85f);
      }
      unsigned char* px = &pixels[(static_cast<std::size_t>(row) * width + col) * 3];
      px[0] = static_cast<unsigned char>(std::clamp(c.r, 0.0f, 255.0f));
      px[1] = static_cast<unsigned char>(std::clamp(c.g, 0.0f, 255.0f));
      px[2] = static_cast<unsigned char>(std::clamp(c.b, 0.0f, 255.0f));
    }
  }
  if (!stbi_write_png(out.c_str(), width, height, 3, pixels.data(), width * 3)) {
    std::fprintf(stderr, "could not write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d x %d px, %.2f m per pixel, tide %.2f m\n", out.c_str(), width, height, static_cast<double>(step),
              static_cast<double>(tide_level(t)));
  return 0;
}
