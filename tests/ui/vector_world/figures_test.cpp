// The figure drawers: the shared conventions (level colour, cull, tags,
// picks), the merchant, Sentinels and ground items, the sandbox list
// drawers, every creature body, and the operator name plate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "base/clock.hpp"
#include "proto/item_catalog.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/figures/creature_bodies.hpp"
#include "ui/vector_world/figures/ground_items.hpp"
#include "ui/vector_world/figures/merchant.hpp"
#include "ui/vector_world/figures/sandbox_creatures.hpp"
#include "ui/vector_world/figures/sandworm.hpp"
#include "ui/vector_world/figures/sentinels.hpp"
#include "ui/vector_world/held_weapon.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/render_colour.hpp"

#include "figure_test_support.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

using figure_test::kBlue;
using figure_test::kGreen;
using figure_test::kRed;
using figure_test::kWhite;
using figure_test::kYellow;

// [SECTION] Conventions

TEST(LevelColour, BandsByLevelDifference) {
  // The bands shift with the operator's level: at 10 blue still covers 4 levels below and 5 below
  // is green, while at 30 blue reaches 10 below and green starts at 11. Levels under 1 count as 1,
  // so 0 against 1 is white, and -5 against 3 is a difference of 2 and yellow, not 8 and red.
  struct Case {
    i32 op, creature;
    Rgba want;
  } cases[] = {
      {10, 13, kRed},   {10, 12, kYellow}, {10, 11, kYellow}, {10, 10, kWhite}, {10, 6, kBlue},
      {10, 5, kGreen},  {30, 20, kBlue},   {30, 19, kGreen},  {1, 0, kWhite},   {0, 1, kWhite},
      {0, 0, kWhite},   {-5, 3, kYellow},  {1, 4, kRed},      {60, 1, kGreen},
  };
  for (const Case& c : cases) EXPECT_EQ(level_colour(c.op, c.creature), c.want) << c.op << " vs " << c.creature;
}

// [SECTION] Merchant

class MerchantTest : public ::testing::Test {
 protected:
  Stage stage;
  // Taken from the same terrain function the scene uses, so the pixel values expected below hold
  // whatever the ground height is at the merchant.
  f32 h = ground_height(kMerchantX, kMerchantZ);
  void SetUp() override {
    // Ten units south at focal length 600 gives 60 pixels per unit, the scale behind the anchor
    // and pick numbers. Only the camera is moved, because scene() takes its cull eye from it.
    stage.camera = ViewportCamera({kMerchantX, h + 1.6f, kMerchantZ - 10.0f}, 0.0f, 0.0f);
  }
};

TEST_F(MerchantTest, AnchorAndPickFromTheFront) {
  const std::optional<FigurePick> pick = draw_merchant(stage.scene());
  ASSERT_TRUE(pick);
  EXPECT_TRUE(std::holds_alternative<target::KraaVek>(pick->target));
  // The foot is 1.6 below the eye, so it projects to 360 + 1.6 x 60 = 456. The box is 40.8 wide on
  // each side of the centre at 640, ends 6 pixels under the foot and starts 12 above the tag
  // anchor at 325.2.
  EXPECT_NEAR(pick->x0, 599.2f, 1e-3f);
  EXPECT_NEAR(pick->y0, 313.2f, 1e-3f);
  EXPECT_NEAR(pick->x1, 680.8f, 1e-3f);
  EXPECT_NEAR(pick->y1, 462.0f, 1e-3f);
  // The rank is the depth in front of the camera in world units, not pixels.
  EXPECT_NEAR(pick->rank, 10.0f, 1e-4f);
  const shape::TextLabel* tag = stage.first_text();
  ASSERT_NE(tag, nullptr);
  EXPECT_NEAR(tag->anchor.x, 640.0f, 1e-3f);
  EXPECT_NEAR(tag->anchor.y, 325.2f, 1e-3f);
  EXPECT_EQ(stage.texts(), std::vector<std::string>{"Kraa'Vek \u00b7 MERCHANT"});
  EXPECT_EQ(tag->colour, (Rgba{20, 200, 100, 255}));
  EXPECT_EQ(tag->family, FontFamily::Monospace);
  EXPECT_EQ(tag->horizontal, TextAlign::Centre);
  EXPECT_EQ(tag->vertical, TextAlign::End);
}

