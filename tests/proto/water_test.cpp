/*
 * Checks the tide, the water found at a point, and what follows from it for eye height, swimming,
 * wading and breath. tide_level and water_surface are given the time as an argument, while calls
 * such as eye_height and wading_factors are not, so their tests hold a ScopedWorldTime that must
 * stay alive during the calls. Many expected values are built from the terrain functions, so a
 * change to the coast or the pass floor moves them too. The breath tests don't depend on place or
 * tide: Meter keeps the state that tick_breath changes in place from step to step.
 */
#include "proto/water.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/clock.hpp"
#include "proto/terrain.hpp"
#include "water_test_values.hpp"

namespace talvo {
namespace {

TEST(Tide, LevelOverTheDay) {
  struct Case {
    f64 t;
    f32 level;
  };
  // One cycle lasts 79,200 s, so 39,600 s is low tide and 19,800 s a quarter cycle. For 1.7e9 s
  // the 21,464 whole cycles are taken off before the cosine, which the exact comparison below
  // relies on.
  const Case cases[] = {
      {0.0, 1.65f},
      {39600.0, -1.65f},
      {79200.0, 1.65f},
      {-39600.0, -1.65f},  // before 1970 the cycle runs on
      {19800.0, 1.65f * static_cast<f32>(std::cos(std::numbers::pi / 2.0))},
      {1.7e9, 1.65f * static_cast<f32>(std::cos(2.0 * std::numbers::pi * (1.7e9 / 79200.0 - 21464.0)))},
  };
  for (const Case& c : cases) EXPECT_EQ(tide_level(c.t), c.level) << c.t;
  // The cosine of a rounded pi / 2 is tiny but not zero, hence a tolerance here.
  EXPECT_NEAR(tide_level(19800.0), 0.0f, 1e-6f);
  EXPECT_NEAR(tide_level(-19800.0), 0.0f, 1e-6f);
}

TEST(WaterSurface, BodiesOfWater) {
  struct Case {
    const char* what;
    f32 x;
    f32 z;
    f64 t;
    bool present;
    f32 surface;
    f32 depth;
  };
  const f32 mouth_floor = pass_floor_profile(2100.0f);
  // Depth is surface minus floor: over the sea bed at -4.1, high tide gives 1.65 + 4.1 = 5.75 and
  // low tide 2.45. The grotto pool and the lagoon have fixed surfaces of their own, -6.04 and
  // -0.34, apart from the tide. Where no water is present, surface and depth are both 0.
  const Case cases[] = {
      {"open sea, high tide", 0.0f, 3000.0f, HIGH_TIDE, true, 1.65f, 5.75f},
      {"open sea, low tide", 0.0f, 3000.0f, LOW_TIDE, true, -1.65f, 2.45f},
      {"beach", 0.0f, 2150.0f, HIGH_TIDE, false, 0.0f, 0.0f},
      {"pass mouth, high tide", 190.0f, 2100.0f, HIGH_TIDE, true, 1.65f, 1.65f - mouth_floor},
      {"pass mouth, low tide", 190.0f, 2100.0f, LOW_TIDE, false, 0.0f, 0.0f},
      {"beside the pass mouth", 500.0f, 2100.0f, HIGH_TIDE, false, 0.0f, 0.0f},
      {"pass south of z 1920", -103.0f, 1900.0f, HIGH_TIDE, false, 0.0f, 0.0f},
      {"grotto pool centre", -103.0f, 1722.0f, HIGH_TIDE, true, -6.04f, 2.2f},
      {"grotto pool rim", -103.0f + 14.5f, 1722.0f, HIGH_TIDE, false, 0.0f, 0.0f},
      {"lagoon centre", 0.0f, 0.0f, LOW_TIDE, true, -0.34f, 0.14f},
      {"lagoon edge", 11.35f, 0.0f, HIGH_TIDE, false, 0.0f, 0.0f},
      {"lagoon outside", 0.0f, -12.0f, HIGH_TIDE, false, 0.0f, 0.0f},
      {"desert", 300.0f, 300.0f, HIGH_TIDE, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const WaterSample w = water_surface(c.x, c.z, c.t);
    EXPECT_EQ(w.present, c.present) << c.what;
    EXPECT_NEAR(w.surface, c.surface, 1e-5f) << c.what;
    EXPECT_NEAR(w.depth, c.depth, 1e-5f) << c.what;
  }
}

// Bisection for the z at which f(z) - level changes sign.
template <class F>
f32 crossing(F f, f32 level, f32 dry, f32 wet) {
  // Needs f(dry) >= level > f(wet) at the start, and each halving keeps that true. Sixty rounds
  // are more than an f32 can resolve; the later ones change nothing once mid rounds to one of the
  // ends.
  for (int i = 0; i < 60; ++i) {
    const f32 mid = (dry + wet) / 2.0f;
    (f(mid) >= level ? dry : wet) = mid;
  }
  // The wet end is returned, so f there is just below the level and a thin film of water covers
  // the spot.
  return wet;
}

TEST(WaterSurface, ThinFilmsAreDry) {
  // Just off the beach at low tide and at the pass mouth at high tide, the
  // last few millimetres of water do not count.
  auto sea_floor = [](f32 z) { return coast_height(0.0f, z); };
  const f32 lo = tide_level(LOW_TIDE);
  const f32 sea_edge = crossing(sea_floor, lo, shoreline_z(0.0f), 2700.0f);
  auto mouth_floor = [](f32 z) { return pass_floor_profile(z); };
  // The bracket stays between z 1920, south of which the pass is dry, and z 2140, where the coast
  // takes over from the pass floor.
  const f32 mouth_edge = crossing(mouth_floor, 1.65f, 1921.0f, 2139.0f);

  for (const f32 dz : {0.0f, 0.05f, 0.2f, 0.4f, 1.0f, 5.0f}) {
    const f32 z = sea_edge + dz;
    EXPECT_EQ(water_surface(0.0f, z, LOW_TIDE).present, lo - sea_floor(z) > 0.005f) << z;
    const f32 zm = mouth_edge + dz;
    // x follows the corridor centre for each zm, because ground beside the corridor is dry even at
    // high tide.
    EXPECT_EQ(water_surface(pass_corridor_at(zm).centre, zm, HIGH_TIDE).present, 1.65f - mouth_floor(zm) > 0.005f) << zm;
  }
  // The edge itself carries less than 5 mm.
  EXPECT_FALSE(water_surface(0.0f, sea_edge, LOW_TIDE).present);
  EXPECT_TRUE(water_surface(0.0f, sea_edge + 5.0f, LOW_TIDE).present);
}

// The deck surface lies 0.32 below ground_height, so the level part is at 2.18 - 0.32 = 1.86.
// Standing on it has a tight limit: a foot 1 cm lower no longer counts.
TEST(PierDeck, SurfaceAndStanding) {
  EXPECT_FLOAT_EQ(*pier_deck_surface(440.0f, 2700.0f), 1.86f);
  EXPECT_FALSE(pier_deck_surface(444.0f, 2700.0f).has_value());
  EXPECT_FALSE(pier_deck_surface(440.0f, 2630.0f).has_value());
  // z 2643 is the middle of the ramp from 2636 to 2650, where the easing is exactly one half.
  const f32 c = coast_height(440.0f, 2643.0f);
  EXPECT_FLOAT_EQ(*pier_deck_surface(440.0f, 2643.0f), c + (2.18f - c) * 0.5f - 0.32f);
  EXPECT_TRUE(stands_on_pier_deck(440.0f, 1.86f, 2700.0f));
  EXPECT_FALSE(stands_on_pier_deck(440.0f, 1.85f, 2700.0f));
}

TEST(EyeHeight, DeckDryLandAndWater) {
  ScopedWorldTime at(HIGH_TIDE);
  struct Case {
    const char* what;
    f32 x;
    f32 foot;
    f32 z;
    bool seated;
    bool water_rules;
    f32 eye;
  };
  // Sitting lowers the eye from 1.65 to 0.78 above the foot, but only while the water rules are
  // off. In water the eye is also capped at 2.25 above the floor: a foot at 0 would put it at
  // 1.65, and the cap brings it down to -4.1 + 2.25 = -1.85. From the sea bed it is at -2.45,
  // under the cap.
  const Case cases[] = {
      {"deck, seated", 440.0f, 1.86f, 2700.0f, true, false, 1.86f + 0.78f},
      {"deck, seated, water rules", 440.0f, 1.86f, 2700.0f, true, true, 1.86f + 1.65f},
      {"deck, standing", 440.0f, 1.86f, 2700.0f, false, false, 1.86f + 1.65f},
      {"dry land, seated", 300.0f, 0.5f, 300.0f, true, false, 0.5f + 0.78f},
      {"dry land, water rules", 300.0f, 0.5f, 300.0f, true, true, 0.5f + 1.65f},
      {"sea without water rules", 0.0f, -4.1f, 3000.0f, false, false, -4.1f + 1.65f},
      {"sea bed", 0.0f, -4.1f, 3000.0f, false, true, -4.1f + 1.65f},
      {"swimming high", 0.0f, 0.0f, 3000.0f, true, true, -4.1f + 2.25f},  // capped above the floor
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(eye_height(c.x, c.foot, c.z, c.seated, c.water_rules), c.eye) << c.what;
  }
}

TEST(EyeHeight, HeadUnderwater) {
  ScopedWorldTime at(HIGH_TIDE);
  EXPECT_TRUE(is_head_underwater(0.0f, -4.1f, 3000.0f, false, true));
  EXPECT_TRUE(is_head_underwater(0.0f, 0.0f, 3000.0f, false, true));  // eye held 2.25 above the floor
  EXPECT_FALSE(is_head_underwater(0.0f, 2.2f, 2150.0f, false, true));
  EXPECT_FALSE(is_head_underwater(440.0f, 1.86f, 2700.0f, false, true));  // on the deck
  // The same spot at low tide: a wader in 1.5 m of water keeps the head dry.
  ScopedWorldTime low(LOW_TIDE);
  const f32 z = 2541.0f + 60.0f;
  const f32 floor = coast_height(0.0f, z);
  // The eye is 1.65 above the floor, which is more than the depth of the water here.
  EXPECT_FALSE(is_head_underwater(0.0f, floor, z, false, true));
}

TEST(SwimDepth, KeptInsideTheWaterColumn) {
  ScopedWorldTime at(HIGH_TIDE);
  struct Case {
    const char* what;
    f32 x;
    f32 y;
    f32 z;
    bool pier_rule;
    f32 result;
  };
  const f32 under_deck_floor = coast_height(440.0f, 2740.0f);
  // A swimmer is held between the floor and 1.18 below the surface, 0.47 at high tide. Under the
  // deck the pier rule lowers that upper limit to -1.41; without the rule the same spot allows
  // 0.47 again. Over dry land y comes back unchanged.
  const Case cases[] = {
      {"above the swim top", 0.0f, 5.0f, 3000.0f, false, 1.65f - 1.18f},
      {"below the floor", 0.0f, -10.0f, 3000.0f, false, -4.1f},
      {"in between", 0.0f, -1.0f, 3000.0f, false, -1.0f},
      {"dry land untouched", 300.0f, 50.0f, 300.0f, false, 50.0f},
      {"under the deck", 440.0f, 0.0f, 2740.0f, true, -1.41f},
      {"under the deck, no pier rule", 440.0f, 5.0f, 2740.0f, false, 1.65f - 1.18f},
      {"under the deck, at the floor", 440.0f, -9.0f, 2740.0f, true, under_deck_floor},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(clamp_to_swim_depth(c.x, c.y, c.z, c.pier_rule), c.result) << c.what;
}

TEST(SwimDepth, PierBeamsGiveWayToAHigherFloor) {
  // Where the sea bed under the deck is above -1.41 the swimmer may stand on it.
  ScopedWorldTime at(HIGH_TIDE);
  const f32 z = 2696.0f;
  const WaterSample w = water_surface(440.0f, z, HIGH_TIDE);
  // Without water both surface and depth would be 0, and the floor worked out below would be 0
  // rather than the real one.
  ASSERT_TRUE(w.present);
  const f32 floor = w.surface - w.depth;
  ASSERT_GT(floor, -1.41f);
  // Here the upper limit of -1.41 lies below the floor, so the two limits cross and the floor has
  // to win.
  EXPECT_FLOAT_EQ(clamp_to_swim_depth(440.0f, 1.0f, z, true), floor);
}

TEST(PierWater, DownInTheWaterUnderTheDeck) {
  ScopedWorldTime at(HIGH_TIDE);
  const f32 bed = coast_height(440.0f, 2740.0f);
  struct Case {
    f32 x;
    f32 y;
    f32 z;
    bool result;
  };
  const Case cases[] = {
      {440.0f, -2.0f, 2740.0f, true},
      {440.0f, bed - 0.2f, 2740.0f, true},
      {440.0f, bed - 0.3f, 2740.0f, false},  // buried in the sea bed
      {440.0f, -1.0f, 2740.0f, false},       // head up among the beams
      {440.0f, 1.86f, 2740.0f, false},       // on the deck
      {445.0f, -2.0f, 2740.0f, false},       // beside the pier
      {440.0f, -2.0f, 2640.0f, false},       // the ramp over dry land
  };
  for (const Case& c : cases) EXPECT_EQ(on_pier_over_water(c.x, c.y, c.z), c.result) << c.y << ", " << c.z;
}

TEST(Wading, FactorsByDepth) {
  ScopedWorldTime at(HIGH_TIDE);
  struct Case {
    f32 depth;
    f32 primary;
    f32 secondary;
  };
  // Both factors stay at 1 up to 0.15 m, fall evenly to 0.8 and 0.88 at 0.23 m, hold to 0.5 m,
  // then fall evenly to 0.2 and 0.36 at 1.4 m. So 0.95 m, halfway down the second slope, gives 0.5
  // and 0.62.
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f},  {0.1f, 1.0f, 1.0f},   {0.15f, 1.0f, 1.0f},   {0.19f, 0.9f, 0.94f},
      {0.23f, 0.8f, 0.88f}, {0.5f, 0.8f, 0.88f},  {0.95f, 0.5f, 0.62f},  {1.4f, 0.2f, 0.36f},
      {4.0f, 0.2f, 0.36f},
  };
  // Find, along the beach at high tide, the spot with each water depth.
  for (const Case& c : cases) {
    const f32 level = 1.65f - c.depth;
    // Depth 0 uses a spot on the dry beach, since a search would end on the wet side of the edge.
    const f32 z = c.depth == 0.0f ? 2150.0f
                                   : crossing([](f32 q) { return coast_height(0.0f, q); }, level, 2150.0f, 2700.0f);
    const WadingFactors f = wading_factors(0.0f, -10.0f, z);
    EXPECT_NEAR(f.primary, c.primary, 2e-4f) << c.depth;
    EXPECT_NEAR(f.secondary, c.secondary, 2e-4f) << c.depth;
  }
  // On the deck nobody wades.
  const WadingFactors deck = wading_factors(440.0f, 1.86f, 2740.0f);
  EXPECT_EQ(deck.primary, 1.0f);
  EXPECT_EQ(deck.secondary, 1.0f);
  // Same x and z as on the deck, so the height alone decides whether the water slows the player.
  const WadingFactors under = wading_factors(440.0f, -3.0f, 2740.0f);
  EXPECT_EQ(under.primary, 0.2f);
}

// [SECTION] Breath

struct Meter {
  // Tests fill Meter by position, so the order breath, timer, stage matters.
  f32 breath = 100.0f;
  f32 timer = 0.0f;
  u8 stage = 0;

