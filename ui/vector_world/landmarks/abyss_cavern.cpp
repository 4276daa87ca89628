/*
 * Emits a wireframe landmark into the line list from fixed world coordinates. The entry call tests
 * the eye against two centres, bundles the list, screen, camera and under-water flag into one
 * helper, picks a row of colours by palette and runs four passes. Three passes stand still; the
 * chamber alone takes the world clock, for its crystal pulse and floor ring. The tunnel's offsets
 * lead from the arch centre towards the chamber centre, so moving either centre means changing
 * them too.
 */
#include "ui/vector_world/landmarks/abyss_cavern.hpp"

#include <numbers>

#include "client/world/world_view.hpp"
#include "ui/vector_world/landmarks/landmark_lines.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

using landmark::on_circle;

constexpr f32 kCavernCullRadius = 165.0f;
constexpr f32 kArchX = -95.0f, kArchZ = 115.0f;
constexpr f32 kChamberX = -105.0f, kChamberZ = 148.0f;
constexpr f32 kChamberFloor = -11.5f;
constexpr f32 kCavernFog = 0.011f;

struct CavernColours {
  Rgba line_a, line_b, label, accent;
};
constexpr std::array<CavernColours, 4> kCavernColours = {{
    {{176, 38, 44, 255}, {145, 28, 36, 255}, {30, 138, 76, 255}, {16, 190, 108, 255}},
    {{168, 24, 34, 255}, {145, 28, 36, 255}, {225, 28, 40, 255}, {225, 28, 40, 255}},
    {{206, 48, 158, 255}, {255, 42, 133, 255}, {0, 240, 255, 255}, {0, 240, 255, 255}},
    {{178, 132, 58, 255}, {200, 155, 60, 255}, {30, 100, 216, 255}, {46, 158, 91, 255}},
}};

// The entrance's frame in the plane: along its width, and out of it.
constexpr f32 kWx = 0.9570244f, kWz = 0.29000738f;
constexpr f32 kNx = 0.29000738f, kNz = -0.9570244f;
constexpr f32 kArch[7][2] = {{-5.8f, 0.0f}, {-5.2f, 3.6f}, {-3.4f, 6.8f}, {0.0f, 8.4f},
                             {3.4f, 6.8f},  {5.2f, 3.6f},  {5.8f, 0.0f}};

// Only the three edges from the base corners up to the apex are drawn, not the base itself.
struct Spike {
  std::array<Vec3f, 3> base;
  Vec3f apex;
};
constexpr std::array<Spike, 2> kSpikes = {{
    {{{{-99.605f, 0.0f, 110.888f}, {-103.213f, 0.0f, 113.138f}, {-100.673f, 0.0f, 115.789f}}},
     {-101.487f, 5.9f, 112.616f}},
    {{{{-88.887f, 0.0f, 114.136f}, {-87.135f, 0.0f, 118.010f}, {-90.719f, 0.0f, 118.805f}}},
     {-88.281f, 6.9f, 116.618f}},
}};

// The foot stands at (x, z) on the chamber floor. The axis is about unit length, and the four
// small crystals lean outwards from the middle one.
struct CavernCrystal {
  f32 x, z;
  Vec3f axis;
  f32 radius, height;
  bool centre;  // the big one takes the pulsed accent
};
constexpr std::array<CavernCrystal, 5> kCavernCrystals = {{
    {-105.0f, 148.0f, {0.0f, 1.0f, 0.0f}, 1.15f, 7.4f, true},
    {-103.468f, 148.612f, {0.335f, 0.933f, 0.134f}, 0.58f, 3.9f, false},
    {-105.612f, 149.532f, {-0.134f, 0.933f, 0.335f}, 0.58f, 4.7f, false},
    {-106.532f, 147.388f, {-0.335f, 0.933f, -0.134f}, 0.58f, 3.9f, false},
    {-104.388f, 146.468f, {0.134f, 0.933f, -0.335f}, 0.58f, 4.7f, false},
}};

