// The render callback's frame: cooldowns, the voice pool, spatialisation
// and the per-sample voice loop.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "ui/audio/engine_state.hpp"

namespace talvo {
namespace {

// Follows a sound event from the ring to the output buses. The callback takes a snapshot, runs the
// cooldowns down, drains the ring into eight voice slots, works out each voice's gains and cutoff,
// and then sounds the voices. The tests enter that path at different points: through the ring, at
// start_voice_for_event or at voice_hand_off. The block scenes at the end run two equal engines,
// one through the callback and one through its single steps, and demand identical bits.
class RenderFrameTest : public testing::Test {
 protected:
  std::shared_ptr<AudioSceneBlock> block = make_audio_scene_block({});
  std::unique_ptr<EngineState> state = EngineState::create(48000, block);
  u64 next_event = 0;

  // next_event counts along with the engine's ring cursor, so both must start at 0 and other
  // writers to the ring would put them out of step. A test may leave at most audio_ring_slots
  // events waiting. Without a position the slot keeps its old coordinates and is marked as
  // unplaced.
  void push_voice(VoiceKind k, std::optional<Vec3f> at = std::nullopt) {
    // Straight into the ring, to reach kinds no event maps to directly.
    AudioEventSlot& slot = block->events.slots[next_event % audio_ring_slots];
    slot.voice = static_cast<u8>(k);
    slot.positional = at ? 1 : 0;
    if (at) {
      slot.x = at->x;
      slot.y = at->y;
      slot.z = at->z;
    }
    // Stored last and with release order, so a reader that sees the slot busy also sees the fields
    // above.
    slot.busy.store(1, std::memory_order_release);
    ++next_event;
  }
  std::vector<f32> render(usize frames, u16 channels = 2) {
    std::vector<f32> out(frames * channels, 0.0f);
    render_audio(*state, out.data(), out.size(), channels);
    return out;
  }
};

TEST_F(RenderFrameTest, CooldownRefusesTheSecondSparkleUntilItRunsOut) {
  push_voice(VoiceKind::item_sparkle);
  push_voice(VoiceKind::item_sparkle);
  render(64);
  // Both events are drained in one callback: the first starts the timer, the second finds it
  // running and is dropped without taking a slot.
  EXPECT_TRUE(state->voices[0].active);
  EXPECT_FALSE(state->voices[1].active);
  EXPECT_EQ(state->cooldown[19], 0.12f);  // timers run down before the drain
  render(static_cast<usize>(0.12f * 48000));  // timers run down during this callback
  push_voice(VoiceKind::item_sparkle);
  render(16);
  EXPECT_TRUE(state->voices[1].active);
}

TEST_F(RenderFrameTest, RangeTestIsStrict) {
  // The listener position is never stored here, so this must equal the one the block starts with.
  // Its x of 0 makes the first distance exactly 30, the range itself, which already counts as
  // outside.
  const Vec3f l{0.0f, 0.0f, -13.4f};
  push_voice(VoiceKind::serpent_hiss, Vec3f{l.x + 30.0f, l.y, l.z});
  render(16);
  EXPECT_FALSE(state->voices[0].active);
  EXPECT_EQ(state->cooldown[2], 0.0f);  // a refused event does not start the timer
  push_voice(VoiceKind::serpent_hiss, Vec3f{l.x + 29.99f, l.y, l.z});
  render(16);
  ASSERT_TRUE(state->voices[0].active);
  const Spatial s = spatialize_source(l, {1, 0, 0}, {l.x + 29.99f, l.y, l.z}, 4.5f, 30.0f);
  EXPECT_EQ(state->triples[0].gain_left, s.gain_left);
  EXPECT_EQ(state->triples[0].gain_right, s.gain_right);
  EXPECT_FLOAT_EQ(state->triples[0].cutoff, 950.0f + 14000.0f * s.brightness);
}

TEST_F(RenderFrameTest, KindWithoutRangeIsNeverSpatialised) {
  push_voice(VoiceKind::item_sparkle, Vec3f{5000.0f, 0.0f, 5000.0f});
  render(16);
  ASSERT_TRUE(state->voices[0].active);
  EXPECT_TRUE(state->voices[0].positional);
  EXPECT_EQ(state->triples[0].gain_left, 0.70710677f);
  EXPECT_EQ(state->triples[0].gain_right, 0.70710677f);
  EXPECT_EQ(state->triples[0].cutoff, 18000.0f);
}

TEST_F(RenderFrameTest, NinthEventStealsTheLowestSlotOnEqualProgress) {
  const VoiceKind kinds[] = {VoiceKind::weapon_hit_own, VoiceKind::serpent_hiss, VoiceKind::chitin_click,
                             VoiceKind::beast_bite,     VoiceKind::lunge_growl,  VoiceKind::hurt_thump,
                             VoiceKind::reward_bell,    VoiceKind::kick_hit_own, VoiceKind::swing_miss};
  for (VoiceKind k : kinds) push_voice(k);
  // The ring is drained without rendering, so the voices stay at elapsed 0, all are equally far
  // along, and the tie goes to slot 0.
  state->snap = take_scene_snapshot(*block);
  while (auto e = drain_one_event(*block, state->ring_cursor)) EXPECT_TRUE(start_voice_for_event(*state, *e));
  EXPECT_EQ(state->voices[0].kind, VoiceKind::swing_miss);
  for (usize i = 1; i < 8; ++i) EXPECT_EQ(state->voices[i].kind, kinds[i]);
}

TEST_F(RenderFrameTest, StealsTheVoiceFurthestThroughItsLife) {
  for (usize i = 0; i < 8; ++i) {
    state->voices[i] = Voice{.elapsed = 0.05f, .length = 1.0f, .active = true};
  }
  // 0.09 of 0.1 s is 90 percent, against 5 percent for the others, so slot 5 is the one to give
  // up.
  state->voices[5].elapsed = 0.09f;
  state->voices[5].length = 0.1f;
  EXPECT_TRUE(start_voice_for_event(*state, {VoiceKind::pal_link_chime, false, 0, 0, 0}));
  EXPECT_EQ(state->voices[5].kind, VoiceKind::pal_link_chime);
  EXPECT_EQ(state->voices[5].elapsed, 0.0f);
}

TEST_F(RenderFrameTest, OutOfRangeByteStartsASandwormRumble) {
  AudioEventSlot& slot = block->events.slots[0];
  slot.voice = 40;
  slot.busy.store(1);
  render(8);
  EXPECT_EQ(state->voices[0].kind, VoiceKind::sandworm_rumble);
  EXPECT_EQ(state->voices[0].length, 0.48f);
  EXPECT_FLOAT_EQ(state->cooldown[12], 0.65f);
}

TEST_F(RenderFrameTest, RingBurstDrawsLengthRateAndReverb) {
  // The copy predicts the draws in their order: length, rate, reverb level. The decay reuses the
  // first draw, so a longer burst also rings longer: 0.5 would give a length of 2.06 s and a decay
  // of 4.1 s. The last check shows that exactly three numbers were used.
  NoiseSource probe = state->voice_noise;
  const f32 u1 = probe.uniform();
  const f32 u2 = probe.uniform();
  const f32 u3 = probe.uniform();
  EXPECT_TRUE(start_voice_for_event(*state, {VoiceKind::ring_burst_alt, false, 0, 0, 0}));
  const Voice& v = state->voices[0];
  EXPECT_EQ(v.length, 1.92f + 0.28f * u1);
  EXPECT_EQ(v.rate_factor, 0.9f + 0.18f * u2);
  EXPECT_EQ(v.output_gain, 1.0f);
  EXPECT_EQ(state->rumble_decay, 3.2f + 1.8f * u1);
  EXPECT_EQ(state->rumble_level, 0.115f + 0.04f * u3);
  EXPECT_EQ(state->voice_noise.x, probe.x);
}

TEST_F(RenderFrameTest, EmptyCallbackDoesNothing) {
  state->cooldown[3] = 0.2f;
  push_voice(VoiceKind::chitin_click);
  f32 dummy = 5.0f;
  // No samples and no channels both mean zero frames. The callback must return before it touches
  // the timers or the ring, so the waiting event is kept for a later one.
  render_audio(*state, &dummy, 0, 2);
  render_audio(*state, &dummy, 1, 0);
  EXPECT_EQ(state->cooldown[3], 0.2f);
  EXPECT_EQ(state->ring_cursor, 0u);
  EXPECT_EQ(dummy, 5.0f);
}

TEST(SpatializeSource, Table) {
  const Vec3f l{0, 0, 0};
  const Vec3f r{1, 0, 0};
  struct Case {
    const char* name;
    Vec3f e;
    f32 near, far;
    Spatial want;
  };
  // Distance weight, 1 at the listener and one half at the near distance. At 10 with a near of 5
  // it is 1 / (1 + 2^1.35), about 0.28.
  const f32 w_right = 1.0f / (1.0f + std::pow(10.0f / 5.0f, 1.35f));
  // The gains are the weight times the cosine and sine of the pan, so the power stays the same
  // from side to side. A source fully to the right stops at 0.95 of the quarter turn, 85.5
  // degrees, which leaves the left ear about 0.08 of the weight. A far of 0, a distance of exactly
  // far and a NaN all give silence.
  const Case cases[] = {
      {"far 0", {1, 0, 0}, 5, 0, {0, 0, 0}},
      {"at listener", {0, 0, 0}, 5, 30, {0.70710677f, 0.70710677f, 1.0f}},
      {"at far", {30, 0, 0}, 5, 30, {0, 0, 0}},
      {"overhead", {0, 3, 0}, 3, 30, {0.70710677f * 0.5f, 0.70710677f * 0.5f, 1.0f - 0.88f * std::pow(0.1f, 0.85f)}},
      {"right", {10, 0, 0}, 5, 100,
       {std::cos(0.95f * 3.1415927f / 2.0f) * w_right, std::sin(0.95f * 3.1415927f / 2.0f) * w_right,
        1.0f - 0.88f * std::pow(0.1f, 0.85f)}},
      {"nan", {std::numeric_limits<f32>::quiet_NaN(), 0, 0}, 5, 30, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Spatial s = spatialize_source(l, r, c.e, c.near, c.far);
    EXPECT_NEAR(s.gain_left, c.want.gain_left, 1e-6f);
    EXPECT_NEAR(s.gain_right, c.want.gain_right, 1e-6f);
    EXPECT_NEAR(s.brightness, c.want.brightness, 1e-6f);
  }
}

TEST(SpatializeSource, FadeStartsAfterSeventyTwoPercent) {
  // 21.6 is 72 percent of 30, where the fade has not begun, so the power is still the plain weight
  // squared. Adding the squares of both gains takes the pan out of the comparison.
  const Spatial at = spatialize_source({0, 0, 0}, {1, 0, 0}, {0, 0, 21.6f}, 100.0f, 30.0f);
  const f32 w = 1.0f / (1.0f + std::pow(21.6f / 100.0f, 1.35f));
  EXPECT_NEAR(at.gain_left * at.gain_left + at.gain_right * at.gain_right, w * w, 1e-6f);
  const Spatial later = spatialize_source({0, 0, 0}, {1, 0, 0}, {0, 0, 27.0f}, 100.0f, 30.0f);
  const f32 w2 = 1.0f / (1.0f + std::pow(27.0f / 100.0f, 1.35f));
  EXPECT_LT(later.gain_left * later.gain_left + later.gain_right * later.gain_right, 0.5f * w2 * w2);
  // A zero right vector falls back to +x.
  const Spatial zero = spatialize_source({0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 5, 100);
  EXPECT_GT(zero.gain_right, zero.gain_left);
}

// [SECTION] Voice loop

TEST(Primitives, WaveformsAndPhases) {
  EXPECT_EQ(tri(0.0f), -1.0f);
  EXPECT_EQ(tri(0.25f), 0.0f);
  EXPECT_EQ(tri(0.5f), 1.0f);
  EXPECT_EQ(saw(0.0f), -1.0f);
  f32 p = 0.5f;
  // 0.5 + 1.2 = 1.7 wraps to 0.7. The step below that ends under zero is not wrapped but set to 0,
  // as is the infinite one.
  advance_phase(p, 1.2f, 1.0f);
  EXPECT_FLOAT_EQ(p, 0.7f);
  advance_phase(p, -5.0f, 1.0f);
  EXPECT_EQ(p, 0.0f);
  advance_phase(p, std::numeric_limits<f32>::infinity(), 1.0f);
  EXPECT_EQ(p, 0.0f);
}

TEST(Primitives, FlushKeepsOnlyFiniteValuesFrom1eMinus20Up) {
  constexpr f32 inf = std::numeric_limits<f32>::infinity();
  const f32 below = std::nextafter(1e-20f, 0.0f);
  const struct {
    f32 in;
    f32 out;
  } cases[] = {
      {1e-20f, 1e-20f},   {-1e-20f, -1e-20f}, {below, 0.0f},   {-below, 0.0f},
      {1e-30f, 0.0f},     {1e-45f, 0.0f},     {-0.0f, 0.0f},   {0.5f, 0.5f},
      {-2.0f, -2.0f},     {std::numeric_limits<f32>::max(), std::numeric_limits<f32>::max()},
      {-std::numeric_limits<f32>::max(), -std::numeric_limits<f32>::max()},
      {inf, 0.0f},        {-inf, 0.0f},       {std::numeric_limits<f32>::quiet_NaN(), 0.0f},
  };
  for (const auto& c : cases) {
    // Compared as bits because -0 equals 0 as a float, and flush has to turn it into +0.
    EXPECT_EQ(std::bit_cast<u32>(flush(c.in)), std::bit_cast<u32>(c.out)) << c.in;
  }
}

TEST(Primitives, SvfFlushesNonFiniteState) {
  SvfState s;
  // An infinite input would otherwise stay in the filter's feedback; with the state set to 0 the
  // next ordinary sample comes through.
  svf_step(s, std::numeric_limits<f32>::infinity(), 1000.0f, 1.0f, 48000.0f);
  EXPECT_EQ(s.ic1, 0.0f);
  EXPECT_EQ(s.ic2, 0.0f);
  const SvfOut o = svf_step(s, 1.0f, 1000.0f, 0.707f, 48000.0f);
  EXPECT_TRUE(std::isfinite(o.low));
  EXPECT_GT(o.low, 0.0f);
}

TEST_F(RenderFrameTest, VoiceSoundsWhileTPlusDtIsBelowItsLength) {
  state->snap = take_scene_snapshot(*block);
  EXPECT_TRUE(start_voice_for_event(*state, {VoiceKind::chitin_click, false, 0, 0, 0}));
  const u64 seed = state->voice_noise.x;
  int frames = 0;
  StereoBus dry, send;
  while (state->voices[0].active) {
    voice_step(*state, dry, send);
    if (state->voices[0].active) ++frames;
  }
  // Frames with (k + 1) dt < 0.045 at 48 kHz: k = 0 .. 2158.
  int expected = 0;
  // The time is summed step by step because rounding adds up that way in a running clock; a plain
  // division could be off by one frame.
  for (f32 t = 0.0f; t + state->dt < 0.045f; t += state->dt) ++expected;
  EXPECT_EQ(frames, expected);
  NoiseSource probe{seed};
  for (int i = 0; i < frames; ++i) probe.white();
  EXPECT_EQ(state->voice_noise.x, probe.x);  // the ending frame drew nothing
}

TEST_F(RenderFrameTest, GateFreezesVoices) {
  block->effects_volume = 0.0f;
  push_voice(VoiceKind::reward_bell);
  render(480);
  EXPECT_TRUE(state->voices[0].active);
  EXPECT_EQ(state->voices[0].elapsed, 0.0f);
  block->effects_volume = 1.0f;
  // A voice started behind the closed gate waits at its beginning. When the gate opens it plays
  // from there, and 480 frames make 0.01 s.
  render(480);
  EXPECT_NEAR(state->voices[0].elapsed, 0.01f, 1e-6f);
}

TEST_F(RenderFrameTest, VoicesDrawNoiseInSlotOrder) {
  state->snap = take_scene_snapshot(*block);
  state->snap.effects_volume = 1.0f;
  state->voices[3] = Voice{.length = 1.0f, .kind = VoiceKind::reward_bell, .active = true};
  state->voices[5] = Voice{.length = 1.0f, .kind = VoiceKind::reward_bell, .active = true};
  NoiseSource probe = state->voice_noise;
  StereoBus dry, send;
  voice_step(*state, dry, send);
  probe.white();
  probe.white();
  EXPECT_EQ(state->voice_noise.x, probe.x);
}

TEST_F(RenderFrameTest, HandOffToTheBuses) {
  state->smooth.in_world = 1.0f;
  const f32 s = 0.5f;
  struct Case {
    const char* name;
    VoiceKind kind;
    bool positional;
    SpatialTriple triple;
    StereoBus dry, send;
  };
  // The ring bursts go to the reverb send, the sparkle to the dry bus. A placed burst splits by
  // its share of the gains: 0.3 of 0.4 is 0.75, and 0.35 + 0.65 * 0.75 = 0.8375, against 0.5125 on
  // the other side. With both gains 0 there is no share to work out, so it gets the unplaced 0.68.
  const Case cases[] = {
      {"dry unplaced", VoiceKind::item_sparkle, false, {}, {0.70710677f * s, 0.70710677f * s}, {}},
      {"rumble silent gains", VoiceKind::ring_burst, true, {0, 0, 200}, {}, {0.68f * s, 0.68f * s}},
      {"rumble unplaced", VoiceKind::ring_burst, false, {0.3f, 0.1f, 200}, {}, {0.68f * s, 0.68f * s}},
      {"rumble placed", VoiceKind::ring_burst_alt, true, {0.3f, 0.1f, 200}, {}, {0.8375f * s, 0.5125f * s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Voice v{.kind = c.kind, .active = true, .positional = c.positional};
    StereoBus dry, send;
    voice_hand_off(*state, v, c.triple, s, dry, send);
    EXPECT_FLOAT_EQ(dry.left, c.dry.left);
    EXPECT_FLOAT_EQ(dry.right, c.dry.right);
    EXPECT_FLOAT_EQ(send.left, c.send.left);
    EXPECT_FLOAT_EQ(send.right, c.send.right);
  }
}

TEST_F(RenderFrameTest, PositionalHandOffCutoffLimits) {
  struct Case {
    f32 cutoff;
    f32 used;
  };
  const Case cases[] = {{10.0f, 30.0f}, {40000.0f, 0.45f * 48000.0f}, {18000.0f, 18000.0f}};
  for (const auto& c : cases) {
    Voice v{.kind = VoiceKind::water_splash, .active = true, .positional = true};
    StereoBus dry, send;
    voice_hand_off(*state, v, {1.0f, 1.0f, c.cutoff}, 1.0f, dry, send);
    // Coefficient of a one-pole low-pass. The voice starts with an empty filter, so one sample of
    // 1 comes out as the coefficient itself and reveals which cutoff was used: 10 Hz is raised to
    // 30, and 40000 is lowered to 21600.
    const f32 a = 1.0f - std::exp(-6.2831855f * c.used / 48000.0f);
    EXPECT_FLOAT_EQ(dry.left, a);
  }
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// The callback renders in blocks: layers frame by frame up to the own
// skiff, the skiff sources over runs of frames, then each voice over the
// block, then the master stage. It must give the same bits as the steps
// taken one frame at a time, across block edges, voices that end mid-block,
// a mute that closes the voice and layer gates, and mono output, in scenes
// with passing skiffs of both engines (whoosh noise drawn between the own
// skiff's and the sandworm's), off the sea coast with the own engine's
// noise, ring bursts through the rumble reverb, and under water.
struct BlockScene {
  const char* name;
  void (*setup)(AudioSceneBlock&);
  VoiceKind first_kind = VoiceKind{};  // the voices start from this kind on
  // Null leaves the scene as its setup made it. The function runs on both engines' blocks with the
  // same pass number, so its result may depend on nothing else that differs between them.
  void (*move)(AudioSceneBlock&, int pass) = nullptr;  // before each pass's callback
};

void lone_skiff(AudioSceneBlock& b) {
  store_audio_flag(b.scene_active, true);
  store_audio_flag(b.piloting, true);
  store_audio_f32(b.skiff_throttle, 0.7f);
  store_audio_vec3(b.listener_vel, 12.0f, 0.0f, 0.0f);
  b.source_count = 1;
  store_audio_vec3(b.source_pos[0], 6.0f, 0.0f, -10.0f);
}

// The base for several scenes, which call it first and then overwrite what differs. The sources
// stand about 6, 8 and 11 units from the listener, and the middle one has the other engine
// variant.
void passing_skiffs(AudioSceneBlock& b, bool own_variant) {
  store_audio_flag(b.scene_active, true);
  store_audio_flag(b.piloting, true);
  store_audio_flag(b.own_skiff_variant, own_variant);
  store_audio_f32(b.skiff_throttle, 0.9f);
  store_audio_f32(b.wading, 1.0f);
  store_audio_f32(b.skiff_height, 0.3f);
  store_audio_vec3(b.listener_pos, -98.0f, -8.0f, 150.0f);
  store_audio_vec3(b.listener_vel, 15.0f, 0.0f, 0.0f);
  store_audio_flag(b.sandworm_present, true);
  store_audio_flag(b.sandworm_active, true);
  b.sandworm_pos[0] = -90.0f;
  b.sandworm_pos[2] = 160.0f;
  b.source_count = 3;
  for (usize i = 0; i < 3; ++i) {
    store_audio_vec3(b.source_pos[i], -98.0f + 4.0f * static_cast<f32>(i), -8.0f, 156.0f + static_cast<f32>(i));
    store_audio_vec3(b.source_vel[i], 20.0f, 0.0f, 0.0f);
    store_audio_flag(b.source_variant[i], i % 2 == 1);
  }
}

const BlockScene block_scenes[] = {
    {"a lone skiff", lone_skiff},
    {"passing skiffs and the sandworm, own engine 0", [](AudioSceneBlock& b) { passing_skiffs(b, false); }},
    {"passing skiffs and the sandworm, own engine 1", [](AudioSceneBlock& b) { passing_skiffs(b, true); }},
    {"off the sea coast, own engine 0 at speed",
     [](AudioSceneBlock& b) {
       passing_skiffs(b, false);
       // These stores must follow the call, which sets the same fields. The sources stay near x =
       // -98, hundreds of units from the new listener, so this scene turns on the sea and the own
       // engine.
       store_audio_flag(b.sandworm_present, false);
       store_audio_vec3(b.listener_pos, 400.0f, 1.5f, coast_line_z(400.0f) - 20.0f);
       store_audio_vec3(b.listener_vel, 21.0f, 0.0f, 0.0f);
     }},
    {"off the sea coast, own engine 1 at speed",
     [](AudioSceneBlock& b) {
       passing_skiffs(b, true);
       store_audio_flag(b.sandworm_present, false);
       store_audio_vec3(b.listener_pos, 400.0f, 1.5f, coast_line_z(400.0f) - 20.0f);
       store_audio_vec3(b.listener_vel, 21.0f, 0.0f, 0.0f);
     }},
    {"ring bursts through the rumble reverb", lone_skiff, VoiceKind::ring_burst},
    {"under water among passing skiffs",
     [](AudioSceneBlock& b) {
       passing_skiffs(b, false);
       store_audio_f32(b.water_depth, 1.5f);
     }},
    // The own engine 1's landing thump and the hall's wind filter, both
    // rendered inside the block's runs.
    {"a hard landing in the hall, own engine 1",
     [](AudioSceneBlock& b) {
       // Pass 3 falls at 5 and pass 4 is level again, so the fall ends in the callback of a single
       // frame, and the 3000 frames of pass 5 follow it.
       passing_skiffs(b, true);
       store_audio_flag(b.in_hall, true);
       store_audio_vec3(b.listener_pos, 50.0f, 2.0f, 150.0f);
     },
     VoiceKind{},
     [](AudioSceneBlock& b, int pass) { store_audio_vec3(b.listener_vel, 15.0f, pass == 3 ? -5.0f : 0.0f, 0.0f); }},
};

TEST(RenderBlocks, SameBitsAsFrameByFrameSteps) {
  struct Engine {
    std::shared_ptr<AudioSceneBlock> block = make_audio_scene_block({});
    std::unique_ptr<EngineState> state;
    u8 next_kind = 0;
    explicit Engine(const BlockScene& scene) : next_kind(static_cast<u8>(scene.first_kind)) {
      scene.setup(*block);
      state = EngineState::create(48000, block, game_audio_world_rules());
    }
    // Fills every idle slot with the next kinds in turn.
    void feed() {
      EngineState& s = *state;
      s.snap = take_scene_snapshot(*block);
      for (usize i = 0; i < voice_pool_size; ++i) {
        if (s.voices[i].active) continue;
        const auto k = static_cast<VoiceKind>(next_kind);
        next_kind = static_cast<u8>((next_kind + 1) % voice_kind_count);
        // Cleared so that a kind coming round again is not refused. Slots 0, 3 and 6 start
        // unplaced, the others a few units to the side of the listener.
        s.cooldown[static_cast<u8>(k)] = 0.0f;
        const Vec3f l = s.snap.listener_pos;
        start_voice_for_event(s, {k, i % 3 != 0, l.x + 2.0f + static_cast<f32>(i), l.y, l.z + 1.0f});
      }
    }
  };
  // render_audio's steps, one frame at a time.
  const auto by_frames = [](EngineState& s, f32* out, usize frames, u16 channels) {
    const f32 seconds = static_cast<f32>(frames) * s.dt;
    s.snap = take_scene_snapshot(*s.block);
    // The order matters: timers fall before the drain, so a cooldown set by an event keeps its
    // full length, and the gains are worked out after the drain so that new voices have them.
    for (f32& c : s.cooldown) c = std::max(0.0f, c - seconds);
    while (auto e = drain_one_event(*s.block, s.ring_cursor)) start_voice_for_event(s, *e);
    scene_update(s, seconds);
    spatialize_voices(s);
    ++s.frame_index;
    for (usize f = 0; f < frames; ++f) {
      ++s.frame_index;
      const StereoBus layer = layer_step(s);
      StereoBus dry;
      StereoBus send;
      const bool ran = voice_step(s, dry, send);
      master_frame(s, ran, dry, send, layer, out + f * channels, channels);
    }
  };
  for (const BlockScene& scene : block_scenes) {
    SCOPED_TRACE(scene.name);
    Engine blocks(scene);
    Engine frames(scene);
    // Thirty passes go through the six sizes five times, so block edges fall at shifting points of
    // the voices. Pass 7 is mono with 1024 frames; passes 12 and 13, of 700 and 1024 frames, are
    // muted.
    const usize sizes[] = {700, 1024, 255, 257, 1, 3000};
    usize round = 0;
    for (int pass = 0; pass < 30; ++pass) {
      const usize n = sizes[round++ % std::size(sizes)];
      const u16 channels = pass == 7 ? 1 : 2;
      const bool muted = pass >= 12 && pass < 14;
      store_audio_flag(blocks.block->muted, muted);
      store_audio_flag(frames.block->muted, muted);
      if (scene.move != nullptr) {
        scene.move(*blocks.block, pass);
        scene.move(*frames.block, pass);
      }
      blocks.feed();
      frames.feed();
      std::vector<f32> a(n * channels);
      std::vector<f32> b(n * channels);
      render_audio(*blocks.state, a.data(), a.size(), channels);
      by_frames(*frames.state, b.data(), n, channels);
      for (usize i = 0; i < a.size(); ++i) {
        // Comparing bits makes -0 and 0 count as different. The first mismatch ends the test,
        // since engines that have drifted apart would only add more of them.
        ASSERT_EQ(std::bit_cast<u32>(a[i]), std::bit_cast<u32>(b[i])) << "pass " << pass << ", sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace talvo
