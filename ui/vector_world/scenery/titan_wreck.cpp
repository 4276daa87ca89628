/*
 * Draws a giant wrecked figure as a wireframe of hard-coded edges, with a caption above its head,
 * and then the desert scatter. Corner points are written in a local frame; WreckLines turns them
 * into world space, picks colour, fog and width by edge style and adds each edge to the caller's
 * line list, which this code neither sorts nor paints. The ground height under the wreck and the
 * flicker of its glow are worked out once per call and shared by all parts. The left hand is the
 * exception: it takes its height from the ground at its own spot.
 */
#include "ui/vector_world/scenery/titan_wreck.hpp"

#include <array>
#include <cmath>

#include "client/world/world_view.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/desert_scatter.hpp"

namespace talvo {

namespace {

// glow is scaled by titan_flicker before use, while bright and dim go to the edges unscaled.
struct TitanColours {
  Rgba bright, dim, glow;
};
// TACTICAL, PURE RED, ELECTRIC, OASIS.
constexpr std::array<TitanColours, 4> kTitanColours = {{
    {{176, 38, 44, 255}, {102, 16, 22, 255}, {240, 155, 0, 255}},
    {{168, 24, 34, 255}, {102, 16, 22, 255}, {255, 48, 56, 255}},
    {{206, 48, 158, 255}, {122, 24, 96, 255}, {0, 240, 255, 255}},
    {{178, 132, 58, 255}, {112, 82, 34, 255}, {72, 218, 192, 255}},
}};

// The wreck's local frame: x across the body, z out of its chest.
constexpr f32 kAxisX = 0.76057845f, kAxisZ = 0.64924604f;
// Where the left hand rests on the sand, in world x and z.
constexpr f32 kHandX = -40.9485092f, kHandZ = 68.3557968f;

// Dim and Visor bring their own width and fog factor in world_line; Bright and Glow use the edge's
// width and the common fog factor.
enum class Style : u8 { Dim, Bright, Glow, Visor };
struct Edge {
  Style style;
  f32 width;  // for Bright and Glow
};
// Shorthands that keep the edge lists below readable: D for dim edges, B and Gl for bright and
// glowing ones of a given width.
constexpr Edge D{Style::Dim, 1.0f};
constexpr Edge B(f32 w) { return {Style::Bright, w}; }
constexpr Edge Gl(f32 w) { return {Style::Glow, w}; }

// Holds references to the caller's arguments, so it must not outlive the draw call. glow is
// already flickered, and ground is the terrain height at the wreck's origin.
struct WreckLines {
  const VectorWorld& world;
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  const TitanColours& colours;
  Rgba glow;
  f32 ground;

