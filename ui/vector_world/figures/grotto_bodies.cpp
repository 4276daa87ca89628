// The beetles and the crystal spider: rigid wire models around a lunging
// origin, with legs that step with the gait.
#include <cmath>

#include "proto/terrain.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// Fog for the wire segments of both bodies. The tags set their own value in grotto_tag, so a
// change here does not reach them.
constexpr f32 kGrottoBodyFog = 0.014f;
// Replaces the main body colour while hit_flash is above zero. Accent and crystal segments keep
// their own colours.
constexpr Rgba kFlash{255, 250, 245, 255};

// The lunged origin on its ground; model points hang from it.
struct GrottoFrame {
  Vec3f origin;
  Vec3f F, R;
  f32 scale = 1.0f;
  // The scale applies to the offsets and not to the origin, so a larger body grows from the same
  // ground point. At scale 1.24 a height of 0.44 becomes about 0.55.
  Vec3f at(f32 r, f32 u, f32 f) const {
    return {origin.x + scale * (r * R.x + f * F.x), origin.y + scale * u, origin.z + scale * (r * R.z + f * F.z)};
  }
};

// Moves the origin forward along the yaw, then reads the ground there, so the body follows the
// terrain during a lunge. The ModelFrame only supplies the axes, which is why its base height can
// be zero.
GrottoFrame grotto_frame(const BodyState& body, f32 lunge, f32 scale) {
  const ModelFrame m({body.x, 0.0f, body.z}, body.yaw);
  // The lunge is one half sine: zero at strike 0, the full distance at 0.125 and back to zero at
  // 0.25, where it stays for larger values.
  const f32 d = lunge * std::sin(kPi * clamp01(4.0f * body.strike));
  const f32 ox = body.x + d * m.s, oz = body.z + d * m.c;
  return {{ox, ground_height(ox, oz), oz}, m.forward(), m.right(), scale};
}

// A hit flash wins over aggro, and aggro wins over the normal colour, including the prismatic
// shimmer.
Rgba body_colour(const BodyState& body, ViewportPalette p, Rgba normal) {
  if (body.hit_flash > 0.0f) return kFlash;
  return body.aggro ? palette_colour(kPaletteAccent, p) : normal;
}

// The tag stands `height` above the origin's ground.
void grotto_tag(const BodyFrame& fr, const BodyState& body, const GrottoFrame& g, std::string_view name, f32 height,
                f32 window, f32 targeted_window) {
  // The height is added without the frame's scale, so a caller with a scaled body multiplies it
  // first, as the beetle does.
  const f32 far = body.targeted ? targeted_window : window;
  push_creature_tag(fr, body, g.origin + Vec3f{0.0f, height, 0.0f}, name,
                    {.size = 9.0f, .near_limit = 0.6f, .window = far, .fog = 0.014f}, body.tag_colour);
}

}  // namespace

std::optional<FigurePick> draw_beetle(const BodyFrame& fr, const BodyState& body, bool prismatic,
                                      std::string_view name) {
  const f32 s = prismatic ? 1.24f : 1.0f;
  const GrottoFrame g = grotto_frame(body, 0.42f * s, s);
  Rgba normal{56, 224, 186, 255};
  Rgba accent = palette_colour(kArmourColour, fr.palette);
  if (prismatic) {
    // q runs from 0 to 1 and back, taking the colour from (70, 238, 255) to (215, 168, 255). The
    // seed shifts the phase between bodies.
    const f32 q = 0.5f + 0.5f * std::sin(3.2f * fr.t + body.seed);
    normal = {static_cast<u8>(clamp(70.0f + 145.0f * q, 0.0f, 255.0f)),
              static_cast<u8>(clamp(238.0f - 70.0f * q, 0.0f, 255.0f)), 255, 255};
    accent = {250, 214, 112, 255};
  }
  const Rgba c = body_colour(body, fr.palette, normal);
  // Scales the leg swing with speed: 1.1 gives half, 2.2 and above the full swing, and a standing
  // beetle keeps 0.12 of it.
  const f32 m = clamp(body.ground_speed / 2.2f, 0.12f, 1.0f);
  auto seg = [&](Vec3f a, Vec3f b, Rgba col, f32 w) { fr.segment(a, b, col, kGrottoBodyFog, w); };

  const Vec3f front = g.at(0.0f, 0.26f, 0.48f), horn = g.at(0.0f, 0.44f, 0.72f), top = g.at(0.0f, 0.54f, -0.02f);
  const Vec3f rear = g.at(0.0f, 0.22f, -0.56f), left = g.at(-0.38f, 0.24f, 0.0f), right = g.at(0.38f, 0.24f, 0.0f);
  seg(front, horn, accent, 1.25f);
  seg(front, top, c, 1.25f);
  seg(top, rear, accent, 1.25f);
  seg(front, left, c, 1.25f);
  seg(left, rear, c, 1.25f);
  seg(front, right, c, 1.25f);
  seg(right, rear, c, 1.25f);
  seg(top, left, accent, 1.25f);
  seg(top, right, accent, 1.25f);

  // The legs follow the gait alone, so beetles in step stay in step.
  constexpr f32 kRoots[3] = {0.24f, 0.0f, -0.24f};
  for (int j = 0; j < 3; ++j)
    for (int side = 0; side < 2; ++side) {
      const f32 sign = side == 0 ? -1.0f : 1.0f;
      // Each leg pair lags the next by 2 radians, and the half turn between sides makes left and
      // right swing in opposite directions.
      const f32 delta = 2.0f * static_cast<f32>(j) + (side == 0 ? 0.0f : kPi);
      const f32 w = 0.1f * std::sin(body.gait + delta) * m;
      // Only the foot swings. The root stays fixed to the body.
      seg(g.at(sign * 0.3f, 0.18f, kRoots[j]), g.at(sign * 0.52f, 0.03f, kRoots[j] + w), c, 1.15f);
    }

  grotto_tag(fr, body, g, name, 0.88f * s, 34.0f, 65.0f);
  const Vec3f named[3] = {horn, top, rear};
  // The horn comes first in the list, so its depth sets both the margin and the rank of the pick.
  return body_pick(fr, named, BodyPickRule{75.0f, 0.54f * s, 14.0f, 50.0f}, PickDepthFrom::FirstPoint, body.target);
}

