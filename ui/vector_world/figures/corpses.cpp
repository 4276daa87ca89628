// Index
//   [SECTION] Tables
//   [SECTION] Placing points
//   [SECTION] Fallen bodies
//   [SECTION] Corpse list
#include "ui/vector_world/figures/corpses.hpp"

#include <cmath>

#include "client/world/world_lists.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// [SECTION] Tables

constexpr f32 kCorpseCullRadius = 145.0f;

// One row per palette, picked by palette_index. In the first two rows with_loot equals
// without_loot, so for creatures only the different scale factors in draw_corpses tell the two
// states apart.
struct CorpseColours {
  Rgba with_loot, without_loot, flash, target, player;
};
constexpr std::array<CorpseColours, 4> kCorpseColours = {{
    {{145, 28, 36}, {145, 28, 36}, {240, 155, 0}, {225, 28, 40}, {240, 155, 0}},
    {{145, 28, 36}, {145, 28, 36}, {255, 55, 55}, {225, 28, 40}, {175, 22, 32}},
    {{255, 42, 133}, {182, 52, 114}, {255, 150, 52}, {255, 42, 133}, {0, 240, 255}},
    {{200, 155, 60}, {158, 122, 54}, {232, 172, 54}, {208, 162, 64}, {48, 132, 238}},
}};

// Indexed by the numeric value of MobKind, so the row order must follow that enum. Each row gives
// shape, scale, ring radius and label height. The label heights of scaled rows carry the scale
// already, as in 0.58 * 1.28 = 0.74, because draw_corpses adds them unscaled.
constexpr CorpseShapeRow kShapes[13] = {
    {CorpseShape::Snake, 1.0f, 0.7f, 0.42f},         {CorpseShape::Snake, 1.45f, 0.85f, 0.42f * 1.45f},
    {CorpseShape::Rat, 1.0f, 0.7f, 0.52f},           {CorpseShape::Scorpion, 1.0f, 0.98f, 0.56f},
    {CorpseShape::Rat, 2.0f, 1.45f, 0.52f * 2.0f},   {CorpseShape::Sandworm, 1.0f, 3.8f, 2.2f},
    {CorpseShape::Wormling, 1.0f, 0.7f, 0.56f},      {CorpseShape::Carapace, 1.0f, 0.7f, 0.54f},
    {CorpseShape::Carapace, 1.0f, 0.7f, 0.54f},      {CorpseShape::Carapace, 1.0f, 0.7f, 0.54f},
    {CorpseShape::Crocodile, 1.0f, 1.24f, 0.58f},    {CorpseShape::Crocodile, 1.28f, 1.5f, 0.58f * 1.28f},
    {CorpseShape::Crocodile, 1.56f, 1.78f, 0.58f * 1.56f},
};
constexpr CorpseShapeRow kFallenOperator{CorpseShape::FallenOperator, 1.0f, 0.92f, 0.64f};

// [SECTION] Placing points

enum class Drape : u8 { Ground, Floored, Raised };

// An offset from the corpse's origin along its right, up and forward directions.
struct CorpseLocal {
  f32 r = 0.0f, u = 0.0f, f = 0.0f;
};

struct Corpse {
  const BodyFrame& fr;
  ModelFrame m;  // base y is the corpse's base height
  // Ground height under the corpse's origin, which the Raised drape uses as its floor.
  f32 g0 = 0.0f;
  Rgba body, dark;
  f32 fog = 0.015f;

  // Takes x and z from the corpse's frame but the height from the ground under that very point, so
  // a body follows a slope. Floored keeps a point 0.025 above its own ground, for rolled bodies
  // whose offsets can go negative. Raised keeps it 0.03 above the ground at the origin: with g0 =
  // 10, local ground 9.5 and u = 0.14, the point moves from 9.64 up to 10.03.
  Vec3f place(CorpseLocal p, Drape drape) const {
    const Vec3f at = m.at(p.r, 0.0f, p.f);
    const f32 ground = ground_height(at.x, at.z);
    f32 y = ground + p.u;
    if (drape == Drape::Floored) y = nan_max(y, ground + 0.025f);
    if (drape == Drape::Raised) y = nan_max(y, g0 + 0.03f);
    return {at.x, y, at.z};
  }
  void seg(Vec3f a, Vec3f b, Rgba c, f32 width) const { fr.segment(a, b, c, fog, width); }
};