TEST_F(MerchantTest, TargetAddsTheRingAndMarksTheTag) {
  draw_merchant(stage.scene());
  const std::size_t plain = stage.segments();
  // Starts the line list empty again. Without it the second drawing would add to the first, and
  // both the count and the texts would be those of two merchants.
  stage.lines.begin_pass(1024);
  stage.world.target = target::KraaVek{};
  draw_merchant(stage.scene());
  // The target ring is 8 segments. The tag's markers are part of its text, so they add none.
  EXPECT_EQ(stage.segments(), plain + 8);
  EXPECT_EQ(stage.texts(), std::vector<std::string>{">> Kraa'Vek \u00b7 MERCHANT <<"});
  // Another NPC's target changes nothing.
  stage.lines.begin_pass(1024);
  stage.world.target = target::KaelZir{};
  draw_merchant(stage.scene());
  EXPECT_EQ(stage.segments(), plain);
}

TEST_F(MerchantTest, CulledOnlyBeyondTheRadius) {
  // Exactly 135 away (in z) is drawn; a hair more is not.
  FigureScene at = stage.scene();
  // Only the scene's cull eye moves. The camera stays 10 units away, so what is drawn still
  // projects at close range and the result depends on the distance check alone.
  at.eye_x = kMerchantX;
  at.eye_z = kMerchantZ - 135.0f;
  draw_merchant(at);
  EXPECT_GT(stage.segments(), 100u);
  stage.lines.begin_pass(1024);
  at.eye_z = kMerchantZ - 135.01f;
  EXPECT_FALSE(draw_merchant(at));
  EXPECT_TRUE(stage.lines.empty());
}

TEST_F(MerchantTest, TagButNoPickWhenTheFootIsBehindTheCamera) {
  // Close in front, looking up steeply: the anchor lies ahead, the foot not.
  stage.camera = ViewportCamera({kMerchantX, h + 1.0f, kMerchantZ - 0.6f}, 0.0f, 1.0f);
  // The tag anchor is about 2.18 above the ground, from the front view test. With pitch 1 its
  // depth is 1.18 x 0.84 + 0.6 x 0.54 = 1.32, but the foot's is -1 x 0.84 + 0.6 x 0.54 = -0.52, so
  // there is no box to pick.
  EXPECT_FALSE(draw_merchant(stage.scene()));
  EXPECT_EQ(stage.texts().size(), 1u);
}

// [SECTION] Ground items

class GroundItemTest : public ::testing::Test {
 protected:
  Stage stage;
  f32 g = ground_height(0.0f, 0.0f);
  void SetUp() override {
    // The world may start with items of its own; the exact pick and segment counts need only those
    // a test adds.
    stage.world.ground_items.clear();
    stage.camera = ViewportCamera({0.0f, g + 1.6f, -10.0f}, 0.0f, 0.0f);
    // The camera, the world's eye and the avatar share one spot, so a distance measured from each
    // comes out the same.
    stage.world.camera_eye = {0.0f, g + 1.6f, -10.0f};
    stage.world.avatar_x = 0.0f;
    stage.world.avatar_z = -10.0f;
  }
  // The key is stored as given, spaces included, and the height is set to the terrain so that the
  // item lies on the ground.
  void add(std::string key, u64 id, f32 x = 0.0f, f32 z = 0.0f) {
    GroundItem item;
    item.id_key = std::move(key);
    item.ground_id = id;
    item.x = x;
    item.z = z;
    item.y = ground_height(x, z);
    stage.world.ground_items.push_back(item);
  }
};

TEST_F(GroundItemTest, AnchorAndPickOfAnItemAhead) {
  add("cracked_staff", 5);
  stage.world.target = target::GroundItem{5};  // its tag shows within 45
  FigurePicks picks;
  draw_ground_items(stage.scene(), picks);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].target, WorldTarget{target::GroundItem{5}});
  // At 60 pixels per unit the foot is at y 456. The box reaches 0.38 units (22.8 pixels) to each
  // side and below it, and 0.66 units (39.6 pixels) above it. The tag anchor sits 0.64 above the
  // ground, at 417.6.
  EXPECT_NEAR(picks[0].x0, 617.2f, 1e-3f);
  EXPECT_NEAR(picks[0].y0, 416.4f, 1e-3f);
  EXPECT_NEAR(picks[0].x1, 662.8f, 1e-3f);
  EXPECT_NEAR(picks[0].y1, 478.8f, 1e-3f);
  EXPECT_NEAR(picks[0].rank, 10.0f, 1e-4f);
  const shape::TextLabel* tag = stage.first_text();
  ASSERT_NE(tag, nullptr);
  EXPECT_NEAR(tag->anchor.x, 640.0f, 1e-3f);
  EXPECT_NEAR(tag->anchor.y, 417.6f, 1e-3f);
  // The item is targeted here and still has only its 8 marker segments: unlike the merchant, it
  // gets no ring.
  EXPECT_EQ(stage.segments(), 8u);  // the pyramid
}

