/*
 * Draws single frames of a small fixture world into a painter that records its calls instead of
 * showing them, then checks two results of each frame: the recorded calls, in order, and the
 * summary the drawer fills with the chosen pass, sky brightness, landmarks and pickable figures.
 * Most tests place the avatar, draw from an eye given by hand, and read both. Cases sit just on
 * either side of a limit, so a changed threshold fails by name. Two tests skip the world and call
 * the landmark culling and the swing streak directly.
 */
#include "ui/vector_world/world_drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/horizon.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/scenery/sky.hpp"

namespace talvo {
namespace {

using Call = RecordingPainter::Call;

// Starts at the origin, so the corners expected below are plain numbers such as 1280, 720 and the
// inset 1279, 719.
constexpr ViewportRect kViewport{0.0f, 0.0f, 1280.0f, 720.0f};

class WorldDrawingTest : public ::testing::Test {
 protected:
  // Declared before the world because members are built in order: the clock is already held at 0
  // when the fixture world is made. The tests sample water at time 0.0 to match it.
  ScopedWorldTime pinned{0.0};
  VectorWorld w = make_fixture_world(false);
  RecordingPainter painter;
  WorldDrawer drawer;
  WorldDrawing out;
  WorldDrawingInput in;

  // Starts in third person, since the swing and Hall tests treat 5 as third person and 0.99 as
  // first.
  void SetUp() override {
    in.viewport = kViewport;
    w.camera_distance = 5.0f;
    w.target.reset();
  }
  void place_avatar(f32 x, f32 z) {
    w.avatar_x = x;
    w.avatar_z = z;
  }
  // The eye is passed in, not derived from the avatar, so a test must keep the two consistent
  // itself. The recording is cleared for each frame, while the drawer, input and result carry
  // over; a second draw therefore also checks that old results are replaced.
  void draw(Vec3f eye, f32 yaw = 0.0f, f32 pitch = 0.0f) {
    in.eye = eye;
    in.yaw = yaw;
    in.pitch = pitch;
    painter.clear();
    drawer.draw(w, painter, in, out);
  }
  // Compares the whole target, id included, so a pick on corpse 8 does not count as one on corpse
  // 7.
  bool has_pick(const std::vector<FigurePick>& picks, const WorldTarget& t) const {
    return std::any_of(picks.begin(), picks.end(), [&](const FigurePick& p) { return p.target == t; });
  }
  bool has_text(std::string_view text) const {
    return std::any_of(painter.texts.begin(), painter.texts.end(),
                       [&](const RecordingPainter::Text& t) { return t.text == text; });
  }
};

TEST_F(WorldDrawingTest, ThePassFollowsTheAvatarNotTheCamera) {
  struct Case {
    f32 avatar_x, avatar_z;
    Vec3f eye;
    DrawingPass pass;
  };
  // The avatar cases mark the Hall's floor: x from 42, z from 137 to 173, with the edges counted
  // as inside. 41.99, 136.9 and 173.01 are already outdoors, wherever the eye is.
  const Case cases[] = {
      {42.0f, 150.0f, {44.0f, 24.0f, 150.0f}, DrawingPass::Hall},   // on the west edge
      {52.0f, 173.0f, {52.0f, 24.0f, 170.0f}, DrawingPass::Hall},   // on the back edge
      {62.0f, 137.0f, {60.0f, 24.0f, 140.0f}, DrawingPass::Hall},   // a corner
      {52.0f, 138.0f, {52.0f, 25.0f, 130.0f}, DrawingPass::Hall},   // the camera out of the door
      {41.99f, 150.0f, {40.0f, 24.0f, 150.0f}, DrawingPass::Outdoor},
      {52.0f, 173.01f, {52.0f, 26.0f, 176.0f}, DrawingPass::Outdoor},
      {52.0f, 136.9f, {52.0f, 24.0f, 140.0f}, DrawingPass::Outdoor},  // the camera inside, the avatar not
  };
  for (const Case& c : cases) {
    place_avatar(c.avatar_x, c.avatar_z);
    // Set again in every round, so each Hall case has to clear the flag itself.
    w.camera_under_water = true;  // left over from a swim
    draw(c.eye);
    EXPECT_EQ(out.pass, c.pass) << c.avatar_x << ", " << c.avatar_z;
    if (c.pass == DrawingPass::Hall) {
      EXPECT_FALSE(w.camera_under_water);
      EXPECT_EQ(w.camera_eye.z, c.eye.z);  // never shaken
    }
  }
}

TEST_F(WorldDrawingTest, EveryFrameStartsBlackAndKeepsToTheViewport) {
  place_avatar(120.0f, -60.0f);
  draw({120.0f, 2.0f, -65.0f});
  // Clip push, black fill and clip pop are the least a frame can hold; the indexing below relies
  // on it.
  ASSERT_GE(painter.calls.size(), 3u);
  const auto* clip = std::get_if<RecordingPainter::ClipPush>(&painter.calls[0]);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->min, (PaintPoint{0.0f, 0.0f}));
  EXPECT_EQ(clip->max, (PaintPoint{1280.0f, 720.0f}));
  const auto* black = std::get_if<RecordingPainter::Rect>(&painter.calls[1]);
  ASSERT_NE(black, nullptr);
  EXPECT_TRUE(black->filled);
  EXPECT_EQ(black->colour, (Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(std::holds_alternative<RecordingPainter::ClipPop>(painter.calls.back()));
  // An empty stack at the end means every clip pushed during the frame was popped again.
  EXPECT_TRUE(painter.clip_stack.empty());
}

TEST_F(WorldDrawingTest, HallPassPaintsTheInteriorAndHallFiguresOverTheScene) {
  place_avatar(52.0f, 146.0f);
  // Matches the eye below: avatar z 146 less eye z 142 is 4.
  w.camera_distance = 4.0f;
  draw({52.0f, 24.4f, 142.0f});
  EXPECT_TRUE(has_text("MORROWGALE // ARENA PORTAL"));
  EXPECT_TRUE(has_text("STELE I"));
  EXPECT_FALSE(out.monument_boxes.empty());
  // The local body comes last, over everything.
  ASSERT_FALSE(out.operator_picks.empty());
  EXPECT_EQ(out.operator_picks.back().target, WorldTarget{target::Operator{"__SELF_PLAYER__"}});
  EXPECT_EQ(out.landmarks, LandmarkGroups{});

  // First person: no body of one's own, no pick on it.
  w.camera_distance = 0.99f;
  // The eye now stands at the avatar's own x and z, with the distance just under 1.
  draw({52.0f, 23.65f, 146.0f});
  for (const FigurePick& p : out.operator_picks)
    EXPECT_NE(p.target, WorldTarget{target::Operator{"__SELF_PLAYER__"}});
}

// Looking north at the merchant and the skiffs from behind them, the eye at
// various heights (below the ground: the sky fades out).
class SkyGateTest : public WorldDrawingTest {
 protected:
  void SetUp() override {
    WorldDrawingTest::SetUp();
    place_avatar(8.5f, -24.0f);
    // Water over the eye would force the brightness to 0 and hide the fade under test. A failed
    // assertion here keeps the test body from running.
    ASSERT_FALSE(water_surface(8.5f, -26.0f, 0.0).present);
    ASSERT_GT(ground_height(8.5f, -24.0f), -5.5f);
  }
  // The sky and the horizon alone, as the frame paints them first.
  std::vector<Call> backdrop(Vec3f eye, f32 b) {
    // A separate recorder leaves the calls of the frame under test untouched.
    RecordingPainter sky;
    const ViewportScreen screen = ViewportScreen::for_viewport(kViewport);
    // Yaw and pitch must equal the defaults of draw(), or the lines would not match the frame's.
    const ViewportCamera camera(eye, 0.0f, 0.0f);
    draw_sky(w, sky, screen, ViewportPalette::Tactical, b, camera);
    draw_horizon(sky, screen, eye, ViewportPalette::Tactical, b, camera);
    return sky.calls;
  }
};

TEST_F(SkyGateTest, BrightnessGatesTheSkyThenTheOpenWorld) {
  struct Case {
    f32 eye_y;
    f32 brightness;
    bool sky, figures;
  };
  // The brightness values lie on the line (eye_y + 2.5) / 3.5: for -2.35 that is 0.15 / 3.5 =
  // 0.042857. The sky stops somewhere between 0.042857 and 0.037143, the figures between 0.037143
  // and 0.014286.
  const Case cases[] = {
      {-2.35f, 0.042857f, true, true},
      {-2.37f, 0.037143f, false, true},
      {-2.45f, 0.014286f, false, false},
  };
  for (const Case& c : cases) {
    const Vec3f eye{8.5f, c.eye_y, -26.0f};
    draw(eye);
    EXPECT_NEAR(out.sky_brightness, c.brightness, 1e-5f) << c.eye_y;
    EXPECT_EQ(out.sky_drawn, c.sky) << c.eye_y;
    const std::vector<Call> sky = backdrop(eye, out.sky_brightness);
    ASSERT_FALSE(sky.empty());
    // The sky's calls follow the black fill exactly when it is drawn.
    const bool leads = painter.calls.size() > sky.size() + 2 &&
                       std::equal(sky.begin(), sky.end(), painter.calls.begin() + 2, [](const Call& a, const Call& b) {
                         // Only the kinds of call are compared along the whole run, then the start
                         // point of the first line. The order of the conditions matters: the size
                         // check keeps the comparison in range, and the line is read from the
                         // frame only once its kind is known to match. The offset of 2 skips the
                         // clip push and the black fill.
                         return a.index() == b.index();
                       }) &&
                       std::get<RecordingPainter::Line>(painter.calls[2]).a ==
                           std::get<RecordingPainter::Line>(sky[0]).a;
    EXPECT_EQ(leads, c.sky) << c.eye_y;
    EXPECT_EQ(has_pick(out.screen_picks, target::KraaVek{}), c.figures) << c.eye_y;
    EXPECT_EQ(!out.skiff_boxes.empty(), c.figures) << c.eye_y;
    if (!c.figures) {
      EXPECT_TRUE(out.screen_picks.empty());
    }
    // The operators are drawn on every path.
    EXPECT_FALSE(out.operator_picks.empty()) << c.eye_y;
  }
}

TEST(LandmarkGroups, CullRadiiIncludeTheirBound) {
  // Out of reach of every group, so it silences whichever of the two eyes a case does not test.
  const Vec3f far{5000.0f, 0.0f, 5000.0f};
  struct Case {
    Vec3f placed, shaken;
    LandmarkGroups expected;
  };
  // Pairs 0.1 apart pin a radius: z -50.0 is in and -50.1 is out. All five flags are compared, so
  // a neighbouring group switching on also fails.
  const Case cases[] = {
      {{-95.0f, 0.0f, -50.0f}, far, {true, false, false, false, false}},
      {{-95.0f, 0.0f, -50.1f}, far, {false, false, false, false, false}},
      // The abyss goes by the placed eye, the rest by the shaken one.
      {far, {-95.0f, 0.0f, -50.0f}, {false, false, false, false, true}},
      {far, {-180.0f, 0.0f, 1525.0f}, {false, true, false, false, false}},
      {far, {-180.0f, 0.0f, 1524.9f}, {false, false, false, false, false}},
      {far, {401.5f, 0.0f, 2430.5f}, {false, false, true, false, false}},
      {far, {414.5f, 0.0f, 2435.0f}, {false, false, true, true, false}},
      {far, {414.5f, 0.0f, 2434.9f}, {false, false, true, false, false}},
      {far, {52.0f, 0.0f, -135.0f}, {false, false, false, false, true}},
      {far, {52.0f, 0.0f, -135.1f}, {false, false, false, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(landmark_groups(c.placed, c.shaken), c.expected) << c.shaken.x << ", " << c.shaken.z;
}

TEST_F(WorldDrawingTest, UnderWaterTheTintComesAfterTheFlush) {
  const f32 x = 300.0f, z = 3000.0f;
  place_avatar(x, z + 4.0f);
  // Sampled at the eye's x and z, not the avatar's, and at the pinned time, so this is the surface
  // the eye is measured against.
  const WaterSample sea = water_surface(x, z, 0.0);
  ASSERT_TRUE(sea.present);
  ASSERT_GT(sea.depth, 3.0f);
  draw({x, sea.surface - 1.0f, z});
  EXPECT_TRUE(out.camera_under_water);
  EXPECT_TRUE(w.camera_under_water);
  EXPECT_FALSE(out.sky_drawn);
  EXPECT_EQ(out.sky_brightness, 0.0f);
  ASSERT_GE(painter.calls.size(), 4u);
  // Counted from the end: the clip pop is last, the outline before it, the wash before that. The
  // size check above keeps n - 3 from wrapping below zero.
  const std::size_t n = painter.calls.size();
  const auto* wash = std::get_if<RecordingPainter::Rect>(&painter.calls[n - 3]);
  const auto* frame = std::get_if<RecordingPainter::Rect>(&painter.calls[n - 2]);
  ASSERT_NE(wash, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(wash->filled);
  EXPECT_EQ(wash->colour, (Rgba{6, 30, 46, 54}));
  EXPECT_EQ(wash->min, (PaintPoint{0.0f, 0.0f}));
  EXPECT_EQ(wash->max, (PaintPoint{1280.0f, 720.0f}));
  EXPECT_FALSE(frame->filled);
  EXPECT_EQ(frame->colour, (Rgba{48, 198, 232, 92}));
  // Inset by 1 on each side, 1280 - 1 = 1279 and 720 - 1 = 719, which keeps the 1 wide stroke
  // within the clip.
  EXPECT_EQ(frame->min, (PaintPoint{1.0f, 1.0f}));
  EXPECT_EQ(frame->max, (PaintPoint{1279.0f, 719.0f}));
  EXPECT_EQ(frame->width, 1.0f);

  // Just above the surface: no tint.
  draw({x, sea.surface + 0.5f, z});
  EXPECT_FALSE(out.camera_under_water);
  EXPECT_FALSE(std::any_of(painter.calls.begin(), painter.calls.end(), [](const Call& c) {
    const auto* r = std::get_if<RecordingPainter::Rect>(&c);
    return r != nullptr && r->colour == Rgba{6, 30, 46, 54};
  }));
}

TEST_F(WorldDrawingTest, InACavernOnlyWhatLiesInItIsDrawn) {
  place_avatar(-98.0f, 150.2f);
  ASSERT_EQ(avatar_interior_area(w), InteriorArea::cave);
  const f32 floor = ground_height(-98.0f, 150.2f);
  add_corpse(w, 7, "a desert_scorpion corpse", -98.0f, 155.0f);
  // Faces the corpse from 8 away, 155 - 147, so it lies in view.
  draw({-98.0f, floor + 1.65f, 147.0f});
  EXPECT_TRUE(out.in_cavern_area);
  EXPECT_FALSE(out.sky_drawn);
  EXPECT_EQ(out.sky_brightness, 0.0f);
  EXPECT_TRUE(out.skiff_boxes.empty());
  EXPECT_TRUE(out.landmarks.abyss);
  EXPECT_TRUE(has_pick(out.screen_picks, target::Corpse{7}));
  // Anything else in this list, such as a merchant, would have leaked in from the open world.
  for (const FigurePick& p : out.screen_picks)
    EXPECT_TRUE(std::holds_alternative<target::Corpse>(p.target) ||
                std::holds_alternative<target::GroundItem>(p.target) ||
                std::holds_alternative<target::Creature>(p.target));
  // The same corpse outdoors in the dark (not a cavern): nothing at all.
  place_avatar(8.5f, -24.0f);
  add_corpse(w, 8, "a desert_scorpion corpse", 8.5f, -20.0f);
  // At this height the brightness is 0.05 / 3.5 = 0.014, too dark for figures as in SkyGateTest.
  // The corpse is 6 ahead, so darkness and not distance leaves it out, and the cavern's picks must
  // be gone too.
  draw({8.5f, -2.45f, -26.0f});
  EXPECT_FALSE(out.in_cavern_area);
  EXPECT_TRUE(out.screen_picks.empty());
}

TEST_F(WorldDrawingTest, SwingStreakOnlyInFirstPersonDuringTheSwing) {
  place_avatar(120.0f, -60.0f);
  struct Case {
    f32 camera_distance, swing;
    bool piloting;
    bool streak;
  };
  // The progress p is 1 - swing, so the swing value runs down from 1 as the stroke advances.
  const Case cases[] = {
      {0.0f, 0.85f, false, true},   // p 0.15
      {0.0f, 0.5f, false, true},
      {0.0f, 0.95f, false, false},  // p 0.05: too early
      {0.0f, 0.2f, false, false},   // p 0.8: over
      {0.0f, 0.0f, false, false},
      {5.0f, 0.85f, false, false},  // third person
      {0.0f, 0.85f, true, false},   // at the helm
  };
  for (const Case& c : cases) {
    w.camera_distance = c.camera_distance;
    w.swing_flash = c.swing;
    w.piloting = c.piloting;
    draw({120.0f, 2.0f, -60.0f});
    RecordingPainter expected;
    // Paints the streak alone as the reference. Outside its time window this may give no lines,
    // and then nothing counts as found; for third person and the helm it does give lines, and the
    // frame must lack them.
    paint_swing_streak(expected, kViewport, c.swing, ViewportPalette::Tactical);
    const bool found = !expected.lines.empty() &&
                       std::any_of(painter.lines.begin(), painter.lines.end(), [&](const RecordingPainter::Line& l) {
                         return l.a == expected.lines[0].a && l.b == expected.lines[0].b && l.width == 1.4f;
                       });
    EXPECT_EQ(found, c.streak) << c.camera_distance << " " << c.swing;
  }
  w.piloting = false;
}

TEST(SwingStreak, ShapeAndColoursAtASwing) {
  RecordingPainter p;
  paint_swing_streak(p, kViewport, 0.85f, ViewportPalette::Tactical);
  ASSERT_EQ(p.lines.size(), 2u);
  // p = 0.15, s = 0.05 / 0.68.
  const f32 s = 0.05f / 0.68f;
  // With s = 0.0735 the start is x = 1280 - 119.9 = 1160.1 and, on the next line, y = 720 - 11.96
  // = 708.04, near the lower right corner. The 0.05 in s is p = 0.15 less a start at 0.10.
  EXPECT_NEAR(p.lines[0].a.x, 1280.0f - 1280.0f * (0.09f + 0.05f * s), 0.01f);
  EXPECT_NEAR(p.lines[0].a.y, 720.0f - 720.0f * (0.01f + 0.09f * s), 0.01f);
  // The two lines join end to end, so the streak has no gap.
  EXPECT_EQ(p.lines[0].b, p.lines[1].a);
  EXPECT_EQ(p.lines[0].width, 1.4f);
  EXPECT_EQ(p.lines[1].width, 1.0f);
  // k1 = 0.35 + 0.65 sin(pi s) = 0.4989; k2 = 0.55 sin(pi s) = 0.126.
  EXPECT_EQ(p.lines[0].colour, (Rgba{7, 94, 53, 255}));
  EXPECT_EQ(p.lines[1].colour, (Rgba{28, 3, 5, 255}));
  RecordingPainter electric;
  // Here s = 0.40 / 0.68 = 0.588, close to the peak of the sine, so the accent is hardly dimmed
  // and its hue shows clearly.
  paint_swing_streak(electric, kViewport, 0.5f, ViewportPalette::Electric);
  ASSERT_EQ(electric.lines.size(), 2u);
  EXPECT_GT(electric.lines[0].colour.b, electric.lines[0].colour.r);  // cyan accent
}

TEST_F(WorldDrawingTest, LandmarksAndTheirNpcsJoinTheirPasses) {
  // In the Hall: both NPCs' picks close the screen picks.
  place_avatar(52.0f, 138.0f);
  // The eye is outside the door, but the avatar at z 138 is within the Hall, so the Hall pass
  // still runs.
  draw({52.0f, 25.0f, 128.0f});
  ASSERT_GE(out.screen_picks.size(), 2u);
  const std::size_t n = out.screen_picks.size();
  EXPECT_EQ(out.screen_picks[n - 2].target, WorldTarget{target::EmissaryVaelKor{}});
  EXPECT_EQ(out.screen_picks[n - 1].target, WorldTarget{target::AsceticVaelThun{}});

  // Before the abyss's arch.
  place_avatar(-95.0f, 97.0f);
  draw({-95.0f, ground_height(-95.0f, 95.0f) + 2.0f, 95.0f});
  EXPECT_TRUE(out.landmarks.abyss);
  EXPECT_TRUE(has_text("ABYSS_CAVERN // SECTOR_DEEP"));
  // The avatar stays at the arch and the view direction is unchanged; only the eye moves, 10 past
  // the z of -50 where the culling test still finds the abyss.
  draw({-95.0f, 4.0f, -60.0f});  // beyond 165
  EXPECT_FALSE(has_text("ABYSS_CAVERN // SECTOR_DEEP"));

  // On the beach before the trader.
  place_avatar(401.5f, 2567.0f);
  draw({401.5f, ground_height(401.5f, 2565.0f) + 2.0f, 2565.0f});
  // Guards the setup: the eye is placed by ground height, which alone does not say whether water
  // covers it.
  ASSERT_FALSE(out.camera_under_water);
  EXPECT_TRUE(out.landmarks.kael_zir);
  EXPECT_TRUE(has_pick(out.screen_picks, target::KaelZir{}));
}

}  // namespace
}  // namespace talvo
