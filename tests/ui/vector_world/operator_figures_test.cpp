// Operator figures: the stance rules, the pose gates (sit, cast, kick,
// swing), the cuirass, name plates and speech, the drone, the sandbox
// residents, the local avatar and the self-pick filter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/clock.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/figures/operators.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/render_colour.hpp"

#include "figure_test_support.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

// A sea point whose water depth lies in [lo, hi] at world time 0.
struct SeaPoint {
  f32 x = 0.0f, z = 0.0f;
  WaterSample w;
};
std::optional<SeaPoint> sea_point(f32 lo, f32 hi) {
  // Scans a grid row by row and returns the first match, so the same limits give the same point on
  // every run. Nothing is returned when no point fits, and callers have to assert on that before
  // they use the result.
  for (f32 z = 2300.0f; z < 2840.0f; z += 3.0f)
    for (f32 x = -300.0f; x < 300.0f; x += 7.0f) {
      if (std::fabs(x - 440.0f) < 20.0f) continue;
      const WaterSample w = water_surface(x, z, 0.0);
      if (w.present && w.depth >= lo && w.depth <= hi) return SeaPoint{x, z, w};
    }
  return std::nullopt;
}

// [SECTION] Stance

TEST(OperatorStance, SwimTreadWadeAndGroundBySubmersionAndSpeed) {
  // `operator_stance` takes no world time, while `sea_point` samples the water at time 0. Pinning
  // the clock to 0 for the whole test keeps both on the same water surface.
  ScopedWorldTime time(0.0);
  const std::optional<SeaPoint> deep = sea_point(2.5f, 5.0f);
  ASSERT_TRUE(deep);
  const f32 x = deep->x, z = deep->z, surface = deep->w.surface, depth = deep->w.depth;
  const f32 ground = ground_height(x, z);
  // This time only drives the bobbing in the expected heights. It is separate from the pinned
  // world time that sets the water.
  const f32 t = 1.5f;
  // Submersion is the depth less the lift, so a lift of depth - 0.33 leaves the feet 0.33 under
  // and in the water, while depth - 0.31 leaves them on the ground. Speed decides only between
  // swimming and treading, and only for a deeply submerged body: at 0.33 under, a speed of 3.0
  // still wades. A body floating in place is never put below the ground, hence the `std::max` in
  // those rows.
  struct Case {
    const char* what;
    f32 lift, speed;
    bool riding;
    BodyStance want;
    f32 base;
  } cases[] = {
      {"swims above the speed", 0.0f, 0.23f, false, BodyStance::Swimming,
       std::max(surface - 0.14f + 0.032f * std::sin(0.3f * x + 4.4f * t), ground + 0.35f)},
      {"treads at exactly 0.22", 0.0f, 0.22f, false, BodyStance::Wading,
       std::max(surface - 1.24f + 0.045f * std::sin(0.4f * x + 2.5f * t), ground)},
      {"jumping 0.5 still treads, lifted", 0.5f, 0.0f, false, BodyStance::Wading,
       0.5f + surface - 1.24f + 0.045f * std::sin(0.4f * x + 2.5f * t)},
      {"just under 0.32 is ground", depth - 0.31f, 0.0f, false, BodyStance::Ground, ground + depth - 0.31f},
      {"0.33 under wades", depth - 0.33f, 3.0f, false, BodyStance::Wading,
       std::max(depth - 0.33f + surface - 1.24f + 0.045f * std::sin(0.4f * x + 2.5f * t), ground)},
      {"a rider is on the ground", 0.0f, 3.0f, true, BodyStance::Ground, ground},
      {"deeper than the floor band is not in water", -1.6f, 3.0f, false, BodyStance::Ground, ground - 1.6f},
  };
  for (const Case& c : cases) {
    const StanceResult st = operator_stance(x, z, c.lift, c.riding, c.speed, t);
    EXPECT_EQ(st.stance, c.want) << c.what;
    EXPECT_NEAR(st.base, c.base, 1e-4f) << c.what;
  }

  // Where the water is under 1.1 deep, a wader stands on its own feet.
  const std::optional<SeaPoint> shallow = sea_point(0.9f, 1.05f);
  ASSERT_TRUE(shallow);
  // A lift of 0.5 in water 0.9 to 1.05 deep leaves 0.4 to 0.55 under, enough to wade. The base is
  // then ground plus lift with no bobbing, so the exact comparison is possible.
  const StanceResult st = operator_stance(shallow->x, shallow->z, 0.5f, false, 0.0f, t);
  EXPECT_EQ(st.stance, BodyStance::Wading);
  EXPECT_FLOAT_EQ(st.base, ground_height(shallow->x, shallow->z) + 0.5f);
}

