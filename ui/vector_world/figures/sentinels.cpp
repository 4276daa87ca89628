/*
 * Draws the guards listed in the world, with their name tags and speech bubbles, and collects
 * their click targets. For each guard in range, walking and striking are reduced to two numbers,
 * stride and l, which pose a fixed line model. The point above the head is then projected, and
 * tag, bubble and pick all depend on it. Bubble text is wrapped and measured before its box is
 * placed, because the box grows upward from that point.
 */
#include "ui/vector_world/figures/sentinels.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "client/world/world_lists.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr f32 kGuardCullRadius = 195.0f;
constexpr f32 kScale = 1.22f;  // the guard is this much larger than its base model
constexpr f32 kGuardFog = 0.011f;
// Scaled like the model, because the caller adds it to the ground height directly without going
// through GuardModel.
constexpr f32 kGuardAnchorHeight = 2.42f * kScale;
constexpr f32 kTagSize = 9.6f;
constexpr f32 kBubbleWrap = 320.0f;

struct GuardColours {
  Rgba armour, accent, dim, glow;
};

// Model points in base units, scaled here.
struct GuardModel {
  ModelFrame m;
  Vec3f at(f32 r, f32 u, f32 f) const { return m.at(kScale * r, kScale * u, kScale * f); }
};

// stride is the signed forward swing of the feet and l the strike, from 0 at rest to 1 at full
// reach. Both are in base units and get scaled in g.at.
void draw_guard(const BodyFrame& fr, const GuardModel& g, const GuardColours& c, f32 stride, f32 l) {
  auto seg = [&](Vec3f p, Vec3f q, Rgba col, f32 w, f32 fog = kGuardFog) { fr.segment(p, q, col, fog, w); };
  constexpr f32 kTurn = 2.0f * std::numbers::pi_v<f32>;

  // Base ring, turned with the guard.
  auto ring = [&](int i) {
    const f32 a = kTurn * static_cast<f32>(i) / 8.0f;
    return g.at(0.56f * std::cos(a), 0.02f, 0.56f * std::sin(a));
  };
  // Index 8 comes back to the angle of index 0 and closes the ring.
  for (int i = 0; i < 8; ++i) seg(ring(i), ring(i + 1), c.dim, 1.0f, 0.022f);

  // Legs step in opposition: side s, swing g.
  const f32 sides[2] = {-1.0f, 1.0f};
  for (f32 s : sides) {
    // The sign gives the two legs opposite swings: with a stride of 0.26 the left foot is 0.26
    // forward and the right one 0.26 back.
    const f32 swing = -s * stride;
    const Vec3f knee = g.at(0.20f * s, 0.46f, 0.04f + 0.55f * swing);
    seg(g.at(0.17f * s, 0.88f, 0.0f), knee, c.armour, 1.35f);
    seg(knee, g.at(0.20f * s, 0.03f, swing), c.armour, 1.35f);
  }
  for (f32 s : sides) {
    const f32 swing = -s * stride;
    // The plate starts at the knee, so these factors must match the knee in the loop above or it
    // comes loose from the leg.
    seg(g.at(0.20f * s, 0.46f, 0.04f + 0.55f * swing), g.at(0.25f * s, 0.50f, 0.09f + 0.55f * swing), c.accent,
        1.15f);
  }

  const Vec3f pelvis = g.at(0.0f, 0.88f, 0.0f), neck = g.at(0.0f, 1.52f, -0.02f), chest = g.at(0.0f, 1.24f, 0.16f);
  // Kept in the same left, right order as sides, since the shoulder plates below index both with
  // i.
  const Vec3f shoulder[2] = {g.at(-0.34f, 1.46f, 0.0f), g.at(0.34f, 1.46f, 0.0f)};
  for (const Vec3f& s : shoulder) seg(pelvis, s, c.armour, 1.3f);
  for (const Vec3f& s : shoulder) seg(s, neck, c.armour, 1.35f);
  seg(pelvis, chest, c.accent, 1.2f);
  for (const Vec3f& s : shoulder) seg(chest, s, c.accent, 1.15f);
  seg(chest, neck, c.armour, 1.2f);
  for (int i = 0; i < 2; ++i) {
    const f32 s = sides[i];
    const Vec3f peak = g.at(0.52f * s, 1.56f, 0.02f);
    const Vec3f front = g.at(0.42f * s, 1.38f, 0.16f), back = g.at(0.42f * s, 1.38f, -0.14f);
    seg(shoulder[i], peak, c.armour, 1.25f);
    seg(peak, front, c.armour, 1.25f);
    seg(peak, back, c.armour, 1.25f);
    seg(front, back, c.armour, 1.25f);
  }
  const Vec3f crown = g.at(0.0f, 1.98f, 0.0f);
  const Vec3f helm[3] = {g.at(-0.15f, 1.78f, 0.02f), g.at(0.15f, 1.78f, 0.02f), g.at(0.0f, 1.78f, 0.18f)};
  for (const Vec3f& top : {g.at(0.0f, 1.60f, 0.04f), crown})
    for (const Vec3f& h : helm) seg(top, h, c.armour, 1.2f);
  seg(crown, g.at(0.0f, 2.16f, -0.10f), c.accent, 1.35f);
  seg(g.at(-0.12f, 1.79f, 0.15f), g.at(0.12f, 1.79f, 0.15f), c.glow, 1.6f, 0.008f);

  // Arms and the halberd, which goes out and back as the strike runs.
  seg(shoulder[0], g.at(-0.38f, 1.06f, 0.22f), c.dim, 1.2f);
  seg(shoulder[1], g.at(0.42f - 0.14f * l, 1.08f + 0.28f * l, 0.22f + 0.34f * l), c.armour, 1.3f);
  // Brings the weapon from the right side toward the middle as it reaches out.
  const f32 hr = 0.40f - 0.22f * l;
  const Vec3f blade_root = g.at(hr, 2.08f - 0.56f * l, 0.28f + 0.96f * l);
  // The butt rises and moves back while the blade drops and moves forward, which tips the shaft
  // from upright toward level. At l = 1 the blade root has gone from 2.08 to 1.52 in height and
  // from 0.28 to 1.24 forward.
  seg(g.at(0.44f, 0.04f + 0.18f * l, 0.12f - 0.24f * l), blade_root, c.armour, 1.45f);
  const Vec3f upper = g.at(hr, 2.26f - 0.62f * l, 0.56f + 1.06f * l);
  const Vec3f lower = g.at(hr, 1.92f - 0.48f * l, 0.62f + l);
  seg(blade_root, g.at(0.39f - 0.25f * l, 2.48f - 0.72f * l, 0.32f + 1.22f * l), c.glow, 1.55f, 0.008f);
  seg(blade_root, upper, c.glow, 1.55f, 0.008f);
  seg(upper, lower, c.glow, 1.55f, 0.008f);
  seg(lower, blade_root, c.glow, 1.55f, 0.008f);
  seg(blade_root, g.at(hr, 2.10f - 0.56f * l, 0.08f + 0.84f * l), c.glow, 1.55f, 0.008f);
  // A streak from near the resting blade to the struck one. It brightens with l and is left out at
  // 0.15 and below, where the two are still close together.
  if (l > 0.15f) seg(g.at(0.42f, 2.38f, 0.26f), lower, scale_colour(c.glow, nan_min(l, 1.0f)), 1.6f, 0.008f);
}