// [SECTION] Fallen bodies

// Each returns the reference points of its pick through `refs`.
using Refs = std::array<Vec3f, 5>;

// Lays ten spine points from head (v = 0) to tail (v = 1) and adds cross bands and a wedge head.
// Like the other draw functions here, it returns how many entries of refs it filled.
std::size_t draw_snake_corpse(const Corpse& c, f32 scale, const CorpseMotion& mo, Refs& refs) {
  const f32 s = mo.settle, w = mo.twitch, sc = scale;
  Vec3f p[10];
  CorpseLocal l[10];
  for (int i = 0; i < 10; ++i) {
    const f32 v = static_cast<f32>(i) / 9.0f;
    // The sideways wave widens from 35% to its full amplitude as the body settles, with the twitch
    // added as a second wave. The front starts raised and sinks: at scale 1 the head point drops
    // from 0.235 to 0.035 above ground, the height the tail has throughout.
    l[i] = {-(0.3f * sc * (0.35f + 0.65f * s) * std::sin(2.0f * kPi * 1.1f * v) + 0.13f * sc * w * std::cos(2.0f * kPi * v)),
            0.035f * sc + 0.2f * sc * (1.0f - v) * (1.0f - s), (0.35f - v) * 2.1f * sc};
    p[i] = c.place(l[i], Drape::Ground);
  }
  const Vec3f right = c.m.right();
  for (int i = 0; i <= 8; ++i) {
    c.seg(p[i], p[i + 1], c.body, 1.15f);
    // Bands sit on the odd points 1, 3, 5 and 7, and their half length shrinks towards the tail,
    // from 0.10 to 0.04 at scale 1.
    if (i % 2 == 0) continue;
    const f32 len = 0.11f * sc * (1.0f - static_cast<f32>(i) / 11.0f);
    // Both ends share the ground height under the spine point, so a band stays level on a slope,
    // and the extra 0.015 lifts it just above the spine line.
    const f32 y = ground_height(p[i].x, p[i].z) + l[i].u + 0.015f;
    c.seg({p[i].x - len * right.x, y, p[i].z - len * right.z}, {p[i].x + len * right.x, y, p[i].z + len * right.z},
          c.dark, 0.95f);
  }
  // The three wedge corners share the ground height under the first spine point, so the head keeps
  // its shape on uneven ground.
  const f32 g = ground_height(p[0].x, p[0].z);
  const Vec3f fwd = c.m.forward();
  auto head = [&](f32 along, f32 across, f32 up) {
    return Vec3f{p[0].x + along * fwd.x + across * right.x, g + up, p[0].z + along * fwd.z + across * right.z};
  };
  const f32 u0 = l[0].u;
  const Vec3f tip = head(0.22f * sc, 0.0f, u0 + 0.02f);
  const Vec3f left = head(0.0f, -0.13f * sc, u0 + 0.02f + 0.02f * (1.0f - s));
  const Vec3f rgt = head(0.0f, 0.13f * sc, u0 + 0.01f);
  c.seg(tip, left, c.body, 1.1f);
  c.seg(tip, rgt, c.body, 1.1f);
  c.seg(left, rgt, c.body, 1.1f);
  refs = {tip, p[3], p[7]};
  return 3;
}

