#pragma once
// What the NPC figures that the world view draws itself share: the facing
// looked up in the NPC records, and the name and role labels with the one
// click target anchored over the figure's head.
#include <string_view>

#include "ui/vector_world/figures/figure_common.hpp"
#include "wire/ids.hpp"

namespace talvo {

// The facing_yaw of the first NPC record with this id, in record order; the
// default when none has it.
f32 npc_facing_yaw(const VectorWorld& world, NpcId id, f32 fallback);

// One NPC's labels and pick: a top point over the figure's base decides both.
struct NpcTagLayout {
  Vec3f base;                 // (X0, floor, Z0)
  f32 top_height = 2.34f;     // of the top point above the base
  f32 max_depth = 80.0f;      // the top point must lie nearer than this
  AnchorPickRule pick;        // half width, clamp and the pads of the pick box
  f32 label_radius = 62.0f;   // plane distance from the eye that shows labels
  std::string_view name, role;
  Rgba name_colour;           // when not targeted
  WorldTarget target;
};

// Nothing when the top point lies 0.45 deep or nearer, or max_depth or
// deeper. Else the pick (base deeper than 0.25, box overlapping the
// viewport) goes into `picks`, and near the eye with the top point on
// screen the name (">> name <<" in the palette's signal colour while
// targeted) and the role label, both dimmed by depth.
void npc_tags_and_pick(const FigureScene& scene, const NpcTagLayout& tag, bool targeted, FigurePicks& picks);

}  // namespace talvo
