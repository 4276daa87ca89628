// The pier at x 440: ramp, deck stringers and planks, nine bents of piles
// with their bracing and tide ripples, and two lanterns at its head.
#include <cmath>
#include <numbers>

#include "proto/landscape_tables.hpp"
#include "ui/vector_world/scenery/coast_frame.hpp"

namespace talvo::coast {

namespace {

constexpr f32 kPierFog = 0.003f;
constexpr f32 kPierLanternFog = 0.002f;
constexpr f32 kWestEdge = 436.8f;  // rails and deck edges, PIER_X -+ PIER_HALF_WIDTH
constexpr f32 kEastEdge = 443.2f;
// Piles stand 0.18 inside the deck edges.
constexpr f32 kWestPile = 436.98f;  // piles, posts and lanterns
constexpr f32 kEastPile = 443.02f;
// Level of the lower outer stringers and the cross beams; the diagonal braces end on it too.
constexpr f32 kBeamY = 0.38f;
constexpr f32 kPlankY = 2.19f;  // the planks lie on the stringers
constexpr f32 kPileSink = 0.35f;
constexpr f32 kDeckLength = PIER_DECK_END_Z - PIER_DECK_START_Z;
constexpr Rgba kPierAmber{255, 184, 72, 255};
constexpr Rgba kPierOrange{255, 118, 44, 255};

// The ground is sampled under the deck edge, not at the pile. Starting each foot kPileSink lower
// keeps it buried as long as the ground at the pile is no more than 0.35 below the sample.
f32 west_ground(f32 z) { return coast_height(kWestEdge, z); }
f32 east_ground(f32 z) { return coast_height(kEastEdge, z); }

}  // namespace

void draw_pier(const Frame& f) {
  // Fixes the fog for the timber; the lanterns call f.line directly to pass their own smaller
  // value.
  auto line = [&](Vec3f a, Vec3f b, Rgba colour, f32 width) { f.line(a, b, colour, kPierFog, width); };
  const f32 deck = PIER_DECK_HEIGHT;

  // 1. Ramp.
  const f32 c0 = coast_height(PIER_X, PIER_RAMP_START_Z);
  // Both rails start from the centreline's ground height, so the ramp's foot is level from side to
  // side even where the ground is not.
  line({kWestEdge, c0, PIER_RAMP_START_Z}, {kWestEdge, deck, PIER_DECK_START_Z}, f.tone1, 1.25f);
  line({kEastEdge, c0, PIER_RAMP_START_Z}, {kEastEdge, deck, PIER_DECK_START_Z}, f.tone1, 1.25f);
  for (int i = 0; i <= 4; ++i) {
    const f32 z = PIER_RAMP_START_Z + 3.5f * static_cast<f32>(i);
    f32 y = deck;
    if (z < PIER_DECK_START_Z) {
      const f32 c = coast_height(PIER_X, z);
      // The rungs ease from the ground up to the deck: the first lies on the ground, and at i = 2,
      // 7 units along, smoothstep(0.5) puts it halfway up.
      y = c + (deck - c) * smoothstep((z - PIER_RAMP_START_Z) / 14.0f);
    }
    line({kWestEdge, y, z}, {kEastEdge, y, z}, f.tone2, 1.05f);
    if (i == 0 || i == 2) {
      line({kWestPile, west_ground(z) - kPileSink, z}, {kWestPile, y + 0.36f, z}, f.tone3, 1.25f);
      line({kEastPile, east_ground(z) - kPileSink, z}, {kEastPile, y + 0.36f, z}, f.tone3, 1.25f);
    }
  }

  // 2. Deck stringers.
  const Rgba outer_bottom = scale_colour(f.tone2, 0.78f), inner = scale_colour(f.tone2, 0.72f);
  for (f32 x : {kWestEdge, kEastEdge, 438.95f, 441.05f}) {
    // The exact comparison works because x is copied from these same constants. Outer stringers
    // get a second line at beam level, the inner pair only the top one.
    const bool outer = x == kWestEdge || x == kEastEdge;
    for (int piece = 0; piece < 6; ++piece) {
      // Six pieces of 19 cover 114 units. Planks and bents are spaced by kDeckLength instead, so
      // the stringers end level with them only while the deck is 114 long.
      const f32 z0 = PIER_DECK_START_Z + 19.0f * static_cast<f32>(piece), z1 = z0 + 19.0f;
      if (outer) {
        line({x, deck, z0}, {x, deck, z1}, f.tone1, 1.2f);
        line({x, kBeamY, z0}, {x, kBeamY, z1}, outer_bottom, 1.05f);
      } else {
        line({x, deck, z0}, {x, deck, z1}, inner, 1.2f);
      }
    }
  }

  // 3. Deck planks.
  for (int i = 0; i <= 46; ++i) {
    // 46 steps give 47 planks, with both ends of the deck included.
    const f32 z = PIER_DECK_START_Z + kDeckLength * static_cast<f32>(i) / 46.0f;
    line({kWestEdge, kPlankY, z}, {kEastEdge, kPlankY, z}, i % 4 == 0 ? f.tone1 : f.tone2, 1.05f);
  }

  // 4. Bents.
  const Rgba bracing = scale_colour(f.tone2, 0.76f);
  auto bent_z = [](int j) { return PIER_DECK_START_Z + kDeckLength * static_cast<f32>(j) / 8.0f; };
  for (int j = 0; j <= 8; ++j) {
    const f32 z = bent_z(j);
    // Even bents rise to 3.03. The head bent, j = 8, is one of them, and the lantern arms start
    // from that height.
    const f32 top = j % 2 == 0 ? 3.03f : 2.5f;
    const f32 gw = west_ground(z), ge = east_ground(z);
    line({kWestPile, gw - kPileSink, z}, {kWestPile, top, z}, f.tone3, 1.35f);
    line({kEastPile, ge - kPileSink, z}, {kEastPile, top, z}, f.tone3, 1.35f);
    // Each bay gets a long X on either side, foot to next beam and beam to next foot; the last
    // bent has no bay after it.
    if (j < 8) {
      const f32 zn = bent_z(j + 1);
      line({kWestPile, gw - kPileSink, z}, {kWestPile, kBeamY, zn}, bracing, 0.95f);
      line({kWestPile, kBeamY, z}, {kWestPile, west_ground(zn) - kPileSink, zn}, bracing, 0.95f);
      line({kEastPile, ge - kPileSink, z}, {kEastPile, kBeamY, zn}, bracing, 0.95f);
      line({kEastPile, kBeamY, z}, {kEastPile, east_ground(zn) - kPileSink, zn}, bracing, 0.95f);
    }
    line({kWestPile, kBeamY, z}, {kEastPile, kBeamY, z}, f.tone3, 1.15f);
    if (!f.submerged) {
      if (f.tide < 0.26f) {
        // The wet mark stays at 0.32 up to a tide of 0.24 and then keeps 0.08 above the water, so
        // a tide of 0.25 gives 0.33.
        const f32 yd = std::fmax(f.tide + 0.08f, 0.32f);
        for (f32 x : {kWestPile, kEastPile}) {
          const std::array<Vec3f, 4> d = {Vec3f{x + 0.24f, yd, z}, Vec3f{x, yd, z + 0.24f}, Vec3f{x - 0.24f, yd, z},
                                          Vec3f{x, yd, z - 0.24f}};
          for (std::size_t k = 0; k < 4; ++k) line(d[k], d[(k + 1) % 4], f.wet, 1.25f);
        }
      }
      if (f.tide - 0.08f > gw - kPileSink) {
        // The radius swings between 0.28 and 0.56; adding j sets neighbouring bents one radian
        // apart, so they do not pulse together.
        const f32 r = 0.42f + 0.14f * std::sin(static_cast<f32>(j) + 1.9f * f.t);
        const f32 y = f.tide + 0.03f;
        for (f32 x : {kWestPile, kEastPile}) {
          auto corner = [&](int k) {
            const f32 a = static_cast<f32>(k) * std::numbers::pi_v<f32> / 3.0f;
            return Vec3f{x + r * std::cos(a), y, z + r * std::sin(a)};
          };
          for (int k = 0; k < 6; ++k) line(corner(k), corner((k + 1) % 6), {114, 145, 147, 255}, 1.0f);
        }
      }
    }
    // The braces across the pier stop at 2.14, just under the planks at 2.19.
    line({kWestPile, kBeamY, z}, {kEastPile, 2.14f, z}, f.tone2, 0.95f);
    line({kEastPile, kBeamY, z}, {kWestPile, 2.14f, z}, f.tone2, 0.95f);
  }

  // 5. Lanterns at the pier head.
  constexpr f32 kHeadZ = PIER_DECK_END_Z;
  constexpr f32 kLanternZ = kHeadZ + 0.35f;
  // A square with corners 0.14 from its centre, turned by 0.4 radians. Each entry is the one
  // before it turned a quarter, so joining neighbours in order draws the outline.
  constexpr std::array<std::array<f32, 2>, 4> kCorners = {{{0.12894854f, 0.054518566f},
                                                           {-0.054518573f, 0.12894854f},
                                                           {-0.12894852f, -0.05451859f},
                                                           {0.054518584f, -0.12894854f}}};
  for (f32 x : {kWestPile, kEastPile}) {
    // The arm climbs 0.55 and reaches 0.35 past the head. From its end hang a short stem, the
    // square at 3.28 and four lines meeting at 3.12.
    line({x, 3.03f, kHeadZ}, {x, 3.58f, kLanternZ}, f.tone3, 1.15f);
    f.line({x, 3.58f, kLanternZ}, {x, 3.42f, kLanternZ}, kPierAmber, kPierLanternFog, 1.1f);
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& [dx, dz] = kCorners[k];
      const auto& [nx, nz] = kCorners[(k + 1) % 4];
      const Vec3f corner{x + dx, 3.28f, kLanternZ + dz};
      f.line(corner, {x + nx, 3.28f, kLanternZ + nz}, kPierAmber, kPierLanternFog, 1.2f);
      f.line(corner, {x, 3.12f, kLanternZ}, kPierOrange, kPierLanternFog, 1.05f);
    }
  }
}

}  // namespace talvo::coast