// Builds the standing rat in unit-size coordinates and passes each point through pt, which scales
// it, rolls it onto its side and places it. The twitch rocks the roll angle and also swings the
// limbs and tail.
std::size_t draw_rat_corpse(const Corpse& c, f32 scale, const CorpseMotion& mo, Refs& refs) {
  const f32 s = mo.settle, w = mo.twitch;
  const f32 th = kPi / 2.0f * s + 0.14f * w, ct = std::cos(th), st = std::sin(th);
  const f32 hp = 0.40f * scale;
  auto pt = [&](f32 r, f32 u, f32 f) {
    r *= scale;
    u *= scale;
    f *= scale;
    // Rotates about an axis at height hp, which itself sinks from 0.40 to 0.252 times the scale as
    // the body settles. At rest with scale 1 and no twitch, a flank at r = 0.27, u = 0.52 ends at
    // height 0.27 + 0.252 = 0.522. Its mirror at r = -0.27 ends at -0.018, which is why the
    // Floored drape is needed.
    const CorpseLocal rolled{r * ct - (u - hp) * st, r * st + (u - hp) * ct + hp + (0.252f * scale - hp) * s, f};
    return c.place(rolled, Drape::Floored);
  };
  const Vec3f n = pt(0, 0.45f, 0.84f), k = pt(0, 0.52f, 0.44f);
  const Vec3f j[2] = {pt(-0.14f, 0.47f, 0.52f), pt(0.14f, 0.47f, 0.52f)};
  const Vec3f s1 = pt(0, 0.64f, 0.18f), s2 = pt(0, 0.72f, -0.1f), s3 = pt(0, 0.62f, -0.4f), q = pt(0, 0.46f, -0.62f);
  const Vec3f b1 = pt(0, 0.33f, 0.12f), b2 = pt(0, 0.35f, -0.22f), b3 = pt(0, 0.37f, -0.5f);
  c.seg(n, k, c.body, 1.15f);
  c.seg(n, j[0], c.body, 1.15f);
  c.seg(n, j[1], c.body, 1.15f);
  c.seg(j[0], k, c.body, 1.15f);
  c.seg(j[1], k, c.body, 1.15f);
  const Vec3f back[5] = {k, s1, s2, s3, q};
  for (int i = 0; i < 4; ++i) c.seg(back[i], back[i + 1], c.body, 1.15f);
  const Vec3f belly[4] = {b1, b2, b3, q};
  for (int i = 0; i < 3; ++i) c.seg(belly[i], belly[i + 1], c.body, 1.15f);
  // Each row forms a closed ring around the trunk: from the back point down to the belly point
  // through a flank on either side. One flank is stored, and its r is negated for the other side.
  const struct {
    Vec3f top, bottom;
    CorpseLocal flank;
  } legs[3] = {{s1, b1, {0.22f, 0.48f, 0.15f}}, {s2, b2, {0.27f, 0.52f, -0.14f}}, {s3, b3, {0.24f, 0.49f, -0.44f}}};
  for (const auto& leg : legs) {
    const Vec3f dm = pt(-leg.flank.r, leg.flank.u, leg.flank.f), dp = pt(leg.flank.r, leg.flank.u, leg.flank.f);
    c.seg(leg.top, dm, c.dark, 1.0f);
    c.seg(dm, leg.bottom, c.dark, 1.0f);
    c.seg(leg.top, dp, c.dark, 1.0f);
    c.seg(dp, leg.bottom, c.dark, 1.0f);
  }
  // The low bit of i picks the side, and i < 2 picks the front pair. mj has opposite signs on the
  // two sides, so the twitch kicks them in opposite directions, with the middle joint moving 0.6
  // as far as the end.
  for (int i = 0; i < 4; ++i) {
    const f32 sigma = i % 2 == 0 ? -1.0f : 1.0f;
    const f32 zj = i < 2 ? 0.18f : -0.44f;
    const f32 mj = i % 2 == 0 ? 0.18f : -0.15f;
    const Vec3f top = pt(0.19f * sigma, 0.42f, zj), mid = pt(0.26f * sigma, 0.30f, zj + 0.6f * mj * w);
    c.seg(top, mid, c.body, 1.1f);
    c.seg(mid, pt(0.30f * sigma, 0.20f, zj + mj * w), c.body, 1.1f);
  }
  // The tail continues from the last back point in five pieces. Its sideways swing grows with a,
  // so the root stays attached while the tip, at forward -1.57, swings most.
  Vec3f prev = q;
  for (int l = 1; l <= 5; ++l) {
    const f32 a = static_cast<f32>(l) / 5.0f;
    const Vec3f next = pt(0.12f * w * a, 0.16f + 0.06f * (1.0f - a), -0.62f - 0.95f * a);
    c.seg(prev, next, c.dark, 0.95f);
    prev = next;
  }
  refs = {n, s2, q};
  return 3;
}

