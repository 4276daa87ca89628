// The camp on the beach beside the pier: two canopies with their mats and
// lanterns, and a camp fire.
#include <cmath>

#include "proto/landscape_tables.hpp"
#include "ui/vector_world/scenery/coast_frame.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo::coast {

namespace {

// Fog factors by kind of line: 0.003 for poles, ropes, mats, the lantern cord and the fire's ring
// and logs, 0.0025 for ridge, roof edges and hips, 0.002 for lantern and flames.
constexpr f32 kCampFog = 0.003f;
constexpr f32 kFrameFog = 0.0025f;
constexpr f32 kCampLanternFog = 0.002f;
constexpr Rgba kCampAmber{255, 184, 72, 255};
constexpr Rgba kCampOrange{255, 118, 44, 255};

struct Canopy {
  f32 cx, cz, turn;
  bool cyan_accent;  // else amber
};
constexpr std::array<Canopy, 2> kCanopies = {{{400.7f, 2574.3f, 0.36f, false}, {415.3f, 2581.0f, -0.44f, true}}};

// Local (u right, y up, v forward) points of a canopy.
struct CanopyFrame {
  // `base` is one ground height for the whole canopy; `ca` and `sa` are the cosine and sine of its
  // turn.
  f32 cx, cz, base, ca, sa;
  // At turn 0, u runs along +x and v along +z. With turn 0.36 the front right foot (4.4, -3.2)
  // lands about 2.99 in x and -4.55 in z from the centre.
  Vec3f operator()(f32 u, f32 y, f32 v) const { return {cx + u * ca + v * sa, base + y, cz - u * sa + v * ca}; }
};

void draw_canopy(const Frame& f, const Canopy& canopy) {
  // The ground is sampled at the centre alone, so feet and stakes share that height even where the
  // beach slopes.
  const CanopyFrame at{canopy.cx, canopy.cz, coast_height(canopy.cx, canopy.cz), std::cos(canopy.turn),
                       std::sin(canopy.turn)};
  const Rgba accent = canopy.cyan_accent ? f.cyan : kCampAmber;
  const Rgba rope = scale_colour(f.tone2, 0.78f);
  auto line = [&](Vec3f a, Vec3f b, Rgba colour, f32 fog, f32 width) { f.line(a, b, colour, fog, width); };

  struct Corner {
    // Pole foot on the ground, pole top (also the roof corner), then the rope's stake. The feet
    // lie further out than the tops, so the poles lean inwards.
    f32 foot_u, foot_v, u, y, v, stake_u, stake_v;
  };
  // Front left, front right, back right, back left; the roof slopes down to the back.
  constexpr std::array<Corner, 4> kCorners = {{{-4.4f, -3.2f, -3.8f, 3.15f, -2.7f, -5.8f, -4.3f},
                                               {4.4f, -3.2f, 3.8f, 3.15f, -2.7f, 5.8f, -4.3f},
                                               {4.4f, 3.2f, 3.8f, 2.75f, 2.8f, 5.8f, 4.3f},
                                               {-4.4f, 3.2f, -3.8f, 2.75f, 2.8f, -5.8f, 4.3f}}};
  for (const Corner& c : kCorners) {
    const Vec3f top = at(c.u, c.y, c.v);
    line(at(c.foot_u, 0.0f, c.foot_v), top, f.tone1, kCampFog, 1.35f);
    line(top, at(c.stake_u, 0.0f, c.stake_v), rope, kCampFog, 0.9f);
  }
  line(at(0.0f, 0.0f, -1.8f), at(0.0f, 4.15f, -0.2f), f.tone1, kCampFog, 1.35f);
  const Vec3f ridge_left = at(-2.2f, 4.15f, -0.2f), ridge_right = at(2.2f, 4.15f, -0.2f);
  line(ridge_left, ridge_right, f.light1, kFrameFog, 1.35f);

  // Front, right, back, left: each side sags 0.24 at its middle, then a hip
  // line from its first corner to the nearer ridge end.
  constexpr std::array<std::array<std::size_t, 2>, 4> kSides = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};
  // Side s starts at corner s, so this table must follow the order of kCorners: corners 1 and 2
  // have positive u and go to the right ridge end, 0 and 3 to the left.
  constexpr std::array<bool, 4> kHipToRight = {false, true, true, false};
  for (std::size_t s = 0; s < 4; ++s) {
    const Corner& a = kCorners[kSides[s][0]];
    const Corner& b = kCorners[kSides[s][1]];
    const Vec3f pa = at(a.u, a.y, a.v), pb = at(b.u, b.y, b.v);
    // Front middle: 3.15 - 0.24 = 2.91; back: 2.51; left and right: 2.95 - 0.24 = 2.71.
    const Vec3f mid = at(0.5f * (a.u + b.u), 0.5f * (a.y + b.y) - 0.24f, 0.5f * (a.v + b.v));
    line(pa, mid, f.light1, kFrameFog, 1.2f);
    line(mid, pb, f.light1, kFrameFog, 1.2f);
    line(pa, kHipToRight[s] ? ridge_right : ridge_left, accent, kFrameFog, 1.1f);
  }

