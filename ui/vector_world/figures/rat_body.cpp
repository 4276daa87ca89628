/*
 * Draws one large or giant rat as line segments and returns its click target. draw_rat picks a
 * RatBreed and a point table by kind, works out the strike curve and the bob, and stores them in a
 * Rat, whose helpers turn local points into world points on the terrain. Torso, head, teeth and
 * eyes are drawn first, then draw_legs and draw_tail, then the tag and the pick. Both breeds share
 * the torso wiring and differ in tables, teeth, eyes and legs. Nothing is kept between calls:
 * motion comes from the mob record and the frame time.
 */
#include "ui/vector_world/figures/rat_body.hpp"

#include <cmath>

#include "proto/aliases.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr std::array<Rgba, 4> kHide = {{{176, 38, 44}, {168, 24, 34}, {206, 48, 158}, {178, 132, 58}}};
constexpr Rgba kHitHide{255, 245, 235, 255};

// The constants that differ between the two rats.
struct RatBreed {
  bool giant;
  // Values at the height of a strike: forward shift, rise of the body and mouth opening. The same
  // strike curve in draw_rat scales all three.
  f32 lunge, hop, jaw;
  f32 fog, eye_fog;
  Rgba aggro_hide;
  Rgba teeth, eyes, aggro_eyes;
  f32 tag_height, tag_size, tag_fade, tag_limit, tag_limit_targeted;
  f32 pick_depth, pick_k, pick_min, pick_max;
};
// Both breeds are filled by position, so a field added or moved in RatBreed must be added or moved
// here too. The fade comes before the two limits in this record, while the tag rule in draw_rat
// takes the limit first.
constexpr RatBreed kLarge{false, 0.62f, 0.16f, 0.08f, 0.016f, 0.008f, {232, 112, 64, 255}, {245, 236, 200, 255},
                         {190, 52, 62, 255}, {255, 34, 48, 255}, 0.88f, 9.2f, 0.014f, 32.0f, 65.0f, 75.0f, 0.52f,
                         14.0f, 52.0f};
constexpr RatBreed kGiant{true, 1.24f, 0.28f, 0.19f, 0.011f, 0.006f, {245, 86, 52, 255}, {250, 240, 204, 255},
                         {228, 32, 46, 255}, {255, 18, 34, 255}, 1.78f, 9.6f, 0.011f, 48.0f, 95.0f, 110.0f, 0.92f,
                         16.0f, 68.0f};

// Named points of the body; a ± pair is two entries, the minus side first.
enum Pt : u8 { N, S1, S2, S3, R, B0, B1, B2, B3, H, T, J, F1m, F1p, F2m, F2p, F3m, F3p, ChM, ChP, kBodyPoints };
struct RatLocal {
  f32 l, h, f;
};
// Large rat, in point order.
constexpr RatLocal kLargePoints[kBodyPoints] = {
    {0, 0.36f, 0.44f},  {0, 0.48f, 0.18f},      {0, 0.56f, -0.1f},     {0, 0.46f, -0.4f},   {0, 0.3f, -0.62f},
    {0, 0.2f, 0.4f},    {0, 0.17f, 0.12f},      {0, 0.19f, -0.22f},    {0, 0.21f, -0.5f},   {0, 0.42f, 0.56f},
    {0, 0.29f, 0.86f},  {0, 0.21f, 0.76f},      {-0.22f, 0.32f, 0.15f}, {0.22f, 0.32f, 0.15f}, {-0.27f, 0.36f, -0.14f},
    {0.27f, 0.36f, -0.14f}, {-0.24f, 0.33f, -0.44f}, {0.24f, 0.33f, -0.44f}, {-0.15f, 0.31f, 0.52f}, {0.15f, 0.31f, 0.52f},
};
// Twice the large rat's table except at J, which has 0.4 and 1.54 where doubling gives 0.42 and
// 1.52, and at ChM and ChP, which sit 0.32 out instead of 0.30. Scaling one table would therefore
// change the giant's head.
constexpr RatLocal kGiantPoints[kBodyPoints] = {
    {0, 0.72f, 0.88f},  {0, 0.96f, 0.36f},      {0, 1.12f, -0.2f},     {0, 0.92f, -0.8f},   {0, 0.6f, -1.24f},
    {0, 0.4f, 0.8f},    {0, 0.34f, 0.24f},      {0, 0.38f, -0.44f},    {0, 0.42f, -1.0f},   {0, 0.84f, 1.12f},
    {0, 0.58f, 1.72f},  {0, 0.4f, 1.54f},       {-0.44f, 0.64f, 0.3f}, {0.44f, 0.64f, 0.3f}, {-0.54f, 0.72f, -0.28f},
    {0.54f, 0.72f, -0.28f}, {-0.48f, 0.66f, -0.88f}, {0.48f, 0.66f, -0.88f}, {-0.32f, 0.62f, 1.04f}, {0.32f, 0.62f, 1.04f},
};