TEST_F(GroundItemTest, TagOnlyNearUnlessTargeted) {
  // 18.5 ahead of the eye: marker and pick, but no tag until it is the target.
  add(" cracked_staff ", 9, 0.0f, 8.5f);
  FigurePicks picks;
  draw_ground_items(stage.scene(), picks);
  EXPECT_EQ(picks.size(), 1u);
  EXPECT_TRUE(stage.texts().empty());
  stage.lines.begin_pass(1024);
  stage.world.target = target::GroundItem{9};
  draw_ground_items(stage.scene(), picks);
  // The catalog's name, found past the stored key's spaces.
  EXPECT_EQ(stage.texts(), std::vector<std::string>{">> Cracked staff <<"});
}

TEST_F(GroundItemTest, ContainersAreGoldChestsAndUnknownKeysShowAsStored) {
  // The loop overwrites the pointer at each match, so it ends on the last container in the
  // catalog; the checks use that entry's own key and name.
  const ItemDef* bag = nullptr;
  for (const ItemDef& def : ITEM_CATALOG)
    if (def.container_slots != 0) bag = &def;
  ASSERT_NE(bag, nullptr);
  // The container is added first because the checks rely on drawing order: texts[0] and the first
  // line belong to it. At 10 and 13 units from the eye both items are near enough for an
  // untargeted tag.
  add(std::string(bag->id_key), 1);
  add("no_such_item", 2, 0.0f, 3.0f);
  FigurePicks picks;
  draw_ground_items(stage.scene(), picks);
  EXPECT_EQ(picks.size(), 2u);
  // A chest has 16 segments, a plain item's pyramid 8.
  EXPECT_EQ(stage.segments(), 16u + 8u);
  const auto texts = stage.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], bag->item_name);
  EXPECT_EQ(texts[1], "no_such_item");
  // The chest's lines are gold (scaled by pulse and fog), not the item red.
  const auto& first = std::get<shape::Segment>(stage.lines.items()[0].shape);
  // Pulse and fog scale the channels together, so red over green over blue survives them while
  // exact values do not. The floor on green is what tells gold from a dimmed red.
  EXPECT_GT(first.colour.g, first.colour.b);
  EXPECT_GT(first.colour.r, first.colour.g);
  EXPECT_GT(first.colour.g, 60);
}

TEST_F(GroundItemTest, NeighboursPulseOutOfStep) {
  stage.world.world_clock = 0.3f;
  // Half a unit to either side of the eye's axis puts both items at the same distance and so in
  // the same fog, which leaves the pulse to make the colours differ.
  add("cracked_staff", 7, -0.5f, 0.0f);
  add("cracked_staff", 8, 0.5f, 0.0f);
  FigurePicks picks;
  draw_ground_items(stage.scene(), picks);
  std::vector<Rgba> colours;
  for (const ViewportLine& l : stage.lines.items())
    if (const auto* seg = std::get_if<shape::Segment>(&l.shape)) colours.push_back(seg->colour);
  ASSERT_EQ(colours.size(), 16u);
  // Each pyramid has 8 segments, so indexes 0 and 8 are the same edge of the two items.
  EXPECT_NE(colours[0], colours[8]);
}

TEST_F(GroundItemTest, CulledBeyond110) {
  add("cracked_staff", 3, 0.0f, 100.0f);  // 110 from the eye: drawn
  add("cracked_staff", 4, 0.0f, 100.1f);
  FigurePicks picks;
  draw_ground_items(stage.scene(), picks);
  // The eye is at z -10, so the items are 110 and 110.1 away. Eight segments mean that exactly one
  // was drawn: the limit itself is included.
  EXPECT_EQ(stage.segments(), 8u);
}

// [SECTION] Sentinels