// Follows the same path as the beetle at scale 1, with jointed legs. Aggro and hit flash recolour
// the body lines and upper legs, while the crystal lines and lower legs keep kCrystal.
std::optional<FigurePick> draw_crystal_spider(const BodyFrame& fr, const BodyState& body) {
  const GrottoFrame g = grotto_frame(body, 0.45f, 1.0f);
  const Rgba c = body_colour(body, fr.palette, {72, 238, 255, 255});
  constexpr Rgba kCrystal{176, 118, 255, 255};
  // The swing is full from speed 2.6 and falls no lower than 0.15.
  const f32 m = clamp(body.ground_speed / 2.6f, 0.15f, 1.0f);
  auto seg = [&](Vec3f a, Vec3f b, Rgba col, f32 w) { fr.segment(a, b, col, kGrottoBodyFog, w); };

  const Vec3f fang = g.at(0.0f, 0.22f, 0.48f), head = g.at(0.0f, 0.28f, 0.16f), crystal = g.at(0.0f, 0.62f, -0.28f);
  const Vec3f belly = g.at(0.0f, 0.20f, -0.28f), left = g.at(-0.28f, 0.38f, -0.26f), right = g.at(0.28f, 0.38f, -0.26f);
  const Vec3f rear = g.at(0.0f, 0.38f, -0.66f);
  seg(fang, head, c, 1.2f);
  seg(head, crystal, kCrystal, 1.2f);
  seg(head, belly, c, 1.2f);
  seg(head, left, c, 1.2f);
  seg(head, right, c, 1.2f);
  seg(crystal, rear, kCrystal, 1.2f);
  seg(belly, rear, c, 1.2f);
  seg(left, rear, kCrystal, 1.2f);
  seg(right, rear, kCrystal, 1.2f);
  seg(crystal, left, kCrystal, 1.2f);
  seg(crystal, right, kCrystal, 1.2f);

  // The seed shifts the gait, so neighbours step out of step.
  constexpr f32 kRoots[4] = {0.28f, 0.10f, -0.08f, -0.26f};
  for (int j = 0; j < 4; ++j)
    for (int side = 0; side < 2; ++side) {
      const f32 sign = side == 0 ? -1.0f : 1.0f;
      const f32 delta = 1.4f * static_cast<f32>(j) + (side == 0 ? 0.0f : kPi);
      const f32 w = 0.12f * std::sin(body.gait + body.seed + delta) * m;
      // The knee takes half the foot's swing, so the leg bends as it steps instead of turning as
      // one rigid piece.
      const Vec3f knee = g.at(sign * 0.48f, 0.46f, kRoots[j] + 0.5f * w);
      seg(g.at(sign * 0.16f, 0.25f, kRoots[j]), knee, c, 1.15f);
      seg(knee, g.at(sign * 0.68f, 0.03f, kRoots[j] + w), kCrystal, 1.1f);
    }

  grotto_tag(fr, body, g, "a_crystal_spider", 0.92f, 32.0f, 65.0f);
  const Vec3f named[3] = {fang, crystal, rear};
  // The fang's depth sets the margin and the rank.
  return body_pick(fr, named, BodyPickRule{75.0f, 0.54f, 14.0f, 48.0f}, PickDepthFrom::FirstPoint, body.target);
}

}  // namespace talvo