std::size_t draw_scorpion_corpse(const Corpse& c, const CorpseMotion& mo, Refs& refs) {
  const f32 s = mo.settle, w = mo.twitch;
  // The roll ends near 165 degrees, almost upside down, around an axis at height 0.22. Without
  // twitch, a plate top at 0.31 comes down to about 0.13 while its bottom at 0.09 rises to about
  // 0.35.
  const f32 th = 2.8797932f * s + 0.12f * w, ct = std::cos(th), st = std::sin(th);
  auto pt = [&](f32 r, f32 u, f32 f) {
    return c.place({r * ct - (u - 0.22f) * st, 0.22f + r * st + (u - 0.22f) * ct, f}, Drape::Floored);
  };
  // Columns are forward position, top height, half width and bottom height. The side corners sit
  // halfway between top and bottom.
  constexpr f32 kPlates[4][4] = {
      {0.5f, 0.24f, 0.2f, 0.1f}, {0.18f, 0.31f, 0.33f, 0.09f}, {-0.18f, 0.31f, 0.32f, 0.09f}, {-0.54f, 0.26f, 0.18f, 0.11f}};
  Vec3f prev_top, prev_bottom;
  for (int k = 0; k < 4; ++k) {
    const f32 f = kPlates[k][0], top_h = kPlates[k][1], hw = kPlates[k][2], bottom_h = kPlates[k][3];
    const f32 mid = 0.5f * (top_h + bottom_h);
    const Vec3f top = pt(0, top_h, f), left = pt(-hw, mid, f), right = pt(hw, mid, f), bottom = pt(0, bottom_h, f);
    c.seg(top, left, c.dark, 1.05f);
    c.seg(top, right, c.dark, 1.05f);
    c.seg(left, bottom, c.dark, 1.05f);
    c.seg(right, bottom, c.dark, 1.05f);
    if (k >= 1) {
      c.seg(prev_top, top, c.body, 1.2f);
      c.seg(prev_bottom, bottom, c.dark, 1.0f);
    }
    prev_top = top;
    prev_bottom = bottom;
  }
  constexpr f32 kLegF[4] = {0.24f, 0.03f, -0.18f, -0.39f};
  for (int l = 0; l < 4; ++l)
    for (f32 sigma : {-1.0f, 1.0f}) {
      const bool right = sigma > 0.0f;
      // Neighbouring legs on one side, and the two legs of a pair, get opposite signs, so the
      // twitch moves the legs in two alternating groups.
      const f32 d = (right == (l % 2 == 0)) ? -0.14f * w : 0.16f * w;
      const Vec3f root = pt(0.23f * sigma, 0.14f, kLegF[l]);
      // Settling draws knees and feet inward, with the foot going from 0.54 to 0.16 sideways when
      // there is no twitch. Their heights drop below the body in model space, which becomes upward
      // once pt has rolled the body over.
      const Vec3f knee = pt(sigma * (0.44f - 0.14f * s), 0.26f - 0.2f * s, kLegF[l] + d / 2.0f);
      const Vec3f foot = pt(sigma * (0.54f - 0.38f * s + 0.4f * d), 0.04f - 0.18f * s, kLegF[l] + d);
      c.seg(root, knee, c.body, 1.1f);
      c.seg(knee, foot, c.body, 1.05f);
    }
  for (f32 sigma : {-1.0f, 1.0f})
    c.seg(pt(0.2f * sigma, 0.16f, 0.48f), pt(sigma * (0.32f - 0.08f * s), 0.12f, 0.78f + 0.08f * w), c.body, 1.15f);
  const Vec3f t0 = pt(0, 0.22f, -0.56f), t1 = pt(0.14f * s, 0.34f - 0.204f * s, -0.84f);
  const Vec3f t2 = pt(0.24f * s + 0.1f * w, 0.08f, -1.06f);
  c.seg(t0, t1, c.body, 1.15f);
  c.seg(t1, t2, c.body, 1.15f);
  refs = {pt(0, 0.2f, 0.5f), pt(0, 0.24f, 0.0f), t2};
  return 3;
}

