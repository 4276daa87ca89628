// Corpses: the fall over the first second, the fallen body of each kind,
// the colours by loot, the ring, label and pick, range and sight.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "base/clock.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/corpses.hpp"
#include "ui/vector_world/render_colour.hpp"

#include "figure_test_support.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

// The first test checks the timing curves of corpse_motion on their own; the others put corpses
// into a stage's world, draw them and inspect the lines, labels and picks that come out. The
// fixture first looks for dry ground and aims the camera at it, and corpse() places bodies there.
// Each draw() begins a new pass, so counts cover one drawing. Colours are compared after applying
// the same depth fog as the drawing, and the camera is moved when a test depends on distance.
TEST(CorpseMotion, SettleTwitchAndFlashOverTheFirstSecond) {
  // The ages sit on and around the turning points. At 0.35 the body has settled, the twitch is
  // about 0.25 and the flash is smoothstep(0.41). At 0.85 the flash is complete while a twitch of
  // about -0.05 remains. At 1.1 the damped sine would still give about 0.017, far above the
  // tolerance, so the expected 0 shows that the twitch is cut off and does not merely fade.
  struct Case {
    f32 age, settle, twitch, flash;
  } cases[] = {
      {-1.0f, 0.0f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {0.35f, 1.0f, std::sin(42.0f * 0.35f) * std::exp(-3.5f * 0.35f), smoothstep(0.35f / 0.85f)},
      {0.85f, 1.0f, std::sin(42.0f * 0.85f) * std::exp(-3.5f * 0.85f), 1.0f},
      {1.1f, 1.0f, 0.0f, 1.0f},
      {30.0f, 1.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const CorpseMotion m = corpse_motion(c.age);
    EXPECT_NEAR(m.settle, c.settle, 1e-5f) << c.age;
    EXPECT_NEAR(m.twitch, c.twitch, 1e-5f) << c.age;
    EXPECT_NEAR(m.flash, c.flash, 1e-5f) << c.age;
  }
}

class CorpseTest : public ::testing::Test {
 protected:
  Stage stage;
  ScopedWorldTime time{0.0};
  // An x of 0 also means that no spot was found. The search starts at 120, so it can never be a
  // real result.
  f32 x = 0.0f, z = -60.0f;
  void SetUp() override {
    for (f32 cx = 120.0f; cx < 400.0f; cx += 10.0f)
      if (figure_test::dry_around(cx, z, 0.0)) {
        x = cx;
        break;
      }
    // A fatal failure in SetUp keeps the test body from running, so no test draws at an unsuitable
    // spot.
    ASSERT_NE(x, 0.0f);
    stage.look_at(x, z, 14.0f, 3.0f, -0.15f);
    stage.world.corpses.clear();
  }
  // The default age of 5 is past the whole motion: settled, no twitch, flash complete. Tests that
  // pass no age therefore see the body at rest.
  WorldCorpse corpse(u64 id, MobKind kind, f32 age = 5.0f) const {
    WorldCorpse c;
    c.corpse_id = id;
    c.mob_kind = kind;
    c.name = "remains";
    c.x = x;
    c.z = z;
    c.y = ground_height(x, z);
    c.yaw = std::numbers::pi_v<f32> / 2.0f;
    c.age_secs = age;
    return c;
  }
  FigurePicks draw() {
    stage.lines.begin_pass(4096);
    FigurePicks picks;
    draw_corpses(stage.scene(), picks);
    return picks;
  }
};

TEST_F(CorpseTest, EveryKindFallsAsItsShape) {
  // With no target set there is no ring, so each count is the body alone. The last row repeats
  // DesertScorpion as a player corpse and expects 22 segments in place of 42: the player flag
  // overrides the kind.
  struct Case {
    MobKind kind;
    bool player;
    std::size_t segments;
  } cases[] = {
      {MobKind::DesertSnake, false, 16},     {MobKind::LargeSnake, false, 16},       {MobKind::LargeRat, false, 37},
      {MobKind::DesertScorpion, false, 42},  {MobKind::GiantRat, false, 37},         {MobKind::AncientSandworm, false, 30},
      {MobKind::Sandwormling, false, 32},    {MobKind::CrystalSpider, false, 8},     {MobKind::GrottoBeetle, false, 8},
      {MobKind::PrismaticBeetle, false, 8},  {MobKind::SaltwaterCaiman, false, 9},   {MobKind::DeepwaterCrocodile, false, 9},
      {MobKind::LockjawMatriarch, false, 9}, {MobKind::DesertScorpion, true, 22},
  };
  for (const Case& c : cases) {
    WorldCorpse k = corpse(1, c.kind);
    k.is_player_corpse = c.player;
    stage.world.corpses = {k};
    const FigurePicks picks = draw();
    EXPECT_EQ(stage.segments(), c.segments) << static_cast<int>(c.kind) << (c.player ? " player" : "");
    ASSERT_EQ(picks.size(), 1u) << static_cast<int>(c.kind);
    EXPECT_EQ(picks[0].target, WorldTarget(target::Corpse{1}));
    EXPECT_GT(picks[0].rank, 8.0f);
    EXPECT_LT(picks[0].rank, 16.0f);
  }
}

TEST_F(CorpseTest, RangeIs145AndCavesHideCorpses) {
  const f32 ex = stage.camera.eye().x, ez = stage.camera.eye().z;
  for (auto [d, drawn] : {std::pair{145.0f, true}, {145.01f, false}}) {
    WorldCorpse c = corpse(2, MobKind::CrystalSpider);
    // Placed straight along z from the eye, so the horizontal distance is d itself: 145 is still
    // drawn and 145.01 is not.
    c.x = ex;
    c.z = ez + d;
    stage.world.corpses = {c};
    const FigurePicks picks = draw();
    EXPECT_EQ(stage.lines.size() > 0, drawn) << d;
    if (!drawn) {
      EXPECT_TRUE(picks.empty());
    }
  }
  // Inside the oasis grotto, seen from outside it.
  stage.look_at(-104.0f, 1722.0f, 40.0f, 2.0f);
  WorldCorpse hidden = corpse(3, MobKind::CrystalSpider);
  hidden.x = -104.0f;
  hidden.z = 1722.0f;
  stage.world.corpses = {hidden};
  EXPECT_TRUE(draw().empty());
  EXPECT_EQ(stage.lines.size(), 0u);
}

TEST_F(CorpseTest, FlashFadesIntoTheLootColour) {
  stage.palette = ViewportPalette::Electric;
  struct Case {
    f32 age;
    bool loot;
    Rgba body;
  } cases[] = {
      {-0.5f, true, {255, 150, 52, 255}},                 // the flash, in the living stance
      {0.85f, true, scale_colour({255, 42, 133, 255}, 0.72f)},
      {3.0f, false, scale_colour({182, 52, 114, 255}, 0.52f)},
  };
  for (const Case& c : cases) {
    WorldCorpse k = corpse(4, MobKind::Sandwormling, c.age);
    k.has_loot = c.loot;
    stage.world.corpses = {k};
    draw();
    // Every body line of the wormling is in the body colour: compare the
    // first one against it, fogged at its depth (within rounding).
    const ViewportLine& first = stage.lines.items()[0];
    const Rgba got = std::get<shape::Segment>(first.shape).colour;
    // Fog darkens with depth: at depth 14 the factor is 1/1.21, about 0.83, so a channel of 255
    // comes out near 211.
    const Rgba want = scale_colour(c.body, 1.0f / (1.0f + 0.015f * first.depth));
    EXPECT_NEAR(got.r, want.r, 3) << c.age;
    EXPECT_NEAR(got.g, want.g, 3) << c.age;
    EXPECT_NEAR(got.b, want.b, 3) << c.age;
  }
}

TEST_F(CorpseTest, OperatorCorpseColoursAndLabelReach) {
  stage.palette = ViewportPalette::Oasis;
  struct Case {
    bool loot, rezzed;
    Rgba body;
  } cases[] = {
      {true, false, {208, 162, 64, 255}},
      {false, false, scale_colour({48, 132, 238, 255}, 0.78f)},
      {false, true, scale_colour({158, 122, 54, 255}, 0.52f)},
  };
  for (const Case& c : cases) {
    // The kind has to be set but must not affect the result, because the player flag below selects
    // the operator's body and colours.
    WorldCorpse k = corpse(5, MobKind::LargeRat);
    k.is_player_corpse = true;
    k.has_loot = c.loot;
    k.rezzed = c.rezzed;
    stage.world.corpses = {k};
    draw();
    const ViewportLine& first = stage.lines.items()[0];
    const Rgba got = std::get<shape::Segment>(first.shape).colour;
    const Rgba want = scale_colour(c.body, 1.0f / (1.0f + 0.015f * first.depth));
    EXPECT_NEAR(got.r, want.r, 3);
    EXPECT_NEAR(got.g, want.g, 3);
    EXPECT_NEAR(got.b, want.b, 3);
  }
  // Labels: a creature corpse up to view depth 28, an operator's up to 65.
  struct Reach {
    bool player, targeted;
    f32 back;
    // The second and third rows share a depth of 29, just past a creature's reach of 28, and
    // differ only in targeting: being the target keeps the label.
    bool label;
  } reach[] = {{false, false, 27.0f, true}, {false, false, 29.0f, false}, {false, true, 29.0f, true},
               {true, false, 64.0f, true},  {true, false, 66.0f, false}};
  for (const Reach& r : reach) {
    const f32 h = r.player ? 0.64f : 0.52f;
    // A level camera r.back behind the corpse along z makes r.back the view depth that the label
    // limits are measured against.
    stage.camera = ViewportCamera({x, ground_height(x, z) + h, z - r.back}, 0.0f, 0.0f);
    WorldCorpse k = corpse(6, MobKind::LargeRat);
    k.is_player_corpse = r.player;
    stage.world.corpses = {k};
    // The world is kept from row to row, so without this reset the target set in the third row
    // would carry over into the operator rows.
    stage.world.target.reset();
    if (r.targeted) stage.world.target = target::Corpse{6};
    draw();
    EXPECT_EQ(!stage.texts().empty(), r.label) << r.back;
  }
}

TEST_F(CorpseTest, TargetRingFirstThenBodyThenMarkedLabel) {
  stage.world.corpses = {corpse(7, MobKind::SaltwaterCaiman)};
  stage.world.target = target::Corpse{7};
  draw();
  // Eight ring chords plus the nine segments that the table of kinds gives for a SaltwaterCaiman.
  ASSERT_EQ(stage.segments(), 8u + 9u);
  EXPECT_EQ(stage.texts(), std::vector<std::string>{">> remains <<"});
  // The ring's eight chords are pushed first, at one height.
  const auto& items = stage.lines.items();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::holds_alternative<shape::Segment>(items[static_cast<std::size_t>(i)].shape));
  const shape::TextLabel* tag = stage.first_text();
  EXPECT_EQ(tag->size, 8.9f);
  EXPECT_EQ(tag->family, FontFamily::Monospace);
  // The label comes last in the list, after both ring and body.
  EXPECT_TRUE(std::holds_alternative<shape::TextLabel>(items.back().shape));
}

TEST_F(CorpseTest, NoPickWhenEveryReferencePointIsBeyond65) {
  // At 80 back the corpse is beyond the pick limit of 65 but within the drawing range of 145. That
  // is why all 37 segments of the rat are expected although there is no pick.
  stage.camera = ViewportCamera({x, ground_height(x, z) + 3.0f, z - 80.0f}, 0.0f, 0.0f);
  stage.world.corpses = {corpse(8, MobKind::GiantRat)};
  EXPECT_TRUE(draw().empty());
  EXPECT_EQ(stage.segments(), 37u);
}

}  // namespace
}  // namespace talvo
