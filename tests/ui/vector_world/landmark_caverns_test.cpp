// The abyss cavern and the oasis grotto: what each draws, the gaps facing
// their tunnels, their culls and the grotto's interior gate.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/landmarks/abyss_cavern.hpp"
#include "ui/vector_world/landmarks/oasis_grotto.hpp"

#include "scenery_scene.hpp"
#include "screen_720.hpp"

namespace talvo {
namespace {

constexpr f32 kHalfPi = 1.5707963f;
constexpr f32 kTurn = 6.2831853f;

class CavernTest : public ::testing::Test {
 protected:
  VectorWorld world = make_fixture_world(false);
  ViewportLineList list{kOutdoorLineRoom};
  ScopedWorldTime time{scenery_test::kHighTide};

  // Straight down from `eye`.
  static ViewportCamera above(Vec3f eye) { return ViewportCamera(eye, 0.0f, -kHalfPi); }

  template <class Shape>
  std::size_t count() const {
    std::size_t n = 0;
    for (const ViewportLine& l : list.items()) n += std::holds_alternative<Shape>(l.shape);
    return n;
  }

  // Seen straight down from `eye`: the segments both of whose ends, taken at
  // height y, lie on the circle of radius r around (x, z); returns the
  // angles of their first ends.
  std::vector<f32> chords_on_circle(Vec3f eye, f32 x, f32 z, f32 r, f32 y) const {
    std::vector<f32> out;
    const f32 scale = (eye.y - y) / kScreen.focal;
    auto ground = [&](PaintPoint p) {
      return std::pair{eye.x + (p.x - kScreen.centre_x()) * scale, eye.z + (kScreen.centre_y - p.y) * scale};
    };
    for (const ViewportLine& l : list.items()) {
      const auto* s = std::get_if<shape::Segment>(&l.shape);
      if (!s) continue;
      const auto [x0, z0] = ground(s->p0);
      const auto [x1, z1] = ground(s->p1);
      if (std::abs(std::hypot(x0 - x, z0 - z) - r) < 0.02f && std::abs(std::hypot(x1 - x, z1 - z) - r) < 0.02f) {
        const f32 a = std::atan2(z0 - z, x0 - x);
        out.push_back(a < -1e-3f ? a + kTurn : a);
      }
    }
    return out;
  }
  // Which of the n equal sectors the angles start.
  static std::set<int> sectors(const std::vector<f32>& angles, int n) {
    std::set<int> out;
    for (f32 a : angles) out.insert(static_cast<int>(std::lround(a / kTurn * static_cast<f32>(n))) % n);
    return out;
  }
};

// [SECTION] Abyss cavern

TEST_F(CavernTest, AbyssDrawsEveryLineAndItsCrystals) {
  const Vec3f eye{-100.0f, 120.0f, 130.0f};
  draw_abyss_cavern(world, list, kScreen, eye.x, eye.z, ViewportPalette::Tactical, above(eye));
  // 328 lines of arch, spikes, tunnel and chamber, and five crystals of 18.
  EXPECT_EQ(count<shape::Segment>(), 328u + 5u * 18u);
  EXPECT_EQ(count<shape::TextLabel>(), 1u);
}

TEST_F(CavernTest, AbyssWallOpensOnlyTowardTheTunnel) {
  const Vec3f eye{-105.0f, 60.0f, 148.0f};
  draw_abyss_cavern(world, list, kScreen, eye.x, eye.z, ViewportPalette::Oasis, above(eye));
  std::set<int> all;
  for (int k = 0; k < 12; ++k) all.insert(k);
  std::set<int> open = all;
  open.erase(9);
  open.erase(10);
  EXPECT_EQ(sectors(chords_on_circle(eye, -105.0f, 148.0f, 13.5f, -11.5f), 12), open);  // floor
  EXPECT_EQ(sectors(chords_on_circle(eye, -105.0f, 148.0f, 9.72f, -0.9f), 12), all);    // rim
}

TEST_F(CavernTest, AbyssPulseRingSpreads) {
  struct Case {
    f32 t, radius;
  } cases[] = {{0.0f, 1.6f}, {0.5f / 0.24f, 3.35f}, {0.9f / 0.24f, 4.75f}};
  for (const Case& c : cases) {
    world.world_clock = c.t;
    list.begin_pass(kOutdoorLineRoom);
    const Vec3f eye{-105.0f, 30.0f, 148.0f};
    draw_abyss_cavern(world, list, kScreen, eye.x, eye.z, ViewportPalette::Tactical, above(eye));
    EXPECT_EQ(chords_on_circle(eye, -105.0f, 148.0f, c.radius, -11.45f).size(), 16u) << c.t;
  }
}

TEST_F(CavernTest, AbyssCullAndLabelDepth) {
  struct Case {
    const char* name;
    f32 cull_x, cull_z;  // the eye the cull measures from
    f32 height;          // of the camera over the chamber
    std::size_t segments, labels;
  } cases[] = {
      // The label's depth: 120 up it shows, 150 up (beyond 135) it does not.
      {"near", -100.0f, 130.0f, 120.0f, 418, 1},
      {"label too deep", -100.0f, 130.0f, 150.0f, 418, 0},
      // 164.9 and 165.1 from the arch, away from the chamber.
      {"inside the cull", -95.0f + 164.9f * 0.2900f, 115.0f - 164.9f * 0.9570f, 120.0f, 418, 1},
      {"beyond the cull", -95.0f + 165.1f * 0.2900f, 115.0f - 165.1f * 0.9570f, 120.0f, 0, 0},
      // 165.1 from the chamber, away from the arch.
      {"beyond the chamber", -105.0f - 165.1f * 0.2900f, 148.0f + 165.1f * 0.9570f, 120.0f, 0, 0},
  };
  for (const Case& c : cases) {
    list.begin_pass(kOutdoorLineRoom);
    draw_abyss_cavern(world, list, kScreen, c.cull_x, c.cull_z, ViewportPalette::Electric,
                      above({-100.0f, c.height, 130.0f}));
    EXPECT_EQ(count<shape::Segment>(), c.segments) << c.name;
    EXPECT_EQ(count<shape::TextLabel>(), c.labels) << c.name;
  }
}

// [SECTION] Oasis grotto

TEST(OasisGrotto, InteriorGate) {
  struct Case {
    Vec3f eye;
    bool want;
  } cases[] = {
      {{-150.0f, 5.0f, 1720.0f}, true},     // in line with the mouth
      {{-160.0f, 0.0f, 1725.0f}, false},    // 5 off the axis
      {{-104.0f, -5.5f, 1722.0f}, true},    // under the dome
      {{-104.0f, 0.0f, 1748.5f}, true},     // 26.5 from its centre
      {{-104.0f, 0.0f, 1748.7f}, false},    // 26.7
      {{-197.0f, 10.0f, 1723.0f}, true},    // the band reaches x -198
      {{-199.0f, 10.0f, 1723.0f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grotto_interior_in_view(c.eye), c.want) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
}

TEST_F(CavernTest, GrottoFarAwayOnlyTheRocks) {
  struct Case {
    const char* name;
    Vec3f eye;
    std::size_t segments, polygons;
  } cases[] = {
      // West of the cleft: its six rocks (outlined), nothing inside.
      {"194 from the cleft", {-374.0f, 10.0f, 1712.0f}, 18, 6},
      {"195.1 from both", {-375.1f, 10.0f, 1720.0f}, 0, 0},
  };
  for (const Case& c : cases) {
    list.begin_pass(kOutdoorLineRoom);
    draw_oasis_grotto(world, list, kScreen, ViewportPalette::Tactical, ViewportCamera(c.eye, kHalfPi, 0.0f));
    EXPECT_EQ(count<shape::Segment>(), c.segments) << c.name;
    EXPECT_EQ(count<shape::Polygon>(), c.polygons) << c.name;
  }
}

TEST_F(CavernTest, GrottoDomeWallOpensOnlyTowardTheTunnel) {
  const Vec3f eye{-104.0f, 90.0f, 1722.0f};
  draw_oasis_grotto(world, list, kScreen, ViewportPalette::PureRed, above(eye));
  std::set<int> all;
  for (int k = 0; k < 16; ++k) all.insert(k);
  std::set<int> open = all;
  open.erase(8);
  EXPECT_EQ(sectors(chords_on_circle(eye, -104.0f, 1722.0f, 26.0f, -6.15f), 16), open);  // wall foot
  EXPECT_EQ(sectors(chords_on_circle(eye, -104.0f, 1722.0f, 18.2f, 2.8f), 16), all);     // roof cone
}

TEST_F(CavernTest, GrottoRippleNetOnlyUnderTheWater) {
  // At the pool's south end looking across it, just under and just over
  // the surface (-6.04).
  auto segments_from = [&](f32 y) {
    list.begin_pass(kOutdoorLineRoom);
    draw_oasis_grotto(world, list, kScreen, ViewportPalette::Tactical,
                      ViewportCamera({-103.0f, y, 1709.5f}, 0.0f, 0.0f));
    return count<shape::Segment>();
  };
  ASSERT_TRUE(water_surface(-103.0f, 1709.5f, world_time_now()).present);
  std::size_t cells = 0;
  for (int ix = -3; ix <= 3; ++ix)
    for (int iz = -3; iz <= 3; ++iz) {
      const f32 x = -103.0f + 2.4f * static_cast<f32>(ix) + 1.2f, z = 1722.0f + 2.1f * static_cast<f32>(iz) + 1.05f;
      cells += grotto_pool_depth(x, z) > 0.15f;
    }
  EXPECT_GT(cells, 20u);
  EXPECT_EQ(segments_from(-6.15f), segments_from(-6.0f) + 2 * cells);
}

TEST_F(CavernTest, GrottoDripSplashStartsSmall) {
  // Drip 0 (rate 0.34, phase 0) just past the end of its fall; its first
  // ring starts at radius 0.08 around the drip point.
  const Vec3f eye{-103.0f, 20.0f, 1722.0f};
  for (auto [t, falling] : {std::pair{0.11f / 0.34f, true}, std::pair{0.1201f / 0.34f, false}}) {
    world.world_clock = t;
    list.begin_pass(kOutdoorLineRoom);
    draw_oasis_grotto(world, list, kScreen, ViewportPalette::Tactical, above(eye));
    const std::size_t ring = chords_on_circle(eye, -106.4f, 1720.1f, 0.0801f, -6.022f).size();
    EXPECT_EQ(ring, falling ? 0u : 16u) << t;
  }
}

}  // namespace
}  // namespace talvo