// Draws five half hoops spaced 2.8 apart, from 5.6 ahead to 5.6 behind, with radii from 2.6 in the
// middle to 1.664 at the ends. It bypasses place and samples the ground once per hoop, so each
// hoop keeps a level base. Each hoop also gives one reference point, filling refs completely.
std::size_t draw_sandworm_corpse(const Corpse& c, const CorpseMotion& mo, Refs& refs) {
  const Vec3f right = c.m.right();
  for (int j = 0; j < 5; ++j) {
    const f32 fj = 2.8f * static_cast<f32>(2 - j);
    const f32 rj = 2.6f * (1.0f - 0.18f * std::fabs(static_cast<f32>(j - 2)));
    Vec3f a = c.m.at(0.0f, 0.0f, fj);
    // The shift comes before the ground lookup, so the hoop takes its height from where it is
    // drawn.
    a.x += 0.25f * mo.twitch;
    const f32 g = ground_height(a.x, a.z);
    Vec3f prev;
    for (int k = 0; k <= 6; ++k) {
      const f32 phi = static_cast<f32>(k) * kPi / 6.0f;
      const f32 along = rj * std::cos(phi);
      // Only the height is flattened, by up to 35%: the middle hoop sinks from 2.6 to 1.69 while
      // its width stays the same.
      const Vec3f p{a.x + along * right.x, g + rj * (1.0f - 0.35f * mo.settle) * std::sin(phi), a.z + along * right.z};
      if (k > 0) c.seg(prev, p, c.body, 1.3f);
      prev = p;
    }
    refs[static_cast<std::size_t>(j)] = {a.x, g + 1.0f, a.z};
  }
  return 5;
}

// Draws five diamond rings from 0.88 ahead to 0.88 behind and joins neighbours at top, left and
// right. Settling squashes their height to 72% and bends the row sideways, while the twitch moves
// only the last ring.
std::size_t draw_wormling_corpse(const Corpse& c, const CorpseMotion& mo, Refs& refs) {
  constexpr f32 kHalf[5] = {0.2f, 0.23f, 0.19f, 0.14f, 0.08f};
  const f32 s = mo.settle, q = 1.0f - 0.28f * s;
  Vec3f prev[3];
  for (int i = 0; i < 5; ++i) {
    const f32 fi = static_cast<f32>(i);
    const f32 ci = 0.14f * s * std::sin(0.9f * fi - 1.2f) + (i == 4 ? 0.08f * mo.twitch : 0.0f);
    const f32 f = 0.88f - 0.44f * fi, h = kHalf[i];
    const Vec3f centre = c.m.at(ci, 0.0f, f);
    const f32 g = ground_height(centre.x, centre.z);
    const Vec3f bottom{centre.x, g + 0.02f, centre.z};
    const Vec3f top{centre.x, g + 0.02f + 1.85f * h * q, centre.z};
    // The side corners use the ground under themselves, while top and bottom use the ground under
    // the centre, so a ring leans with a cross slope.
    const Vec3f left = c.place({ci - h, 0.02f + 0.75f * h * q, f}, Drape::Ground);
    const Vec3f right = c.place({ci + h, 0.02f + 0.75f * h * q, f}, Drape::Ground);
    c.seg(bottom, left, c.body, 1.15f);
    c.seg(left, top, c.body, 1.15f);
    c.seg(top, right, c.body, 1.15f);
    c.seg(right, bottom, c.body, 1.15f);
    if (i >= 1) {
      c.seg(prev[0], top, c.body, 1.1f);
      c.seg(prev[1], left, c.body, 1.1f);
      c.seg(prev[2], right, c.body, 1.1f);
    }
    prev[0] = top;
    prev[1] = left;
    prev[2] = right;
    // Rings 0, 2 and 4 fill refs 0, 1 and 2.
    if (i % 2 == 0) refs[static_cast<std::size_t>(i / 2)] = top;
  }
  return 3;
}