struct RatColours {
  Rgba hide, under, teeth, eyes, spikes;
};

struct Rat {
  const BodyFrame& fr;
  const RatBreed& breed;
  ModelFrame m;      // at the lunge-shifted centre, height unused
  f32 lift = 0.0f;   // bob + hop of body points
  f32 jaw = 0.0f;
  // body() adds the bob and hop, bare() does not. Feet and tail use bare(), which keeps them on
  // the ground while the torso moves above them.
  Vec3f body(RatLocal p, f32 extra = 0.0f) const { return m.on_ground(p.l, p.h + lift + extra, p.f); }
  Vec3f bare(RatLocal p) const { return m.on_ground(p.l, p.h, p.f); }
  void seg(Vec3f a, Vec3f b, Rgba c, f32 width) const { fr.segment(a, b, c, breed.fog, width); }
};

RatColours rat_colours(const RatBreed& breed, ViewportPalette palette, bool aggro, bool hit) {
  RatColours c;
  // A hit outranks aggro for the hide and also recolours the underside, while eyes and spikes
  // react to aggro but not to hits.
  c.hide = hit ? kHitHide : (aggro ? breed.aggro_hide : palette_colour(kHide, palette));
  c.under = hit ? palette_colour(kPaletteSignal, palette) : palette_colour(kPaletteLine, palette);
  c.teeth = breed.teeth;
  c.eyes = aggro ? breed.aggro_eyes : breed.eyes;
  c.spikes = aggro ? Rgba{255, 62, 68, 255} : palette_colour(kArmourColour, palette);
  return c;
}

void draw_legs(const Rat& rat, const RatColours& c, const RelayMob& mob) {
  struct Leg {
    f32 s, hh, fw, phi;
    bool front;
  };
  // Legs on a diagonal share a phase, front minus with rear plus at 0 and the other two at pi,
  // which gives a trot.
  constexpr Leg kLegs[4] = {{-1, 0.28f, 0.18f, 0, true}, {1, 0.28f, 0.18f, kPi, true},
                            {-1, 0.31f, -0.44f, kPi, false}, {1, 0.31f, -0.44f, 0, false}};
  const bool giant = rat.breed.giant;
  // Scales the step by speed, full at 3.8 for the large rat and 3.4 for the giant. A large rat at
  // 1.9 gets half; at speed 0 the feet stand still whatever walk_phase holds.
  const f32 k = clamp(mob.speed / (giant ? 3.4f : 3.8f), 0.0f, 1.0f);
  for (const Leg& leg : kLegs) {
    const f32 th = leg.phi + (giant ? 0.78f : 1.0f) * mob.walk_phase;
    const f32 swing = 0.18f * k * std::sin(th);
    // The foot is up only while cos(th) is positive, which is when sin(th) grows and the foot
    // moves forward; on the way back it stays down. The floor at 0 also keeps std::pow below from
    // raising a negative number to a fractional power, which would give NaN.
    const f32 up = nan_max(std::cos(th), 0.0f);
    const f32 lift = 0.09f * k * (giant ? std::pow(up, 1.4f) : up);
    const f32 kick = leg.front ? 0.09f : -0.11f;
    if (giant) {
      const Vec3f hip = rat.body({0.4f * leg.s, 2.0f * leg.hh, 2.0f * leg.fw});
      const Vec3f knee = rat.body({0.52f * leg.s, 0.3f + lift, 2.0f * (leg.fw + kick + 0.5f * swing)});
      const RatLocal foot{0.46f * leg.s, 0.03f + 2.0f * lift, 2.0f * (leg.fw + swing)};
      const Vec3f foot_p = rat.bare(foot);
      rat.seg(hip, knee, c.hide, 1.45f);
      rat.seg(knee, foot_p, c.hide, 1.45f);
      // The claw reaches 0.22 ahead of the foot and lifts less, so it tips down in mid-step: at
      // the full lift of 0.09 the foot is at 0.21 and the claw tip at 0.128.
      rat.seg(foot_p, rat.bare({foot.l, 0.02f + 1.2f * lift, foot.f + 0.22f}), c.teeth, 1.2f);
    } else {
      const Vec3f hip = rat.body({0.2f * leg.s, leg.hh, leg.fw});
      const Vec3f knee = rat.body({0.25f * leg.s, 0.15f + 0.5f * lift, leg.fw + kick + 0.5f * swing});
      rat.seg(hip, knee, c.hide, 1.2f);
      rat.seg(knee, rat.bare({0.22f * leg.s, 0.02f + lift, leg.fw + swing}), c.hide, 1.2f);
    }
  }
}