  // Turns x and z by a rotation and lifts y by the ground height. kAxisX and kAxisZ form a unit
  // vector, so lengths are kept; values whose squares do not add up to 1 would resize the wreck.
  Vec3f at(Vec3f l) const {
    return {TITAN_WRECK_X - kAxisX * l.x + kAxisZ * l.z, ground + l.y, TITAN_WRECK_Z - kAxisZ * l.x - kAxisX * l.z};
  }
  void world_line(Vec3f a, Vec3f b, Edge e) const {
    // These defaults are the Bright style; the other cases change only what differs from it.
    Rgba colour = colours.bright;
    f32 fog = 0.0065f, width = e.width;
    switch (e.style) {
      case Style::Dim: colour = colours.dim, fog = 0.0078f, width = 1.0f; break;
      case Style::Bright: break;
      case Style::Glow: colour = glow; break;
      case Style::Visor: colour = glow, fog = 0.005f, width = 1.6f; break;
    }
    project_segment(view_of(world).camera_under_water, list, screen, camera, a, b, colour, fog, width);
  }
  // Takes local points. Points already in world space must go to world_line directly, or they
  // would be transformed twice.
  void operator()(Vec3f a, Vec3f b, Edge e) const { world_line(at(a), at(b), e); }
};

// s is -1 or 1 and mirrors the leg across the body; u slides the foot, ankle and knee along z,
// which gives the two legs different strides.
void draw_leg(const WreckLines& line, f32 s, f32 u) {
  const f32 x0 = 6.8f * s;
  const std::array<Vec3f, 6> F = {{{x0 - 1.7f, -0.55f, u + 3.4f},
                                   {x0 + 1.7f, -0.55f, u + 3.4f},
                                   {x0 + 2.2f, -0.45f, u + 0.4f},
                                   {x0 + 1.5f, -0.6f, u - 2.9f},
                                   {x0 - 1.5f, -0.6f, u - 2.9f},
                                   {x0 - 2.2f, -0.45f, u + 0.4f}}};
  const std::array<Vec3f, 4> A = {{{x0 - 1.1f, 2.2f, u + 1.1f},
                                   {x0 + 1.1f, 2.2f, u + 1.1f},
                                   {x0 + 1.1f, 2.2f, u - 1.1f},
                                   {x0 - 1.1f, 2.2f, u - 1.1f}}};
  // The leg leans inward as it rises: for s = 1 its centre moves from 6.8 at the foot to 6.1 at
  // the knee and 3.85 at the hip.
  const f32 xk = x0 - 0.7f * s;
  const std::array<Vec3f, 4> K = {{{xk - 1.35f, 8.6f, u + 2.7f},
                                   {xk + 1.35f, 8.6f, u + 2.7f},
                                   {xk + 1.25f, 8.6f, u + 0.15f},
                                   {xk - 1.25f, 8.6f, u + 0.15f}}};
  const Vec3f KC{xk, 10.5f, u + 3.8f};
  const f32 xh = 3.85f * s;
  // The hip ignores u, so both legs meet the pelvis at the same z. Its height of 14.2 lies between
  // the two pelvis rings.
  const std::array<Vec3f, 4> H = {{{xh - 1.1f, 14.2f, 1.0f}, {xh + 1.1f, 14.2f, 1.0f}, {xh + 1.1f, 14.2f, -1.0f},
                                   {xh - 1.1f, 14.2f, -1.0f}}};
  for (std::size_t k = 0; k < 6; ++k) line(F[k], F[(k + 1) % 6], D);
  for (std::size_t k = 0; k < 4; ++k) line(A[k], A[(k + 1) % 4], B(1.15f));
  // The foot has six corners and the ankle four, so they are paired by hand: the front two, then
  // the rear two in dim. The foot's side corners, 2 and 5, stay unjoined.
  line(F[0], A[0], B(1.15f));
  line(F[1], A[1], B(1.15f));
  line(F[3], A[2], D);
  line(F[4], A[3], D);
  // Ankle, knee and hip rings list their corners in the same order, so equal indices make the shin
  // and thigh edges. Reordering one ring would twist the leg.
  for (std::size_t k = 0; k < 4; ++k) {
    line(K[k], K[(k + 1) % 4], B(1.2f));
    line(A[k], K[k], B(1.2f));
  }
  line(K[0], KC, B(1.2f));
  line(K[1], KC, B(1.2f));
  for (std::size_t k = 0; k < 4; ++k) {
    line(K[k], H[k], B(1.2f));
    line(H[k], H[(k + 1) % 4], D);
  }
}

}  // namespace

f32 titan_flicker(f32 t) {
  // Position within a cycle of 1 / 0.85, about 1.18 units of time. At t = 0.88 it is 0.748, inside
  // the first burst; at t = 1 it is 0.85, inside the second.
  const f32 p = 0.85f * t - std::trunc(0.85f * t);
  if ((p >= 0.72f && p < 0.77f) || (p >= 0.83f && p < 0.86f)) return 0.95f;
  // Between bursts the glow sways slowly from 0.24 to 0.38.
  return 0.24f + 0.14f * std::fabs(std::sin(2.1f * t));
}

void draw_titan_wreck(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                      ViewportPalette palette, const ViewportCamera& camera) {
  const TitanColours& colours = kTitanColours[palette_index(palette)];
  const f32 t = view_of(world).world_clock;
  const f32 ground = ground_height(TITAN_WRECK_X, TITAN_WRECK_Z);
  // Flicker is sampled here once, so crystal and visor flash together.
  const WreckLines line{world, list, screen, camera, colours, scale_colour(colours.glow, titan_flicker(t)), ground};

  // Opposite offsets set one foot 1.4 units ahead of the other.
  draw_leg(line, -1.0f, 0.8f);
  draw_leg(line, 1.0f, -0.6f);

  // Pelvis.
  const std::array<Vec3f, 4> P = {{{-4.8f, 13.8f, 1.8f}, {4.8f, 13.8f, 1.8f}, {4.8f, 13.8f, -1.8f}, {-4.8f, 13.8f, -1.8f}}};
  const std::array<Vec3f, 4> Q = {{{-3.6f, 15.3f, 1.6f}, {3.6f, 15.3f, 1.6f}, {3.6f, 15.3f, -1.6f}, {-3.6f, 15.3f, -1.6f}}};
  for (std::size_t k = 0; k < 4; ++k) {
    line(P[k], P[(k + 1) % 4], B(1.25f));
    line(Q[k], Q[(k + 1) % 4], B(1.15f));
    line(P[k], Q[k], D);
  }

  // Torso: three twisted rings.
  const std::array<Vec3f, 4> R = {{{-3.35f, 15.46f, 1.98f}, {3.48f, 13.96f, 1.66f}, {3.19f, 14.80f, -1.94f}, {-3.06f, 16.17f, -1.65f}}};
  const std::array<Vec3f, 4> M = {{{-4.87f, 20.53f, 4.90f}, {7.23f, 17.88f, 4.34f}, {6.45f, 19.47f, -2.28f}, {-4.09f, 21.77f, -1.79f}}};
  const std::array<Vec3f, 4> T = {{{-3.20f, 25.34f, 5.11f}, {7.73f, 22.95f, 4.60f}, {6.95f, 24.29f, -0.84f}, {-2.41f, 26.33f, -0.40f}}};
  // Each ring is joined to the one above it corner by corner; the extra dim diagonal to the next
  // corner braces the lower half only.
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t n = (k + 1) % 4;
    line(R[k], R[n], D);
    line(M[k], M[n], B(1.3f));
    line(T[k], T[n], B(1.3f));
    line(R[k], M[k], B(1.25f));
    line(M[k], T[k], B(1.25f));
    line(R[k], M[n], D);
  }