  // tick_breath takes slow before hp_basis, the reverse of the order here.
  std::vector<DrowningTick> tick(bool submerged, f32 dt, i32 hp_basis = 100, bool slow = false) {
    return tick_breath(breath, timer, stage, submerged, slow, hp_basis, dt);
  }
};

TEST(Breath, LastsTwentyFiveSecondsThenWarns) {
  Meter m;
  // 100 breath at 4 per second lasts 25 s, and the 5 s left over go to the timer. One more second
  // completes the 6 s that bring the first stage.
  EXPECT_TRUE(m.tick(true, 30.0f).empty());
  EXPECT_EQ(m.breath, 0.0f);
  EXPECT_FLOAT_EQ(m.timer, 5.0f);
  EXPECT_EQ(m.stage, 0);
  const auto ticks = m.tick(true, 1.0f);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].stage, 1);
  EXPECT_TRUE(ticks[0].warning);
  EXPECT_EQ(ticks[0].damage, 0u);
}

TEST(Breath, UsesFourPerSecond) {
  Meter m;
  EXPECT_TRUE(m.tick(true, 10.0f).empty());
  EXPECT_FLOAT_EQ(m.breath, 60.0f);
  m.breath = 150.0f;  // out of range: clamped first
  m.tick(true, 1.0f);
  EXPECT_FLOAT_EQ(m.breath, 96.0f);
  m.breath = NaN;  // a broken meter counts as empty rather than sticking
  m.tick(true, 1.0f);
  EXPECT_EQ(m.breath, 0.0f);
}

