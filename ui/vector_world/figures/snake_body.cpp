/*
 * Draws one snake from its body state as a twelve-point spine with cross bands, a head and a
 * tongue, then adds its name tag and returns its pick. The state first settles colours and pose,
 * the pose shapes the spine, and the head, tag and pick are placed from the spine, so it has to be
 * complete before them. Lengths in the model scale with size, while stroke widths change only in a
 * step for large snakes.
 */
#include <cmath>

#include "proto/terrain.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr std::array<Rgba, 4> kSnakeBody = {{{218, 42, 48}, {225, 28, 40}, {255, 42, 133}, {46, 158, 91}}};
constexpr Rgba kFlashBody{255, 245, 235, 255};

struct SnakeColours {
  Rgba body, bands, tongue;
};

// The first state that applies wins: flash, aggressive, large, normal.
SnakeColours snake_colours(ViewportPalette p, bool flash, bool aggressive, bool large) {
  // Starts from the normal look. A flash replaces body and bands, the other two states change just
  // the body, and the tongue keeps its colour.
  SnakeColours c{palette_colour(kSnakeBody, p), palette_colour(kPaletteLine, p), palette_colour(kArmourColour, p)};
  if (flash) {
    c.body = kFlashBody;
    c.bands = palette_colour(kPaletteSignal, p);
  } else if (aggressive) {
    c.body = palette_colour(kPaletteAccent, p);
  } else if (large) {
    c.body = lighten_colour(c.body, 0.22f);
  }
  return c;
}

}  // namespace