void draw_tail(const Rat& rat, const RatColours& c, const RelayMob& mob, Vec3f rump) {
  const bool giant = rat.breed.giant;
  const int n = giant ? 8 : 7;
  const f32 w = giant ? (mob.aggro ? 6.8f : 3.1f) : (mob.aggro ? 9.2f : 4.2f);
  const f32 seed = static_cast<f32>(mob.mob_id);
  // Starts from the rump point as drawn, bob included, so the tail stays joined to the torso
  // although its own points do not bob.
  Vec3f prev = rump;
  for (int i = 1; i <= n; ++i) {
    const f32 a = static_cast<f32>(i) / static_cast<f32>(n);
    // The phase falls along the tail, so the wave runs from rump to tip, and the sideways swing
    // below grows with a. mob_id shifts the phase so that two rats do not wag in step.
    const f32 wave = std::sin((giant ? -2.4f : -2.6f) * a + w * rat.fr.t + seed);
    // Sinks from 0.26 at the root to 0.04 at the tip, with a slight arch between: a = 0.5 gives
    // 0.11 + 0.04 + 0.05 = 0.20.
    const f32 h = (1.0f - a) * 0.22f + 0.04f + 0.05f * std::sin(kPi * a);
    const RatLocal p = giant ? RatLocal{0.42f * a * wave, 2.0f * h, 2.0f * (-1.12f * a - 0.62f)}
                          : RatLocal{0.22f * a * wave, h, -1.08f * a - 0.62f};
    const Vec3f next = rat.bare(p);
    rat.seg(prev, next, c.under, giant ? nan_max(1.4f - 0.45f * a, 0.9f) : nan_max(1.15f - 0.35f * a, 0.8f));
    prev = next;
  }
}

}  // namespace

