/*
 * Checks the strokes painted over the first-person view: hands raised by a cast, a kicking leg and
 * the rings of a self heal. Each case starts from a body with all these effects off, turns on one,
 * paints into a recording painter and compares the recorded lines. The counts are totals for the
 * whole overlay, so a second effect left running would break them. Colours and positions are
 * looked up by index, which ties the tests to the order of painting.
 */
#include "ui/vector_world/first_person_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

constexpr ViewportRect kView{0.0f, 0.0f, 1000.0f, 600.0f};
constexpr std::size_t kHandLines = 36;  // per hand: 2 arm, palm, 3 fingers, 8 glyph edges, 4 chords
constexpr std::size_t kKickLines = 7;
constexpr std::size_t kRingLines = 8;

// NO_CAST is needed here because kind 0 is a real cast.
VectorWorld idle_body() {
  VectorWorld w = make_fixture_world(false);
  w.cast_kind = NO_CAST;
  w.cast_elapsed = 0.0f;
  w.cast_complete_flash = 0.0f;
  w.kick_flash = 0.0f;
  w.self_heal_flash = 0.0f;
  w.world_clock = 0.0f;
  return w;
}

TEST(FirstPersonOverlay, HandsRiseWithTheCast) {
  struct Case {
    const char* name;
    u8 cast_kind;
    f32 elapsed, finish;
    f32 raise;
    std::size_t lines;
  };
  // A completed cast lowers the hands over 0.6 s, so 0.3 left gives 0.5. At 0.01 the raise is
  // still about 0.017, above zero, yet nothing is painted.
  const Case cases[] = {
      {"just begun: a quarter", 0, 0.05f, 0.0f, 0.25f, kHandLines},
      {"fully raised", 0, 0.5f, 0.0f, 1.0f, kHandLines},
      {"0.3 s after a completed cast", NO_CAST, 0.0f, 0.3f, 0.5f, kHandLines},
      {"almost lowered: hidden", NO_CAST, 0.0f, 0.01f, 0.01f / 0.6f, 0},
      {"no cast", NO_CAST, 0.0f, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    VectorWorld w = idle_body();
    w.cast_kind = c.cast_kind;
    w.cast_elapsed = c.elapsed;
    w.cast_complete_flash = c.finish;
    EXPECT_NEAR(hand_raise(w), c.raise, 1e-5f) << c.name;
    RecordingPainter p;
    paint_first_person_overlay(w, p, kView, 0);
    EXPECT_EQ(p.lines.size(), c.lines) << c.name;
  }
}

TEST(FirstPersonOverlay, AQuarterRaisedHandSinksAndDims) {
  VectorWorld w = idle_body();
  w.cast_kind = 0;
  w.cast_elapsed = 0.05f;
  RecordingPainter p;
  paint_first_person_overlay(w, p, kView, 0);
  ASSERT_EQ(p.lines.size(), kHandLines);
  // The left arm's first stroke: SRC amber of TACTICAL at a quarter, ending
  // at the wrist 51 points below its raised height.
  const RecordingPainter::Line& arm = p.lines[0];
  // A quarter of the full amber (240, 155, 0): 155 / 4 is 38.75 and is cut to 38, not rounded.
  EXPECT_EQ(arm.colour, (Rgba{60, 38, 0, 255}));
  EXPECT_FLOAT_EQ(arm.a.x, 500.0f - 210.0f);
  EXPECT_FLOAT_EQ(arm.b.x, 500.0f - 138.0f);
  // The raised wrist is at 600 - 162 = 438, so the sunken one is at 489.
  EXPECT_NEAR(arm.b.y, 600.0f - 0.27f * 600.0f + 51.0f, 1e-3f);
  EXPECT_EQ(arm.width, 1.35f);
  // The palm is teal at a quarter.
  EXPECT_EQ(p.lines[2].colour, (Rgba{13, 61, 49, 255}));
  // The right hand mirrors the left.
  EXPECT_FLOAT_EQ(p.lines[kHandLines / 2].a.x, 500.0f + 210.0f);
}

TEST(FirstPersonOverlay, KickLegByPaletteAndPose) {
  struct Case {
    u8 palette;
    f32 timer;
    Rgba leg, sole;
  };
  // The leg brightens towards the middle of the kick while the sole keeps its colour. For palette
  // 0, red goes 30 percent of the way to white: 16 + 0.3 x 239 = 87.7, or 88.
  const Case cases[] = {
      {0, 1.0f, {16, 190, 108, 255}, {240, 155, 0, 255}},
      {0, 0.5f, {88, 210, 152, 255}, {240, 155, 0, 255}},
      {1, 0.5f, {255, 115, 115, 255}, {255, 55, 55, 255}},
      {2, 0.5f, {77, 245, 255, 255}, {255, 150, 52, 255}},
      {3, 1.0f, {72, 228, 172, 255}, {232, 172, 54, 255}},
  };
  for (const Case& c : cases) {
    VectorWorld w = idle_body();
    w.kick_flash = c.timer;
    RecordingPainter p;
    paint_first_person_overlay(w, p, kView, c.palette);
    ASSERT_EQ(p.lines.size(), kKickLines);
    EXPECT_EQ(p.lines[0].colour, c.leg) << int(c.palette) << " " << c.timer;
    EXPECT_EQ(p.lines[6].colour, c.sole) << int(c.palette);
  }
  // The highest pose at timer 0.5 lifts the toe to 0.48 h above the bottom.
  VectorWorld w = idle_body();
  w.kick_flash = 0.5f;
  RecordingPainter p;
  paint_first_person_overlay(w, p, kView, 0);
  EXPECT_NEAR(p.lines[3].b.y, 600.0f - 0.48f * 600.0f, 1e-3f);
  w.kick_flash = 0.01f;  // done
  RecordingPainter none;
  paint_first_person_overlay(w, none, kView, 0);
  EXPECT_TRUE(none.lines.empty());
}

TEST(FirstPersonOverlay, HealRingsRiseInTurn) {
  struct Case {
    const char* name;
    f32 timer;
    std::size_t rings;
  };
  // The timer counts down from 0.85, so the share elapsed is 1 - timer / 0.85. At 0.2 elapsed the
  // second ring has joined but the third, due past 0.3278, has not.
  const Case cases[] = {
      {"just healed: none yet", 0.85f, 0},
      {"only the first ring", 0.85f * (1.0f - 0.15f), 1},
      {"the second joins past 0.1689", 0.85f * (1.0f - 0.2f), 2},
      {"all three past 0.3278", 0.85f * (1.0f - 0.5f), 3},
      {"all three still show as the timer runs out", 0.0101f, 3},
      {"over", 0.01f, 0},
  };
  for (const Case& c : cases) {
    VectorWorld w = idle_body();
    w.self_heal_flash = c.timer;
    RecordingPainter p;
    paint_first_person_overlay(w, p, kView, 0);
    EXPECT_EQ(p.lines.size(), c.rings * kRingLines) << c.name;
  }
}

}  // namespace
}  // namespace talvo
