// The engine's fast curves (polynomial sines and tangents, control-rate
// curves, the bell's recursive partials) against every formula evaluated
// per sample with the math library: whole scenes must stay within
// -90 dBFS of each other, far below hearing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ui/audio/engine_state.hpp"
#include "ui/audio/lanes.hpp"
#include "ui/audio/voice_blocks.hpp"

namespace talvo {
namespace {

constexpr u32 rate = 48000;
constexpr usize callback_frames = 1024;
const f32 tolerance = std::pow(10.0f, -90.0f / 20.0f);  // 3.16e-5

f64 dbfs(f64 amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-30)); }

// Keeps all eight voice slots busy: a slot that ended restarts with the
// next kind of `kinds`, placed a few units to the listener's right.
struct VoiceFeeder {
  std::vector<VoiceKind> kinds;
  usize next = 0;
  void operator()(EngineState& s) {
    s.snap = take_scene_snapshot(*s.block);
    for (usize i = 0; i < voice_pool_size; ++i) {
      if (s.voices[i].active) continue;
      const VoiceKind k = kinds[next++ % kinds.size()];
      s.cooldown[static_cast<u8>(k)] = 0.0f;
      const Vec3f l = s.snap.listener_pos;
      start_voice_for_event(s, {k, true, l.x + 3.0f + static_cast<f32>(i), l.y, l.z + 2.0f});
    }
  }
};

struct Scene {
  const char* name;
  f32 seconds;
  std::function<void(AudioSceneBlock&)> setup;
  std::vector<VoiceKind> voices;  // none: layers only
  // Called before every callback with the time reached, to move things.
  std::function<void(AudioSceneBlock&, f32)> move = {};
};

std::vector<f32> render_scene(const Scene& scene, SynthesisCurves curves) {
  auto block = make_audio_scene_block({});
  store_audio_f32(block->master_volume, 1.0f);
  store_audio_f32(block->ambient_volume, 1.0f);
  store_audio_f32(block->effects_volume, 1.0f);
  store_audio_flag(block->scene_active, true);
  scene.setup(*block);
  auto s = EngineState::create(rate, block, game_audio_world_rules());
  s->curves = curves;
  VoiceFeeder feed{scene.voices};
  std::vector<f32> out;
  std::vector<f32> buf(callback_frames * 2);
  const auto frames = static_cast<usize>(scene.seconds * rate);
  for (usize done = 0; done < frames; done += callback_frames) {
    if (scene.move) scene.move(*block, static_cast<f32>(done) / rate);
    if (!scene.voices.empty()) feed(*s);
    render_audio(*s, buf.data(), buf.size(), 2);
    out.insert(out.end(), buf.begin(), buf.end());
  }
  return out;
}

std::vector<VoiceKind> all_kinds() {
  std::vector<VoiceKind> k;
  for (u8 i = 0; i < voice_kind_count; ++i) k.push_back(static_cast<VoiceKind>(i));
  return k;
}

void skiffs(AudioSceneBlock& b, bool own_variant) {
  store_audio_flag(b.piloting, true);
  store_audio_flag(b.own_skiff_variant, own_variant);
  store_audio_f32(b.skiff_throttle, 0.9f);
  store_audio_f32(b.wading, 1.0f);
  store_audio_f32(b.skiff_height, 0.3f);
  store_audio_vec3(b.listener_vel, 15.0f, 0.0f, 0.0f);
  b.source_count = 3;
  for (usize i = 0; i < 3; ++i) store_audio_flag(b.source_variant[i], i % 2 == 1);
}

void move_skiffs(AudioSceneBlock& b, f32 t) {
  const Vec3f l{-98.0f + 15.0f * t, -8.0f, 150.0f};
  store_audio_vec3(b.listener_pos, l.x, l.y, l.z);
  for (usize i = 0; i < 3; ++i) {
    const f32 side = 6.0f + 5.0f * static_cast<f32>(i);
    store_audio_vec3(b.source_pos[i], l.x - 20.0f + 35.0f * t, l.y, l.z + side);
    store_audio_vec3(b.source_vel[i], 20.0f, 0.0f, 0.0f);
  }
  // A jump and a hard landing.
  if (t > 0.6f && t < 1.0f) store_audio_vec3(b.listener_vel, 15.0f, t < 0.8f ? 4.0f : -5.0f, 0.0f);
  if (t >= 1.0f) store_audio_vec3(b.listener_vel, 15.0f, 0.0f, 0.0f);
}

