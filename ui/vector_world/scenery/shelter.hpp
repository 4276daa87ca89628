#pragma once
// The shelter south-east of the spawn: an octagonal hut of opaque black
// panels on a raised platform, with a doorway facing +z, a low roof, struts,
// an antenna with its signal and a bench inside, captioned over the door.
// Seen from inside (eye in the doorway or within the walls, or the avatar in
// the hut) it turns see-through: only the floor keeps its fill.
#include <span>

#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

struct ShelterPanelContext {
  const ViewportCamera& camera;
  const ViewportScreen& screen;
  ViewportRect reject;  // the viewport grown by 16 px
  bool under_water = false;
};

struct PanelOutline {
  bool enabled = false;
  Rgba colour;
  f32 width = 0.0f;
};

enum class PanelFill : u8 { None = 0, Black = 1 };

// One convex panel: its black fill (fanned, near-clipped, each piece at the
// depth of its own clipped part plus `depth_bias`), then its outline edges
// through the faded projection at `depth_bias` - 0.04.
void draw_shelter_panel(const ShelterPanelContext& context, ViewportLineList& list, std::span<const Vec3f> points,
                        PanelFill fill, f32 depth_bias, PanelOutline outline);

// Whether the shelter is seen from inside: eye in the doorway or within the
// walls, else the avatar in the hut.
bool shelter_seen_from_inside(const VectorWorld& world, f32 eye_x, f32 eye_z);

// Nothing with the eye more than 265 units from the hut.
void draw_shelter(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                  ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
