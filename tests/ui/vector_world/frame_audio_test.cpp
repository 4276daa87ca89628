/*
 * Builds WorldFrameOutput values by hand, feeds them through feed_world_audio and reads the
 * results back from the engine's AudioSceneBlock. The block holds atomics, so get loads them
 * before a comparison, while cues leave through a separate event queue that drain empties. The
 * cases start from a new silent_engine, since the block keeps values from one feed to the next.
 * One test runs the longer path, from a world through finish_world_frame and the feed to
 * render_audio and the level of a sound layer.
 */
#include "ui/vector_world/frame_audio.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <limits>

#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "client/world/click_targeting.hpp"
#include "client/world/world_fixture.hpp"
#include "ui/audio/engine_state.hpp"

namespace talvo {
namespace {

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();

// Atomics cannot be copied, so the value is loaded here and the expectations compare plain floats.
f32 get(const std::atomic<f32>& v) { return v.load(); }

// The engine gets a block made from empty input, so a field that a feed leaves alone still holds
// its starting value. Several tests read such fields to prove that nothing was written.
AudioEngine silent_engine() {
  AudioEngine engine;
  engine.block = make_audio_scene_block({});
  return engine;
}

// Reading starts at cursor 0, the beginning of the block's queue, and stops at the first empty
// result. The events come back in queue order.
std::vector<DrainedEvent> drain(AudioEngine& engine) {
  std::vector<DrainedEvent> out;
  u64 cursor = 0;
  while (auto e = drain_one_event(*engine.block, cursor)) out.push_back(*e);
  return out;
}

TEST(FrameAudio, ValuesAreMadeSafeOnTheWayIn) {
  AudioEngine engine = silent_engine();
  WorldFrameOutput out;
  // Components are checked one by one: the NaN and the infinity become 0 while the 2 between them
  // survives.
  out.listener_position = {kNaN, 2.0f, kInf};
  out.listener_right = {0.0f, 0.0f, -1.0f};
  // The first three numbers are the listener's velocity and the fourth becomes skiff_height, so
  // the NaN in the second place must not disturb the 0.9.
  out.body_motion = {1.5f, kNaN, -2.0f, 0.9f};
  out.skiff_audio_factors = {1.7f, kNaN};
  out.listener_depth = -0.4f;
  // The fourth number is the ring size and passes through as 30, although the NaN before it is
  // stored as 0.
  out.sandworm_rumble = {10.0f, 1.0f, kNaN, 30.0f};
  out.in_hall = true;
  out.aboard = true;
  out.aboard_tandem = true;
  out.sandworm_present = true;
  out.sandworm_phase = 1;
  feed_world_audio(engine, out, true);
  const AudioSceneBlock& b = *engine.block;
  EXPECT_EQ(get(b.listener_pos[0]), 0.0f);
  EXPECT_EQ(get(b.listener_pos[1]), 2.0f);
  EXPECT_EQ(get(b.listener_pos[2]), 0.0f);
  EXPECT_EQ(get(b.listener_right[2]), -1.0f);
  EXPECT_EQ(get(b.listener_vel[0]), 1.5f);
  EXPECT_EQ(get(b.listener_vel[1]), 0.0f);
  EXPECT_EQ(get(b.skiff_height), 0.9f);
  EXPECT_EQ(get(b.skiff_throttle), 1.0f);
  EXPECT_EQ(get(b.wading), 0.0f);
  EXPECT_EQ(get(b.water_depth), 0.0f);
  EXPECT_EQ(get(b.sandworm_pos[2]), 0.0f);
  EXPECT_EQ(get(b.sandworm_pos[3]), 30.0f);
  EXPECT_EQ(b.in_hall.load(), 1);
  EXPECT_EQ(b.piloting.load(), 1);
  EXPECT_EQ(b.own_skiff_variant.load(), 1);
  EXPECT_EQ(b.sandworm_present.load(), 1);
  EXPECT_EQ(b.sandworm_active.load(), 1);
}

// The offline worm, surfaced beside the operator, reaches the sandworm layer
// with its ring: the layer's level counts a worm of that size, not of size 0.
TEST(FrameAudio, TheSurfacedOfflineWormIsHeardAtTheSizeOfItsRing) {
  // World time is held at 0 for the whole test, so nothing that depends on the clock can move the
  // expected level.
  const ScopedWorldTime pinned(0.0);
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = 150.0f;
  w.avatar_z = -150.0f;
  w.worm_x = 153.0f;
  w.worm_z = -150.0f;
  w.worm_phase = WormPhase::Surfaced;
  w.worm_danger_radius = 0.0f;  // as the sandbox leaves a worm out of the sand
  WorldFrameOutput out;
  out.camera = CameraView{};
  WorldPointerState pointer;
  finish_world_frame(out, w, pointer, WorldFrameInput{}, ClickMaterial{});

  AudioEngine engine = silent_engine();
  feed_world_audio(engine, out, true);
  const AudioSceneBlock& b = *engine.block;
  EXPECT_EQ(b.sandworm_present.load(), 1);
  EXPECT_EQ(b.sandworm_active.load(), 1);
  // The ring is 3.6 although worm_danger_radius is 0, so the size fed to the audio cannot be that
  // radius as it stands.
  EXPECT_EQ(get(b.sandworm_pos[3]), 3.6f);

  // The flag is set by hand before rendering, on the same block that the engine state is created
  // from.
  store_audio_flag(engine.block->scene_active, true);
  auto state = EngineState::create(48000, engine.block);
  // Sixteen frames of two interleaved channels, 32 floats in all.
  std::vector<f32> sound(2 * 16);
  render_audio(*state, sound.data(), sound.size(), 2);
  // The distance runs from the listener position in the block, not from the avatar, and leaves
  // height out.
  const f32 d = std::hypot(get(b.listener_pos[0]) - w.worm_x, get(b.listener_pos[2]) - w.worm_z);
  // Nearness is 1 at 6 units or closer and 0 from 45 outwards, because (45 - 6) / 39 = 1. At full
  // nearness the level below is about 0.687 x 1.95 x 1.3 = 1.74; a worm of size 0 would give about
  // 1.14.
  const f32 q = std::clamp((45.0f - d) / 39.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(state->layers.worm_level, (0.45f + 3.6f / 15.2f) * (1.0f + 0.95f * q * q) * 1.3f);
}

TEST(FrameAudio, OnlyTheCountedSourcesAreCopied) {
  AudioEngine engine = silent_engine();
  WorldFrameOutput out;
  out.source_count = 2;
  out.sources[0] = {1, 2, 3, 4, 5, 6};
  // Places 0 to 2 are the position and 3 to 5 the velocity, so this NaN is a velocity and the
  // position still arrives.
  out.sources[1] = {7, 8, 9, kNaN, 0, 0};
  out.sources[2] = {99, 99, 99, 99, 99, 99};
  // The third flag is true on purpose: with a count of 2 its variant must stay 0.
  out.source_tandem = {false, true, true};
  feed_world_audio(engine, out, true);
  const AudioSceneBlock& b = *engine.block;
  EXPECT_EQ(b.source_count.load(), 2u);
  EXPECT_EQ(get(b.source_pos[0][2]), 3.0f);
  EXPECT_EQ(get(b.source_vel[0][0]), 4.0f);
  EXPECT_EQ(get(b.source_pos[1][0]), 7.0f);
  EXPECT_EQ(get(b.source_vel[1][0]), 0.0f);
  EXPECT_EQ(b.source_variant[0].load(), 0);
  EXPECT_EQ(b.source_variant[1].load(), 1);
  EXPECT_EQ(get(b.source_pos[2][0]), 0.0f);  // beyond the count: untouched
  EXPECT_EQ(b.source_variant[2].load(), 0);
}

struct LevelCase {
  const char* name;
  std::array<f32, 3> in;    // the two skiff factors, the listener depth
  std::array<f32, 3> want;  // throttle and wading 0..1, depth at least 0
};

// The check for finite values comes before the clamp. Clamping alone would turn +infinity into 1,
// but the wanted throttle is 0.
TEST(FrameAudio, LevelsAreClampedAndNonFiniteIsZero) {
  const std::vector<LevelCase> cases = {
      {"in range", {0.25f, 0.75f, 12.0f}, {0.25f, 0.75f, 12.0f}},
      {"+infinity is 0, 1.7 is 1, -2 is 0", {kInf, 1.7f, -2.0f}, {0.0f, 1.0f, 0.0f}},
      {"NaN is 0", {kNaN, kNaN, kNaN}, {0.0f, 0.0f, 0.0f}},
      {"-infinity is 0, the depth has no top", {-kInf, -0.5f, 9000.0f}, {0.0f, 0.0f, 9000.0f}},
  };
  for (const LevelCase& c : cases) {
    AudioEngine engine = silent_engine();
    WorldFrameOutput out;
    out.skiff_audio_factors = {c.in[0], c.in[1]};
    out.listener_depth = c.in[2];
    feed_world_audio(engine, out, true);
    const AudioSceneBlock& b = *engine.block;
    EXPECT_EQ(get(b.skiff_throttle), c.want[0]) << c.name;
    EXPECT_EQ(get(b.wading), c.want[1]) << c.name;
    EXPECT_EQ(get(b.water_depth), c.want[2]) << c.name;
  }
}

// The stored count is the smaller of count and 3, so 5 is stored as 3.
struct CountCase {
  u64 count;
  u32 stored;
  std::size_t written;  // sources 0..written-1 take this frame's values
};

TEST(FrameAudio, AtMostThreeSourcesAndTheRestKeepTheirValues) {
  for (const CountCase c : {CountCase{5, 3, 3}, CountCase{3, 3, 3}, CountCase{1, 1, 1}, CountCase{0, 0, 0}}) {
    AudioEngine engine = silent_engine();
    WorldFrameOutput earlier;
    earlier.source_count = 3;
    earlier.sources = {{{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}}};
    // The first feed fills the three sources with 1 and the second offers 7. With a count of 1,
    // source 0 then reads 7 while sources 1 and 2 still read 1.
    feed_world_audio(engine, earlier, true);
    WorldFrameOutput out;
    out.source_count = c.count;
    out.sources = {{{7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7}}};
    feed_world_audio(engine, out, true);
    const AudioSceneBlock& b = *engine.block;
    EXPECT_EQ(b.source_count.load(), c.stored) << c.count;
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(get(b.source_pos[i][0]), i < c.written ? 7.0f : 1.0f) << c.count << " source " << i;
  }
}

TEST(FrameAudio, CuesPlayOnlyWhenWorldSoundsDo) {
  for (const bool play : {true, false}) {
    SCOPED_TRACE(play ? "playing" : "silent");
    AudioEngine engine = silent_engine();
    WorldFrameOutput out;
    out.effects = {WorldEffect{17, false, std::nullopt, 0.6f}, WorldEffect{250, false, std::nullopt},
                   WorldEffect{4, false, WorldPoint{1.0f, 2.0f, 3.0f}}};
    feed_world_audio(engine, out, play);
    // The list is emptied even when silent, so cues from a muted frame cannot sound later.
    EXPECT_TRUE(out.effects.empty());  // handed out once either way
    const auto events = drain(engine);
    if (!play) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    // The unknown kind is skipped; the placed strike keeps its position.
    ASSERT_EQ(events.size(), 2u);
    // The first cue carries no point and plays without a place; the last one has a point, whose z
    // of 3 must reach the event.
    EXPECT_FALSE(events[0].positional);
    EXPECT_TRUE(events[1].positional);
    EXPECT_EQ(events[1].z, 3.0f);
  }
}

}  // namespace
}  // namespace talvo
