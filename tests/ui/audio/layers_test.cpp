// Continuous layers and skiff engines: scene analysis, ramps, gates and
// the numbers the world feeds them.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/audio/engine_state.hpp"

namespace talvo {
namespace {

// Drives an engine as a real callback would: a test writes listener, skiff or volume values into
// the shared scene block, renders some frames, then reads the engine's own fields. Each render
// call takes in the block and analyses the scene once, so values must be stored before the render
// that should see them. Targets can be read after a few frames, while a ramp needs its real
// length, counted as frames divided by 48000. Tests that need other world rules or a clean filter
// state build another engine.
class LayersTest : public testing::Test {
 protected:
  std::shared_ptr<AudioSceneBlock> block = make_audio_scene_block({});
  std::unique_ptr<EngineState> state;

  void SetUp() override {
    store_audio_flag(block->scene_active, true);
    state = EngineState::create(48000, block);
  }
  std::vector<f32> render(usize frames) {
    std::vector<f32> out(frames * 2);
    render_audio(*state, out.data(), out.size(), 2);
    return out;
  }
  void listener(f32 x, f32 y, f32 z) { store_audio_vec3(block->listener_pos, x, y, z); }
};

TEST_F(LayersTest, AmbientZeroFreezesLayersButRampsGoOn) {
  store_audio_f32(block->ambient_volume, 0.0f);
  const f32 gust = state->layers.gust_a;
  const u64 wind = state->wind_left.x;
  const auto out = render(4800);
  EXPECT_EQ(state->layers.gust_a, gust);
  EXPECT_EQ(state->wind_left.x, wind);
  EXPECT_NEAR(state->smooth.in_world, 0.1f / 0.15f, 1e-3f);
  for (f32 v : out) EXPECT_EQ(v, 0.0f);
}

TEST_F(LayersTest, HeightFactorAndWhistle) {
  struct Case {
    f32 y, h;
  };
  // The cases fit height / 24 held between 0 and 1.25: 1.2 / 24 = 0.05, 30 / 24 = 1.25, a height
  // of 100 is cut to the same 1.25, and a listener below zero gives 0.
  for (const Case c : {Case{24.0f, 1.0f}, Case{30.0f, 1.25f}, Case{100.0f, 1.25f}, Case{1.2f, 0.05f}, Case{-3.0f, 0.0f}}) {
    listener(0.0f, c.y, 0.0f);
    render(16);
    EXPECT_FLOAT_EQ(state->layers.height_factor, c.h) << c.y;
  }
  // The higher cases above may have left the whistle filter charged, so the zero check needs a new
  // engine.
  state = EngineState::create(48000, block);
  listener(0.0f, 1.2f, 0.0f);
  render(480);
  EXPECT_EQ(state->layers.wind_whistle[0].ic1, 0.0f);  // at H = 0.05 the whistle is still off
  listener(0.0f, 1.3f, 0.0f);
  render(480);
  EXPECT_NE(state->layers.wind_whistle[0].ic1, 0.0f);
}

// Place and grotto are separate results. The tunnel and the grotto count as pool but add the
// grotto flag and a cave target of 0.88, while the cave chamber has no place and the full target
// of 1.
TEST_F(LayersTest, PlaceClasses) {
  struct Case {
    const char* name;
    Vec3f p;
    PlaceClass place;
    bool grotto;
    f32 cave_target;
  };
  const Case cases[] = {
      {"pool from below", {-103.0f, -12.0f, 1722.0f}, PlaceClass::oasis_pool, false, 0.0f},
      {"grotto", {-104.0f, 0.0f, 1740.0f}, PlaceClass::oasis_pool, true, 0.88f},
      {"tunnel", {-150.0f, 0.0f, 1720.0f}, PlaceClass::oasis_pool, true, 0.88f},
      {"north sea", {400.0f, 1.0f, coast_line_z(400.0f) - 100.0f}, PlaceClass::north_sea, false, 0.0f},
      {"desert", {0.0f, 1.0f, 0.0f}, PlaceClass::none, false, 0.0f},
      {"cave chamber", {-98.0f, -9.0f, 150.0f}, PlaceClass::none, false, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listener(c.p.x, c.p.y, c.p.z);
    render(16);
    EXPECT_EQ(state->layers.place, c.place);
    EXPECT_EQ(state->layers.grotto, c.grotto);
    EXPECT_FLOAT_EQ(state->smooth_target.cave, c.cave_target);
  }
}

TEST_F(LayersTest, SeaEmitterAtTheCoastLineAndPoolEmitterBelow) {
  listener(400.0f, 1.0f, coast_line_z(400.0f));
  render(16);
  EXPECT_TRUE(state->layers.water_audible);
  EXPECT_EQ(state->layers.coast_distance, 0.0f);
  listener(-100.0f, -12.0f, 1725.0f);  // inside the pool disc
  render(16);
  // The expected pool emitter hangs straight above the listener at y = -6.04, 5.96 units away.
  // With no sideways offset both ears get the same gain, which the last check relies on.
  const Spatial below = spatialize_source({-100.0f, -12.0f, 1725.0f}, {1, 0, 0}, {-100.0f, -6.04f, 1725.0f}, 7.5f, 48.0f);
  EXPECT_FLOAT_EQ(state->layers.water_gain_left, below.gain_left);
  EXPECT_FLOAT_EQ(state->layers.water_gain_left, state->layers.water_gain_right);
}

// The sea holds its filter coefficients over a few frames. After a stretch
// without the sea, it must renew them on its first frame again, whether the
// callback renders in blocks or the steps run frame by frame, and wherever
// the held ones had got to before the gap.
TEST_F(LayersTest, SeaRenewsItsCoefficientsWhenItSoundsAgain) {
  // Runs the layer part of a callback by hand. The scene update gets the whole stretch in seconds
  // before the first step, and the frame index moves once for the callback and once more for each
  // frame.
  const auto by_frames = [](EngineState& s, usize frames) {
    s.snap = take_scene_snapshot(*s.block);
    scene_update(s, static_cast<f32>(frames) * s.dt);
    ++s.frame_index;
    for (usize f = 0; f < frames; ++f) {
      ++s.frame_index;
      layer_step(s);
    }
  };
  for (const bool blocks : {true, false}) {
    for (const usize before : {1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << (blocks ? "blocks" : "frames") << ", " << before << " frames before the gap");
      block = make_audio_scene_block({});
      store_audio_flag(block->scene_active, true);
      listener(400.0f, 1.5f, coast_line_z(400.0f) - 20.0f);
      state = EngineState::create(48000, block);
      const auto run = [&](usize frames) {
        if (blocks) {
          render(frames);
        } else {
          by_frames(*state, frames);
        }
      };
      run(4800);  // past the fade-in of the scene
      store_audio_f32(block->ambient_volume, 1.0f);
      run(before);
      store_audio_f32(block->ambient_volume, 0.0f);
      run(64);
      store_audio_f32(block->ambient_volume, 1.0f);
      // Just one frame, since each further one would use up part of the hold that is checked
      // below.
      run(1);
      ASSERT_TRUE(state->layers.water_audible);
      // Renewed on this frame: three more frames left on the new ones.
      EXPECT_EQ(state->layers.sea_hold, 3u);
    }
  }
}

TEST_F(LayersTest, FirstDripAfterAQuarterSecondOfPool) {
  listener(-100.0f, -12.0f, 1725.0f);
  render(static_cast<usize>(0.24f * 48000));
  EXPECT_EQ(state->layers.drip_envelope, 0.0f);
  // Drawing from a copy leaves the engine's own generator where it is. The copy must be taken
  // after the silent stretch and before the render in which the drip falls.
  NoiseSource b = state->water_b;
  const f32 u1 = b.uniform();
  const f32 u2 = b.uniform();
  render(static_cast<usize>(0.02f * 48000));
  EXPECT_GT(state->layers.drip_envelope, 0.0f);
  // 0.24 s and 0.02 s make 0.26 s, so the drip came at 0.25 s and its new timer has already run
  // for 0.01 s. The first draw sets the wait, the second the pitch.
  EXPECT_NEAR(state->layers.drip_timer, 0.82f + 0.86f * u1 - 0.01f, 0.001f);
  EXPECT_EQ(state->layers.drip_frequency, 860.0f + 620.0f * u2);
}

TEST_F(LayersTest, SandwormLevels) {
  store_audio_flag(block->sandworm_present, true);
  struct Case {
    f32 distance;
    bool active;
    f32 q, level;
  };
  // Idle and far gives 0.45; activity multiplies it by 1.3 to 0.585, and full proximity by 1.95 to
  // 0.8775.
  const Case cases[] = {{50.0f, false, 0.0f, 0.45f}, {50.0f, true, 0.0f, 0.585f}, {5.0f, false, 1.0f, 0.8775f}};
  for (const auto& c : cases) {
    store_audio_flag(block->sandworm_active, c.active);
    listener(148.0f + c.distance, 0.0f, -96.0f);
    render(16);
    EXPECT_FLOAT_EQ(state->layers.worm_proximity, c.q);
    EXPECT_FLOAT_EQ(state->layers.worm_level, c.level);
  }
}

u8 everywhere_hut(f32, f32, f32) { return 1; }

// The listener is 2 units from the point SandwormLevels measures its distances from, so the worm
// would be heard but for the hut.
TEST(LayersHut, HutSilencesTheSandwormAndDarkensTheWind) {
  auto block = make_audio_scene_block({});
  store_audio_flag(block->scene_active, true);
  store_audio_flag(block->sandworm_present, true);
  store_audio_vec3(block->listener_pos, 150.0f, 0.0f, -96.0f);
  auto state = EngineState::create(48000, block, AudioWorldRules{.interior_area_at = everywhere_hut});
  std::vector<f32> out(2 * 480);
  render_audio(*state, out.data(), out.size(), 2);
  EXPECT_TRUE(state->layers.hut);
  EXPECT_FALSE(state->layers.worm_audible);
  EXPECT_EQ(state->smooth_target.hut, 1.0f);
  EXPECT_GT(state->smooth.hut, 0.0f);
}

TEST_F(LayersTest, MuffleRampsInWithinFortyFiveMilliseconds) {
  store_audio_f32(block->water_depth, 0.02f);
  // 2164 frames, four more than the 2160 that make 45 ms, so the ramp must have ended exactly at
  // 1.
  render(static_cast<usize>(0.0451f * 48000));
  EXPECT_EQ(state->smooth.muffle, 1.0f);
  const auto out = render(4800);
  for (f32 v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(LayersTest, EnginesBuiltAlikeSoundAlike) {
  auto other = EngineState::create(48000, block);
  listener(400.0f, 1.0f, coast_line_z(400.0f) - 30.0f);
  std::vector<f32> a(4096), b(4096);
  for (int i = 0; i < 4; ++i) {
    render_audio(*state, a.data(), a.size(), 2);
    render_audio(*other, b.data(), b.size(), 2);
    EXPECT_EQ(a, b);
  }
  EXPECT_NE(a, std::vector<f32>(4096, 0.0f));
}

// [SECTION] Skiffs

TEST_F(LayersTest, MountingVariantOneSpoolsUpFromPointSixEight) {
  store_audio_flag(block->piloting, true);
  store_audio_flag(block->own_skiff_variant, true);
  render(480);
  EXPECT_NEAR(state->own_skiff.spool, 0.68f + 1.15f * 0.01f, 1e-4f);
  render(48000);
  EXPECT_EQ(state->own_skiff.spool, 1.0f);
  EXPECT_EQ(state->own_skiff.envelope, 1.0f);
}

TEST_F(LayersTest, DismountingVariantZeroWindsDown) {
  store_audio_flag(block->piloting, true);
  render(4800);
  store_audio_flag(block->piloting, false);
  render(4800);
  // After 0.1 s the spool has lost 0.155 and stands at 0.845, while the envelope, which fades over
  // 0.36 s, is at 0.722.
  EXPECT_NEAR(state->own_skiff.spool, 1.0f - 1.55f * 0.1f, 1e-3f);
  EXPECT_NEAR(state->own_skiff.envelope, 1.0f - 0.1f / 0.36f, 1e-3f);
  // 0.27 s more makes 0.37 s, just past the envelope's 0.36 s. At 1.55 per second the spool needs
  // about 0.374 s to fall to its floor of 0.42, hence the further second.
  render(static_cast<usize>(0.27f * 48000));
  EXPECT_EQ(state->own_skiff.envelope, 0.0f);
  render(48000);
  EXPECT_EQ(state->own_skiff.spool, 0.42f);
}

TEST_F(LayersTest, DopplerAndWhoosh) {
  listener(0.0f, 0.0f, 0.0f);
  block->source_count = 1;
  struct Case {
    const char* name;
    Vec3f pos, vel;
    f32 doppler, whoosh;
  };
  // Approaching and receding at 30 move the pitch by 0.14 either way. Sideways movement leaves the
  // pitch alone and can add the whoosh, which needs speed: 26 gives 0.25 and 5 gives none.
  const Case cases[] = {
      {"rest", {20, 0, 0}, {0, 0, 0}, 1.0f, 0.0f},
      {"approaching", {20, 0, 0}, {-30, 0, 0}, 1.14f, 0.0f},
      {"receding", {20, 0, 0}, {30, 0, 0}, 0.86f, 0.0f},
      {"passing close", {0, 0, 9}, {26, 0, 0}, 1.0f, 0.25f},
      {"slow", {0, 0, 9}, {5, 0, 0}, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine per case, as the smoothed velocity of the last one would otherwise carry over.
    auto s = EngineState::create(48000, block);
    store_audio_vec3(block->source_pos[0], c.pos.x, c.pos.y, c.pos.z);
    store_audio_vec3(block->source_vel[0], c.vel.x, c.vel.y, c.vel.z);
    std::vector<f32> out(2 * 4800);
    for (int i = 0; i < 10; ++i) render_audio(*s, out.data(), out.size(), 2);  // velocity settles
    EXPECT_NEAR(s->sources[0].doppler, c.doppler, 1e-4f);
    EXPECT_NEAR(s->sources[0].whoosh_amount, c.whoosh, 1e-4f);
    EXPECT_TRUE(s->sources[0].active);
  }
}

TEST_F(LayersTest, HardLandingThumps) {
  store_audio_flag(block->piloting, true);
  render(1024);
  store_audio_vec3(block->listener_vel, 0.0f, -5.0f, 0.0f);
  render(1024);
  EXPECT_TRUE(state->own_skiff.airborne);
  EXPECT_TRUE(state->own_skiff.falling);
  EXPECT_EQ(state->own_skiff.fall_speed, 5.0f);
  store_audio_vec3(block->listener_vel, 0.0f, 0.0f, 0.0f);
  render(1024);
  EXPECT_FALSE(state->own_skiff.airborne);
  // One callback of decay has already run after the landing set 0.85.
  const f32 decayed = 0.85f * std::pow(1.0f - (1.0f / 48000.0f) / 0.155f, 1024.0f);
  // Variant 1 wears the thump down here, while variant 0 leaves it at 0.85. With a time constant
  // of 0.155 s, 1024 frames bring 0.85 to about 0.74.
  EXPECT_NEAR(state->own_skiff.thump, state->own_skiff.variant ? decayed : 0.85f, 1e-3f);
}

TEST_F(LayersTest, HullImmersionFollowsSkiffHeight) {
  store_audio_flag(block->piloting, true);
  store_audio_f32(block->skiff_height, 0.2f);
  render(4800);
  EXPECT_EQ(state->own_skiff.immersion, 1.0f);
  store_audio_f32(block->skiff_height, 1.6f);
  render(9600);
  EXPECT_LT(state->own_skiff.immersion, 0.001f);
}

f32 deep_water(f32, f32, f32) { return 0.2f; }

// Equal engines give equal samples, so running the same scene twice with nothing but the rules
// changed makes any difference the work of the water factor. The default rules have no such
// function and give the dry run.
TEST(SkiffEngine, WaterUnderTheHullLoadsTheEngine) {
  std::vector<f32> dry_out, wet_out;
  for (auto rules : {AudioWorldRules{}, AudioWorldRules{.wading_movement_factor = deep_water}}) {
    auto block = make_audio_scene_block({});
    store_audio_flag(block->scene_active, true);
    store_audio_flag(block->piloting, true);
    store_audio_f32(block->skiff_throttle, 1.0f);
    auto s = EngineState::create(48000, block, rules);
    std::vector<f32> out(2 * 9600);
    render_audio(*s, out.data(), out.size(), 2);
    (rules.wading_movement_factor ? wet_out : dry_out) = out;
  }
  EXPECT_NE(dry_out, wet_out);
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// The hut is found at its place and not at the origin, where the movement factor of 1 also means
// no slowing by water.
TEST(AudioWorldRulesTest, GameRulesFindTheHutAndTheWater) {
  const AudioWorldRules rules = game_audio_world_rules();
  EXPECT_EQ(rules.interior_area_at(235.0f, 1.0f, -195.0f), 1);
  EXPECT_EQ(rules.interior_area_at(0.0f, 1.0f, 0.0f), 0);
  EXPECT_EQ(rules.wading_movement_factor(0.0f, 1.0f, 0.0f), 1.0f);
}

}  // namespace
}  // namespace talvo