// The own skiff alone, its controls moving under its noise filters: mounted
// at rest, sped up past the hull hiss's threshold and beyond, throttled and
// slowed below it again, then dismounted while it winds down; off the sea
// coast, so the sea's curves run beside it.
void own_skiff_alone(AudioSceneBlock& b, bool variant) {
  skiffs(b, variant);
  b.source_count = 0;
  store_audio_flag(b.piloting, false);
  store_audio_vec3(b.listener_pos, 400.0f, 1.5f, coast_line_z(400.0f) - 30.0f);
  store_audio_vec3(b.listener_vel, 0.0f, 0.0f, 0.0f);
}

void drive_own_skiff(AudioSceneBlock& b, f32 t) {
  store_audio_flag(b.piloting, t >= 0.05f && t < 1.6f);
  const f32 speed = t < 0.9f ? 30.0f * t : std::max(0.0f, 27.0f - 40.0f * (t - 0.9f));
  store_audio_vec3(b.listener_vel, 0.8f * speed, 0.0f, 0.6f * speed);
  store_audio_f32(b.skiff_throttle, 0.5f + 0.5f * std::sin(7.0f * t));
  store_audio_f32(b.wading, t < 1.2f ? 1.0f : 0.3f);
  store_audio_f32(b.skiff_height, 0.2f + t);
}

const Scene scenes[] = {
    {"own skiff alone, driven, variant 0", 2.0f, [](AudioSceneBlock& b) { own_skiff_alone(b, false); }, {},
     drive_own_skiff},
    {"own skiff alone, driven, variant 1", 2.0f, [](AudioSceneBlock& b) { own_skiff_alone(b, true); }, {},
     drive_own_skiff},
    {"every voice kind over the desert wind", 3.0f, [](AudioSceneBlock& b) { store_audio_vec3(b.listener_pos, 0.0f, 30.0f, 0.0f); },
     all_kinds()},
    {"the eight costliest voices", 2.6f, [](AudioSceneBlock&) {},
     {VoiceKind::reward_bell, VoiceKind::cast_begin_other, VoiceKind::ring_burst, VoiceKind::quest_fanfare,
      VoiceKind::serpent_hiss, VoiceKind::heal_chime_other, VoiceKind::water_splash, VoiceKind::lunge_growl}},
    {"full scene, own skiff variant 0", 1.6f,
     [](AudioSceneBlock& b) {
       skiffs(b, false);
       store_audio_flag(b.sandworm_present, true);
       store_audio_flag(b.sandworm_active, true);
       b.sandworm_pos[0] = -90.0f;
       b.sandworm_pos[2] = 160.0f;
     },
     {VoiceKind::reward_bell, VoiceKind::cast_begin_other, VoiceKind::ring_burst, VoiceKind::quest_fanfare},
     move_skiffs},
    {"full scene, own skiff variant 1", 1.6f, [](AudioSceneBlock& b) { skiffs(b, true); }, {}, move_skiffs},
    {"north sea coast", 2.0f,
     [](AudioSceneBlock& b) { store_audio_vec3(b.listener_pos, 400.0f, 1.5f, coast_line_z(400.0f) - 20.0f); }, {}},
    {"oasis grotto", 2.0f, [](AudioSceneBlock& b) { store_audio_vec3(b.listener_pos, -100.0f, 0.0f, 1718.0f); }, {}},
    {"under water with the engine running", 1.0f,
     [](AudioSceneBlock& b) {
       skiffs(b, false);
       store_audio_f32(b.water_depth, 1.5f);
       store_audio_vec3(b.listener_pos, 400.0f, -1.0f, coast_line_z(400.0f) + 30.0f);
     },
     {VoiceKind::wade_step, VoiceKind::swim_stroke, VoiceKind::drowning_heartbeat}},
};