class SentinelTest : public ::testing::Test {
 protected:
  Stage stage;
  // Measures text for the speech bubbles; the figures themselves go to the stage's line list.
  RecordingPainter layout;
  void SetUp() override {
    Sentinel& a = stage.world.sentinels[0];
    Sentinel& b = stage.world.sentinels[1];
    a.name = "Warden_Ixa";
    b.name = "Warden_Tol";
    a.x = 50.0f, a.z = 100.0f, a.yaw = 3.1f, a.guard_id = 0;
    b.x = 53.0f, b.z = 100.0f, b.yaw = 3.1f, b.guard_id = 1;
    // A guard at rest has no strike streak, which gives the strike test its baseline.
    a.strike_timer = b.strike_timer = 0.0f;
    a.speed = b.speed = 0.0f;
    // The camera stands midway between the two guards, 9 units south, so both are in view at equal
    // depth.
    stage.look_at(51.5f, 100.0f, 9.0f, 1.8f);
  }
  // Name tags are text labels and bubbles boxed labels, so tags do not count here.
  std::size_t bubbles() const {
    return static_cast<std::size_t>(std::count_if(stage.lines.items().begin(), stage.lines.items().end(),
                                                  [](const ViewportLine& l) {
                                                    return std::holds_alternative<shape::BoxedLabel>(l.shape);
                                                  }));
  }
};

TEST_F(SentinelTest, BothDrawnAndPickedInRecordOrder) {
  FigurePicks picks;
  draw_sentinels(stage.scene(), layout, {}, picks);
  ASSERT_EQ(picks.size(), 2u);
  // The target carries the guard's id from its record, here equal to its index in the array.
  EXPECT_EQ(picks[0].target, WorldTarget{target::Sentinel{0}});
  EXPECT_EQ(picks[1].target, WorldTarget{target::Sentinel{1}});
  EXPECT_EQ(stage.texts(), (std::vector<std::string>{"Warden_Ixa \u00b7 SENTINEL", "Warden_Tol \u00b7 SENTINEL"}));
  EXPECT_EQ(bubbles(), 0u);
}

TEST_F(SentinelTest, SpeechBubbleForTheNamedGuard) {
  // The name matches whatever its letter case, and the first matching entry wins, so the second
  // never shows.
  const SpeechEntry speech[] = {{"warden_IXA", "Move along.", 1.5f}, {"Warden_Ixa", "ignored", 1.0f}};
  FigurePicks picks;
  // The bubble colours expected below belong to this palette, not to the stage's default one.
  stage.palette = ViewportPalette::PureRed;
  draw_sentinels(stage.scene(), layout, speech, picks);
  ASSERT_EQ(bubbles(), 1u);
  for (const ViewportLine& l : stage.lines.items())
    if (const auto* b = std::get_if<shape::BoxedLabel>(&l.shape)) {
      // The quotation marks are added by the drawer; the entry holds the bare words.
      EXPECT_EQ(stage.lines.text(b->text.text), "\"Move along.\"");
      EXPECT_EQ(b->text_colour, (Rgba{198, 72, 78, 255}));
      EXPECT_EQ(b->backdrop_alpha, 185);
      EXPECT_EQ(b->border_colour, (Rgba{225, 28, 40, 255}));
      // Centred on the tag anchor, its bottom 15 above it.
      EXPECT_NEAR(0.5f * (b->box_min.x + b->box_max.x), stage.first_text()->anchor.x, 1e-3f);
      EXPECT_NEAR(b->box_max.y, stage.first_text()->anchor.y - 15.0f, 1e-3f);
    }
}

TEST_F(SentinelTest, FadedSpeechShowsNoBubble) {
  // The name matches, so it is the 0.02 left on the entry that hides the bubble.
  const SpeechEntry speech[] = {{"Warden_Tol", "Halt.", 0.02f}};
  FigurePicks picks;
  draw_sentinels(stage.scene(), layout, speech, picks);
  EXPECT_EQ(bubbles(), 0u);
}

TEST_F(SentinelTest, StrikeAddsTheStreak) {
  FigurePicks picks;
  draw_sentinels(stage.scene(), layout, {}, picks);
  const std::size_t rest = stage.segments();
  stage.lines.begin_pass(1024);
  stage.world.sentinels[0].strike_timer = 0.5f;
  draw_sentinels(stage.scene(), layout, {}, picks);
  EXPECT_EQ(stage.segments(), rest + 1);
}

TEST(WrapText, BreaksBeforeAWordThatCrossesTheWidth) {
  RecordingPainter layout;  // 0.5 size per byte: 5 px per byte at size 10
  std::string out;
  // "aaaa bbbb" is 9 bytes or 45 pixels and fits in 50; with " cccc" it would be 70. The break
  // replaces the space, and the extent is the widest line by two lines of 10.
  const PaintPoint extent = wrap_text(layout, FontFamily::Monospace, 10.0f, "aaaa bbbb cccc", 50.0f, out);
  EXPECT_EQ(out, "aaaa bbbb\ncccc");
  EXPECT_FLOAT_EQ(extent.x, 45.0f);
  EXPECT_FLOAT_EQ(extent.y, 20.0f);
}