TEST(Breath, StagesAndDamage) {
  struct Case {
    i32 hp_basis;
    u32 d15;
    u32 d25;
    u32 d40;
  };
  // Stage 3 takes 15% of hp_basis, stage 4 takes 25% and later ones 40%. Halves round up and the
  // least is 1: a basis of 10 gives 1.5, 2.5 and 4, so 2, 3 and 4.
  const Case cases[] = {
      {100, 15, 25, 40}, {1, 1, 1, 1}, {0, 1, 1, 1}, {-50, 1, 1, 1}, {10, 2, 3, 4}, {30, 5, 8, 12}, {2, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Meter m{0.0f, 0.0f, 0};
    // With breath already at 0, 36 s make six ticks of 6 s.
    const auto ticks = m.tick(true, 36.0f, c.hp_basis);
    ASSERT_EQ(ticks.size(), 6u) << c.hp_basis;
    const u32 damage[] = {0, 0, c.d15, c.d25, c.d40, c.d40};
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_EQ(ticks[i].stage, i + 1) << c.hp_basis;
      EXPECT_EQ(ticks[i].warning, i < 2) << c.hp_basis;
      EXPECT_EQ(ticks[i].damage, damage[i]) << c.hp_basis << " stage " << i + 1;
    }
    EXPECT_EQ(m.stage, 6);
  }
}