// A four-point rim around a peak. The fall only lowers the peak, from 0.34 to 0.255 before
// draping.
std::size_t draw_carapace_corpse(const Corpse& c, const CorpseMotion& mo, Refs& refs) {
  const Vec3f f = c.place({0, 0.18f, 0.48f}, Drape::Raised), k = c.place({0, 0.16f, -0.48f}, Drape::Raised);
  const Vec3f l = c.place({-0.36f, 0.14f, 0}, Drape::Raised), r = c.place({0.36f, 0.14f, 0}, Drape::Raised);
  const Vec3f t = c.place({0, 0.34f * (1.0f - 0.25f * mo.settle), 0}, Drape::Raised);
  // The first element names std::pair so that the list's element type can be deduced; the later
  // braces convert to it.
  for (const auto& [a, b] : {std::pair{f, t}, {t, k}, {f, l}, {l, k}, {f, r}, {r, k}, {t, l}, {t, r}})
    c.seg(a, b, c.body, 1.15f);
  refs = {f, t, k};
  return 3;
}

// The Raised drape keeps this long body, 3.1 times the scale from snout to tail, from sagging
// below the level of its origin on a downhill side. Settling lowers the middle of the back by 22%
// and swings the tail to one side.
std::size_t draw_crocodile_corpse(const Corpse& c, f32 sc, const CorpseMotion& mo, Refs& refs) {
  const f32 s = mo.settle;
  auto pt = [&](f32 r, f32 u, f32 f) { return c.place({r * sc, u * sc, f * sc}, Drape::Raised); };
  const Vec3f n = pt(0, 0.14f, 1.42f), h = pt(0, 0.22f, 0.78f), b = pt(0, 0.24f * (1.0f - 0.22f * s), 0);
  const Vec3f t = pt(0.12f * s, 0.10f, -1.68f), l = pt(-0.34f, 0.12f, 0.16f), r = pt(0.34f, 0.12f, 0.16f);
  for (const auto& [p, q] : {std::pair{n, h}, {h, b}, {b, t}, {h, l}, {l, t}, {h, r}, {r, t}, {b, l}, {b, r}})
    c.seg(p, q, c.body, 1.2f);
  refs = {n, b, t};
  return 3;
}

// Draws a fixed lying pose that ignores the corpse's age. Points come straight from the model
// frame rather than through place, so the figure stays rigid at the corpse's base height even
// where that is not the terrain. Table order matters: entries 0 to 13 are head and torso in the
// body colour, and 14 to 21 are arms and legs in the limb colour, drawn thinner.
std::size_t draw_fallen_operator(const Corpse& c, Rgba limb, Refs& refs) {
  struct Line {
    CorpseLocal a, b;
  };
  constexpr Line kLines[22] = {
      {{0, 0.16f, 0.88f}, {-0.13f, 0.12f, 0.75f}},        {{0, 0.16f, 0.88f}, {0.13f, 0.12f, 0.75f}},
      {{0, 0.14f, 0.62f}, {-0.13f, 0.12f, 0.75f}},        {{0, 0.14f, 0.62f}, {0.13f, 0.12f, 0.75f}},
      {{-0.13f, 0.12f, 0.75f}, {-0.09f, 0.22f, 0.76f}},   {{0.13f, 0.12f, 0.75f}, {0.09f, 0.22f, 0.76f}},
      {{-0.09f, 0.22f, 0.76f}, {0.09f, 0.22f, 0.76f}},    {{0, 0.14f, 0.62f}, {0, 0.28f, 0.34f}},
      {{-0.28f, 0.15f, 0.48f}, {0.28f, 0.15f, 0.48f}},    {{-0.28f, 0.15f, 0.48f}, {0, 0.28f, 0.34f}},
      {{0.28f, 0.15f, 0.48f}, {0, 0.28f, 0.34f}},         {{-0.28f, 0.15f, 0.48f}, {0, 0.14f, 0.02f}},
      {{0.28f, 0.15f, 0.48f}, {0, 0.14f, 0.02f}},         {{0, 0.28f, 0.34f}, {0, 0.14f, 0.02f}},
      {{-0.28f, 0.15f, 0.48f}, {-0.42f, 0.08f, 0.26f}},   {{-0.42f, 0.08f, 0.26f}, {-0.34f, 0.05f, 0.04f}},
      {{0.28f, 0.15f, 0.48f}, {0.4f, 0.08f, 0.24f}},      {{0.4f, 0.08f, 0.24f}, {0.48f, 0.05f, -0.02f}},
      {{0, 0.14f, 0.02f}, {-0.16f, 0.11f, -0.38f}},       {{-0.16f, 0.11f, -0.38f}, {-0.2f, 0.06f, -0.78f}},
      {{0, 0.14f, 0.02f}, {0.18f, 0.09f, -0.36f}},        {{0.18f, 0.09f, -0.36f}, {0.15f, 0.06f, -0.76f}},
  };
  auto at = [&](CorpseLocal p) { return c.m.at(p.r, p.u, p.f); };
  for (int i = 0; i < 22; ++i)
    c.seg(at(kLines[i].a), at(kLines[i].b), i < 14 ? c.body : limb, i < 14 ? 1.2f : 1.1f);
  refs = {at({0, 0.16f, 0.88f}), at({0, 0.28f, 0.34f}), at({0, 0.14f, 0.02f}), at({-0.2f, 0.06f, -0.78f})};
  return 4;
}

