// Rendering cost of the audio engine: one second at 48 kHz stereo per
// iteration, in 1024-frame callbacks. The counter "rtf" is the real-time
// factor (CPU seconds per second of audio); 0.05 is 5 % of one core. The
// goal for the full scene is 0.03. Memory is warm: the engine is built
// once and renders into one reused buffer, as the audio thread does.
// BM_RenderFullScene/<scene> (own skiff variant 0, variant 1, the sea
// scene) renders the same scene with every curve
// evaluated per sample by the math library (the yardstick the tests hold
// the engine to) in turn with each timed second, as the anchor of the run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_report.hpp"
#include "ui/audio/engine_state.hpp"

namespace {

using namespace talvo;

constexpr u32 rate = 48000;
constexpr usize frames_per_callback = 1024;

// Keeps all eight voices sounding: a slot that ended restarts with the
// next kind in turn, through all 28 kinds.
void keep_voices_cycling(EngineState& s, u8& next_kind) {
  for (usize i = 0; i < voice_pool_size; ++i) {
    if (s.voices[i].active) continue;
    const auto kind = static_cast<VoiceKind>(next_kind);
    next_kind = static_cast<u8>((next_kind + 1) % voice_kind_count);
    s.cooldown[static_cast<u8>(kind)] = 0.0f;
    const Vec3f l = s.snap.listener_pos;
    start_voice_for_event(s, {kind, true, l.x + 3.0f + static_cast<f32>(i), l.y, l.z + 2.0f});
  }
}

// Keeps the eight costliest voices sounding: any slot that ended restarts.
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

void BM_RenderEightVoicesAllKinds(benchmark::State& st) {
  auto block = make_audio_scene_block({});
  store_audio_flag(block->scene_active, true);
  auto s = EngineState::create(rate, block);
  std::vector<f32> out(frames_per_callback * 2);
  u8 next_kind = 0;
  for (auto _ : st) {
    for (usize done = 0; done < rate; done += frames_per_callback) {
      keep_voices_cycling(*s, next_kind);
      render_audio(*s, out.data(), out.size(), 2);
    }
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["rtf"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderEightVoicesAllKinds)->Unit(benchmark::kMillisecond);

// A full scene: wind, cave drone, sandworm, the own skiff (variant 0 or 1,
// spray or hull hiss), three passing skiffs with whoosh, eight voices. The
// sea scene (2) is variant 0 off the north sea coast: wind, sea and surf in
// place of the cave drone and the sandworm.
std::unique_ptr<EngineState> full_scene(int scene, SynthesisCurves curves) {
  const bool variant = scene == 1;
  const bool sea = scene == 2;
  auto block = make_audio_scene_block({});
  store_audio_flag(block->scene_active, true);
  const Vec3f at = sea ? Vec3f{400.0f, 1.5f, coast_line_z(400.0f) - 20.0f} : Vec3f{-98.0f, -8.0f, 150.0f};
  store_audio_vec3(block->listener_pos, at.x, at.y, at.z);
  store_audio_vec3(block->listener_vel, 15.0f, 0.0f, 0.0f);
  store_audio_flag(block->piloting, true);
  store_audio_flag(block->own_skiff_variant, variant);
  store_audio_f32(block->skiff_throttle, 0.9f);
  store_audio_f32(block->wading, 1.0f);
  store_audio_f32(block->skiff_height, 0.3f);
  store_audio_flag(block->sandworm_present, !sea);
  store_audio_flag(block->sandworm_active, !sea);
  block->sandworm_pos[0] = -90.0f;
  block->sandworm_pos[2] = 160.0f;
  block->source_count = 3;
  for (usize i = 0; i < 3; ++i) {
    store_audio_vec3(block->source_pos[i], at.x + 4.0f * static_cast<f32>(i), at.y, at.z + 8.0f);
    store_audio_vec3(block->source_vel[i], 20.0f, 0.0f, 0.0f);
    store_audio_flag(block->source_variant[i], i % 2 == 1);
  }
  auto s = EngineState::create(rate, block);
  s->curves = curves;
  return s;
}

f64 thread_cpu_seconds() { return bench::thread_cpu_ns() * 1e-9; }

// One second of each per iteration, in turn: the engine as it plays (timed),
// then the same scene with every curve evaluated per sample by the math
// library (the yardstick the tests hold the engine to) as the anchor.
// `rtf` and `anchor_rtf` are thread CPU seconds per second of audio;
// `ratio` is rtf / anchor_rtf over the same iterations.
void BM_RenderFullScene(benchmark::State& st) {
  auto fast = full_scene(static_cast<int>(st.range(0)), SynthesisCurves::fast);
  auto exact = full_scene(static_cast<int>(st.range(0)), SynthesisCurves::reference);
  std::vector<f32> out(frames_per_callback * 2);
  f64 cpu = 0.0;
  f64 anchor_cpu = 0.0;
  for (auto _ : st) {
    const f64 t0 = thread_cpu_seconds();
    for (usize done = 0; done < rate; done += frames_per_callback) {
      keep_voices_busy(*fast);
      render_audio(*fast, out.data(), out.size(), 2);
    }
    benchmark::DoNotOptimize(out.data());
    const f64 t1 = thread_cpu_seconds();
    for (usize done = 0; done < rate; done += frames_per_callback) {
      keep_voices_busy(*exact);
      render_audio(*exact, out.data(), out.size(), 2);
    }
    benchmark::DoNotOptimize(out.data());
    const f64 t2 = thread_cpu_seconds();
    cpu += t1 - t0;
    anchor_cpu += t2 - t1;
    st.SetIterationTime(t1 - t0);
  }
  const auto n = static_cast<f64>(st.iterations());
  st.counters["rtf"] = cpu / n;
  st.counters["anchor_rtf"] = anchor_cpu / n;
  st.counters["ratio"] = cpu / anchor_cpu;
}
BENCHMARK(BM_RenderFullScene)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
