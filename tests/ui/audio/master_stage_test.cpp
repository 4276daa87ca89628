// Master stage: mix, rumble reverb, DC blocker, soft clip and the channel
// layout of the written frames; robustness of the whole callback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/audio/engine_state.hpp"

namespace talvo {
namespace {

// Checks the last stage of the callback, from the mixed buses to the written samples. The fixture
// opens the volumes and fades by hand, so a test can call master_frame directly and change one
// gain at a time; a render_audio call would take a new snapshot and overwrite the volumes. The
// stage keeps filter memory from frame to frame, so exact values are expected on the first frame
// of a fresh engine and bounds after that. The tests through render_audio cover silence, the
// written length and broken scene values.
class MasterStageTest : public testing::Test {
 protected:
  std::shared_ptr<AudioSceneBlock> block = make_audio_scene_block({});
  std::unique_ptr<EngineState> state = EngineState::create(48000, block);

  void SetUp() override {
    state->snap.master_volume = 1.0f;
    state->snap.ambient_volume = 1.0f;
    state->snap.effects_volume = 1.0f;
    state->smooth.unmute = 1.0f;
    state->smooth.in_world = 1.0f;
  }
};

TEST(SoftClip, Values) {
  // The values fit x * (27 + x * x) / (27 + 9 * x * x) with x held to 2.5 either way: 1 gives 28 /
  // 36 = 0.7778, and 10 gives the same as 2.5. Infinity counts as a broken value and gives 0, not
  // the limit.
  EXPECT_FLOAT_EQ(soft_clip(10.0f), 0.9984985f);
  EXPECT_FLOAT_EQ(soft_clip(2.5f), 0.9984985f);
  EXPECT_FLOAT_EQ(soft_clip(1.0f), 0.7777778f);
  EXPECT_FLOAT_EQ(soft_clip(-1.0f), -0.7777778f);
  EXPECT_EQ(soft_clip(0.0f), 0.0f);
  EXPECT_EQ(soft_clip(std::numeric_limits<f32>::quiet_NaN()), 0.0f);
  EXPECT_EQ(soft_clip(-std::numeric_limits<f32>::infinity()), 0.0f);
}

TEST(CombFeedback, GainFollowsDecayWithinBounds) {
  // The gains fit 10^(-3 * delay / decay), a fall of 60 dB over the decay time, held between 0.6
  // and 0.968. For 0.073 s and 4.1 s the exponent is -0.0534, hence 0.8843.
  EXPECT_NEAR(comb_feedback_gain(0.073f, 4.1f), 0.8843f, 1e-4f);
  EXPECT_NEAR(comb_feedback_gain(0.167f, 4.1f), 0.7548f, 1e-4f);
  EXPECT_EQ(comb_feedback_gain(0.073f, 0.2f), comb_feedback_gain(0.073f, 0.5f));
  EXPECT_EQ(comb_feedback_gain(0.073f, 1000.0f), 0.968f);
  EXPECT_EQ(comb_feedback_gain(0.167f, 0.5f), 0.6f);
}

TEST_F(MasterStageTest, FreshEngineAtRestIsExactSilence) {
  state->smooth = {};  // as built: outside the world, nothing sounds
  std::vector<f32> out(4096, 1.0f);
  render_audio(*state, out.data(), out.size(), 2);
  for (f32 v : out) EXPECT_EQ(v, 0.0f);
}

TEST_F(MasterStageTest, ChannelLayouts) {
  f32 mono = 9.0f;
  master_frame(*state, true, {0.4f, 0.2f}, {}, {}, &mono, 1);
  // Each side is clipped first and the two are averaged after.
  EXPECT_FLOAT_EQ(mono, (soft_clip(0.4f) + soft_clip(0.2f)) * 0.5f);

  // The DC blocker in the first engine already remembers the mono frame, so the second layout
  // needs an engine without history.
  auto quad_state = EngineState::create(48000, block);
  quad_state->snap = state->snap;
  quad_state->smooth = state->smooth;
  f32 quad[4] = {9, 9, 9, 9};
  master_frame(*quad_state, true, {0.4f, 0.2f}, {}, {}, quad, 4);
  EXPECT_FLOAT_EQ(quad[0], soft_clip(0.4f));
  EXPECT_FLOAT_EQ(quad[1], soft_clip(0.2f));
  EXPECT_EQ(quad[2], 0.0f);
  EXPECT_EQ(quad[3], 0.0f);
}

TEST_F(MasterStageTest, TrailingPartialFrameIsNotWritten) {
  state->smooth = {};
  // 1023 samples hold 511 whole stereo frames, so index 1021 is the last one written.
  std::vector<f32> out(1023, 7.0f);
  render_audio(*state, out.data(), out.size(), 2);
  EXPECT_EQ(out[1021], 0.0f);
  EXPECT_EQ(out[1022], 7.0f);
}

TEST_F(MasterStageTest, DcBlockerPassesAnImpulseAndRemovesAnOffset) {
  f32 frame[2];
  master_frame(*state, true, {10.0f, 1.0f}, {}, {}, frame, 2);
  EXPECT_FLOAT_EQ(frame[0], 0.9984985f);
  EXPECT_FLOAT_EQ(frame[1], 0.7777778f);
  // This is 10 and not 0.998 because the blocker works ahead of the soft clip.
  EXPECT_EQ(state->master.dc_previous_out[0], 10.0f);
  for (int i = 0; i < 48000; ++i) master_frame(*state, true, {0.0f, 0.3f}, {}, {}, frame, 2);
  EXPECT_LT(std::fabs(frame[1]), 0.0001f);
}

TEST_F(MasterStageTest, MixUsesVolumesAndGains) {
  state->snap.effects_volume = 0.5f;
  state->snap.ambient_volume = 0.25f;
  state->snap.master_volume = 0.8f;
  state->smooth.in_world = 0.5f;
  f32 frame[2];
  master_frame(*state, true, {0.2f, 0.0f}, {}, {0.4f, 0.4f}, frame, 2);
  // Left is 0.2 * 0.5 + 0.4 * 0.25 * 0.5 = 0.15, and times 0.8 that gives 0.12. The world fade
  // acts on the layers, not on the voices.
  EXPECT_FLOAT_EQ(frame[0], soft_clip((0.2f * 0.5f + 0.4f * 0.25f * 0.5f) * 0.8f));
  EXPECT_FLOAT_EQ(frame[1], soft_clip(0.4f * 0.25f * 0.5f * 0.8f));
}

TEST_F(MasterStageTest, RumbleContributionIsBounded) {
  state->rumble_level = 5.0f;
  f32 frame[2];
  f32 peak = 0.0f;
  // Long enough for feedback to pile up: at 48 kHz a delay of 0.167 s comes round twice in 20000
  // frames.
  for (int i = 0; i < 20000; ++i) {
    master_frame(*state, true, {}, {1e6f, -1e6f}, {}, frame, 2);
    peak = std::max({peak, std::fabs(frame[0]), std::fabs(frame[1])});
    EXPECT_TRUE(std::isfinite(frame[0]) && std::isfinite(frame[1]));
  }
  // 0.16 plus what the DC blocker's overshoot can add on a swing of 0.32.
  EXPECT_LE(peak, soft_clip(0.33f));
  for (const auto& c : state->master.combs)
    for (f32 v : c.buffer) ASSERT_LE(std::fabs(v), 2.0f);
}

TEST_F(MasterStageTest, FullMuffleLeavesOnlyTheLowPassedVoices) {
  state->smooth.muffle = 1.0f;
  f32 frame[2];
  f32 peak = 0.0f;
  for (int i = 0; i < 4800; ++i) {
    const f32 hf = (i % 2 == 0) ? 0.5f : -0.5f;  // 24 kHz
    master_frame(*state, true, {hf, hf}, {}, {}, frame, 2);
    // The first 10 ms are left out while the low-pass settles.
    if (i > 480) peak = std::max(peak, std::fabs(frame[0]));
  }
  EXPECT_LT(peak, 0.001f);
}

TEST_F(MasterStageTest, MutedOutputSettlesToZero) {
  state->smooth.unmute = 0.0f;
  f32 frame[2];
  master_frame(*state, true, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, frame, 2);
  EXPECT_EQ(frame[0], 0.0f);
  EXPECT_EQ(frame[1], 0.0f);
}

TEST(AudioRobustness, NonFiniteBlockValuesGiveFiniteOutput) {
  const f32 bad[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                     -std::numeric_limits<f32>::infinity()};
  for (f32 b : bad) {
    auto block = make_audio_scene_block({});
    auto state = EngineState::create(48000, block);
    for (auto* f : {&block->master_volume, &block->ambient_volume, &block->effects_volume, &block->skiff_height,
                    &block->skiff_throttle, &block->wading, &block->water_depth}) {
      f->store(b);
    }
    for (auto* v : {&block->listener_pos, &block->listener_right, &block->listener_vel})
      for (auto& c : *v) c.store(b);
    for (usize i = 0; i < 3; ++i) {
      for (auto& c : block->source_pos[i]) c.store(b);
      for (auto& c : block->source_vel[i]) c.store(b);
    }
    for (auto& c : block->sandworm_pos) c.store(b);
    // Far above the three source slots; the snapshot must cut it to 3 before it can serve as a
    // loop bound.
    block->source_count = 0xffffffffu;
    for (auto* flag : {&block->scene_active, &block->in_hall, &block->piloting, &block->sandworm_present,
                       &block->sandworm_active, &block->own_skiff_variant}) {
      flag->store(2);
    }
    u64 next = 0;
    for (u8 k = 0; k < sound_event_kind_count; ++k) {
      push_audio_event(*block, next, {.kind = static_cast<SoundEventKind>(k), .position = SoundPosition{b, b, b}});
    }
    const SceneSnapshot snap = take_scene_snapshot(*block);
    EXPECT_EQ(snap.master_volume, 0.0f);
    EXPECT_EQ(snap.source_count, 3u);
    EXPECT_TRUE(snap.scene_active);
    std::vector<f32> out(2 * 4800);
    // Ten callbacks, since a bad value kept in a filter or ramp may show only later.
    for (int cb = 0; cb < 10; ++cb) {
      render_audio(*state, out.data(), out.size(), 2);
      for (f32 v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
    }
  }
}

}  // namespace
}  // namespace talvo