// Per channel trunc(a x + b (1 - x)).
Rgba mix_truncated(Rgba a, Rgba b, f32 x) {
  // Clamping comes before the cast because converting an out-of-range float to u8 is undefined.
  // With p = 255, q = 145 and x = 0.25 the sum is 172.5, which gives 172.
  auto ch = [x](u8 p, u8 q) {
    return static_cast<u8>(clamp(static_cast<f32>(p) * x + static_cast<f32>(q) * (1.0f - x), 0.0f, 255.0f));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}

}  // namespace

CorpseShapeRow corpse_shape(MobKind kind, bool player_corpse) {
  const auto k = static_cast<std::size_t>(kind);
  // The range test keeps the index inside the 13 rows; a kind beyond them falls back to the
  // operator's row.
  if (player_corpse || k >= 13) return kFallenOperator;
  return kShapes[k];
}

CorpseMotion corpse_motion(f32 age) {
  const f32 a = nan_max(age, 0.0f);
  CorpseMotion m;
  m.settle = smoothstep(nan_min(a / 0.35f, 1.0f));
  // A decaying sine with a period of about 0.15 s. By 1.1 s its envelope has shrunk to about 0.02,
  // so cutting it to zero makes no visible jump.
  m.twitch = a < 1.1f ? std::sin(42.0f * a) * std::exp(-3.5f * a) : 0.0f;
  m.flash = smoothstep(nan_min(a / 0.85f, 1.0f));
  return m;
}

// [SECTION] Corpse list