TEST(Breath, StageSaturatesAndLongStepsEnd) {
  Meter m{0.0f, 0.0f, 254};
  // Two ticks from 254 would wrap a u8 to 0 and bring back the harmless warning stages; the stage
  // has to stay at 255.
  auto ticks = m.tick(true, 12.0f);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].stage, 255);
  EXPECT_EQ(ticks[1].stage, 255);
  EXPECT_EQ(ticks[1].damage, 40u);
  // A step so long the float timer cannot shrink by 6 still returns.
  ticks = m.tick(true, 1e30f);
  EXPECT_FALSE(ticks.empty());
  // Near 1e30 neighbouring floats are about 7.6e22 apart, so taking off 6 at a time would never
  // bring the timer down.
  EXPECT_LT(m.timer, 6.0f);
  m.tick(false, 1e30f);
  EXPECT_EQ(m.breath, 100.0f);
  EXPECT_LT(m.timer, 6.0f);
}

TEST(Breath, TimerToleranceAndNoTimeSteps) {
  Meter m{0.0f, 0.0f, 0};
  EXPECT_EQ(m.tick(true, 5.99999f).size(), 1u);  // within 0.00001 of six seconds
  // The timer ends at 0, not at the slightly negative rest of 5.99999 - 6.
  EXPECT_EQ(m.timer, 0.0f);

  // A step that is zero, negative or not finite leaves breath and timer alone, yet being above
  // water still clears the stage.
  for (const f32 dt : {0.0f, -1.0f, NaN, std::numeric_limits<f32>::infinity()}) {
    Meter under{50.0f, 2.0f, 3};
    EXPECT_TRUE(under.tick(true, dt).empty());
    EXPECT_EQ(under.breath, 50.0f);
    EXPECT_EQ(under.timer, 2.0f);
    EXPECT_EQ(under.stage, 3);
    Meter above{50.0f, 2.0f, 3};
    EXPECT_TRUE(above.tick(false, dt).empty());
    EXPECT_EQ(above.stage, 0);  // surfacing ends the drowning
    EXPECT_EQ(above.breath, 50.0f);
    EXPECT_EQ(above.timer, 2.0f);
  }
}