  // Back fins.
  const Vec3f V2{-0.74f, 29.68f, -2.15f}, V5{6.68f, 28.05f, -2.49f};
  line({-0.42f, 24.30f, -0.84f}, V2, B(1.15f));
  line({0.42f, 25.72f, -0.54f}, V2, D);
  line({4.26f, 23.27f, -1.06f}, V5, B(1.15f));
  line({4.12f, 24.90f, -0.71f}, V5, D);

  // Chest plate around its hub.
  const std::array<Vec3f, 6> E = {{{1.88f, 22.31f, 5.03f},
                                   {3.64f, 19.66f, 4.77f},
                                   {2.45f, 16.82f, 3.60f},
                                   {0.48f, 16.33f, 3.14f},
                                   {-1.06f, 17.59f, 3.76f},
                                   {-0.85f, 20.64f, 4.98f}}};
  const Vec3f EX{1.18f, 19.78f, 1.93f};
  line(E[0], E[1], B(1.2f));
  // The hub lies behind the plate and is tied to every second corner, 0, 2 and 4, by dim edges.
  line(E[0], EX, D);
  line(E[1], E[2], B(1.2f));
  line(E[2], E[3], B(1.2f));
  line(E[2], EX, D);
  line(E[3], E[4], B(1.2f));
  line(E[4], E[5], B(1.2f));
  line(E[4], EX, D);
  line(E[5], E[0], B(1.2f));

  // Core crystal.
  const std::array<Vec3f, 4> O = {{{2.31f, 19.45f, 2.47f}, {1.19f, 19.47f, 3.60f}, {0.07f, 19.94f, 2.58f}, {1.19f, 19.93f, 1.45f}}};
  const Vec3f OT{1.51f, 21.08f, 2.82f}, OB{0.87f, 18.32f, 2.23f};
  // A ring of four with a point above and one below. The lower edges are dim and do not flicker.
  for (std::size_t k = 0; k < 4; ++k) {
    line(O[k], O[(k + 1) % 4], Gl(1.2f));
    line(O[k], OT, Gl(1.15f));
    line(O[k], OB, D);
  }

  // Left shoulder.
  const Vec3f L1{-3.20f, 25.38f, 4.91f}, L2{-2.41f, 26.29f, -0.21f}, LA{-7.70f, 29.43f, 3.53f};
  const Vec3f L3{-9.64f, 24.86f, 5.42f}, L4{-9.25f, 26.03f, -0.47f};
  // LA is the peak over the shoulder. The edge from L1 to L2 is left out because the top torso
  // ring already has one almost in the same place.
  for (const auto& [a, b] : std::array<std::array<Vec3f, 2>, 7>{{{L1, LA}, {L2, LA}, {LA, L3}, {LA, L4}, {L1, L3}, {L2, L4}, {L3, L4}}})
    line(a, b, B(1.25f));

  // Left arm, its hand on the sand wherever the ground lies under it.
  const Vec3f J{-6.08f, 24.89f, 2.46f};
  const Vec3f W1{-9.43f, 18.66f, 3.79f}, W2{-8.16f, 18.53f, 3.04f}, W3{-8.84f, 18.60f, 3.47f};
  // Sinks the hand 0.55 below the surface. kHandX and kHandZ are fixed world coordinates, so
  // moving or turning the wreck means working them out again.
  const f32 hand_y = ground_height(kHandX, kHandZ) - 0.55f;
  // Keeps the transformed x and z but swaps in the hand's own height, so the forearm stretches or
  // shortens with the terrain.
  auto on_sand = [&](f32 lx, f32 lz) {
    const Vec3f p = line.at({lx, 0.0f, lz});
    return Vec3f{p.x, hand_y, p.z};
  };
  const Vec3f N1 = on_sand(-13.85f, 10.8f), N2 = on_sand(-12.55f, 10.8f), N3 = on_sand(-13.2f, 10.8f);
  line(J, W1, B(1.2f));
  line(J, W2, B(1.2f));
  line(W1, W2, D);
  // The hand points are already in world space, so only the wrist goes through at.
  line.world_line(line.at(W1), N1, B(1.25f));
  line.world_line(line.at(W2), N2, B(1.25f));
  line.world_line(line.at(W3), N3, D);
  line.world_line(N1, N2, D);