TEST(OperatorStance, PierDeckKeepsItsWalkersDry) {
  ScopedWorldTime time(0.0);
  // The water under the deck is 2 deep at high tide; the deck's walkers
  // stand at 1.86, the sea bed's waders under it.
  const f32 x = 440.0f, z = 2700.0f;
  const WaterSample w = water_surface(x, z, 0.0);
  ASSERT_TRUE(w.present && w.depth > 1.5f);
  const f32 g = ground_height(x, z);
  // The lift is measured from `ground_height`, not from the sea bed, so 1.86 - g puts the feet at
  // a height of 1.86 whatever the ground function returns here.
  EXPECT_EQ(operator_stance(x, z, 1.86f - g, false, 3.0f, 0.0f).stance, BodyStance::Ground);
  EXPECT_EQ(operator_stance(x, z, 0.0f, false, 3.0f, 0.0f).stance, BodyStance::Ground);
  const f32 bed = w.surface - w.depth;
  // Subtracting g again turns the bed's height into a lift. At the same point as the deck walker
  // this body is fully under, so it wades at rest and swims at speed 3.0.
  EXPECT_EQ(operator_stance(x, z, bed - g, false, 0.0f, 0.0f).stance, BodyStance::Wading);
  EXPECT_EQ(operator_stance(x, z, bed - g, false, 3.0f, 0.0f).stance, BodyStance::Swimming);
}