std::optional<FigurePick> draw_snake(const BodyFrame& fr, const BodyState& body, f32 size, std::string_view name) {
  const f32 t = fr.t;
  const bool aggressive = body.aggro;
  const bool large = size > 1.2f;
  // An angry snake that has nearly stopped rears up; one on the move keeps crawling with a lower
  // lift.
  const bool raised = aggressive && body.ground_speed < 0.35f;
  const SnakeColours colours = snake_colours(fr.palette, body.hit_flash > 0.0f, aggressive, large);
  const f32 body_width = large ? 1.38f : 1.15f;

  // Lunge strength: 0 with no strike, a peak of 1 at a strike value of 0.125 and about 0 again
  // from 0.25 upwards.
  const f32 lunge = body.strike > 0.0f ? std::sin(kPi * nan_min(1.0f, 4.0f * body.strike)) : 0.0f;
  const f32 reach = 0.68f * size * lunge;
  const f32 spacing = 0.24f * size * (raised ? 0.66f : 1.0f);
  // Gait adds to the clock, so the wave shifts with the gait value as well as with time; the seed
  // keeps snakes out of step.
  const f32 wave = 0.5f * body.gait + (aggressive ? 10.5f : 6.5f) * t;
  const f32 phase = body.seed;

  const ModelFrame m({body.x, 0.0f, body.z}, body.yaw);
  std::array<Vec3f, 12> spine;
  for (int k = 0; k < 12; ++k) {
    const f32 kf = static_cast<f32>(k);
    const f32 s = kf / 11.0f;
    f32 lateral;
    if (raised)
      lateral = std::sin(2.0f * kPi * 1.15f * s) * 0.26f * size * s +
                (1.0f - s) * 0.14f * size * std::sin(4.8f * t + phase);
    else
      lateral = std::sin(-0.75f * kf + wave + phase) * 0.16f * size * (1.0f - 0.32f * s) *
                (0.38f + 0.62f * std::sin(kPi * s));
    f32 lift = 0.0f;
    if (k < 5) {
      // Squared falloff over the first five points: at size 1 a raised head lifts 0.38, the next
      // point about 0.24 and the fifth 0.015.
      const f32 q = (1.0f - kf / 5.0f) * (1.0f - kf / 5.0f);
      if (raised)
        lift = 0.38f * size * q;
      else if (aggressive)
        lift = 0.18f * size * q;
    }
    // The lunge moves the head by the full reach and the tail not at all, so the body stretches
    // instead of sliding.
    spine[static_cast<std::size_t>(k)] = m.on_ground(-lateral, 0.06f * size + lift, reach * (1.0f - s) - spacing * kf);
  }

  const Vec3f right = m.right();
  for (int k = 0; k < 11; ++k) {
    fr.segment(spine[k], spine[k + 1], colours.body, 0.02f, body_width);
    if (k < 1 || k > 8) continue;
    // Bands fall on points 1 to 8. A calm small snake has them at 1, 3, 5 and 7, an angry small
    // one also at 2, and a large one at all eight. Anger widens those at points 1 to 3 by 1.75.
    f32 factor = 0.0f;
    if (k % 2 == 1)
      factor = aggressive && k < 4 ? 1.75f : 1.0f;
    else if (aggressive && (large || k < 4))
      factor = k < 4 ? 1.75f : 1.0f;
    else if (!aggressive && large)
      factor = 1.0f;
    if (factor == 0.0f) continue;
    const f32 h = (1.0f - static_cast<f32>(k) / 12.0f) * 0.11f * size * factor;
    const Vec3f c = spine[k] + Vec3f{0.0f, 0.02f * size, 0.0f};
    fr.segment(c - h * right, c + h * right, colours.bands, 0.024f, 1.05f);
  }

  // Head and tongue, as (right, up, forward) offsets from the first point.
  const ModelFrame head(spine[0], body.yaw);
  // Head offsets scale with size and follow the body's yaw, not the bend of the spine.
  auto at = [&](f32 r, f32 u, f32 f) { return head.at(r * size, u * size, f * size); };
  const Vec3f snout = at(0.0f, 0.02f, 0.25f), jaw_l = at(-0.15f, 0.03f, 0.06f), jaw_r = at(0.15f, 0.03f, 0.06f);
  const Vec3f back = at(0.0f, 0.035f, -0.08f);
  fr.segment(snout, jaw_l, colours.body, 0.02f, body_width);
  fr.segment(snout, jaw_r, colours.body, 0.02f, body_width);
  fr.segment(jaw_l, back, colours.body, 0.02f, body_width);
  fr.segment(jaw_r, back, colours.body, 0.02f, body_width);
  fr.segment(jaw_l, jaw_r, colours.body, 0.02f, body_width);
  if (aggressive || fract(0.67f * phase + 1.35f * t) < 0.45f) {
    // The tongue is chained: its tip is placed from the snout and the fork from the tip, so the
    // flicker carries the prongs along.
    const ModelFrame tip_frame(snout, body.yaw);
    const Vec3f tip = tip_frame.at(0.0f, 0.03f * size * std::sin(28.0f * t + phase), 0.14f * size);
    const ModelFrame fork(tip, body.yaw);
    fr.segment(snout, tip, colours.tongue, 0.02f, 1.0f);
    fr.segment(tip, fork.at(-0.055f * size, 0.015f * size, 0.09f * size), colours.tongue, 0.02f, 1.0f);
    fr.segment(tip, fork.at(0.055f * size, -0.01f * size, 0.09f * size), colours.tongue, 0.02f, 1.0f);
  }

  // The tag takes its height from the head but its place from the body's centre, so it rises with
  // a raised head without swaying sideways.
  push_creature_tag(fr, body, {body.x, spine[0].y + 0.48f * size, body.z}, name,
                    {.size = large ? 9.2f : 8.9f,
                     .near_limit = 0.6f,
                     .window = body.targeted ? 65.0f : 30.0f * size,
                     .fog = 0.015f},
                    body.tag_colour);

  // The snout comes first because the pick measures depth from the first point.
  const Vec3f named[4] = {snout, spine[2], spine[5], spine[9]};
  return body_pick(fr, named, BodyPickRule{75.0f, 0.44f * size, 12.0f, 52.0f}, PickDepthFrom::FirstPoint, body.target);
}

}  // namespace talvo