  // Right shoulder.
  const Vec3f S1{7.73f, 22.99f, 4.40f}, S2{6.95f, 24.24f, -0.65f}, SA{11.75f, 24.10f, 1.78f}, SB{11.65f, 20.10f, 2.97f};
  // As on the left, the edge between S1 and S2 is left to the torso ring.
  for (const auto& [a, b] : std::array<std::array<Vec3f, 2>, 5>{{{S1, SA}, {S2, SA}, {SA, SB}, {S1, SB}, {S2, SB}}})
    line(a, b, B(1.2f));

  // Right claw.
  const Vec3f Z0{9.49f, 21.30f, 1.59f};
  const std::array<Vec3f, 4> Z = {{{9.64f, 17.27f, 1.65f}, {10.58f, 17.58f, 0.69f}, {9.69f, 17.48f, -0.35f}, {8.78f, 17.79f, 0.64f}}};
  const std::array<Vec3f, 4> Y = {{{9.47f, 15.14f, 1.50f}, {10.74f, 16.00f, 0.56f}, {9.26f, 15.21f, -1.04f}, {8.23f, 16.37f, 0.03f}}};
  // From the wrist point to a ring of four knuckles, then one dim finger from each; the line after
  // the loop gives the first knuckle a second tip.
  for (std::size_t k = 0; k < 4; ++k) {
    line(Z0, Z[k], B(1.15f));
    line(Z[k], Z[(k + 1) % 4], D);
    line(Z[k], Y[k], D);
  }
  line(Z[0], {8.81f, 14.69f, 0.39f}, B(1.1f));

  // Head, horns and visor.
  const Vec3f HN{2.29f, 24.66f, 2.92f}, HC{2.31f, 24.17f, 5.68f}, HL{0.96f, 25.98f, 4.53f}, HR{4.19f, 25.27f, 4.38f};
  const Vec3f HF{2.79f, 26.33f, 5.83f}, HT{3.01f, 27.78f, 3.69f}, HB{2.66f, 26.69f, 1.31f};
  // HN, the neck, joins the head only at HC.
  for (const auto& [a, b] : std::array<std::array<Vec3f, 2>, 11>{{{HN, HC}, {HC, HL}, {HC, HR}, {HF, HL}, {HF, HR}, {HF, HT},
                                                                  {HT, HL}, {HT, HR}, {HT, HB}, {HL, HB}, {HR, HB}}})
    line(a, b, B(1.25f));
  const Vec3f HX1{-0.43f, 31.81f, 3.22f}, HX2{6.13f, 28.57f, 3.04f};
  // Each horn is a bright and a dim edge meeting at its tip; the tips differ in height, 31.81
  // against 28.57.
  line(HF, HX1, B(1.25f));
  line(HT, HX1, D);
  line(HF, HX2, B(1.25f));
  line(HT, HX2, D);
  line({2.86f, 25.54f, 5.51f}, {3.96f, 25.55f, 4.80f}, {Style::Visor, 1.6f});

  // Caption above the head.
  const ViewPoint v = camera.to_view({-58.617f, ground + 32.171135f, 62.605278f});
  // Shown only between 2 and 165 units of view depth, and only if its anchor is on screen. The
  // anchor's x and z are fixed world values too and do not follow the wreck's origin.
  if (v.z > 2.0f && v.z < 165.0f) {
    const PaintPoint at = perspective(screen, v);
    if (at.x >= screen.left && at.x <= screen.right && at.y >= screen.top && at.y <= screen.bottom) {
      // Fades with depth: about 0.59 at 100 units and 0.46 at the far limit.
      const f32 k = std::fmin(1.0f / (1.0f + 0.007f * v.z), 1.0f);
      // Sorted by straight distance from the eye, not by view depth.
      list.push_text(length(v), FontFamily::Monospace, 9.2f, "ANCIENT TITAN // WRECK_09", at, TextAlign::Centre,
                     TextAlign::End, scale_colour(colours.bright, k));
    }
  }

  // The scatter is drawn from here, so whatever skips the wreck skips it too.
  draw_desert_scatter(world, list, screen, palette, camera);
}

}  // namespace talvo