TEST(WadingRipple, PhaseKeepsTheSignOfItsArgument) {
  // The sign survives: -0.6 is not wrapped to 0.4. Both radii fit 0.36 + 0.56 * phase, which gives
  // 0.024 here and 0.696 for +0.6, where a wrapped phase would give 0.584. One minus the phase
  // would be 1.6, so the brightness stops at its cap of 0.85.
  const WadingRipple below = wading_ripple(-3.0f, 0.0f);  // argument -0.6
  EXPECT_NEAR(below.radius, 0.024f, 1e-5f);
  EXPECT_FLOAT_EQ(below.brightness, 0.85f);
  const WadingRipple above = wading_ripple(3.0f, 0.0f);  // +0.6
  EXPECT_NEAR(above.radius, 0.696f, 1e-5f);
  EXPECT_NEAR(above.brightness, 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(wading_ripple(4.5f, 0.0f).brightness, 0.22f);  // phase 0.9: the floor
}

// [SECTION] One figure on dry ground

class OperatorBodyTest : public ::testing::Test {
 protected:
  Stage stage;
  RecordingPainter layout;
  // Held as a member so that the world time stays at 0 for the whole life of each test, including
  // the search for dry ground in `SetUp`.
  ScopedWorldTime time{0.0};
  f32 x = 0.0f, z = -60.0f;
  void SetUp() override {
    // Tries spots 10 units apart until the ground around one is dry at time 0, so the body gets
    // its full dry-land drawing. An `x` left at 0 means that none was found, and the assertion
    // after the loop then stops the test.
    for (f32 cx = 120.0f; cx < 400.0f; cx += 10.0f)
      if (figure_test::dry_around(cx, z, 0.0)) {
        x = cx;
        break;
      }
    ASSERT_NE(x, 0.0f);
    stage.look_at(x, z, 5.0f, 1.4f, -0.05f);
  }
  std::size_t count(const OperatorPose& pose, const OperatorGear& gear, bool targeted = false) {
    // Starting a pass drops the items of the previous draw, so cases in a loop do not add up. Only
    // segments are counted; the name plate is text and stays out of the number.
    stage.lines.begin_pass(1024);
    draw_operator_body(stage.frame(), layout, pose, {{240, 155, 0, 255}, "vel", false, false, targeted}, gear, {});
    return stage.segments();
  }
  OperatorPose at() const {
    OperatorPose p;
    p.x = x;
    p.z = z;
    p.yaw = 3.14159f;
    return p;
  }
};

TEST_F(OperatorBodyTest, SitCastKickAndSwingGates) {
  // Fields a case does not name keep their zero or false defaults, so each row changes just what
  // it lists. Counts build on the bare 31: a baton adds 5, the cast ring 24 and two bent arms 2,
  // so casting at 0.06 with a baton gives 31 + 5 + 24 + 2 = 62. At 0.2 the baton goes and 57
  // remain. The `s` in the kick rows is not the raw sit value, as 0.3 still counts as below 0.25.
  struct Case {
    const char* what;
    f32 sit = 0.0f, cast = 0.0f, kick = 0.0f, attack = 0.0f, heal = 0.0f;
    bool weapon = false, riding = false, targeted = false;
    const char* chest = nullptr;
    std::size_t want;
  };
  // 31 = diamond 4, legs 4, torso 8, chest band 4, arms 2, head 8, visor 1.
  const Case cases[] = {
      {.what = "bare", .want = 31},
      {.what = "baton (5)", .weapon = true, .want = 36},
      {.what = "sit 0.43 still holds it", .sit = 0.43f, .weapon = true, .want = 36},
      {.what = "sit 0.44 puts it away", .sit = 0.44f, .weapon = true, .want = 31},
      {.what = "cast 0.03: ring, resting arms", .cast = 0.03f, .weapon = true, .want = 60},
      {.what = "cast 0.06: bent arms", .cast = 0.06f, .weapon = true, .want = 62},
      {.what = "cast 0.19 still holds it", .cast = 0.19f, .weapon = true, .want = 62},
      {.what = "cast 0.2 hides it", .cast = 0.2f, .weapon = true, .want = 57},
      {.what = "kick streak", .kick = 0.5f, .want = 32},
      {.what = "kick while s < 0.25", .sit = 0.3f, .kick = 0.5f, .want = 32},
      {.what = "no kick from s 0.25", .sit = 0.35f, .kick = 0.5f, .want = 31},
      {.what = "two-segment swing arm with its trail", .attack = 0.6f, .want = 35},
      {.what = "no swing while casting 0.1", .cast = 0.1f, .attack = 0.6f, .want = 57},
      {.what = "heal rings 8 + 4 + 8", .heal = 0.4f, .want = 51},
      {.what = "target marker", .targeted = true, .want = 43},
      {.what = "cuirass", .chest = "prismatic_carapace_cuirass", .want = 69},
      {.what = "cuirass key in other case", .chest = "Prismatic_Carapace_Cuirass", .want = 31},
      {.what = "rider casting holds nothing", .cast = 1.0f, .weapon = true, .riding = true, .want = 27},
  };
  for (const Case& c : cases) {
    OperatorPose pose = at();
    pose.sit_blend = c.sit;
    pose.attack = c.attack;
    pose.riding = c.riding;
    OperatorGear gear;
    // The default gear has no weapon, so the rows without one check the empty-handed body.
    if (c.weapon) gear.weapon_key = "starter_resonance_baton";
    if (c.chest) gear.chest_key = c.chest;
    gear.cast_glow = c.cast;
    gear.kick_timer = c.kick;
    gear.heal_flash = c.heal;
    EXPECT_EQ(count(pose, gear, c.targeted), c.want) << c.what;
  }
}

TEST_F(OperatorBodyTest, PlateTextColourAndRectangle) {
  stage.palette = ViewportPalette::Electric;
  // Leading `@` signs are dropped, however many there are. Link-dead turns the name to capitals,
  // adds LD and replaces AFK when both are set. Targeting puts the markers round the finished text
  // and its colour wins over the link-dead one.
  struct Case {
    const char* name;
    bool link_dead, away, targeted;
    const char* text;
    Rgba colour;
  } cases[] = {
      {"@vel", false, false, false, "vel", {240, 155, 0, 255}},
      {"vel", false, true, false, "vel AFK", {240, 155, 0, 255}},
      {"vel", true, true, false, "VEL LD", {255, 150, 52, 255}},
      {"@@vel", true, false, true, ">> VEL LD <<", {0, 240, 255, 255}},
  };
  for (const Case& c : cases) {
    stage.lines.begin_pass(1024);
    const std::optional<OperatorRect> rect =
        draw_operator_body(stage.frame(), layout, at(), {{240, 155, 0, 255}, c.name, c.link_dead, c.away, c.targeted},
                           OperatorGear{}, {});
    ASSERT_TRUE(rect) << c.name;
    const shape::TextLabel* tag = stage.first_text();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(stage.lines.text(tag->text), c.text);
    // The dimming uses the depth the drawer reports rather than the nominal 5. At 5 the factor
    // would be 1 / 1.075, about 0.93.
    EXPECT_EQ(tag->colour, scale_colour(c.colour, 1.0f / (1.0f + 0.015f * rect->depth))) << c.name;
    EXPECT_EQ(tag->size, 9.5f);
    EXPECT_NEAR(rect->depth, 5.0f, 0.3f);
    EXPECT_NEAR(0.5f * (rect->left + rect->right), 640.0f, 1e-3f);
    // The half width shrinks with depth but stays between 14 and 90 pixels. At depth 5 it is 0.52
    // * 600 / 5 = 62.4, inside both limits.
    EXPECT_NEAR(0.5f * (rect->right - rect->left), std::clamp(0.52f * 600.0f / rect->depth, 14.0f, 90.0f), 1e-3f);
  }
}

TEST_F(OperatorBodyTest, NothingNamedFromSixtyUnitsAhead) {
  // Just past 60 units the body is still drawn, but it returns no rectangle and has no plate, so
  // an operator this far away can be seen and not picked by name.
  stage.look_at(x, z, 60.5f, 2.28f);
  EXPECT_FALSE(draw_operator_body(stage.frame(), layout, at(), {{240, 155, 0, 255}, "vel"}, OperatorGear{}, {}));
  EXPECT_TRUE(stage.texts().empty());
  EXPECT_GT(stage.segments(), 20u);
}

TEST_F(OperatorBodyTest, SpeechEntryFindsItsSpeakerAndFades) {
  // The first entry belongs to someone else and must be skipped. The second matches although its
  // case differs and the drawn name carries an `@`. The last value is how strongly the line still
  // shows.
  const SpeechEntry lines[] = {{"other", "no", 1.0f}, {"VEL", "hello there", 0.5f}};
  draw_operator_body(stage.frame(), layout, at(), {{240, 155, 0, 255}, "@vel"}, OperatorGear{}, lines);
  const auto& items = stage.lines.items();
  const auto bubble = std::find_if(items.begin(), items.end(),
                                   [](const ViewportLine& l) { return std::holds_alternative<shape::BoxedLabel>(l.shape); });
  ASSERT_NE(bubble, items.end());
  const auto& box = std::get<shape::BoxedLabel>(bubble->shape);
  EXPECT_EQ(stage.lines.text(box.text.text), "\"hello there\"");
  EXPECT_EQ(box.backdrop_alpha, 82);
  EXPECT_EQ(box.border_colour, (Rgba{38, 5, 7, 255}));
  EXPECT_EQ(box.text_colour, (Rgba{108, 100, 100, 255}));
  // The text is 13 characters with its quotes, so at size 10 it measures 0.5 * 10 * 13 = 65, and
  // 10 pixels of padding make the box 75 wide.
  EXPECT_FLOAT_EQ(box.box_max.x - box.box_min.x, 0.5f * 10.0f * 13.0f + 10.0f);
  const shape::TextLabel* tag = stage.first_text();
  EXPECT_FLOAT_EQ(box.box_max.y, tag->anchor.y - 14.0f);
  // The bubble sorts just in front of the plate.
  EXPECT_LT(bubble->depth, std::find_if(items.begin(), items.end(), [](const ViewportLine& l) {
                             return std::holds_alternative<shape::TextLabel>(l.shape);
                           })->depth);

  // `bubble`, `box` and `tag` point into the list, so they must not be used once this new pass
  // begins.
  stage.lines.begin_pass(1024);
  const SpeechEntry faded[] = {{"vel", "gone", 0.02f}};
  draw_operator_body(stage.frame(), layout, at(), {{240, 155, 0, 255}, "vel"}, OperatorGear{}, faded);
  EXPECT_EQ(std::count_if(stage.lines.items().begin(), stage.lines.items().end(),
                          [](const ViewportLine& l) { return std::holds_alternative<shape::BoxedLabel>(l.shape); }),
            0);
}

TEST(SpeechLineText, FiftySixCharactersWholeFiftySevenCut) {
  // Each letter takes two bytes, so 56 of them are 112 bytes. A limit counted in bytes would cut
  // the first text, which has to stay whole.
  std::string s56, s57;
  for (int i = 0; i < 56; ++i) s56 += "\u00e9";
  s57 = s56 + "x";
  EXPECT_EQ(speech_line_text(s56), "\"" + s56 + "\"");
  std::string cut;
  // The cut keeps 53 characters and adds three dots, so the shortened line is again 56 characters
  // long without its quotes.
  for (int i = 0; i < 53; ++i) cut += "\u00e9";
  EXPECT_EQ(speech_line_text(s57), "\"" + cut + "...\"");
  EXPECT_EQ(speech_line_text(""), "\"\"");
}

TEST_F(OperatorBodyTest, SwimmerDrawsOnlyItsBodyAndPlate) {
  const std::optional<SeaPoint> deep = sea_point(2.5f, 5.0f);
  ASSERT_TRUE(deep);
  // The water depth is added to the eye height so that the camera looks from above the surface
  // rather than from under it.
  stage.look_at(deep->x, deep->z, 5.0f, deep->w.depth + 1.5f, -0.2f);
  OperatorPose pose;
  pose.x = deep->x;
  pose.z = deep->z;
  pose.yaw = 3.14159f;
  OperatorGear gear;
  // This speed is above the 0.22 limit and the water is at least 2.5 deep, so the stance is
  // swimming. The weapon, glow, target flag and speech are set to show that a swimmer drops their
  // drawings.
  gear.speed = 3.0f;
  gear.weapon_key = "dune_fang_scimitar";
  gear.cast_glow = 1.0f;
  const SpeechEntry said[] = {{"vel", "blub", 1.0f}};
  stage.lines.begin_pass(1024);
  ASSERT_TRUE(draw_operator_body(stage.frame(), layout, pose, {{240, 155, 0, 255}, "vel", false, false, true}, gear, said));
  // Wake 4, torso 8, band 4, arms 4, legs 4, head 8, visor 1.
  EXPECT_EQ(stage.segments(), 33u);
  // Targeting still marks the plate, even though the marker segments of a targeted walker are not
  // drawn in the water.
  EXPECT_EQ(stage.texts(), std::vector<std::string>{">> vel <<"});
  EXPECT_EQ(stage.lines.size(), 34u);  // no bubble
  gear.chest_key = "prismatic_carapace_cuirass";
  stage.lines.begin_pass(1024);
  draw_operator_body(stage.frame(), layout, pose, {{240, 155, 0, 255}, "vel"}, gear, {});
  // In the water the cuirass adds 12 segments to the 33, against 38 on dry land (69 - 31).
  EXPECT_EQ(stage.segments(), 45u);
}

// [SECTION] The operator list

class OperatorsTest : public OperatorBodyTest {
 protected:
  RemoteOperator remote(std::string alias, f32 dx) const {
    RemoteOperator op;
    op.alias = std::move(alias);
    op.client_kind = "desktop";
    op.x = x + dx;
    op.z = z;
    op.yaw = 3.14159f;
    return op;
  }
  // Each call starts a fresh pass and a fresh pick list, so results never mix between calls. World
  // settings and the camera carry over from one call to the next, and the tests change only what
  // they need in between.
  FigurePicks draw(bool outdoor = true) {
    stage.lines.begin_pass(4096);
    FigurePicks picks;
    draw_operators(stage.scene(), layout, {}, outdoor, {}, picks);
    return picks;
  }
  // `std::get` throws on a pick of another kind, so a test that uses this also fails if something
  // other than an operator is picked.
  static std::vector<std::string> names(const FigurePicks& picks) {
    std::vector<std::string> out;
    for (const FigurePick& p : picks) out.push_back(std::get<target::Operator>(p.target).alias);
    return out;
  }
};

TEST_F(OperatorsTest, ArenaHallAndDroneRules) {
  stage.world.relay_mode = true;
  stage.world.camera_distance = 0.9f;  // first person: no avatar
  stage.look_at(x, z, 30.0f, 6.0f, 0.0f);
  auto& list = stage.world.remote_operators;
  // The three share the arena flag, so what differs is the reason to be drawn. The plain operator
  // is left out, while the link-dead one and the drone are kept, and they stand 1.5 units apart so
  // that their labels are separate.
  list.push_back(remote("away_in_arena", -1.5f));
  list.back().in_arena = true;
  list.push_back(remote("lost_in_arena", 0.0f));
  list.back().in_arena = true;
  list.back().is_linkdead = true;
  list.push_back(remote("pilot", 1.5f));
  list.back().client_kind = "COMMS_MOBILE";
  list.back().in_arena = true;
  // The target name has two `@` signs and other capitals than the alias and still marks the plate,
  // so the match ignores both.
  stage.world.target = target::Operator{"@@Lost_In_Arena"};
  FigurePicks picks = draw();
  EXPECT_EQ(names(picks), (std::vector<std::string>{"lost_in_arena", "pilot"}));
  EXPECT_EQ(stage.texts(), (std::vector<std::string>{">> LOST_IN_ARENA LD <<", "pilot \u00b7 RECON"}));

  // On the Hall's edge only the drone is drawn.
  for (RemoteOperator& op : list) {
    op.in_arena = false;
    op.x = 42.0f;
    op.z = 150.0f;
  }
  stage.look_at(42.0f, 150.0f, 20.0f, 6.0f, 0.2f);
  picks = draw();
  EXPECT_EQ(names(picks), std::vector<std::string>{"pilot"});
}

TEST_F(OperatorsTest, DroneLabelPickAndDepthWindow) {
  stage.world.relay_mode = true;
  stage.world.camera_distance = 0.9f;
  RemoteOperator op = remote("@scout", 0.0f);
  op.client_kind = "comms_mobile";
  op.is_afk = true;
  stage.world.remote_operators.push_back(op);
  // The drone hovers 12 units above the ground. The eye is put level with it, 10 units away, so
  // the pick's rank is exactly that distance.
  const f32 k = ground_height(x, z) + 12.0f;
  stage.camera = ViewportCamera({x, k, z - 10.0f}, 0.0f, 0.0f);
  stage.world.camera_eye = {x, k, z - 10.0f};
  FigurePicks picks = draw();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_NEAR(picks[0].rank, 10.0f, 1e-3f);
  EXPECT_EQ(stage.texts(), std::vector<std::string>{"scout AFK \u00b7 RECON"});
  // The drone's label dims by 0.012 per unit of depth, more slowly than the 0.015 of a walking
  // operator's plate. At 10 units 240 is divided by 1.12.
  EXPECT_EQ(stage.first_text()->colour, scale_colour({240, 155, 0, 255}, 1.0f / (1.0f + 0.012f * 10.0f)));
  // Body 12, orbit ring 12, lens 16, tether 1, ground mark 4.
  EXPECT_EQ(stage.segments(), 45u);

  // 95 ahead: no label, no pick.
  stage.camera = ViewportCamera({x, k + 0.95f, z - 95.0f}, 0.0f, 0.0f);
  picks = draw();
  EXPECT_TRUE(picks.empty());
  EXPECT_TRUE(stage.texts().empty());
}

TEST_F(OperatorsTest, SandboxResidentsOnlyOffline) {
  stage.world.relay_mode = false;
  stage.world.camera_distance = 0.9f;
  // A remote operator is in the list on purpose: offline it has to be ignored, so only the
  // residents come back as picks.
  stage.world.remote_operators.push_back(remote("ghost", 0.0f));
  stage.look_at(0.0f, 0.0f, 25.0f, 3.0f, -0.05f);
  // For the residents a target with an `@` in front does not match, while a difference in case
  // does no harm, as the second draw shows.
  stage.world.target = target::Operator{"@oasis_warden"};
  FigurePicks picks = draw();
  EXPECT_EQ(names(picks), (std::vector<std::string>{"oasis_warden", "night_owl", "dune_scout"}));
  for (const std::string& t : stage.texts()) EXPECT_EQ(t.find(">>"), std::string::npos) << t;
  stage.world.target = target::Operator{"OASIS_WARDEN"};
  draw();
  EXPECT_EQ(stage.texts()[0], ">> oasis_warden <<");

  stage.world.relay_mode = true;
  // With the remote list emptied as well, a pick in relay mode could only come from a resident,
  // and there must be none.
  stage.world.remote_operators.clear();
  EXPECT_TRUE(draw().empty());
}

TEST_F(OperatorsTest, LocalAvatarLastOnlyOutdoorsAndInThirdPerson) {
  stage.world.relay_mode = true;
  stage.world.avatar_x = x;
  stage.world.avatar_z = z;
  stage.world.avatar_yaw = 3.14159f;
  // The camera stands 6 units behind the avatar, in line with the `camera_distance` set below, and
  // the remote operator is moved aside so that both can be picked.
  stage.camera = ViewportCamera({x, ground_height(x, z) + 1.5f, z - 6.0f}, 0.0f, 0.0f);
  stage.world.camera_distance = 6.0f;
  stage.world.remote_operators.push_back(remote("left", -1.5f));
  FigurePicks picks = draw();
  // The order matters: the avatar is added after the remote operators, under a reserved name
  // instead of an alias.
  EXPECT_EQ(names(picks), (std::vector<std::string>{"left", "__SELF_PLAYER__"}));
  EXPECT_TRUE(draw(false).size() == 1u);
  stage.world.camera_distance = 0.9f;
  EXPECT_TRUE(draw().size() == 1u);
  // Third person is restored first, so the arena flag alone accounts for the missing pick in the
  // last check.
  stage.world.camera_distance = 6.0f;
  stage.world.in_arena = true;
  EXPECT_TRUE(draw().size() == 1u);
}

// The filter turns a pick of the reserved name into no pick and hands others through. Unlike the
// target matching above, it does not fold case, so an operator named in small letters stays
// pickable. `SelfOperator` is a target type of its own and passes too.
TEST(FilterSelfPlayerId, DropsOnlyTheReservedNameByteForByte) {
  auto pick = [](WorldTarget t) { return std::optional<FigurePick>(FigurePick{std::move(t), 0, 0, 1, 1, 1}); };
  EXPECT_FALSE(filter_self_player_id(std::nullopt));
  EXPECT_FALSE(filter_self_player_id(pick(target::Operator{"__SELF_PLAYER__"})));
  EXPECT_TRUE(filter_self_player_id(pick(target::Operator{"__self_player__"})));
  EXPECT_TRUE(filter_self_player_id(pick(target::SelfOperator{})));
  EXPECT_TRUE(filter_self_player_id(pick(target::Corpse{3})));
}

}  // namespace
}  // namespace talvo