// [SECTION] Creature bodies

class BodyTest : public ::testing::Test {
 protected:
  Stage stage;
  // The search for dry ground samples the water at this same time 0, so the spot it finds stays
  // dry for the drawers.
  ScopedWorldTime time{0.0};
  // Zero also means that no spot was found: the search starts at 120, so a found x cannot be 0. A
  // failed assertion in SetUp keeps the test body from running.
  f32 x = 0.0f, z = 0.0f;
  void SetUp() override {
    // A dry spot well away from the lagoon.
    for (f32 cx = 120.0f; cx < 400.0f; cx += 10.0f)
      if (figure_test::dry_around(cx, -60.0f, 0.0)) {
        x = cx;
        z = -60.0f;
        break;
      }
    ASSERT_NE(x, 0.0f) << "no dry spot found";
    stage.look_at(x, z, 12.0f, 3.0f, -0.1f);
  }
  // The values fill BodyState by position, so reordering its fields changes their meaning without
  // an error wherever the types still convert. The result is a calm, untargeted body at yaw 0 on
  // the dry spot.
  BodyState state() const { return {x, z, 0.0f, 0.0f, 0.0f, false, 0.0f, 0.0f, 2.0f, target::Creature{0}, false, kWhite}; }
};

TEST_F(BodyTest, SegmentCounts) {
  struct Case {
    const char* what;
    // The drawers take different extra arguments; the lambdas bring them to one signature so that
    // a single loop can run them.
    std::function<std::optional<FigurePick>(const BodyFrame&, const BodyState&)> draw;
    std::size_t want;
  };
  const Case cases[] = {
      {"caiman", [](const BodyFrame& f, const BodyState& b) { return draw_crocodilian(f, b, MobKind::SaltwaterCaiman); }, 77},
      {"matriarch", [](const BodyFrame& f, const BodyState& b) { return draw_crocodilian(f, b, MobKind::LockjawMatriarch); }, 77},
      {"sandwormling", [](const BodyFrame& f, const BodyState& b) { return draw_sandwormling(f, b); }, 106},
      {"grotto beetle", [](const BodyFrame& f, const BodyState& b) { return draw_beetle(f, b, false, "a_grotto_beetle"); }, 15},
      {"prismatic beetle", [](const BodyFrame& f, const BodyState& b) { return draw_beetle(f, b, true, "a_prismatic_beetle"); }, 15},
      {"crystal spider", [](const BodyFrame& f, const BodyState& b) { return draw_crystal_spider(f, b); }, 27},
      {"scorpion", [](const BodyFrame& f, const BodyState& b) { return draw_scorpion(f, b); }, 99},
  };
  for (const Case& c : cases) {
    stage.lines.begin_pass(1024);
    const std::optional<FigurePick> pick = c.draw(stage.frame(), state());
    // Several of these counts appear again in the sandbox tests below, so a change to a body's
    // shape has to be made in both places.
    EXPECT_EQ(stage.segments(), c.want) << c.what;
    EXPECT_TRUE(pick) << c.what;
    EXPECT_EQ(stage.texts().size(), 1u) << c.what;
  }
}

TEST_F(BodyTest, CrocodilianSwimsInDeepWater) {
  std::optional<std::pair<f32, f32>> deep;
  // Both loops also test for a found point, because leaving the inner one alone would let the
  // outer one go on and overwrite it.
  for (f32 cz = 2300.0f; cz < 3400.0f && !deep; cz += 25.0f)
    for (f32 cx = -400.0f; cx < 800.0f && !deep; cx += 25.0f) {
      const WaterSample w = water_surface(cx, cz, 0.0);
      if (w.present && w.depth > 2.0f) deep = std::pair{cx, cz};
    }
  ASSERT_TRUE(deep);
  x = deep->first;
  z = deep->second;
  const f32 surface = water_surface(x, z, 0.0).surface;
  // The eye is placed from the water surface, not with look_at, which measures from the ground and
  // would put it under water here.
  stage.camera = ViewportCamera({x, surface + 3.0f, z - 12.0f}, 0.0f, -0.1f);
  draw_crocodilian(stage.frame(), state(), MobKind::DeepwaterCrocodile);
  // Two segments more than the 77 a crocodilian has on dry ground.
  EXPECT_EQ(stage.segments(), 79u);
}