// The first entry whose speaker matches, ignoring ASCII case, or null. The pointer refers into the
// caller's span and is valid as long as that storage is.
const SpeechEntry* speech_of(std::span<const SpeechEntry> speech, std::string_view name) {
  for (const SpeechEntry& e : speech)
    if (ascii_ieq(e.speaker, name)) return &e;
  return nullptr;
}

void push_bubble(const FigureScene& scene, Painter& layout, const SpeechEntry& said, const ProjectedPoint& anchor,
                 Rgba accent) {
  const f32 a = clamp(said.fade, 0.0f, 1.0f);
  // Written as a negation so that a NaN fade is dropped along with a nearly invisible one.
  if (!(a > 0.02f)) return;
  // Working texts kept between bubbles: a warm frame allocates nothing.
  thread_local std::string quoted, wrapped;
  quoted.assign(1, '"').append(said.text).append(1, '"');
  const PaintPoint extent = wrap_text(layout, FontFamily::Monospace, kTagSize, quoted, kBubbleWrap, wrapped);
  LaidOutText text = scene.lines.lay_out(layout, FontFamily::Monospace, kTagSize, wrapped);
  // The box must fit the lines as wrapped, so the extent measured while wrapping is the one used.
  text.extent = extent;
  const PaintPoint box{extent.x + 10.0f, extent.y + 4.0f};
  // Centred on the anchor with the bottom edge 15 above it. Text of 100 by 24 makes a box of 110
  // by 28; for an anchor at (400, 300) it spans (345, 257) to (455, 285), with the text at (350,
  // 259).
  const PaintPoint box_min{anchor.screen.x - 0.5f * box.x, anchor.screen.y - 15.0f - box.y};
  const PaintPoint box_max{box_min.x + box.x, box_min.y + box.y};
  const Rgba text_colour = scene.palette == ViewportPalette::PureRed ? Rgba{198, 72, 78, 255} : Rgba{216, 200, 200, 255};
  // The depth is slightly less than the anchor's, but at least 0.1. The alpha is clamped before
  // the cast because an out-of-range float has no defined u8 value.
  scene.lines.push_boxed_label(nan_max(anchor.distance - 0.12f, 0.1f), text, box_min, box_max,
                               {box_min.x + 5.0f, box_min.y + 2.0f}, scale_colour(accent, a),
                               scale_colour(text_colour, a), static_cast<u8>(clamp(185.0f * a, 0.0f, 255.0f)));
}

}  // namespace