void draw_arch(const landmark::Lines& l, const CavernColours& c) {
  auto front = [](int i) {
    const f32 u = kArch[i][0];
    return Vec3f{kArchX + u * kWx + 1.2f * kNx, kArch[i][1], kArchZ + u * kWz + 1.2f * kNz};
  };
  // The rear outline is 0.88 as wide and 0.9 as high as the front one, so the 8.4 peak drops to
  // 7.56. It stands 2.6 units behind the front, which gives the frame its depth.
  auto back = [](int i) {
    const f32 u = 0.88f * kArch[i][0];
    return Vec3f{kArchX + u * kWx - 1.4f * kNx, 0.9f * kArch[i][1], kArchZ + u * kWz - 1.4f * kNz};
  };
  for (int i = 0; i < 6; ++i) {
    l.segment(front(i), front(i + 1), c.line_a, 0.008f, 1.3f);
    l.segment(back(i), back(i + 1), c.line_b, 0.01f, 1.1f);
    l.segment(front(i), back(i), c.line_b, 0.01f, 1.0f);
  }
  for (const Spike& s : kSpikes)
    for (const Vec3f& b : s.base) l.segment(b, s.apex, c.line_a, 0.009f, 1.15f);
}

void draw_label(const landmark::Lines& l, const CavernColours& c) {
  const ViewPoint v = l.camera.to_view({-94.768f, 9.6f, 114.234f});
  // Rejects depths too near for the perspective division. Written as a negated range so that a NaN
  // depth is refused as well.
  if (!(v.z > 1.5f && v.z < 135.0f)) return;
  const PaintPoint at = perspective(l.screen, v);
  if (!l.on_screen(at)) return;
  const f32 d = length(v);
  l.list.push_text(d, FontFamily::Monospace, 9.2f, "ABYSS_CAVERN // SECTOR_DEEP", at, TextAlign::Centre,
                   TextAlign::End, scale_colour(c.label, std::fmin(1.0f, 1.0f / (1.0f + 0.008f * d))));
}

void draw_tunnel(const landmark::Lines& l, const CavernColours& c) {
  std::array<Vec3f, 7> prev{};
  Vec3f prev_mid{};
  for (int i = 0; i < 10; ++i) {
    // s stops at 0.8, not 1, so the last rib stands at (-103, 141.4), about 6.9 units from the
    // chamber's axis. The floor follows a smoothstep, level at the entrance and down to about
    // -10.3 at that rib.
    const f32 s = 0.8f * static_cast<f32>(i) / 9.0f;
    const f32 cx = kArchX - 10.0f * s, cz = kArchZ + 33.0f * s;
    const f32 floor = kChamberFloor * s * s * (3.0f - 2.0f * s);
    const f32 w = 4.6f + 1.4f * s, h = 7.2f + 1.8f * s;
    // The points run from one foot over the crown to the other. Consecutive pairs therefore trace
    // the vault, and joining 6 to 0 closes it along the floor.
    const f32 profile[7][2] = {{-0.78f * w, 0.0f}, {-w, 0.36f * h},     {-0.66f * w, 0.8f * h}, {0.0f, h},
                               {0.66f * w, 0.8f * h}, {w, 0.36f * h}, {0.78f * w, 0.0f}};
    std::array<Vec3f, 7> rib;
    for (int k = 0; k < 7; ++k)
      rib[k] = {cx + profile[k][0] * kWx, floor + profile[k][1], cz + profile[k][0] * kWz};
    for (int k = 0; k < 6; ++k) l.segment(rib[k], rib[k + 1], c.line_a, kCavernFog, 1.1f);
    l.segment(rib[6], rib[0], c.line_b, kCavernFog, 1.1f);
    const Vec3f mid{cx, floor, cz};
    // The first rib has no predecessor; without the test, lines would run to the zeroed starting
    // values at the world origin.
    if (i > 0) {
      for (int k = 0; k < 7; ++k) l.segment(prev[k], rib[k], c.line_b, kCavernFog, 1.0f);
      l.segment(prev_mid, mid, c.label, kCavernFog, 1.0f);
    }
    if (i % 2 == 0 && i > 0 && i < 10) {
      // Ribs 2 and 6 hang theirs on one side, ribs 4 and 8 on the other.
      const f32 side = (i == 2 || i == 6) ? 1.4f : -1.4f;
      l.stalactite({cx + side * kWx, floor + h - 0.35f, cz + side * kWz}, 0.42f, 1.85f, c.line_a);
    }
    prev = rib;
    prev_mid = mid;
  }
}

