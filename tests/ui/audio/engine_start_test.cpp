// Engine construction, the output stream start-up with its silent
// fallback, the sample-format adapters and the stream fault line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ui/audio/engine.hpp"
#include "ui/audio/test_output.hpp"

namespace talvo {
namespace {

// Takes combs and allpasses alike: the elements only need a `buffer` with a size.
std::vector<usize> lengths(const auto& lines) {
  std::vector<usize> out;
  for (const auto& l : lines) out.push_back(l.buffer.size());
  return out;
}

// A line's length is its delay in seconds times the rate, rounded to the nearest sample: 0.073 s
// gives 3219.3, hence 3219, and 0.097 s gives 4277.7, hence 4278. Truncation would fail on the
// second.
TEST(AudioEngineState, DelayLinesAt44100) {
  auto s = EngineState::create(44100, make_audio_scene_block({}));
  EXPECT_EQ(s->sr, 44100.0f);
  EXPECT_EQ(lengths(s->master.combs), (std::vector<usize>{3219, 4278, 5777, 7277, 3396, 4542, 6042, 7365}));
  EXPECT_EQ(lengths(s->master.allpasses), (std::vector<usize>{851, 313, 931, 366}));
  // The damping is a one-pole low-pass coefficient for 150 Hz, about 0.0211 at this rate.
  EXPECT_FLOAT_EQ(s->master.comb_damping, 1.0f - std::exp(-2.0f * 3.1415927f * 150.0f / 44100.0f));
  EXPECT_FLOAT_EQ(s->master.combs[0].delay, 0.073f);
  for (const auto& a : s->master.allpasses) EXPECT_EQ(a.gain, 0.62f);
}

// The buffers must be sized from the clamped rate, not the one asked for: 0.073 s at 16000 Hz is
// 1168 samples, while 8000 Hz would give 584. The time step dt has to follow the clamped rate as
// well.
TEST(AudioEngineState, RateClampedTo16000And192000) {
  auto low = EngineState::create(8000, make_audio_scene_block({}));
  EXPECT_EQ(low->sr, 16000.0f);
  EXPECT_EQ(lengths(low->master.combs), (std::vector<usize>{1168, 1552, 2096, 2640, 1232, 1648, 2192, 2672}));
  EXPECT_EQ(lengths(low->master.allpasses), (std::vector<usize>{309, 114, 338, 133}));
  auto high = EngineState::create(384000, make_audio_scene_block({}));
  EXPECT_EQ(high->sr, 192000.0f);
  EXPECT_EQ(high->dt, 1.0f / 192000.0f);
}

TEST(AudioEngineState, StartValues) {
  auto s = EngineState::create(48000, make_audio_scene_block({}));
  EXPECT_EQ(s->rumble_decay, 4.1f);
  EXPECT_EQ(s->rumble_level, 0.135f);
  EXPECT_EQ(s->ring_cursor, 0u);
  EXPECT_EQ(s->voice_noise.x, 0x1b8f60d3e29a45c3ull);
  for (const Voice& v : s->voices) {
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.length, 0.1f);
    EXPECT_EQ(v.output_gain, 0.135f);
  }
}

// Percentages become factors with a ceiling of 1.0, so 140 gives 1.0 and 70 gives 0.7. `muted` is
// the inverse of audio_enabled, and the volumes are stored even while muted.
TEST(AudioSceneBlockSettings, VolumesCappedAndMuteFollowsEnabled) {
  auto b = make_audio_scene_block({.audio_enabled = false, .master_volume_pct = 140, .ambient_skiff_volume_pct = 70,
                                   .combat_sfx_volume_pct = 0});
  EXPECT_EQ(b->master_volume.load(), 1.0f);
  EXPECT_FLOAT_EQ(b->ambient_volume.load(), 0.7f);
  EXPECT_EQ(b->effects_volume.load(), 0.0f);
  EXPECT_EQ(b->muted.load(), 1);
  EXPECT_EQ(b->listener_pos[2].load(), -13.4f);
  EXPECT_EQ(b->sandworm_pos[0].load(), 148.0f);
  EXPECT_EQ(b->skiff_height.load(), 0.6f);
}

// The line shows the device's own 8000 Hz, although EngineState::create raises such a rate to
// 16000. A channel count of 0 is reported as 1CH.
TEST(AudioEngineStart, OnlineStatusReportsTheDeviceRate) {
  TestOutputScript script;
  script.config = {.sample_rate = 8000, .channels = 0, .format = SampleFormat::f32, .format_name = "f32"};
  TestAudioHost host(script);
  auto start = create_audio_engine(host, make_audio_scene_block({}));
  EXPECT_EQ(start.status_line, "AUDIO_DSP // ZERO-ASSET 3D ENGINE ONLINE (8000 Hz, 1CH)");
  // The assertion has to stop the test on a null stream, because the next line dereferences it.
  // The static_cast relies on the host being a TestAudioHost.
  ASSERT_TRUE(start.engine.stream);
  EXPECT_TRUE(static_cast<TestOutputStream&>(*start.engine.stream).playing());
}

struct FallbackCase {
  const char* name;
  TestOutputScript script;
  const char* status;
};

TEST(AudioEngineStart, EveryFailureGivesTheSilentFallback) {
  // Each script starts from the defaults and gets one edit, so a case fails at the intended step
  // and the earlier steps succeed. The i16 and u16 cases also change the format, to show that the
  // message names the format being built.
  auto with = [](auto edit) {
    TestOutputScript s;
    edit(s);
    return s;
  };
  const FallbackCase cases[] = {
      {"no device", with([](auto& s) { s.has_device = false; }),
       "AUDIO_DSP // SILENT FALLBACK (no default output audio device)"},
      {"config", with([](auto& s) { s.config_error = "busy"; }),
       "AUDIO_DSP // SILENT FALLBACK (output config unavailable: busy)"},
      {"format", with([](auto& s) { s.config.format = SampleFormat::other, s.config.format_name = "S32LSB"; }),
       "AUDIO_DSP // SILENT FALLBACK (unsupported sample format S32LSB)"},
      {"build f32", with([](auto& s) { s.build_error = "nope"; }),
       "AUDIO_DSP // SILENT FALLBACK (build f32 stream failed: nope)"},
      {"build i16", with([](auto& s) { s.build_error = "nope", s.config.format = SampleFormat::i16; }),
       "AUDIO_DSP // SILENT FALLBACK (build i16 stream failed: nope)"},
      {"build u16", with([](auto& s) { s.build_error = "nope", s.config.format = SampleFormat::u16; }),
       "AUDIO_DSP // SILENT FALLBACK (build u16 stream failed: nope)"},
      {"play", with([](auto& s) { s.play_error = "stuck"; }),
       "AUDIO_DSP // SILENT FALLBACK (play stream failed: stuck)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestAudioHost host(c.script);
    auto block = make_audio_scene_block({});
    auto start = create_audio_engine(host, block);
    EXPECT_EQ(start.status_line, c.status);
    EXPECT_FALSE(start.engine.stream);
    EXPECT_EQ(start.engine.block, block);
    // The engine's own reference was released with the failed stream.
    EXPECT_EQ(block.use_count(), 2);
  }
}

// With no stream nothing drains the ring, so the first 32 of the 100 events fill its slots and the
// other 68 are dropped. next_event must stay at 32: a dropped event does not advance it.
TEST(AudioEngineStart, SilentFallbackRingFillsThenDrops) {
  TestOutputScript script;
  script.has_device = false;
  TestAudioHost host(script);
  auto start = create_audio_engine(host, make_audio_scene_block({}));
  for (int i = 0; i < 100; ++i) push_audio_event(start.engine, SoundEvent{.kind = SoundEventKind::ItemHandled, .position = {}});
  EXPECT_EQ(start.engine.next_event, 32u);
  int busy = 0;
  for (const auto& slot : start.engine.block->events.slots) busy += slot.busy.load();
  EXPECT_EQ(busy, 32);
}

// Muting is not a fallback: the stream still opens and runs, and its samples are exactly zero.
TEST(AudioEngineStart, MutedEngineStillPlaysSilence) {
  TestAudioHost host;
  auto start = create_audio_engine(host, make_audio_scene_block({.audio_enabled = false}));
  ASSERT_TRUE(start.engine.stream);
  auto& stream = static_cast<TestOutputStream&>(*start.engine.stream);
  for (f32 v : stream.render(2048)) EXPECT_EQ(v, 0.0f);
}

TEST(AudioAdapters, SampleConversions) {
  struct Case {
    f32 in;
    i16 s16;
    u16 u16v;
  };
  const Case cases[] = {
      {0.0f, 0, 32767},   {1.0f, 32767, 65535}, {-1.0f, -32767, 0}, {2.0f, 32767, 65535},
      {-3.0f, -32767, 0}, {0.5f, 16383, 49151}, {NAN, 0, 0},        {-0.00001f, 0, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sample_to_i16(c.in), c.s16);
    EXPECT_EQ(sample_to_u16(c.in), c.u16v);
  }
}

TEST(AudioAdapters, SixteenBitStreamsRunAtRest) {
  for (SampleFormat f : {SampleFormat::i16, SampleFormat::u16}) {
    TestOutputScript script;
    script.config.format = f;
    TestAudioHost host(script);
    auto start = create_audio_engine(host, make_audio_scene_block({}));
    ASSERT_TRUE(start.engine.stream);
    auto& stream = static_cast<TestOutputStream&>(*start.engine.stream);
    // More than the 4096-sample scratch buffer: it grows once.
    if (f == SampleFormat::i16) {
      // The buffer is prefilled with 99, so a sample that the callback leaves unwritten fails the
      // check.
      std::vector<i16> raw(6000, 99);
      stream.run_callback(raw.data(), raw.size());
      for (i16 v : raw) EXPECT_EQ(v, 0);
    } else {
      // Silence in unsigned samples is the midpoint 32767, not 0.
      std::vector<u16> raw(6000, 99);
      stream.run_callback(raw.data(), raw.size());
      for (u16 v : raw) EXPECT_EQ(v, 32767);
    }
  }
}

// The flag is shared by both calls: the first sets it and prints, the second finds it set and
// prints nothing.
TEST(AudioStreamFault, OnlyTheFirstFaultIsPrinted) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  std::atomic<bool> flag{false};
  audio_stream_error_callback(flag, "device lost", out);
  audio_stream_error_callback(flag, "again", out);
  std::rewind(out);
  char buf[256] = {};
  // The string is built from the count read, so the comparison covers the whole output and a
  // second line would fail it.
  const usize n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, n), "TALVO_AUDIO_DSP // stream fault (silenced): device lost\n");
  EXPECT_TRUE(flag.load());
}

// An id that is not the stream's returns false. The matching id returns true on both calls, though
// only the first prints: the result says whether the device matched, not whether a line was
// written.
TEST(AudioStreamFault, DeviceRemovedReachesOnlyItsStream) {
  TestAudioHost host;
  auto start = create_audio_engine(host, make_audio_scene_block({}));
  EXPECT_FALSE(notify_audio_device_removed(start.engine, 7));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(notify_audio_device_removed(start.engine, 1));
  EXPECT_TRUE(notify_audio_device_removed(start.engine, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TALVO_AUDIO_DSP // stream fault (silenced): audio device removed\n");
  // A silent fallback has no stream to compare with, so even id 1 must return false.
  AudioEngine fallback{.stream = nullptr, .block = make_audio_scene_block({}), .next_event = 0};
  EXPECT_FALSE(notify_audio_device_removed(fallback, 1));
}

}  // namespace
}  // namespace talvo
