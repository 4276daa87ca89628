// Rendering cost of the audio engine: one second at 48 kHz stereo per
// iteration, in 1024-frame callbacks. The counter "rtf" is the real-time
// factor (CPU seconds per second of audio); 0.05 is 5 % of one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "ui/audio/engine_state.hpp"

namespace {

using namespace talvo;

constexpr u32 rate = 48000;
constexpr usize frames_per_callback = 1024;

// Keeps all eight voices sounding: any slot that ended restarts.
void keep_voices_busy(EngineState& s) {
  static constexpr VoiceKind kinds[] = {VoiceKind::reward_bell,   VoiceKind::cast_begin_other, VoiceKind::ring_burst,
                                        VoiceKind::quest_fanfare, VoiceKind::serpent_hiss,     VoiceKind::heal_chime_other,
                                        VoiceKind::water_splash,  VoiceKind::lunge_growl};
  for (usize i = 0; i < voice_pool_size; ++i) {
    if (s.voices[i].active) continue;
    s.cooldown[static_cast<u8>(kinds[i])] = 0.0f;
    const Vec3f l = s.snap.listener_pos;
    start_voice_for_event(s, {kinds[i], true, l.x + 3.0f + static_cast<f32>(i), l.y, l.z + 2.0f});
  }
}

void render_second(benchmark::State& st, EngineState& s) {
  std::vector<f32> out(frames_per_callback * 2);
  for (auto _ : st) {
    for (usize done = 0; done < rate; done += frames_per_callback) {
      keep_voices_busy(s);
      render_audio(s, out.data(), out.size(), 2);
    }
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["rtf"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RenderEightVoices(benchmark::State& st) {
  auto block = make_audio_scene_block({});
  store_audio_flag(block->scene_active, true);
  auto s = EngineState::create(rate, block);
  render_second(st, *s);
}
BENCHMARK(BM_RenderEightVoices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