  // Closes the outline by wrapping the last point back to the first.
  auto loop = [&](const std::array<std::array<f32, 2>, 4>& uv, f32 y, Rgba colour, f32 width) {
    for (std::size_t k = 0; k < 4; ++k)
      line(at(uv[k][0], y, uv[k][1]), at(uv[(k + 1) % 4][0], y, uv[(k + 1) % 4][1]), colour, kCampFog, width);
  };
  loop({{{-2.6f, -1.6f}, {2.6f, -1.6f}, {2.6f, 1.9f}, {-2.6f, 1.9f}}}, 0.03f, accent, 1.1f);
  loop({{{0.0f, -1.2f}, {1.8f, 0.15f}, {0.0f, 1.5f}, {-1.8f, 0.15f}}}, 0.035f, kCampAmber, 0.95f);

  // The cord's lower end, the lamp corners and the tip all use this offset, so the lantern swings
  // as one piece while the cord's top stays put.
  const f32 sway = 0.04f * std::sin(1.4f * f.t);
  line(at(0.0f, 3.35f, 1.8f), at(sway, 2.68f, 1.8f), f.tone2, kCampFog, 1.0f);
  // A diamond 0.16 from its middle, level at 2.68; joined to the tip at 2.5 it forms a pyramid
  // pointing down.
  const std::array<std::array<f32, 2>, 4> lamp = {
      {{sway + 0.16f, 1.8f}, {sway, 1.96f}, {sway - 0.16f, 1.8f}, {sway, 1.64f}}};
  const Vec3f bottom = at(sway, 2.5f, 1.8f);
  for (std::size_t k = 0; k < 4; ++k) {
    const Vec3f corner = at(lamp[k][0], 2.68f, lamp[k][1]);
    line(corner, at(lamp[(k + 1) % 4][0], 2.68f, lamp[(k + 1) % 4][1]), kCampAmber, kCampLanternFog, 1.2f);
    line(corner, bottom, kCampOrange, kCampLanternFog, 1.05f);
  }
}

void draw_camp_fire(const Frame& f) {
  constexpr f32 x = SHORE_CAMP_X, z = SHORE_CAMP_Z;
  const f32 h = coast_height(x, z);
  const f32 t = f.t;
  for (int k = 0; k < 10; ++k) {
    const f32 a = 2.0f * kPi * static_cast<f32>(k) / 10.0f, b = 2.0f * kPi * static_cast<f32>(k + 1) / 10.0f;
    f.line({x + 1.18f * std::cos(a), h + 0.1f, z + 1.18f * std::sin(a)},
           {x + 1.18f * std::cos(b), h + 0.1f, z + 1.18f * std::sin(b)}, f.tone3, kCampFog, 1.2f);
  }
  for (int k = 0; k < 4; ++k) {
    // Logs are full diameters, so four steps of 45 degrees go right round. Each rises from 0.06 to
    // 0.24 and they cross in the middle at 0.15.
    const f32 th = 0.25f + static_cast<f32>(k) * kPi / 4.0f;
    f.line({x - 0.85f * std::cos(th), h + 0.06f, z - 0.85f * std::sin(th)},
           {x + 0.85f * std::cos(th), h + 0.24f, z + 0.85f * std::sin(th)}, f.tone1, kCampFog, 1.3f);
  }
  for (int k = 0; k < 6; ++k) {
    const f32 fk = static_cast<f32>(k);
    const f32 a = fk * kPi / 3.0f;
    const Vec3f base{x + 0.32f * std::cos(a), h + 0.18f, z + 0.32f * std::sin(a)};
    // Tips waver about the fire's centre, not above their own bases, so the flames lean inwards.
    // The half sine is zero at both ends of the fract cycle, so heights move between 0.65 and 1.2
    // without a jump when it wraps; 0.37 per flame staggers them.
    const Vec3f tip{x + 0.16f * std::sin(4.7f * t + fk), h + 0.65f + 0.55f * std::sin(kPi * fract(2.1f * t + 0.37f * fk)),
                    z + 0.14f * std::cos(4.1f * t + fk)};
    f.line(base, tip, k % 2 == 0 ? kCampAmber : kCampOrange, kCampLanternFog, 1.25f);
  }
}

}  // namespace

// Nothing is kept between calls: the swing and the flames follow from `f.t` alone.
void draw_shore_camp(const Frame& f) {
  for (const Canopy& canopy : kCanopies) draw_canopy(f, canopy);
  draw_camp_fire(f);
}

}  // namespace talvo::coast