TEST(FastCurves, ScenesStayWithinMinus90DbfsOfTheExactFormulas) {
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const auto fast = render_scene(scene, SynthesisCurves::fast);
    const auto exact = render_scene(scene, SynthesisCurves::reference);
    ASSERT_EQ(fast.size(), exact.size());
    f32 worst = 0.0f;
    f32 peak = 0.0f;
    usize at = 0;
    for (usize i = 0; i < fast.size(); ++i) {
      const f32 d = std::fabs(fast[i] - exact[i]);
      if (d > worst) {
        worst = d;
        at = i;
      }
      peak = std::max(peak, std::fabs(exact[i]));
    }
    EXPECT_GT(peak, 0.01f);  // the scene is heard at all
    EXPECT_LT(worst, tolerance) << "difference " << dbfs(worst) << " dBFS at sample " << at;
    std::printf("[ fast curves ] %-44s peak %6.1f dBFS, largest difference %6.1f dBFS\n", scene.name, dbfs(peak),
                dbfs(worst));
  }
}

// The primitives themselves, over their whole working range.
TEST(FastCurves, SineTangentAndPowerMatchTheLibrary) {
  f64 sine_err = 0.0;
  for (f32 p = -1.5f; p < 2.5f; p += 0.000137f) {
    sine_err = std::max(sine_err, static_cast<f64>(std::fabs(FastCurves::sine(p) - std::sin(two_pi_f * p))));
  }
  EXPECT_LT(sine_err, 1e-6);
  f64 sin_err = 0.0;
  for (f32 x = 0.0f; x < 48000.0f; x += 0.731f) {
    sin_err = std::max(sin_err, static_cast<f64>(std::fabs(FastCurves::sin(x) - std::sin(x))));
  }
  EXPECT_LT(sin_err, 1e-6);
  f64 tan_rel = 0.0;
  for (f32 fc = 22.0f; fc <= 0.43f * 48000.0f; fc += 3.7f) {
    const f32 x = pi_f * fc / 48000.0f;
    tan_rel = std::max(tan_rel, std::fabs(static_cast<f64>(FastCurves::tan(x)) / std::tan(x) - 1.0));
  }
  EXPECT_LT(tan_rel, 1e-6);
  EXPECT_EQ(FastCurves::pow(1.0f, 1.25f), 1.0f);
  EXPECT_TRUE(std::isnan(FastCurves::sine(std::numeric_limits<f32>::quiet_NaN())));
}