void draw_chamber(const landmark::Lines& l, const CavernColours& c, f32 t) {
  const Vec3f roof{kChamberX, 1.6f, kChamberZ};
  // Corner 12 lands on corner 0 by its angle, so the loops can ask for k + 1 without a modulo.
  auto at = [](int k, f32 r, f32 y) { return on_circle(kChamberX, kChamberZ, r, kTurn * static_cast<f32>(k) / 12.0f, y); };
  for (int k = 0; k < 12; ++k) {
    const Vec3f rim = at(k, 9.72f, -0.9f);
    l.segment(rim, at(k + 1, 9.72f, -0.9f), c.line_a, kCavernFog, 1.1f);
    l.segment(rim, roof, c.line_b, kCavernFog, 1.0f);
    // The wall opens where the tunnel comes in.
    const f32 a = kTurn * static_cast<f32>(k) / 12.0f;
    // -1.2765617 is atan2(-33, 10), the direction from the chamber to the arch. Corners 9 and 10
    // lie about 0.29 and 0.23 from it and lose their wall and floor lines; their rim and roof
    // lines stay.
    if (std::fabs(landmark::wrap_angle(a + 1.2765617f)) > 0.42f) {
      const Vec3f floor = at(k, 13.5f, kChamberFloor);
      l.segment(floor, at(k + 1, 13.5f, kChamberFloor), c.line_b, kCavernFog, 1.0f);
      const Vec3f knee = at(k, 13.905f, -5.1f);
      l.segment(floor, knee, c.line_a, kCavernFog, 1.1f);
      l.segment(knee, rim, c.line_a, kCavernFog, 1.1f);
    }
    if (k % 2 == 0) {
      // Corners 0, 4 and 8 carry the long inner stalactites, corners 2, 6 and 10 the shorter outer
      // ones.
      const bool inner = k % 4 == 0;
      l.stalactite(at(k, inner ? 4.8f : 7.8f, 0.2f), 0.58f, inner ? 3.1f : 2.3f, c.line_a);
    }
  }
  for (int k = 0; k < 12; ++k) l.segment(at(k, 5.4f, -11.46f), at(k + 1, 5.4f, -11.46f), c.label, kCavernFog, 1.1f);

  // A ring spreading out from the crystals, restarting every 1 / 0.24 s.
  const f32 phase = fract(0.24f * t);
  // The radius grows from 1.6 towards 5.1, so the ring stays inside the fixed one at 5.4.
  const f32 r = 1.6f + 3.5f * phase;
  const Rgba pulsed = scale_colour(c.accent, std::fmin(1.0f, 0.72f + 0.28f * std::fabs(std::sin(2.3f * t))));
  // The sine is brightest halfway out. Its floor of 0.18 keeps the ring faintly lit at both ends
  // of the cycle.
  const Rgba ring = scale_colour(pulsed, clamp(std::fmax(std::sin(std::numbers::pi_v<f32> * phase), 0.18f), 0.0f, 1.0f));
  for (int k = 0; k < 16; ++k) {
    const f32 a0 = kTurn * static_cast<f32>(k) / 16.0f, a1 = kTurn * static_cast<f32>(k + 1) / 16.0f;
    l.segment(on_circle(kChamberX, kChamberZ, r, a0, -11.45f), on_circle(kChamberX, kChamberZ, r, a1, -11.45f), ring,
              kCavernFog, 1.0f);
  }

  for (const CavernCrystal& k : kCavernCrystals)
    l.crystal({k.x, kChamberFloor, k.z}, k.axis, k.radius, k.height, k.centre ? pulsed : c.label,
              k.centre ? c.label : c.line_b);
}

}  // namespace

void draw_abyss_cavern(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen, f32 eye_x,
                       f32 eye_z, ViewportPalette palette, const ViewportCamera& camera) {
  // Both centres must be out of range before drawing is skipped, so an eye near just one of them
  // still gets the whole landmark.
  if (!landmark::within(eye_x, eye_z, kArchX, kArchZ, kCavernCullRadius) &&
      !landmark::within(eye_x, eye_z, kChamberX, kChamberZ, kCavernCullRadius))
    return;
  const landmark::Lines l{view_of(world).camera_under_water, list, screen, camera};
  const CavernColours& c = kCavernColours[palette_index(palette)];
  draw_arch(l, c);
  draw_label(l, c);
  draw_tunnel(l, c);
  draw_chamber(l, c, view_of(world).world_clock);
}

}  // namespace talvo