TEST_F(BodyTest, SnakeBandsFollowItsMood) {
  // A calm small snake: bands at points 1, 3, 5 and 7; the tongue hidden
  // (phase 10 at t 0 puts the flick fraction at 0.7).
  BodyState calm = state();
  calm.seed = 10.0f;
  draw_snake(stage.frame(), calm, 1.0f, "a_desert_snake");
  // The 11 and the 5 stay the same in all three cases; only the bands in the middle and the 3
  // tongue segments vary.
  EXPECT_EQ(stage.segments(), 11u + 4u + 5u);
  // Aggressive and coiled: bands at 1, 2, 3, 5 and 7, and the tongue.
  stage.lines.begin_pass(1024);
  BodyState angry = calm;
  angry.aggro = true;
  draw_snake(stage.frame(), angry, 1.0f, "a_desert_snake");
  EXPECT_EQ(stage.segments(), 11u + 5u + 5u + 3u);
  // A large calm snake bands every point from 1 to 8.
  stage.lines.begin_pass(1024);
  draw_snake(stage.frame(), calm, 1.45f, "a_large_snake");
  EXPECT_EQ(stage.segments(), 11u + 8u + 5u);
}

TEST_F(BodyTest, TagsMarkTheTargetAndHideFarAway) {
  BodyState b = state();
  // Body drawers learn of the target from this flag alone: the frame carries no target, and the
  // stage's world has none set.
  b.targeted = true;
  draw_scorpion(stage.frame(), b);
  EXPECT_EQ(stage.texts(), std::vector<std::string>{">> a_desert_scorpion <<"});
  // 50 units off: hidden unless targeted (then up to 85).
  stage.lines.begin_pass(1024);
  stage.look_at(x, z, 50.0f, 3.0f, -0.05f);
  b.targeted = false;
  // Distance hides only the tag. The body can still be picked.
  EXPECT_TRUE(draw_sandwormling(stage.frame(), b));
  EXPECT_TRUE(stage.texts().empty());
}

TEST_F(BodyTest, PickDepthOfTheNamedPoint) {
  // Both face away from the camera, 12 ahead. The crocodilian's pick takes
  // the nearest of its points (the tail, 1.94 nearer than its origin), the
  // scorpion's its right pincer tip (1.16 farther), not the nearer tail.
  const std::optional<FigurePick> croc = draw_crocodilian(stage.frame(), state(), MobKind::SaltwaterCaiman);
  ASSERT_TRUE(croc);
  // With the camera 3 up and pitched down 0.1, a ground point 12 ahead has a depth of about 12.2.
  // Less 1.94 that is near 10.3, plus 1.16 near 13.4, so the ranges tell the two points from the
  // origin and from each other.
  EXPECT_LT(croc->rank, 11.0f);
  EXPECT_GT(croc->rank, 9.5f);
  const std::optional<FigurePick> scorpion = draw_scorpion(stage.frame(), state());
  ASSERT_TRUE(scorpion);
  EXPECT_GT(scorpion->rank, 12.9f);
  EXPECT_LT(scorpion->rank, 13.8f);
  EXPECT_EQ(scorpion->target, WorldTarget{target::Creature{0}});
}

TEST_F(BodyTest, NoPickBehindTheCamera) {
  // With no pitch, depth depends on z alone, so the body is 30 behind the camera whatever the
  // height given here.
  stage.camera = ViewportCamera({x, 3.0f, z + 30.0f}, 0.0f, 0.0f);  // looking away
  EXPECT_FALSE(draw_beetle(stage.frame(), state(), false, "a_grotto_beetle"));
  EXPECT_TRUE(stage.lines.empty());
}

// [SECTION] Sandworm

class SandwormTest : public BodyTest {
 protected:
  // Fields not set here keep the defaults of SandwormPose. Progress and exposure are separate
  // inputs: a risen worm with exposure 0 draws in full, one with 0.5 only in part.
  SandwormPose pose(u8 phase, f32 progress = 0.5f, f32 exposure = 0.0f) const {
    SandwormPose p;
    p.x = x;
    p.z = z;
    p.phase = phase;
    p.progress = progress;
    p.exposure = exposure;
    return p;
  }
  std::optional<FigurePick> draw(const SandwormPose& p, bool targeted = false) {
    return draw_sandworm(stage.scene(), p, target::SandboxSandworm{}, targeted, kRed);
  }
};

