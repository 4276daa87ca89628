// The sky: its shared quantities, the direct stage's arcs, rings and flares,
// and the light stage's disc, pillar, rays and ribbons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/scenery/sky.hpp"
#include "ui/vector_world/scenery/sky_shared.hpp"

namespace talvo {
namespace {

// The sky's light stands due south, so tests that want the disc in view face this way. Yaw 0 looks
// along +z and this yaw along -z.
constexpr f32 kSouthYaw = 3.14159265f;  // toward the light

class SkyTest : public ::testing::Test {
 protected:
  // Pixel bounds and line counts below are taken on this screen unless a test hands draw() another
  // one.
  ViewportScreen screen = ViewportScreen::for_viewport({0, 0, 1280, 720});
  VectorWorld world = make_fixture_world(false);
  RecordingPainter painter;

  // Sets a quiet sky as the baseline: with no streaks, no spring glow and no sweep, a change in
  // the recorded calls comes from what the test itself changes.
  SkyTest() {
    world.sky_streaks.clear();
    world.avatar_x = 300.0f;  // no oasis glow
    world.avatar_z = 300.0f;
    world.world_clock = 10.0f;  // between sweeps
  }
  // Each call clears the recording first, so counts describe one frame only. The eye stays at (0,
  // 2, 0) whatever the avatar's position, which reaches the sky through the world alone.
  void draw(f32 yaw, f32 pitch, f32 brightness = 1.0f, ViewportScreen s = {}) {
    painter.clear();
    // A screen with focal 180 and right edge 0 counts as "not given" and is replaced by the
    // fixture's. A test's own screen must therefore have a right edge other than 0 to be kept.
    if (s.focal == 180.0f && s.right == 0.0f) s = screen;
    draw_sky(world, painter, s, ViewportPalette::Tactical, brightness, ViewportCamera({0, 2, 0}, yaw, pitch));
  }
  std::size_t discs() const {
    return std::count_if(painter.calls.begin(), painter.calls.end(),
                         [](const RecordingPainter::Call& c) { return std::holds_alternative<RecordingPainter::Disc>(c); });
  }
};

// The cutoff includes 0.01 itself: that brightness records no call at all, while 0.011 already
// paints.
TEST_F(SkyTest, DimBrightnessPaintsNothing) {
  draw(kSouthYaw, 0.1f, 0.01f);
  EXPECT_TRUE(painter.calls.empty());
  draw(kSouthYaw, 0.1f, 0.011f);
  EXPECT_FALSE(painter.calls.empty());
}

// Reads the frame's values straight from sky_frame, without painting. Glow depends on the avatar's
// place, and the pulse must be exactly zero wherever there is no glow.
TEST_F(SkyTest, SharedQuantities) {
  struct Case {
    const char* name;
    f32 x, z, clock, sit;
    bool glow;
  };
  const Case cases[] = {
      {"inside the Hall", 52, 150, 1.0f, 0.0f, false},
      {"far from the spring", 300, 300, 1.0f, 0.0f, false},
      {"at the spring", 0, -12, 1.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    world.avatar_x = c.x;
    world.avatar_z = c.z;
    world.world_clock = c.clock;
    const sky::SkyFrame f = sky::sky_frame(world, ViewportPalette::Tactical, 1.0f, {0, 2, 0});
    EXPECT_EQ(f.glow > 0.0f, c.glow) << c.name;
    if (!c.glow) {
      EXPECT_EQ(f.pulse, 0.0f) << c.name;
    }
    // The light's direction is the same in each case: a unit vector with no x part, raised 0.22
    // rad above the southern horizon (sin 0.22 = 0.21823).
    EXPECT_NEAR(f.light.x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.light.y, 0.2182296f, 1e-6f);
    EXPECT_NEAR(f.light.z, -0.9758974f, 1e-6f);
  }
}

// The sweep depends on the clock modulo 14. Clock 14.1 is 0.1 s into the second period and sweeps;
// 14 x 500 + 9 = 7009 is 9 s into its period and does not, which also checks a long-running clock.
TEST_F(SkyTest, SweepRunsForTheFirst7Point7SecondsOfEach14) {
  struct Case {
    f32 clock;
    bool sweeping;
  };
  for (const Case& c : {Case{0.5f, true}, Case{7.6f, true}, Case{7.8f, false}, Case{13.9f, false}, Case{14.1f, true},
                        Case{14.0f * 500.0f + 9.0f, false}}) {
    world.world_clock = c.clock;
    const sky::SkyFrame f = sky::sky_frame(world, ViewportPalette::Tactical, 1.0f, {0, 2, 0});
    EXPECT_EQ(f.sweeping, c.sweeping) << c.clock;
    if (!c.sweeping) {
      // Outside the sweep even a point exactly on the sweep's angle gets no gain, so callers may
      // add the gain without asking whether a sweep is running.
      EXPECT_EQ(f.sweep_gain(f.sweep_angle, 0.9f), 0.0f) << c.clock;
    }
  }
  world.world_clock = 3.0f;
  const sky::SkyFrame f = sky::sky_frame(world, ViewportPalette::Tactical, 1.0f, {0, 2, 0});
  EXPECT_GT(f.sweep_gain(f.sweep_angle, 0.9f), 0.5f);
  EXPECT_EQ(f.sweep_gain(f.sweep_angle, 0.15f), 0.0f) << "not at the horizon";
  // NaN spreads through arithmetic, so an undefined angle has to come back as plain zero gain.
  EXPECT_EQ(f.sweep_gain(NAN, 0.9f), 0.0f);
}

TEST_F(SkyTest, ANegativePulseOnlyDarkensTheArcs) {
  world.avatar_x = 0.0f;
  world.avatar_z = -12.0f;
  // 3 x (pi / 2) / 1.65 is about 2.856 s, where 1.65 t reaches 3 pi / 2 and the sine its lowest
  // point.
  world.world_clock = 3.0f * 1.5707963f / 1.65f;  // sin(1.65 t) = -1
  const sky::SkyFrame f = sky::sky_frame(world, ViewportPalette::Tactical, 1.0f, {0, 2, 0});
  ASSERT_LT(f.pulse, 0.0f);
  // The bracket is at least 0.45 when the glow is positive, so k takes the sign of the pulse. A
  // negative amount given to shade_color must not raise any channel above arc_dark.
  const f32 k = (0.55f * f.glow + 0.45f) * f.pulse;
  const Rgba c1 = shade_color(f.colours.arc_dark, f.colours.glow_tint, 1.15f * k);
  EXPECT_LE(c1.r, f.colours.arc_dark.r);
  EXPECT_LE(c1.g, f.colours.arc_dark.g);
  EXPECT_LE(c1.b, f.colours.arc_dark.b);
  EXPECT_LT(1.0f + 0.16f * f.glow + 0.2f * f.pulse, 1.0f + 0.16f * f.glow);
}

// Compares line counts at one fixed clock and view, so the bare sky is a valid baseline for each
// flare.
TEST_F(SkyTest, FlaresDrawOnlyWhileAlive) {
  // Looking up toward the flare's direction.
  const f32 yaw = 0.6f, pitch = 0.7f;
  draw(yaw, pitch);
  const std::size_t bare = painter.lines.size();
  // The flare shares the camera's yaw and sits at elevation 0.8 against a pitch of 0.7, which puts
  // it slightly above the view's centre. Its age is 1 of a life of 3.
  SkyStreak flare{std::sin(yaw) * std::cos(0.8f), std::sin(0.8f), std::cos(yaw) * std::cos(0.8f), 1.0f, 3.0f, 0.2f,
                  0.3f, 0.5f, 0.2f, false};
  world.sky_streaks.push_back(flare);
  draw(yaw, pitch);
  EXPECT_GT(painter.lines.size(), bare + 20);
  world.sky_streaks.back().age = 3.0f;  // reached its life, not yet removed
  draw(yaw, pitch);
  EXPECT_EQ(painter.lines.size(), bare);
  // A great flare, young enough for its starburst, draws more than a small one.
  world.sky_streaks.back() = flare;
  draw(yaw, pitch);
  const std::size_t small = painter.lines.size();
  world.sky_streaks.back() = {flare.dir_x, flare.dir_y, flare.dir_z, 0.6f, 10.0f, 0.5f, 0.3f, 0.5f, 0.2f, true};
  draw(yaw, pitch);
  EXPECT_GT(painter.lines.size(), small);
}

// The painter covers earlier calls with later ones, so the order in the recording is what is
// tested here: halo, then black disc, then outline.
TEST_F(SkyTest, DiscCoversHaloAndGlintsAndTheOutlineCoversTheDisc) {
  draw(kSouthYaw, 0.15f);
  ASSERT_EQ(discs(), 1u);
  // The iterator and the reference taken from it point into painter.calls, so they hold only until
  // the next draw() clears it.
  const auto disc_at = std::find_if(painter.calls.begin(), painter.calls.end(), [](const RecordingPainter::Call& c) {
    return std::holds_alternative<RecordingPainter::Disc>(c);
  });
  const auto& disc = std::get<RecordingPainter::Disc>(*disc_at);
  EXPECT_EQ(disc.fill, kBlack);
  // The halo (4 x 60) and glints (36) come right before it, the outline (64) right after.
  std::size_t before = 0, after = 0;
  for (auto it = painter.calls.begin(); it != disc_at; ++it) {
    const auto* l = std::get_if<RecordingPainter::Line>(&*it);
    // Only a line's start point is tested, against twice the disc's radius. Other sky lines may
    // fall in that circle too, hence a lower bound rather than an exact count.
    if (l && std::hypot(l->a.x - disc.centre.x, l->a.y - disc.centre.y) < 2.0f * disc.radius) ++before;
  }
  for (auto it = disc_at + 1; it != painter.calls.end(); ++it) {
    const auto* l = std::get_if<RecordingPainter::Line>(&*it);
    // An outline segment starts on the rim itself, within 0.01 px, which is strict enough for an
    // exact count.
    if (l && std::fabs(std::hypot(l->a.x - disc.centre.x, l->a.y - disc.centre.y) - disc.radius) < 0.01f) ++after;
  }
  EXPECT_GE(before, 240u);
  EXPECT_EQ(after, 64u);
}

TEST_F(SkyTest, OffScreenLightLeavesTheDiscOutButNotThePillarAndRays) {
  // Turned 1.2 rad away from the light: its disc lies far beyond the
  // viewport's side, the pillar and the rays fan into view.
  draw(kSouthYaw + 1.2f, 0.3f);
  EXPECT_EQ(discs(), 0u);
  EXPECT_GT(painter.lines.size(), 0u);
  // Facing away from the light nothing of the light stage remains.
  draw(0.0f, 0.0f);
  EXPECT_EQ(discs(), 0u);
}

// Pitch 0.22 aims straight at the light, so the disc is in view even on the 100-wide screen. The
// widths run from very narrow to very wide to push the radius toward both ends of its range.
TEST_F(SkyTest, DiscRadiusStaysWithin12And96) {
  for (f32 width : {100.0f, 400.0f, 8000.0f}) {
    const ViewportScreen s = ViewportScreen::for_viewport({0, 0, width, 720});
    draw(kSouthYaw, 0.22f, 1.0f, s);
    ASSERT_EQ(discs(), 1u) << width;
    for (const auto& c : painter.calls)
      if (const auto* d = std::get_if<RecordingPainter::Disc>(&c)) {
        EXPECT_GE(d->radius, 12.0f) << width;
        EXPECT_LE(d->radius, 96.0f) << width;
      }
  }
}

}  // namespace
}  // namespace talvo