// The four-lane curves of the block renderers: each against the library
// over the range the recipes use, and a vector lane against the same
// function on one f32 (the block renderer and the single-frame steps must
// agree bit for bit).
TEST(FastCurves, LaneCurvesMatchTheLibraryAndTheirScalarForm) {
  using lanes::F32x4;
  struct Case {
    const char* name;
    f32 from;
    f32 to;
    f64 tolerance;  // absolute
    f32 (*scalar)(f32);
    F32x4 (*vector)(F32x4);
    f64 (*exact)(f64);
  };
  const Case cases[] = {
      {"sin_turns", -3.0f, 3.0f, 4e-7, [](f32 x) { return lanes::sin_turns(x); },
       [](F32x4 x) { return lanes::sin_turns(x); }, [](f64 x) { return std::sin(6.283185307179586 * x); }},
      {"exp_neg", -90.0f, 0.0f, 2e-7, [](f32 x) { return lanes::exp_neg(x); }, [](F32x4 x) { return lanes::exp_neg(x); },
       [](f64 x) { return std::exp(x); }},
      {"pow01 ^1.35", 0.0f, 1.0f, 4e-7, [](f32 x) { return lanes::pow01(x, 1.35f); },
       [](F32x4 x) { return lanes::pow01(x, 1.35f); }, [](f64 x) { return std::pow(x, 1.35); }},
      {"pow01 ^0.75", 0.0f, 1.0f, 4e-7, [](f32 x) { return lanes::pow01(x, 0.75f); },
       [](F32x4 x) { return lanes::pow01(x, 0.75f); }, [](f64 x) { return std::pow(x, 0.75); }},
      {"soft_clip", -4.0f, 4.0f, 2e-7, [](f32 x) { return lanes::soft_clip(x); },
       [](F32x4 x) { return lanes::soft_clip(x); }, [](f64 x) { return static_cast<f64>(soft_clip(static_cast<f32>(x))); }},
      {"tri", -2.0f, 2.0f, 1e-6, [](f32 x) { return lanes::tri(x); }, [](F32x4 x) { return lanes::tri(x); },
       [](f64 x) { return static_cast<f64>(tri(static_cast<f32>(x))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f64 worst = 0.0;
    const f32 step = (c.to - c.from) / 40000.0f;
    for (f32 x = c.from; x <= c.to; x += step) {
      const f32 one = c.scalar(x);
      const F32x4 four = c.vector(F32x4{x, x + step, -x, 0.5f});
      ASSERT_EQ(std::bit_cast<u32>(one), std::bit_cast<u32>(four[0])) << "x = " << x;
      worst = std::max(worst, std::fabs(static_cast<f64>(one) - c.exact(x)));
    }
    EXPECT_LT(worst, c.tolerance);
  }
  EXPECT_EQ(lanes::pow01(1.0f, 1.25f), 1.0f);
  EXPECT_EQ(lanes::pow01(0.0f, 1.25f), 0.0f);
  EXPECT_EQ(lanes::exp_neg(-200.0f), 0.0f);
  EXPECT_EQ(lanes::soft_clip(std::numeric_limits<f32>::quiet_NaN()), 0.0f);
  EXPECT_EQ(lanes::soft_clip(std::numeric_limits<f32>::infinity()), 0.0f);

  // Filter coefficients over every cutoff up to 0.43 sr at 16 and 48 kHz.
  for (const f32 sr : {16000.0f, 48000.0f}) {
    for (const f32 k : {1.0f / 0.707f, 1.0f / 4.8f}) {
      f64 rel = 0.0;
      for (f32 fc = 22.0f; fc <= 0.43f * sr; fc += 1.3f) {
        f32 a1;
        f32 a2;
        f32 a3;
        lanes::svf_coefficients<f32>(fc, k, sr, a1, a2, a3);
        const f32 x = pi_f * fc / sr;  // the angle as the filter forms it
        const f64 g = std::tan(static_cast<f64>(x));
        const f64 e1 = 1.0 / (1.0 + g * (g + k));
        rel = std::max({rel, std::fabs(a1 / e1 - 1.0), std::fabs(a2 / (g * e1) - 1.0), std::fabs(a3 / (g * g * e1) - 1.0)});
      }
      EXPECT_LT(rel, 2e-6) << "sr " << sr << ", k " << k;
    }
  }
}

// The block recipes take eight frames a vector on a processor with AVX2
// and four otherwise, and four for any run shorter than eight (the
// frame-by-frame steps run one frame at a time). Each kind's whole life,
// cut into runs of different lengths, must give the bits of one frame at a
// time: the widths, the padding past a run's end and the lanes a run's
// edge splits must not show.
TEST(FastCurves, VoiceBlocksGiveTheSameBitsInRunsOfAnyLength) {
  constexpr f32 sr = 48000.0f;
  constexpr f32 dt = 1.0f / 48000.0f;
  constexpr usize runs[] = {7, 8, 13, 64, render_block_frames};
  usize kinds = 0;
  for (u8 k = 0; k < voice_kind_count; ++k) {
    const auto kind = static_cast<VoiceKind>(k);
    if (!has_voice_block(kind)) continue;
    ++kinds;
    Voice start{.kind = kind, .active = true};
    start.length = std::max(voice_info(kind).length, 0.5f);
    start.output_gain = is_ring_burst(kind) ? 1.0f : 0.78f;
    // Every seventh frame of the life: the curves see all of it, the
    // phases and filters still step once per frame.
    std::vector<f32> time;
    std::vector<f32> noise;
    NoiseSource n{0x5eed0000u + k};
    for (f32 t = 0.0f; t < start.length; t += 7.0f * dt) {
      time.push_back(t);
      noise.push_back(n.white());
    }
    const auto render = [&](usize run) {
      Voice v = start;
      std::vector<f32> out(time.size());
      for (usize f = 0; f < time.size(); f += run) {
        render_voice_run(v, time.data() + f, noise.data() + f, std::min(run, time.size() - f), sr, dt, out.data() + f);
      }
      return out;
    };
    const std::vector<f32> one = render(1);
    for (const usize run : runs) {
      const std::vector<f32> got = render(run);
      usize first_diff = got.size();
      for (usize f = 0; f < got.size() && first_diff == got.size(); ++f) {
        if (std::bit_cast<u32>(got[f]) != std::bit_cast<u32>(one[f])) first_diff = f;
      }
      EXPECT_EQ(first_diff, got.size()) << "kind " << static_cast<int>(k) << ", runs of " << run << ": frame "
                                        << first_diff << " differs";
    }
  }
  EXPECT_GE(kinds, 8u);
}

}  // namespace
}  // namespace talvo