TEST_F(SandwormTest, PhasesDrawWhatTheyShould) {
  stage.look_at(x, z, 120.0f, 15.0f, 0.05f);
  // Must follow look_at, which puts the avatar at the camera, 120 away. The eye is then out of the
  // tremor's range of 45 and only the avatar brings it in.
  stage.world.avatar_x = x + 10.0f;  // the tremor shows near the avatar
  stage.world.avatar_z = z;
  EXPECT_FALSE(draw(pose(0)));
  EXPECT_TRUE(stage.lines.empty());

  // The tremor gives neither tag nor pick, even when targeted.
  EXPECT_FALSE(draw(pose(1), true));
  EXPECT_EQ(stage.segments(), 72u);
  EXPECT_TRUE(stage.texts().empty());

  // Both the eye and the avatar farther than 45: nothing.
  stage.lines.begin_pass(1024);
  stage.world.avatar_x = x + 60.0f;
  draw(pose(1));
  EXPECT_TRUE(stage.lines.empty());

  for (u8 phase : {u8{3}, u8{4}}) {
    stage.lines.begin_pass(1024);
    const std::optional<FigurePick> pick = draw(pose(phase, phase == 3 ? 0.5f : 0.0f, 0.0f));
    EXPECT_EQ(stage.segments(), 255u) << int(phase);
    EXPECT_TRUE(pick) << int(phase);
    EXPECT_EQ(stage.texts(), std::vector<std::string>{"an_ancient_sandworm \u00b7 LV60"});
  }
  // Breaching at progress 0 is still under the sand.
  stage.lines.begin_pass(1024);
  EXPECT_FALSE(draw(pose(2, 0.0f)));
  EXPECT_TRUE(stage.lines.empty());
}

TEST_F(SandwormTest, HalfExposedBuriesItsTailRings) {
  stage.look_at(x, z, 120.0f, 15.0f, 0.05f);
  draw(pose(3, 0.0f, 0.5f));
  // The bounds are loose because the number of buried rings depends on the pose; they ask only for
  // some rings hidden and some left.
  EXPECT_LT(stage.segments(), 255u);
  EXPECT_GT(stage.segments(), 50u);
}

TEST_F(SandwormTest, AnchorRulePick) {
  stage.look_at(x, z, 120.0f, 15.0f, 0.05f);
  const std::optional<FigurePick> pick = draw(pose(3));
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->target, WorldTarget{target::SandboxSandworm{}});
  const f32 half = 0.5f * (pick->x1 - pick->x0);
  // The half width is 4.5 units at the pick's depth, held between 28 and 165 pixels. At depth 120
  // the scale gives 22.5, so the lower limit of 28 applies, as it does at all depths beyond about
  // 96.
  EXPECT_NEAR(half, clamp(4.5f * 600.0f / pick->rank, 28.0f, 165.0f), 1e-3f);
}

// [SECTION] Sandbox list drawers

class SandboxTest : public ::testing::Test {
 protected:
  Stage stage;
  void SetUp() override {
    // No hit points means dead, so only the slots a test fills can draw.
    for (CreatureSlot& s : stage.world.creature_slots) s.hp = 0;
    stage.world.sandbox_creatures.clear();
    stage.look_at(200.0f, -60.0f, 10.0f, 3.0f, -0.1f);
  }
  // Resets the slot and returns it by reference, so a test can change one field of a living
  // creature. Level 3 is below the stage's operator at 10.
  CreatureSlot& slot(std::size_t i, f32 dx) {
    CreatureSlot& s = stage.world.creature_slots[i];
    s = CreatureSlot{};
    s.hp = 10;
    s.level = 3;
    s.x = 200.0f + dx;
    s.z = -60.0f;
    return s;
  }
};

TEST_F(SandboxTest, DeadSlotsDrawNothing) {
  slot(0, 0.0f).respawn_timer = 3.0f;
  slot(7, 2.0f).hp = 0;
  // NaN compares false with every number, so a slot counts as living only if its check passes on a
  // true comparison; "timer > 0 means dead" would let this one through.
  slot(8, -2.0f).respawn_timer = std::nanf("");
  FigurePicks picks;
  draw_sandbox_snakes(stage.scene(), picks);
  draw_sandbox_scorpions(stage.scene(), picks);
  EXPECT_TRUE(stage.lines.empty());
  EXPECT_TRUE(picks.empty());
}

