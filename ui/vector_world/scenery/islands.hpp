#pragma once
// The three offshore islands as the coast drawer builds them: low cones of
// black-filled facets outlined toward their apex, with tall six-sided spires
// standing on them. The island table itself (ISLANDS) is the terrain's.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

struct IslandFacetContext {
  const ViewportCamera& camera;
  ViewportScreen screen;
  f32 side_factor = 0.0f;    // (half the viewport width + 32) / focal
  f32 height_factor = 0.0f;  // (0.7 viewport height + 32) / focal
  ViewportRect clip;         // the viewport grown by 32 px
  bool under_water = false;

  static IslandFacetContext for_pass(const ViewportCamera& camera, const ViewportScreen& screen, bool under_water);
};

struct IslandSpireContext {
  const VectorWorld& world;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
};

// One facet: its black fill, clipped in view space to depth 0.25..2400 and the
// view cone (none when the ridge colour is at most 2 in every channel), then
// the rim line A-B and the ridge line A-T.
void draw_island_facet(const IslandFacetContext& context, ViewportLineList& list, Vec3f a, Vec3f b, Vec3f apex,
                       Rgba ridge_colour, Rgba rim_colour);

struct IslandSpire {
  f32 height = 0.0f, radius = 0.0f;
  f32 lean_x = 0.0f, lean_z = 0.0f, twist = 0.0f;
  bool broken_top = false;
  Rgba colour1, colour2, colour3;
  int buttresses = 0;
};

// One spire standing on the coast ground at (x, z): 48 column lines, two per
// buttress, a dashed halo on tall unbroken spires, and four roots.
void draw_island_spire(const IslandSpireContext& context, ViewportLineList& list, f32 x, f32 z,
                       const IslandSpire& spire);

// The coast's colours the islands are drawn in, before the distance fade.
struct IslandColours {
  Rgba tone3, cyan, green, magenta;
};

// All three islands, each within 2350 of the eye, faded with distance: per
// island its facets, then its spires.
void draw_offshore_islands(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                           const ViewportCamera& camera, const IslandColours& colours);

}  // namespace talvo
