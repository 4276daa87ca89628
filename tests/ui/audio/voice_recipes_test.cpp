// Voice recipes: silent windows, twins, and the pitches heard (Goertzel).
#include <gtest/gtest.h>

#include <cmath>

#include "ui/audio/engine_state.hpp"

namespace talvo {
namespace {

constexpr f32 sr = 48000.0f;
// Every render in these tests steps time by this rounded f32 value, so the time of sample i is a
// running sum and not exactly i / 48000.
constexpr f32 dt = 1.0f / 48000.0f;

// Mono samples of one voice, as the voice loop would produce them.
std::vector<f32> render_voice(VoiceKind kind, u64 seed = 0x1b8f60d3e29a45c3ull, f32 length = 0.0f) {
  // A length of 0 keeps the kind's own length from voice_info, while a positive one replaces it.
  // The same seed gives the same noise, which is what allows two renders to be compared sample for
  // sample.
  Voice v{.kind = kind, .active = true};
  v.length = length > 0.0f ? length : voice_info(kind).length;
  v.output_gain = is_ring_burst(kind) ? 1.0f : 0.78f;
  NoiseSource noise{seed};
  std::vector<f32> out;
  f32 t = 0.0f;
  // The loop stops while a whole step still fits before the end, so no sample is taken at v.length
  // itself.
  while (t + dt < v.length) {
    out.push_back(voice_recipe(v, t, noise.white(), sr, dt));
    t += dt;
  }
  return out;
}

// Goertzel's recurrence measures the energy near one frequency over samples from..to, clipped to
// the end of x. The result isn't normalised for window length, so the tests compare powers taken
// over the same window only.
f64 goertzel_power(const std::vector<f32>& x, usize from, usize to, f64 freq) {
  const f64 w = 2.0 * M_PI * freq / sr;
  const f64 coeff = 2.0 * std::cos(w);
  f64 s1 = 0.0, s2 = 0.0;
  for (usize i = from; i < to && i < x.size(); ++i) {
    const f64 s0 = x[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

usize at(f32 seconds) { return static_cast<usize>(seconds * sr); }

TEST(VoiceRecipes, EveryKindIsAudibleFiniteAndBounded) {
  for (u8 k = 0; k < voice_kind_count; ++k) {
    SCOPED_TRACE(static_cast<int>(k));
    const auto s = render_voice(static_cast<VoiceKind>(k));
    f32 peak = 0.0f;
    for (f32 v : s) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.005f);
    // The ring bursts feed the reverb's send bus, which bounds them itself.
    EXPECT_LT(peak, is_ring_burst(static_cast<VoiceKind>(k)) ? 3.0f : 1.0f);
  }
}

// Both twins get seed 7 and a forced length of 2 seconds, which takes noise and stored lengths out
// of the comparison. Equality here is exact, with no tolerance.
TEST(VoiceRecipes, TwinsRenderEqualSamples) {
  const std::pair<VoiceKind, VoiceKind> twins[] = {
      {VoiceKind::weapon_hit_own, VoiceKind::weapon_hit_other}, {VoiceKind::kick_hit_own, VoiceKind::kick_hit_other},
      {VoiceKind::cast_begin_own, VoiceKind::cast_begin_other}, {VoiceKind::heal_chime_own, VoiceKind::heal_chime_other},
      {VoiceKind::kick_swing_own, VoiceKind::kick_swing_other}, {VoiceKind::ring_burst, VoiceKind::ring_burst_alt}};
  for (auto [a, b] : twins) EXPECT_EQ(render_voice(a, 7, 2.0f), render_voice(b, 7, 2.0f));
}

TEST(VoiceRecipes, SilentWindows) {
  const auto click = render_voice(VoiceKind::chitin_click);
  // The bounds sit 10 microseconds inside the gap and at() truncates: 0.01201 gives 576 and
  // 0.01299 gives 623, so samples 576 to 622 must be exactly zero.
  for (usize i = at(0.01201f); i < at(0.01299f); ++i) EXPECT_EQ(click[i], 0.0f) << i;
  for (usize i = at(0.02801f); i < click.size(); ++i) EXPECT_EQ(click[i], 0.0f) << i;
  const auto hit = render_voice(VoiceKind::weapon_hit_own);
  for (usize i = at(0.1172f); i < hit.size(); ++i) EXPECT_EQ(hit[i], 0.0f) << i;
  const auto miss = render_voice(VoiceKind::swing_miss);
  EXPECT_EQ(miss[0], 0.0f);
  const auto chime = render_voice(VoiceKind::pal_link_chime);
  EXPECT_EQ(chime[0], 0.0f);
  // The first frame at or past 0.12 restarts the envelope from (nearly) 0.
  usize second_note = 0;
  // This repeats the f32 summation in render_voice, because at(0.12f) could miss the accumulated
  // rounding and pick a neighbouring sample.
  for (f32 t = 0.0f; t < 0.12f; t += dt) ++second_note;
  EXPECT_LT(std::fabs(chime[second_note]), 0.001f);
  EXPECT_LT(std::fabs(chime[second_note - 1]), 0.001f);
  EXPECT_NE(chime[second_note + 10], 0.0f);
}

TEST(VoiceRecipes, BellSingsAt880And1318Hz) {
  const auto bell = render_voice(VoiceKind::reward_bell);
  const usize from = at(0.05f), to = at(0.55f);
  // 1100 Hz lies between the two partials and serves as the floor they must exceed.
  const f64 off = goertzel_power(bell, from, to, 1100.0);
  EXPECT_GT(goertzel_power(bell, from, to, 880.0), 1000.0 * off);
  EXPECT_GT(goertzel_power(bell, from, to, 1318.5), 100.0 * off);
}

TEST(VoiceRecipes, CastChordHoldsDAndA) {
  const auto cast = render_voice(VoiceKind::cast_begin_own);
  const usize from = at(0.15f), to = at(0.35f);
  const f64 m = 0.9926;  // pitch factor in that window
  // The floor is the louder of two gaps: with m applied the notes sit near 291, 437 and 583 Hz,
  // and 365 and 515 fall between them.
  const f64 off = std::max(goertzel_power(cast, from, to, 365.0), goertzel_power(cast, from, to, 515.0));
  EXPECT_GT(goertzel_power(cast, from, to, 293.66 * m), 10.0 * off);
  EXPECT_GT(goertzel_power(cast, from, to, 440.0 * m), 10.0 * off);
  EXPECT_GT(goertzel_power(cast, from, to, 587.33 * m), 10.0 * off);
}

TEST(VoiceRecipes, SparkleBlipPitchPairs) {
  const auto s = render_voice(VoiceKind::item_sparkle);
  struct Window {
    f32 from, to;
    f64 fa, fb, other_a;
  };
  // other_a is the lower pitch of another blip, so a blip sounding in the wrong window fails: 2920
  // and 3480 check each other, as do 2740 and 3820.
  const Window windows[] = {{0.005f, 0.05f, 2920, 4410, 3480},
                            {0.062f, 0.11f, 3480, 5260, 2920},
                            {0.124f, 0.18f, 2740, 4190, 3820},
                            {0.194f, 0.25f, 3820, 5840, 2740}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.fa);
    const f64 off = goertzel_power(s, at(w.from), at(w.to), w.other_a);
    EXPECT_GT(goertzel_power(s, at(w.from), at(w.to), w.fa), 10.0 * off);
    EXPECT_GT(goertzel_power(s, at(w.from), at(w.to), w.fb), 3.0 * off);
  }
}

TEST(VoiceRecipes, RingBurstPhasesRunOnlyInTheirWindows) {
  // The recipe keeps its oscillator phases in the voice, so one voice is carried through all three
  // stages and t runs on between the loops.
  Voice v{.length = 1.92f, .rate_factor = 1.0f, .output_gain = 1.0f, .kind = VoiceKind::ring_burst, .active = true};
  NoiseSource n{3};
  f32 t = 0.0f;
  for (; t < 0.065f; t += dt) voice_recipe(v, t, n.white(), sr, dt);
  EXPECT_EQ(v.phase1, 0.0f);
  EXPECT_EQ(v.phase2, 0.0f);
  const f32 p3 = v.phase3;
  EXPECT_NE(p3, 0.0f);
  for (; t < 0.14f; t += dt) voice_recipe(v, t, n.white(), sr, dt);
  // An unchanged phase3 shows that its oscillator stopped before 0.065 s, while phase1 hasn't
  // started yet.
  EXPECT_EQ(v.phase3, p3);
  EXPECT_EQ(v.phase1, 0.0f);
  // The loop left t at the first step not below 0.14, so this single call is enough to move phase1
  // and phase2.
  voice_recipe(v, t, n.white(), sr, dt);
  EXPECT_NE(v.phase1, 0.0f);
  EXPECT_NE(v.phase2, 0.0f);
}

TEST(VoiceRecipes, FanfareNotesRestartTheirAttack) {
  const auto f = render_voice(VoiceKind::quest_fanfare);
  for (f32 onset : {0.22f, 0.44f, 0.68f, 0.94f}) {
    usize i = 0;
    // Counts steps to the first sample at or past the onset, using the same summation as the
    // render.
    for (f32 t = 0.0f; t < onset; t += dt) ++i;
    EXPECT_LT(std::fabs(f[i]), 0.002f) << onset;
  }
}

TEST(VoiceRecipes, OutOfRangeKindSoundsLikeTheSandwormRumble) {
  auto block = make_audio_scene_block({});
  // The slot is filled by hand, since the raw number 99 has to reach drain_one_event, which turns
  // it into a voice.
  block->events.slots[0].voice = 99;
  block->events.slots[0].busy.store(1);
  u64 cursor = 0;
  const auto e = drain_one_event(*block, cursor);
  ASSERT_TRUE(e);
  EXPECT_EQ(render_voice(e->voice), render_voice(VoiceKind::sandworm_rumble));
}

}  // namespace
}  // namespace talvo
