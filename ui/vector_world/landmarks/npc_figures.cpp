/*
 * Finds an NPC's facing in the world's records, and turns one projected point above a figure's
 * head into a click target and two text labels. The depth test gates both, while the labels must
 * also pass a screen test and a distance test.
 */
#include "ui/vector_world/landmarks/npc_figures.hpp"

#include "client/world/world_lists.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

f32 npc_facing_yaw(const VectorWorld& world, NpcId id, f32 fallback) {
  for (const WorldNpcState& npc : lists_of(world).npcs)
    if (npc.npc_id == id) return npc.facing_yaw;
  return fallback;
}

void npc_tags_and_pick(const FigureScene& scene, const NpcTagLayout& tag, bool targeted, FigurePicks& picks) {
  const ViewportScreen& screen = scene.screen;
  const ProjectedPoint top = project_point(screen, scene.camera, tag.base + Vec3f{0.0f, tag.top_height, 0.0f});
  const f32 zt = top.view.z;
  if (!(zt > 0.45f && zt < tag.max_depth)) return;
  const ProjectedPoint foot = project_point(screen, scene.camera, tag.base);
  // The pick is added before the label tests, so a figure whose labels are hidden can still be
  // clicked.
  if (std::optional<FigurePick> pick = anchor_pick(screen, top, foot, tag.pick, tag.target))
    picks.push_back(std::move(*pick));

  const PaintPoint at = top.screen;
  if (!(at.x >= screen.left && at.x <= screen.right && at.y >= screen.top && at.y <= screen.bottom)) return;
  if (beyond_cull(tag.base.x, tag.base.z, scene.eye_x, scene.eye_z, tag.label_radius)) return;
  const Rgba name = targeted ? palette_colour(kPaletteSignal, scene.palette) : tag.name_colour;
  // The name sits 11 units above the role line. At depth 20 its brightness is 1 / 1.26, about
  // 0.79, against 0.77 for the role.
  push_name_tag(scene.lines, tag.name, targeted, {at.x, at.y - 11.0f}, 9.8f,
                scale_colour(name, nan_min(1.0f, 1.0f / (1.0f + 0.013f * zt))), top.distance, 0.05f);
  push_name_tag(scene.lines, tag.role, false, at, 8.5f,
                scale_colour(palette_colour(kPaletteShade, scene.palette), nan_min(1.0f, 1.0f / (1.0f + 0.015f * zt))),
                top.distance, 0.06f);
}

}  // namespace talvo