void draw_corpses(const FigureScene& scene, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const VectorWorld& w = scene.world;
  picks.reserve(picks.size() + lists_of(w).corpses.size());
  const CorpseColours& pal = kCorpseColours[palette_index(scene.palette)];
  const f32 p = pulse(0.72f, 0.28f, 4.2f, fr.t);
  for (const WorldCorpse& corpse : lists_of(w).corpses) {
    // The distance test needs just x and z, so it runs before the ground lookup, whose result the
    // sight test then needs.
    if (beyond_cull(corpse.x, corpse.z, scene.eye_x, scene.eye_z, kCorpseCullRadius)) continue;
    const f32 g0 = ground_height(corpse.x, corpse.z);
    if (!visible_from_avatar(scene, {corpse.x, g0, corpse.z}, EyeReach::Below)) continue;
    const bool player = corpse.is_player_corpse;
    // An operator's corpse keeps its reported height, which may differ from the terrain;
    // creatures, and operators with a non-finite height, lie on the ground.
    const f32 hb = player && std::isfinite(corpse.y) ? corpse.y : g0;
    const WorldTarget own = target::Corpse{corpse.corpse_id};
    const bool targeted = is_targeted(w, own);
    const CorpseShapeRow row = corpse_shape(corpse.mob_kind, player);
    const CorpseMotion motion = corpse_motion(corpse.age_secs);

    const Rgba resting = corpse.has_loot ? scale_colour(pal.with_loot, 0.72f) : scale_colour(pal.without_loot, 0.52f);
    Corpse c{fr, ModelFrame({corpse.x, hb, corpse.z}, corpse.yaw), g0, {}, {}, 0.015f};
    Rgba limb;
    if (player) {
      // Operators skip the flash. Loot shows in the target colour; without loot the colour depends
      // on whether the operator has been rezzed.
      c.body = corpse.has_loot ? pal.target
                               : (!corpse.rezzed ? scale_colour(pal.player, 0.78f) : scale_colour(pal.without_loot, 0.52f));
      limb = scale_colour(c.body, 0.68f);
    } else {
      // The flash value weights the resting colour, so 0 gives pure flash colour and 1 pure
      // resting colour. dark is derived after the mix so that both fade together.
      c.body = mix_truncated(resting, pal.flash, motion.flash);
      c.dark = scale_colour(c.body, 0.76f);
      if (row.shape == CorpseShape::Sandworm) c.fog = 0.01f;
    }

    if (targeted) {
      auto point = [&](int k) {
        // The modulo makes point 8 identical to point 0, so the ring closes exactly.
        const f32 a = static_cast<f32>(k % 8) * kPi / 4.0f;
        return Vec3f{corpse.x + row.ring_radius * std::cos(a), hb + 0.035f, corpse.z + row.ring_radius * std::sin(a)};
      };
      const Rgba ring = scale_colour(pal.target, p);
      for (int k = 0; k < 8; ++k) fr.segment(point(k), point(k + 1), ring, 0.018f, 1.15f);
    }

    Refs refs{};
    std::size_t n = 0;
    switch (row.shape) {
      case CorpseShape::Snake: n = draw_snake_corpse(c, row.scale, motion, refs); break;
      case CorpseShape::Rat: n = draw_rat_corpse(c, row.scale, motion, refs); break;
      case CorpseShape::Scorpion: n = draw_scorpion_corpse(c, motion, refs); break;
      case CorpseShape::Sandworm: n = draw_sandworm_corpse(c, motion, refs); break;
      case CorpseShape::Wormling: n = draw_wormling_corpse(c, motion, refs); break;
      case CorpseShape::Carapace: n = draw_carapace_corpse(c, motion, refs); break;
      case CorpseShape::Crocodile: n = draw_crocodile_corpse(c, row.scale, motion, refs); break;
      case CorpseShape::FallenOperator: n = draw_fallen_operator(c, limb, refs); break;
    }

    const ProjectedPoint label = project_point(scene.screen, scene.camera, {corpse.x, hb + row.label_height, corpse.z});
    // Labels of targeted and operator corpses show out to depth 65, others to 28.
    const f32 limit = targeted || player ? 65.0f : 28.0f;
    if (label.view.z > 0.6f && label.view.z < limit && inside(scene.screen, label.screen)) {
      Rgba colour = resting;
      if (targeted)
        colour = pal.target;
      else if (player)
        colour = corpse.has_loot ? scale_colour(pal.player, 0.88f) : scale_colour(pal.without_loot, 0.52f);
      // Dims the label with depth: at a depth of 20 the factor is 1 / 1.3, about 0.77.
      colour = scale_colour(colour, nan_min(1.0f, 1.0f / (1.0f + 0.015f * label.view.z)));
      push_name_tag(scene.lines, corpse.name, targeted, label.screen, 8.9f, colour, label.distance);
    }
    // Only the first n entries are passed, since the remaining ones are not points on this body.
    if (auto pick = body_pick(fr, std::span<const Vec3f>(refs.data(), n), BodyPickRule{65.0f, 0.48f, 14.0f, 48.0f},
                              PickDepthFrom::NearestPoint, own))
      picks.push_back(std::move(*pick));
  }
}

}  // namespace talvo
