#pragma once
// A world, a 1280 x 720 screen with focal length 600 and a camera to look at
// figures with, for the figure drawer tests.
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "client/world/vector_world.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/figures/figure_common.hpp"

namespace talvo::figure_test {

inline const ViewportScreen kScreen{0.0f, 0.0f, 1280.0f, 720.0f, 600.0f, 360.0f};

// The level colours, from a figure's level against the operator's.
inline constexpr Rgba kRed{255, 42, 60, 255}, kYellow{245, 209, 52, 255}, kWhite{234, 239, 247, 255};
inline constexpr Rgba kGreen{36, 216, 100, 255}, kBlue{62, 166, 255, 255};

struct Stage {
  VectorWorld world = make_vector_world(0.0);
  ViewportLineList lines{1024};
  ViewportCamera camera{{0, 0, 0}, 0.0f, 0.0f};
  i32 level = 10;
  ViewportPalette palette = ViewportPalette::Tactical;

  Stage() {
    world.world_clock = 0.0f;
    world.target.reset();
  }
  // Looks north at (x, z) from `back` units south and `up` above its ground.
  void look_at(f32 x, f32 z, f32 back, f32 up, f32 pitch = 0.0f) {
    const f32 g = ground_height(x, z);
    camera = ViewportCamera({x, g + up, z - back}, 0.0f, pitch);
    world.camera_eye = {x, g + up, z - back};
    world.avatar_x = x;
    world.avatar_z = z - back;
  }
  FigureScene scene() {
    return {world, lines, kScreen, camera.eye().x, camera.eye().z, level, palette, camera};
  }
  BodyFrame frame() { return {world.world_clock, false, lines, kScreen, palette, camera}; }

  std::size_t segments() const {
    return static_cast<std::size_t>(std::count_if(lines.items().begin(), lines.items().end(), [](const ViewportLine& l) {
      return std::holds_alternative<shape::Segment>(l.shape);
    }));
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ViewportLine& l : lines.items())
      if (const auto* t = std::get_if<shape::TextLabel>(&l.shape)) out.emplace_back(lines.text(t->text));
    return out;
  }
  const shape::TextLabel* first_text() const {
    for (const ViewportLine& l : lines.items())
      if (const auto* t = std::get_if<shape::TextLabel>(&l.shape)) return t;
    return nullptr;
  }
};

// A plane point with no water on it and around it, and one with deep water.
inline bool dry_around(f32 x, f32 z, f64 t) {
  for (f32 dx : {-3.0f, 0.0f, 3.0f})
    for (f32 dz : {-3.0f, 0.0f, 3.0f})
      if (water_surface(x + dx, z + dz, t).present) return false;
  return true;
}

}  // namespace talvo::figure_test