TEST_F(SandboxTest, ScorpionIndexTargetsItsOwnSlotOnly) {
  slot(9, 0.0f);
  slot(10, 2.0f);
  FigurePicks picks;
  draw_sandbox_scorpions(stage.scene(), picks);
  ASSERT_EQ(picks.size(), 2u);
  // Scorpion indexes do not start at slot 0: slot 9 is index 3, so index 0 is slot 6.
  EXPECT_EQ(picks[0].target, WorldTarget{target::SandboxScorpion{3}});
  EXPECT_EQ(stage.segments(), 2u * 99u);
  stage.lines.begin_pass(1024);
  stage.world.target = target::SandboxScorpion{3};
  draw_sandbox_scorpions(stage.scene(), picks);
  // One ring of 8, not two: the target matches by index, so the neighbour in slot 10 stays
  // unmarked.
  EXPECT_EQ(stage.segments(), 2u * 99u + 8u);
  // The tag of the level colour (level 3 against 10: blue), marked.
  const auto texts = stage.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], ">> a_desert_scorpion <<");
}

TEST_F(SandboxTest, CreatureKindsChooseTheirBodies) {
  struct Case {
    MobKind kind;
    std::string tag;
    std::size_t segments;
  } cases[] = {
      {MobKind::GrottoBeetle, "a_grotto_beetle", 15},      {MobKind::PrismaticBeetle, "a_prismatic_beetle", 15},
      {MobKind::CrystalSpider, "a_crystal_spider", 27},    {MobKind::Sandwormling, "a_sandwormling", 106},
      {MobKind::SaltwaterCaiman, "a_saltwater_caiman", 77},
  };
  for (const Case& c : cases) {
    // With the list emptied each time, the new creature is at index 0, which is the index its pick
    // must carry.
    stage.world.sandbox_creatures.clear();
    SandboxCreature creature;
    creature.hp = 5;
    creature.level = 10;
    creature.kind = c.kind;
    creature.x = 200.0f;
    creature.z = -60.0f;
    stage.world.sandbox_creatures.push_back(creature);
    stage.lines.begin_pass(1024);
    FigurePicks picks;
    draw_sandbox_creatures(stage.scene(), picks);
    EXPECT_EQ(stage.texts(), std::vector<std::string>{c.tag});
    EXPECT_EQ(stage.segments(), c.segments) << c.tag;
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].target, WorldTarget{target::Creature{0}});
    // Same level: the white tag, faded by depth.
    const shape::TextLabel* tag = stage.first_text();
    // Each channel is divided by its value in the level white (234, 239, 247). Equal ratios mean
    // white dimmed evenly, and the tolerance takes up rounding to whole bytes.
    EXPECT_NEAR(tag->colour.g / 239.0, tag->colour.r / 234.0, 0.01) << c.tag;
    EXPECT_NEAR(tag->colour.b / 247.0, tag->colour.r / 234.0, 0.01) << c.tag;
    EXPECT_GT(tag->colour.r, 150) << c.tag;
  }
}

TEST_F(SandboxTest, LargeSnakesCullAt135) {
  // The eye is at z -70 and this slot at 65, exactly 135 away; the next is half a unit beyond.
  slot(0, 0.0f).z = -60.0f + 125.0f;  // 135 from the eye
  slot(1, 0.0f).z = -60.0f + 125.5f;
  FigurePicks picks;
  draw_sandbox_snakes(stage.scene(), picks);
  EXPECT_GE(stage.segments(), 11u);
  // A calm snake has 20 or 24 segments depending on size, so two would reach at least 40: the
  // upper bound shows that only one was drawn.
  EXPECT_LT(stage.segments(), 40u);
}

// [SECTION] Name plates

TEST(NameplateText, CleansAndMarks) {
  // Outer spaces and leading @ signs go first. Link dead turns the name to capitals and wins over
  // away when both are set. An alias of only "@" leaves an empty name, and the mark still follows
  // with its space.
  struct Case {
    const char* alias;
    bool link_dead, away;
    const char* want;
  } cases[] = {
      {"  @@Wexel ", false, false, "Wexel"},  {"  @@Wexel ", true, false, "WEXEL LD"},
      {"  @@Wexel ", false, true, "Wexel AFK"}, {"  @@Wexel ", true, true, "WEXEL LD"},
      {"r\u00e9my_\u00df", true, false, "R\u00c9MY_\u00df LD"},  // no one-letter capital for sharp s
      {"@", false, true, " AFK"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameplate_text(c.alias, c.link_dead, c.away), c.want) << c.alias;
}

}  // namespace
}  // namespace talvo