// Greedy wrapping at spaces: a word is added, the line measured, and the word moved down if the
// line became too wide. The result is the widest line by the tallest line height times the line
// count. out is cleared first, so text must not point into it.
PaintPoint wrap_text(Painter& layout, FontFamily family, f32 size, std::string_view text, f32 wrap_width,
                     std::string& out) {
  out.clear();
  std::size_t line_start = 0;  // in out
  f32 widest = 0.0f, line_height = 0.0f;
  int lines = 1;
  std::size_t i = 0;
  // The bound includes the end, so empty text still runs once and counts as one line with the
  // height measured for it.
  while (i <= text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    const std::size_t before = out.size();
    // No space at the start of a line, so leading spaces vanish. Repeated spaces inside a line
    // survive, since each empty word still adds its separator.
    if (out.size() > line_start) out.push_back(' ');
    out.append(word);
    PaintPoint measured = layout.text_size(family, size, std::string_view(out).substr(line_start));
    // A word that starts its line stays there even if it is too wide, so the returned width can
    // exceed wrap_width.
    if (measured.x > wrap_width && before > line_start) {
      // The word goes to a new line.
      out.resize(before);
      // Cutting back to before has removed the word together with its separating space, so the
      // finished line is measured without either.
      widest = std::max(widest, layout.text_size(family, size, std::string_view(out).substr(line_start)).x);
      out.push_back('\n');
      line_start = out.size();
      out.append(word);
      ++lines;
      measured = layout.text_size(family, size, word);
    }
    line_height = std::max(line_height, measured.y);
    if (end == text.size()) {
      widest = std::max(widest, measured.x);
      break;
    }
    i = end + 1;
  }
  return {widest, line_height * static_cast<f32>(lines)};
}

void draw_sentinels(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                    FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  GuardColours c;
  c.armour = palette_colour(kArmourColour, scene.palette);
  c.accent = palette_colour(kPaletteSignal, scene.palette);
  c.dim = scale_colour(c.armour, 0.62f);
  c.glow = lighten_colour(c.accent, 0.35f);
  for (const Sentinel& guard : lists_of(scene.world).sentinels) {
    // Guards beyond the radius are skipped entirely and cannot be picked.
    if (beyond_cull(guard.x, guard.z, scene.eye_x, scene.eye_z, kGuardCullRadius)) continue;
    const WorldTarget own = target::Sentinel{guard.guard_id};
    const bool targeted = is_targeted(scene.world, own);
    // Below the speed threshold the legs stand together, whatever value the walk phase stopped at.
    const f32 stride = guard.speed > 0.2f ? 0.26f * std::sin(guard.walk_phase) : 0.0f;
    // As the timer falls from 1 to 0 the sine goes from 0 to 1 and back: 0.5 gives the full reach.
    // A timer above 1 is clamped and leaves the weapon at rest.
    const f32 l =
        guard.strike_timer > 0.0f ? std::sin(std::numbers::pi_v<f32> * clamp(1.0f - guard.strike_timer, 0.0f, 1.0f)) : 0.0f;
    const f32 ground = ground_height(guard.x, guard.z);
    if (targeted)
      draw_target_ring(fr, guard.x, guard.z,
                       {0.92f, 0.045f, 1.4f, scale_colour(c.accent, pulse(0.78f, 0.22f, 4.2f, fr.t)), 0.016f, 1.3f});
    draw_guard(fr, GuardModel{ModelFrame({guard.x, ground, guard.z}, guard.yaw)}, c, stride, l);

    const ProjectedPoint anchor = project_point(scene.screen, scene.camera, {guard.x, ground + kGuardAnchorHeight, guard.z});
    // Outside this depth range the guard has been drawn but gets no tag, bubble or pick.
    if (!(anchor.view.z > 0.45f && anchor.view.z < 95.0f)) continue;
    if (inside(scene.screen, anchor.screen)) {
      std::array<char, 96> name;
      const std::string_view suffix = " \u00b7 SENTINEL";
      // Long names are cut so that the suffix always fits in the fixed buffer, which avoids
      // building a string for each guard.
      const std::size_t n = std::min(guard.name.size(), name.size() - suffix.size());
      std::copy_n(guard.name.data(), n, name.data());
      std::copy(suffix.begin(), suffix.end(), name.data() + n);
      // The tag dims with depth: at 50 the factor is 1 / 1.5, about 0.67.
      push_name_tag(scene.lines, std::string_view(name.data(), n + suffix.size()), targeted, anchor.screen, kTagSize,
                    scale_colour(c.accent, nan_min(1.0f, 1.0f / (1.0f + 0.01f * anchor.view.z))), anchor.distance);
      // Looked up by the full name, not the shortened label, and reached only while the anchor is
      // on screen.
      if (const SpeechEntry* said = speech_of(speech, guard.name)) push_bubble(scene, layout, *said, anchor, c.accent);
    }
    const ProjectedPoint foot = project_point(scene.screen, scene.camera, {guard.x, ground, guard.z});
    if (auto pick = anchor_pick(scene.screen, anchor, foot, AnchorPickRule{0.68f, 16.0f, 96.0f, 12.0f, 6.0f}, own))
      picks.push_back(std::move(*pick));
  }
}

}  // namespace talvo
