#pragma once
// What the coast's sections share within one call of draw_pass_and_shoals:
// the clocks and the tide, the pulsing colours, the palette tones and the
// shoreline lookups. Private to the coast's own files.
#include <array>

#include "client/world/world_view.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/coast.hpp"

namespace talvo::coast {

// find_waterline_z per (x, level), remembered for one call: the answers of
// a frame depend only on those two values. Past its room it asks directly.
class WaterlineTable {
 public:
  explicit WaterlineTable(WaterlineLookup lookup) : lookup_(lookup) {}
  f32 operator()(f32 x, f32 level);

 private:
  static constexpr std::size_t kSlots = 1024;  // a power of two
  static constexpr std::size_t kMaxFilled = 700;
  struct Slot {
    u64 key = 0;
    f32 z = 0.0f;
    bool used = false;
  };
  WaterlineLookup lookup_;
  std::size_t filled_ = 0;
  std::array<Slot, kSlots> slots_{};
};

struct Frame {
  const VectorWorld& world;
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  ViewportPalette palette;
  Vec3f eye;
  f32 t = 0.0f;     // world clock
  f64 time = 0.0;   // wall clock, for the tide
  f32 tide = 0.0f;  // sea level L
  f32 k1 = 0.0f, k2 = 0.0f;
  Rgba cyan, violet, green, magenta;
  Rgba tone1, tone2, tone3, light1, wet;
  bool submerged = false;
  WaterlineTable& waterline;

  void line(Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) const {
    project_segment(view_of(world).camera_under_water, list, screen, camera, a, b, colour, fog, width);
  }
};

Rgba foam(f32 c);

// The sections, in the order the coast drawer runs them.
void draw_surf_strips(const Frame& f);
void draw_swell_rows(const Frame& f);
void draw_pier(const Frame& f);
void draw_shore_camp(const Frame& f);

}  // namespace talvo::coast