std::optional<FigurePick> draw_rat(const BodyFrame& fr, const RelayMob& mob, bool targeted, Rgba consider_colour) {
  const RatBreed& breed = mob.kind == MobKind::GiantRat ? kGiant : kLarge;
  const RatLocal* pts = breed.giant ? kGiantPoints : kLargePoints;
  const f32 t = fr.t;
  const f32 seed = static_cast<f32>(mob.mob_id);
  // A single hump while strike_timer lies between 0 and 0.25, with its peak of 1 at 0.125. A
  // longer timer is capped at sin(pi), practically 0, so above 0.25 there is no lunge yet.
  const f32 c = mob.strike_timer > 0.0f ? std::sin(nan_min(1.0f, 4.0f * mob.strike_timer) * kPi) : 0.0f;
  const f32 fx = std::sin(mob.yaw), fz = std::cos(mob.yaw);
  const f32 shift = breed.lunge * c;
  const f32 bob = mob.speed > 0.2f
                      ? (breed.giant ? 0.075f * std::fabs(std::sin(1.4f * mob.walk_phase))
                                    : 0.035f * std::fabs(std::sin(2.0f * mob.walk_phase)))
                      : (breed.giant ? 0.024f * std::sin(seed + 1.7f * t) : 0.012f * std::sin(seed + 2.6f * t));
  const Rat rat{fr, breed, ModelFrame({mob.x + shift * fx, 0.0f, mob.z + shift * fz}, mob.yaw), bob + breed.hop * c,
                breed.jaw * c};
  const RatColours col = rat_colours(breed, fr.palette, mob.aggro, mob.hit_flash > 0.0f);

  Vec3f p[kBodyPoints];
  for (int i = 0; i < kBodyPoints; ++i) p[i] = rat.body(pts[i]);
  // These two replace values set by the loop, so they must follow it. At the peak of a large rat's
  // strike T rises 0.024 and J drops 0.08, opening the mouth by 0.104.
  p[T] = rat.body(pts[T], 0.3f * rat.jaw);
  p[J] = rat.body(pts[J], -rat.jaw);
  const f32 spine_w[2][4] = {{1.3f, 1.35f, 1.35f, 1.25f}, {1.5f, 1.55f, 1.55f, 1.45f}};
  const f32 head_w[2][6] = {{1.25f, 1.3f, 1.2f, 1.2f, 1.1f, 1.1f}, {1.45f, 1.5f, 1.35f, 1.35f, 1.25f, 1.25f}};
  const int g = breed.giant ? 1 : 0;
  const f32 under_w = breed.giant ? 1.2f : 1.05f;

  const Pt spine[5] = {N, S1, S2, S3, R};
  for (int i = 0; i < 4; ++i) rat.seg(p[spine[i]], p[spine[i + 1]], col.hide, spine_w[g][i]);
  const Pt belly[5] = {B0, B1, B2, B3, R};
  for (int i = 0; i < 4; ++i) rat.seg(p[belly[i]], p[belly[i + 1]], col.under, under_w);
  if (breed.giant) {
    constexpr RatLocal kSpikes[5] = {{0, 1.04f, 0.58f}, {0, 1.36f, 0.08f}, {0, 1.44f, -0.24f}, {0, 1.28f, -0.52f},
                                  {0, 1.0f, -1.04f}};
    Vec3f k[5];
    for (int i = 0; i < 5; ++i) k[i] = rat.body(kSpikes[i]);
    // Each raised point is joined to two spine points. k[2] spans S1 to S3 and overlaps its
    // neighbours, where the others join adjacent points.
    const std::pair<Vec3f, Vec3f> spikes[10] = {{p[N], k[0]},  {k[0], p[S1]}, {p[S1], k[1]}, {k[1], p[S2]},
                                                {p[S1], k[2]}, {k[2], p[S3]}, {p[S2], k[3]}, {k[3], p[S3]},
                                                {p[S3], k[4]}, {k[4], p[R]}};
    for (const auto& [a, b] : spikes) rat.seg(a, b, col.spikes, 1.35f);
  }
  const Pt flank[3][2] = {{F1m, F1p}, {F2m, F2p}, {F3m, F3p}};
  const Pt back[3] = {S1, S2, S3}, low[3] = {B1, B2, B3};
  for (int k = 0; k < 3; ++k)
    for (int side = 0; side < 2; ++side) {
      rat.seg(p[back[k]], p[flank[k][side]], col.under, under_w);
      rat.seg(p[flank[k][side]], p[low[k]], col.under, under_w);
    }
  for (int side = 0; side < 2; ++side) {
    const Pt chain[5] = {N, flank[0][side], flank[1][side], flank[2][side], R};
    for (int i = 0; i < 4; ++i) rat.seg(p[chain[i]], p[chain[i + 1]], col.hide, breed.giant ? 1.25f : 1.1f);
  }
  // The order matters: head_w is matched by index, so a reordered pair needs its width moved
  // along.
  const std::pair<Pt, Pt> head[6] = {{N, H}, {H, T}, {T, ChM}, {T, ChP}, {ChM, N}, {ChP, N}};
  for (int i = 0; i < 6; ++i) rat.seg(p[head[i].first], p[head[i].second], col.hide, head_w[g][i]);
  rat.seg(p[B0], p[J], col.hide, breed.giant ? 1.35f : 1.15f);
  rat.seg(p[J], p[ChM], col.under, breed.giant ? 1.15f : 1.0f);
  rat.seg(p[J], p[ChP], col.under, breed.giant ? 1.15f : 1.0f);

  auto eye_seg = [&](Vec3f a, Vec3f b, f32 width) { fr.segment(a, b, col.eyes, breed.eye_fog, width); };
  if (!breed.giant) {
    for (f32 s : {-1.0f, 1.0f}) rat.seg(p[T], rat.body({0.032f * s, 0.22f, 0.82f}), col.teeth, 1.15f);
    for (f32 s : {-1.0f, 1.0f}) {
      rat.seg(rat.body({0.11f * s, 0.41f, 0.5f}), rat.body({0.22f * s, 0.54f, 0.34f}), col.hide, 1.15f);
      rat.seg(rat.body({0.22f * s, 0.54f, 0.34f}), rat.body({0.13f * s, 0.38f, 0.4f}), col.hide, 1.15f);
      const Vec3f y[3] = {rat.body({0.095f * s, 0.355f, 0.66f}), rat.body({0.108f * s, 0.385f, 0.615f}),
                          rat.body({0.125f * s, 0.375f, 0.57f})};
      for (int i = 0; i < 3; ++i) eye_seg(y[i], y[(i + 1) % 3], 1.25f);
    }
  } else {
    for (f32 s : {-1.0f, 1.0f}) {
      const Vec3f u1 = rat.body({0.096f * s, 0.56f, 1.68f}, 0.2f * rat.jaw);
      const Vec3f u2 = rat.body({0.068f * s, 0.35f, 1.65f});
      const Vec3f u3 = rat.body({0.036f * s, 0.56f, 1.7f}, 0.2f * rat.jaw);
      rat.seg(u1, u2, col.teeth, 1.55f);
      rat.seg(u3, u2, col.teeth, 1.55f);
      rat.seg(p[J], rat.body({0.052f * s, 0.51f, 1.51f}, -0.8f * rat.jaw), col.teeth, 1.35f);
      rat.seg(rat.body({0.22f * s, 0.82f, 1.0f}), rat.body({0.46f * s, 1.1f, 0.66f}), col.hide, 1.3f);
      rat.seg(rat.body({0.46f * s, 1.1f, 0.66f}), rat.body({0.26f * s, 0.76f, 0.8f}), col.hide, 1.3f);
      const Vec3f y[4] = {rat.body({0.196f * s, 0.71f, 1.33f}), rat.body({0.224f * s, 0.79f, 1.23f}),
                          rat.body({0.264f * s, 0.756f, 1.13f}), rat.body({0.224f * s, 0.68f, 1.23f})};
      for (int i = 0; i < 4; ++i) eye_seg(y[i], y[(i + 1) % 4], 1.65f);
      eye_seg(y[1], y[3], 1.65f);
    }
  }
  draw_legs(rat, col, mob);
  draw_tail(rat, col, mob, p[R]);

  // Taken from the shifted frame, so the tag follows the lunge but not the bob or hop.
  const Vec3f centre = rat.m.at(0, 0, 0);
  BodyState tagged;
  tagged.targeted = targeted;
  push_creature_tag(fr, tagged, {centre.x, ground_height(centre.x, centre.z) + breed.tag_height, centre.z},
                    mob_kind_name(breed.giant ? MobKind::GiantRat : MobKind::LargeRat),
                    {breed.tag_size, 0.6f, targeted ? breed.tag_limit_targeted : breed.tag_limit, breed.tag_fade},
                    consider_colour);
  // T must stay first, because the pick takes its depth from the first point.
  const Vec3f refs[3] = {p[T], p[S2], p[R]};
  return body_pick(fr, refs, BodyPickRule{breed.pick_depth, breed.pick_k, breed.pick_min, breed.pick_max},
                   PickDepthFrom::FirstPoint, target::Mob{mob.mob_id});
}

}  // namespace talvo
