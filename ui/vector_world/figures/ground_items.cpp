/*
 * Draws each visible ground item as a pulsing wire marker and adds its name tag and click
 * rectangle. Distance and visibility are tested before anything is drawn. The tag and the pick
 * then have separate depth and screen tests, so a drawn item may get either, both or neither.
 * Segments and tags go to the scene's line list, and picks are added to the caller's list without
 * clearing it.
 */
#include "ui/vector_world/figures/ground_items.hpp"

#include <cmath>

#include "client/world/world_lists.hpp"
#include "proto/item_catalog.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr f32 kItemCullRadius = 110.0f;
constexpr f32 kItemFog = 0.016f;
constexpr f32 kWidth = 1.2f;
// Lies above both markers, whose tops are at 0.28 and 0.44.
constexpr f32 kAnchorLift = 0.64f;
constexpr Rgba kContainerGold{228, 179, 96, 255};

// A floor above the ground holds the item; below the ground it rests on it.
f32 base_height(const GroundItem& item) {
  // With ground at 2, an item at 5 stays at 5 and one at 1 is raised to 2. A height that is not
  // finite gives the ground, and a NaN ground gives the item's own height.
  const f32 ground = ground_height(item.x, item.z);
  if (!std::isfinite(item.y)) return ground;
  return std::isnan(ground) ? item.y : std::fmax(item.y, ground);
}

void draw_pyramid(const BodyFrame& fr, const ModelFrame& m, Rgba c) {
  // The corners run in order around the base, so joining each to the next, modulo 4, closes the
  // outline.
  const Vec3f base[4] = {m.at(0.0f, 0.03f, 0.24f), m.at(0.2f, 0.03f, 0.0f), m.at(0.0f, 0.03f, -0.24f),
                         m.at(-0.2f, 0.03f, 0.0f)};
  for (int i = 0; i < 4; ++i) fr.segment(base[i], base[(i + 1) % 4], c, kItemFog, kWidth);
  const Vec3f apex = m.at(0.0f, 0.28f, 0.0f);
  for (const Vec3f& p : base) fr.segment(p, apex, c, kItemFog, kWidth);
}

void draw_chest(const BodyFrame& fr, const ModelFrame& m, Rgba c) {
  // Both rectangles list their corners in the same order. The uprights rely on this, since they
  // join bottom[i] to top[i].
  auto rect = [&](f32 r, f32 f, f32 u) {
    return std::array<Vec3f, 4>{m.at(-r, u, -f), m.at(r, u, -f), m.at(r, u, f), m.at(-r, u, f)};
  };
  const auto bottom = rect(0.24f, 0.18f, 0.02f), top = rect(0.27f, 0.20f, 0.24f);
  for (int i = 0; i < 4; ++i) fr.segment(bottom[i], bottom[(i + 1) % 4], c, kItemFog, kWidth);
  for (int i = 0; i < 4; ++i) fr.segment(top[i], top[(i + 1) % 4], c, kItemFog, kWidth);
  for (int i = 0; i < 4; ++i) fr.segment(bottom[i], top[i], c, kItemFog, kWidth);
  const Vec3f lid = m.at(0.0f, 0.44f, 0.0f);
  for (const Vec3f& p : top) fr.segment(p, lid, c, kItemFog, kWidth);
}

}  // namespace

void draw_ground_items(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const Rgba item_colour = palette_colour(kArmourColour, scene.palette);
  const Rgba target_colour = palette_colour(kPaletteSignal, scene.palette);
  for (const GroundItem& item : lists_of(scene.world).ground_items) {
    if (beyond_cull(item.x, item.z, scene.eye_x, scene.eye_z, kItemCullRadius)) continue;
    const f32 b = base_height(item);
    if (!visible_from_avatar(scene, {item.x, b, item.z})) continue;

    // An item without a definition shows its id_key as the name and is drawn as a pyramid.
    const ItemDef* def = find_item_def(item.id_key);
    const std::string_view name = def != nullptr ? def->item_name : std::string_view(item.id_key);
    const bool container = def != nullptr && def->container_slots != 0;
    const WorldTarget own = target::GroundItem{item.ground_id};
    const bool targeted = is_targeted(scene.world, own);

    // The id shifts the phase, so items with different ids do not pulse together. Brightness moves
    // between 0.76 and 1.
    const f32 p = pulse(0.76f, 0.24f, 1.0f, static_cast<f32>(item.ground_id) + 3.2f * fr.t);
    const Rgba colour = scale_colour(targeted ? target_colour : (container ? kContainerGold : item_colour), p);
    const ModelFrame m({item.x, b, item.z}, item.yaw);
    if (container)
      draw_chest(fr, m, colour);
    else
      draw_pyramid(fr, m, colour);
    // Must match the apex in draw_pyramid and the lid in draw_chest, or the pick will not reach
    // the marker's top.
    const f32 top_height = container ? 0.44f : 0.28f;

    const ProjectedPoint anchor = project_point(scene.screen, scene.camera, {item.x, b + kAnchorLift, item.z});
    const f32 window = targeted ? 45.0f : 18.0f;
    // The colour is already pulsed, so the tag pulses with its marker. At depth 18 the dimming
    // factor is about 0.78.
    if (anchor.view.z > 0.4f && anchor.view.z < window && inside(scene.screen, anchor.screen))
      push_name_tag(scene.lines, name, targeted, anchor.screen, 8.8f,
                    scale_colour(colour, nan_min(1.0f, 1.0f / (1.0f + 0.016f * anchor.view.z))), anchor.distance);

    // The pick spans the marker from its top to its base.
    const ViewPoint top = scene.camera.to_view({item.x, b + top_height, item.z});
    const ViewPoint base = scene.camera.to_view({item.x, b, item.z});
    // Skips only the pick, as the marker and any tag are already in the list.
    if (!(top.z > 0.35f && top.z < 55.0f && base.z > kNearDepth)) continue;
    const PaintPoint st = perspective(scene.screen, top), sb = perspective(scene.screen, base);
    // With a focal length of 700, depth 10 gives a pad of 26.6, while depth 3 would give 88.7 and
    // is held at 44.
    const f32 pad = clamp(0.38f * scene.screen.focal / nan_max(top.z, 1.0f), 14.0f, 44.0f);
    const FigurePick pick{own, nan_min(st.x, sb.x) - pad, nan_min(st.y, sb.y) - pad, nan_max(st.x, sb.x) + pad,
                          nan_max(st.y, sb.y) + pad, top.z};
    if (overlaps_viewport(scene.screen, pick.x0, pick.y0, pick.x1, pick.y1)) picks.push_back(pick);
  }
}

}  // namespace talvo