TEST(Breath, RecoversAboveWater) {
  struct Case {
    f32 breath;
    f32 timer;
    u8 stage;
    bool slow;
    f32 dt;
    f32 breath_after;
    f32 timer_after;
  };
  // Every full 6 s on the timer restores 12 breath, or 4 when slow, up to 100. With 4 s already on
  // the timer, 3 more make 7: one gain and 1 s kept. From stage 2 the timer starts again at 0, so
  // the same 3 s bring nothing yet.
  const Case cases[] = {
      {50.0f, 0.0f, 0, false, 6.0f, 62.0f, 0.0f},
      {50.0f, 0.0f, 0, true, 6.0f, 54.0f, 0.0f},
      {50.0f, 4.0f, 0, false, 3.0f, 62.0f, 1.0f},
      {50.0f, 4.0f, 2, false, 3.0f, 50.0f, 3.0f},   // a drowning stage resets the timer first
      {95.0f, 0.0f, 0, false, 13.0f, 100.0f, 1.0f},
      {100.0f, 4.0f, 0, false, 3.0f, 100.0f, 0.0f},  // full: the timer rests
      {0.0f, 0.0f, 0, false, 60.0f, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Meter m{c.breath, c.timer, c.stage};
    EXPECT_TRUE(m.tick(false, c.dt, 100, c.slow).empty());
    EXPECT_FLOAT_EQ(m.breath, c.breath_after) << c.breath << " dt " << c.dt;
    EXPECT_FLOAT_EQ(m.timer, c.timer_after) << c.breath << " dt " << c.dt;
    EXPECT_EQ(m.stage, 0);
  }
}

}  // namespace
}  // namespace talvo
