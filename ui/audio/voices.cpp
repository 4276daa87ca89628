// Synthesis recipes of the 28 voice kinds. Each computes one mono sample
// from the voice time t (seconds, 0 on the first sample) and the noise value
// n drawn for the voice this frame; phases and filter slots live in the
// voice. Twins share a recipe.
//
// Index:
//   [SECTION] Combat sounds (kinds 0 to 12)
//   [SECTION] Bell and chords
//   [SECTION] Rumble, water and jingles (kinds 17 to 27)
//   [SECTION] Dispatch
#include <cmath>

#include "ui/audio/bell_partials.hpp"
#include "ui/audio/engine_state.hpp"
#include "ui/audio/voice_blocks.hpp"

namespace talvo {

namespace {

// One frame's input to a recipe. C supplies the curve functions, so the same recipe text serves
// the fast and the reference build. The context is passed as const, but v is a reference: recipes
// still move the voice's phases and filters.
template <class C>
struct Ctx {
  Voice& v;
  f32 t;
  f32 n;
  f32 sr;
  f32 dt;
  // Taken over the length of the kind from voice_info, not over v.length, which reward_bell and
  // ring_burst read themselves.
  f32 p;  // progress over the kind's length

  // Steps the state kept in the slot, so a recipe calls it at most once per slot and frame, and
  // two filters in one recipe need two slots.
  [[gnu::always_inline]] SvfOut filter(usize slot, f32 x, f32 fc, f32 q) const { return svf_step<C>(v.filter[slot], x, fc, q, sr); }
  void advance(f32& phase, f32 freq) const { advance_phase(phase, freq, dt); }
};

// [SECTION] Combat sounds (kinds 0 to 12)

template <class C>
f32 weapon_hit(const Ctx<C>& c) {
  // Two layers that overlap from 0.092 to 0.11 s: a swept body and a short noise tick. Outside its
  // window a layer steps neither its phase nor its filter.
  const f32 t = c.t;
  f32 body = 0.0f;
  if (t < 0.11f) {
    f32 fc;
    if (t < 0.048f) {
      // The cutoff falls from 1800 to 420 Hz at 0.048 s, then climbs along a square to 2600 Hz at
      // 0.11 s. Both branches meet at 420, so the sweep has no jump.
      fc = 1800.0f - 1380.0f * t / 0.048f;
    } else {
      const f32 q = unit01((t - 0.048f) / 0.062f);
      fc = 420.0f + 2180.0f * q * q;
    }
    // The saw follows the cutoff at a fixed ratio: 756 Hz at the start, about 176 Hz at the turn.
    c.advance(c.v.phase1, 0.42f * fc);
    const f32 x = 0.62f * saw(c.v.phase1) + 0.38f * c.n;
    const SvfOut f = c.filter(0, x, fc, 4.8f);
    body = (0.78f * f.band + 0.25f * f.low) * C::pow(1.0f - t / 0.11f, 0.45f) * 0.32f;
  }
  f32 tick = 0.0f;
  if (t >= 0.092f && t < 0.117f) {
    const SvfOut f = c.filter(1, c.n, 3400.0f, 1.6f);
    // By the end of the window the decay is down to exp(-3.6), about 0.03, so the cut at 0.117 s
    // is small.
    tick = f.high * std::exp(-2.6f * (t - 0.092f) / 0.018f) * 0.44f;
  }
  return body + tick;
}

template <class C>
f32 serpent_hiss(const Ctx<C>& c) {
  const f32 t = c.t;
  // Rises over 25 ms, then reaches zero 0.24 s later, at 0.265 s. The two branches meet at 1.
  const f32 env = t < 0.025f ? t / 0.025f : C::pow(1.0f - unit01((t - 0.025f) / 0.24f), 1.65f);
  c.advance(c.v.phase1, 27.0f);
  const f32 flutter = 1.0f + 0.18f * C::sine(c.v.phase1);
  // The two bands move against each other: at half the length the first peaks at 7500 Hz while the
  // second is at its lowest, 4900 Hz.
  const f32 fc_a = 3800.0f + 3700.0f * C::sin(pi_f * c.p);
  const f32 fc_b = 6200.0f + 1300.0f * C::cos(two_pi_f * c.p);
  const f32 band_a = c.filter(0, c.n, fc_a, 3.8f).band;
  const f32 band_b = c.filter(1, c.n, fc_b, 4.2f).band;
  return (0.65f * band_a + 0.45f * band_b) * env * flutter * 0.34f;
}

template <class C>
f32 chitin_click(const Ctx<C>& c) {
  const f32 t = c.t;
  // The cutoff switches at 0.013 s, inside the silent gap between the two clicks, where env is
  // zero. The filter keeps running through the gap, so its state carries over into the second
  // click.
  const f32 fc = t < 0.013f ? 2150.0f : 2950.0f;
  const f32 band = c.filter(0, c.n, fc, 4.5f).band;
  f32 env = t < 0.012f ? std::exp(-t / 0.0032f) : 0.0f;
  if (t >= 0.013f && t < 0.028f) env += 0.88f * std::exp(-(t - 0.013f) / 0.0035f);
  return band * env * 0.48f;
}

template <class C>
f32 swing_miss(const Ctx<C>& c) {
  // The band sinks from 540 to 230 Hz under a half sine, which starts and ends the sound near zero
  // without a separate attack.
  const f32 band = c.filter(0, c.n, 540.0f - 310.0f * c.p, 2.2f).band;
  return band * C::sin(pi_f * c.p) * 0.18f;
}

template <class C>
f32 dodge_whoosh(const Ctx<C>& c) {
  // One half sine drives both brightness and loudness: the cutoff climbs from 640 to 1680 Hz at
  // the middle, where the sound is also loudest.
  const f32 w = C::sin(pi_f * c.p);
  const SvfOut f = c.filter(0, c.n, 640.0f + 1040.0f * w, 3.1f);
  return (0.72f * f.band + 0.18f * f.high) * C::pow(w, 0.85f) * 0.24f;
}

template <class C>
f32 beast_bite(const Ctx<C>& c) {
  const f32 env = C::pow(1.0f - c.p, 1.5f);
  // The tone glides from 230 down to 95 Hz. It joins the mix after the filter, which shapes the
  // noise alone.
  c.advance(c.v.phase1, 230.0f - 135.0f * c.p);
  const f32 band = c.filter(0, c.n, 680.0f - 220.0f * c.p, 2.4f).band;
  return (0.65f * band + 0.45f * tri(c.v.phase1)) * env * 0.36f;
}

template <class C>
f32 lunge_growl(const Ctx<C>& c) {
  const f32 env = c.t < 0.012f ? c.t / 0.012f : C::pow(1.0f - c.p, 1.4f);
  c.advance(c.v.phase1, 186.0f * (1.0f - 0.18f * c.p));
  c.advance(c.v.phase2, 437.0f * (1.0f - 0.12f * c.p));
  // Phase modulation: the second oscillator shifts the first by up to 1.4 radians, which roughens
  // the tone. Both phases must advance before this line so that it reads this frame's values.
  const f32 y = C::sin(two_pi_f * c.v.phase1 + 1.4f * C::sin(two_pi_f * c.v.phase2));
  // The square root puts most of the sweep early: at a quarter of the length the cutoff is already
  // at 875 Hz, halfway from 1450 to 300.
  const f32 band = c.filter(0, 0.5f * y + 0.7f * c.n, 1450.0f - 1150.0f * std::sqrt(c.p), 3.2f).band;
  return (0.65f * band + 0.45f * y) * env * 0.34f;
}

template <class C>
f32 kick_hit(const Ctx<C>& c) {
  // The pitch drops from 185 towards 72 Hz; after 25 ms it's near 128 Hz.
  c.advance(c.v.phase1, 72.0f + 113.0f * std::exp(-28.0f * c.t));
  const f32 tone = C::sine(c.v.phase1) * C::pow(1.0f - c.p, 1.55f);
  // At 22 ms the decay has reached exp(-4), about 0.02, and is cut to zero. The filter below still
  // steps each frame, whether or not the click is heard.
  const f32 click = c.t < 0.022f ? std::exp(-c.t / 0.0055f) : 0.0f;
  const f32 band = c.filter(0, c.n, 940.0f - 380.0f * c.p, 2.8f).band;
  return 0.36f * tone + 0.42f * band * click;
}

template <class C>
f32 hurt_thump(const Ctx<C>& c) {
  // Falls from 110 towards 42 Hz. The noise layer below fades with a time constant of about 21 ms,
  // so the tone alone carries the tail.
  c.advance(c.v.phase1, 42.0f + 68.0f * std::exp(-22.0f * c.t));
  const f32 tone = C::sine(c.v.phase1) * C::pow(1.0f - c.p, 1.45f);
  const f32 noise = c.filter(0, c.n, 310.0f, 1.1f).low * std::exp(-48.0f * c.t);
  return (0.75f * tone + 0.55f * noise) * 0.38f;
}

template <class C>
f32 sandworm_rumble(const Ctx<C>& c) {
  const f32 env = c.t < 0.028f ? c.t / 0.028f : C::pow(1.0f - c.p, 1.25f);
  // The base pitch sinks from 58 to 34 Hz. The second oscillator runs at 2.04 times it rather than
  // 2, so the two drift out of step and the wave keeps changing shape.
  const f32 f1 = 34.0f + 24.0f * (1.0f - c.p);
  c.advance(c.v.phase1, f1);
  c.advance(c.v.phase2, 2.04f * f1);
  const f32 tone = 0.74f * C::sine(c.v.phase1) + 0.34f * tri(c.v.phase2);
  const SvfOut f = c.filter(0, c.n, 1150.0f - 680.0f * c.p, 1.65f);
  return ((0.65f * f.band + 0.35f * f.low) * 0.48f + 0.56f * tone) * env * 0.46f;
}

// [SECTION] Bell and chords

f32 bell_wobble(f32 t) { return 1.0f + 0.0009f * FastCurves::sin(19.477875f * t); }

// Sum of the eight damped partials at t. The decays run as recursive
// multiplications, set afresh from exp() every control interval; the sine
// arguments are the formula's own f32 products, so the partials keep the
// exact phase of the single-precision formula.
f64 bell_partial_sum(Voice& v, f32 t, f32 dt) {
  DampedPartials& b = v.partials;
  constexpr u32 n = FastCurves::slow_interval;
  // The counter drops by one per call, so the caller must pass consecutive frames: a skipped one
  // would leave the decays behind the clock until the next anchor.
  if (b.until_anchor == 0) {
    // The voice clock advances in f32 steps; follow it exactly to the next anchor.
    f32 tn = t;
    for (u32 i = 0; i < n; ++i) tn = tn + dt;
    for (usize j = 0; j < DampedPartials::count; ++j) {
      const f64 tau = bell_oscillators[j].tau;
      b.envelope[j] = bell_oscillators[j].amplitude * std::exp(-static_cast<f64>(t) / tau);
      // The n-th root of the decay over the interval: n multiplications by it take the envelope
      // from exp(-t / tau) to exp(-tn / tau). The next anchor then overwrites the product, so its
      // rounding error can't build up.
      b.step[j] = std::exp(-(static_cast<f64>(tn) - t) / (n * tau));
    }
    b.until_anchor = n;
  }
  --b.until_anchor;
  const f32 m = bell_wobble(t);
  f64 sum = 0.0;
  for (usize j = 0; j < DampedPartials::count; ++j) {
    const BellPartial& p = bell_oscillators[j];
    // The wobble scales the whole elapsed time, not a per-frame increment, so its phase swing of
    // 0.0009 * w * t widens as the bell rings.
    const f32 theta = p.w * (p.wobble ? m : 1.0f) * t;
    sum += b.envelope[j] * fast_curves::sin_turns(theta * fast_curves::inv_two_pi);
    // Multiplied after use, so the anchor frame itself sounds with the value straight from exp().
    b.envelope[j] *= b.step[j];
  }
  return sum;
}

template <class C>
f32 reward_bell(const Ctx<C>& c) {
  const f32 t = c.t;
  // A voice shorter than 2.3 s still gets the full bell; a longer one moves the release back with
  // its length.
  const f32 big_t = std::max(c.v.length, 2.3f);
  f32 tonal = 0.0f;
  if (t >= 0.0f && t < big_t) {
    f32 partials_and_strike;
    // The reference evaluates every partial from t alone and adds the strike apart. The other
    // branch gets both from one sum and depends on state kept in the voice, so it can't be
    // evaluated at an arbitrary t.
    if constexpr (C::reference) {
      const f32 v = 1.0f + 0.0009f * C::sin(19.477875f * t);
      f32 sum = 0.0f;
      for (const BellPartial& bp : bell_partials) {
        const f32 m = bp.wobble ? v : 1.0f;
        sum += bp.amplitude * std::exp(-t / bp.tau) * C::sin(bp.w * m * t);
      }
      const f32 strike =
          std::exp(-t / 0.018f) * (0.65f * C::sin(8284.443f * t) + 0.55f * C::sin(5529.203f * t)) * 0.42f;
      partials_and_strike = sum + strike;
    } else {
      partials_and_strike = static_cast<f32>(bell_partial_sum(c.v, t, c.dt));
    }
    const f32 attack = unit01(t / 0.0022f);
    // Stays at 1 until 0.18 s before the end, then reaches zero at big_t: from 2.12 to 2.3 s for
    // the shortest bell.
    const f32 release = C::pow(1.0f - unit01((t - (big_t - 0.18f)) / 0.18f), 1.25f);
    tonal = attack * partials_and_strike * release * 0.34f;
  }
  const SvfOut f = c.filter(0, c.n, 3120.0f, 4.8f);
  // exp(-t / 0.0085) is exactly 0 in f32 from 0.9 s on.
  const f32 fade = t < 0.9f ? std::exp(-t / 0.0085f) : 0.0f;
  const f32 breath = (0.75f * f.band + 0.25f * f.low) * fade * 0.075f;
  return tonal + breath;
}

template <class C>
f32 cast_chord(const Ctx<C>& c) {
  const f32 t = c.t;
  // The chord swells for 0.22 s and is gone at 1.1 s. The noise has its own envelope b, which
  // peaks at 55 ms, so the breath leads the chord.
  const f32 a = t < 0.22f ? C::pow(t / 0.22f, 0.85f) : C::pow(1.0f - unit01((t - 0.22f) / 0.88f), 1.35f);
  const f32 b = t < 0.055f ? t / 0.055f : std::exp(-(t - 0.055f) / 0.24f);
  // A glide from 0.982 to 1.012 with a small vibrato of 5.2 Hz on top. The three oscillators share
  // the factor, so the intervals of the chord hold while it bends.
  const f32 m = 0.982f + 0.03f * C::pow(c.p, 0.75f) + 0.003f * C::sin(32.67256f * t);
  c.advance(c.v.phase1, 293.66f * m);
  c.advance(c.v.phase2, 440.0f * m);
  c.advance(c.v.phase3, 587.33f * m);
  const f32 chord = 0.52f * (0.62f * C::sine(c.v.phase1) + 0.38f * saw(c.v.phase1)) +
                    0.34f * (0.65f * tri(c.v.phase2) + 0.28f * saw(c.v.phase2)) + C::sine(c.v.phase3) * 0.55f * 0.24f;
  const f32 x = a * chord + 0.26f * b * c.n;
  // Both filters read the same x side by side, as two resonances. Feeding the second from the
  // first would leave little, since their bands differ.
  const SvfOut f1 = c.filter(0, x, 710.0f + 45.0f * c.p, 4.6f);
  const SvfOut f2 = c.filter(1, x, 1065.0f + 55.0f * c.p, 5.2f);
  return (0.68f * f1.band + 0.54f * f2.band + 0.26f * f1.low) * 0.34f;
}

template <class C>
f32 heal_chime(const Ctx<C>& c) {
  const f32 env = unit01(c.t / 0.014f) * C::pow(1.0f - c.p, 1.65f);
  c.advance(c.v.phase1, 293.66f);
  c.advance(c.v.phase2, 369.99f);
  c.advance(c.v.phase3, 440.0f);
  // The envelope is applied before the filter, so the filter's own ringing rounds off the edges.
  // The last term is the octave of phase1, taken by doubling its angle: a whole multiple stays
  // continuous when the phase wraps by a full turn.
  const f32 x = env * (0.36f * C::sine(c.v.phase1) + 0.32f * C::sine(c.v.phase2) + 0.3f * C::sine(c.v.phase3) +
                       0.42f * C::sin(2.0f * two_pi_f * c.v.phase1));
  const SvfOut f = c.filter(0, x, 1850.0f - 650.0f * c.p, 1.8f);
  return (0.32f * f.band + 0.78f * f.low) * 0.32f;
}

// [SECTION] Rumble, water and jingles (kinds 17 to 27)

template <class C>
f32 kick_swing(const Ctx<C>& c) {
  // Sweeps from 112 towards 64 Hz and crosses the steady 85 Hz of the second oscillator after
  // about 34 ms.
  c.advance(c.v.phase1, 64.0f + 48.0f * std::exp(-24.0f * c.t));
  c.advance(c.v.phase2, 85.0f);
  const f32 tone = (0.65f * C::sine(c.v.phase1) + 0.45f * C::sine(c.v.phase2)) * C::pow(1.0f - c.p, 1.5f);
  const SvfOut f = c.filter(0, c.n, 480.0f - 210.0f * c.p, 2.1f);
  const f32 click = (0.55f * f.band + 0.45f * f.low) * std::exp(-c.t / 0.011f);
  return (0.52f * click + 0.68f * tone) * 0.42f;
}

// One sparkle: its start in seconds and the two oscillator frequencies it sets.
struct SparkleOnset {
  f32 onset;
  f32 fa;
  f32 fb;
};
// Must stay in ascending order of onset: item_sparkle lets the last match win.
constexpr SparkleOnset sparkle_onsets[] = {
    {0.0f, 2920.0f, 4410.0f}, {0.056f, 3480.0f, 5260.0f}, {0.118f, 2740.0f, 4190.0f}, {0.188f, 3820.0f, 5840.0f}};

template <class C>
f32 item_sparkle(const Ctx<C>& c) {
  const f32 t = c.t;
  f32 e = 0.0f;
  f32 fa = 3100.0f;
  f32 fb = 4680.0f;
  // Each started sparkle adds its decay, but the pitch comes from the newest one, for 62 ms. At
  // 0.06 s the first two both match and the second sets 3480 and 5260 Hz; from 0.18 to 0.188 s
  // none does and the default pair sounds.
  for (const SparkleOnset& o : sparkle_onsets) {
    if (t < o.onset) continue;
    e += 0.58f * std::exp(-(t - o.onset) / 0.048f);
    if (t - o.onset < 0.062f) {
      fa = o.fa;
      fb = o.fb;
    }
  }
  // The phases run on across the onsets, so a new pitch bends the wave instead of breaking it.
  c.advance(c.v.phase1, fa);
  c.advance(c.v.phase2, fb);
  c.advance(c.v.phase3, 2.17f * fa);
  const f32 tone = 0.5f * C::sine(c.v.phase1) + 0.36f * C::sine(c.v.phase2) + 0.22f * C::sine(c.v.phase3);
  const f32 band = c.filter(0, c.n, 4900.0f, 4.2f).band;
  const f32 shimmer = t < 0.22f ? 0.16f * (1.0f - t / 0.22f) : 0.0f;
  return (std::min(e, 1.15f) * tone + band * shimmer) * 0.26f;
}

template <class C>
f32 ring_burst(const Ctx<C>& c) {
  Voice& v = c.v;
  const f32 t = c.t;
  // The release takes the last 0.25 s, from 1.55 to 1.8 s for the shortest burst; the factor 4
  // below turns that span into 0 to 1.
  const f32 r_start = std::max(v.length, 1.8f) - 0.25f;
  const f32 release = C::pow(1.0f - unit01(4.0f * (t - r_start)), 1.3f);
  // A leaky sum of the noise, which favours low frequencies. It steps on every frame, even between
  // thud and roll, so the roll picks up a running signal. A long stretch of n = 1 would drift
  // towards 0.062 / 0.015, about 4.1, without the clamp.
  v.brown = flush(clampf(0.985f * v.brown + 0.062f * c.n, -1.2f, 1.2f));
  const f32 w = v.brown;
  f32 thud = 0.0f;
  if (t < 0.065f) {
    const f32 a = unit01(t / 0.0045f);
    const f32 d = 1.0f - unit01(t / 0.065f);
    // The inner clamp limits how far the rate moves the thud, the outer one its final pitch: at
    // the start 191 Hz times 1.04 is 198.6, held to 195.
    c.advance(v.phase3, clampf((95.0f + 96.0f * d) * clampf(v.rate_factor, 0.92f, 1.04f), 90.0f, 195.0f));
    thud = (0.55f * w + 0.82f * (0.72f * C::sine(v.phase3) + 0.28f * tri(v.phase3))) * d * d * a * 0.92f;
  }
  f32 roll = 0.0f;
  // Between 0.065 and 0.14 s both layers are zero, yet the filters below still step and let the
  // thud ring out.
  if (t >= 0.14f) {
    const f32 tau = t - 0.14f;
    // Holds at 1 until 0.52 s, just after the swell has completed at 0.5 s, so the fade doesn't
    // cut into the rise.
    const f32 e = std::exp(-std::max(t - 0.52f, 0.0f) / 0.54f);
    const f32 q = unit01(tau / 0.36f);
    const f32 swell = q * q * (3.0f - 2.0f * q);
    c.advance(v.phase1, clampf((26.0f + 28.0f * std::exp(-2.2f * tau)) * v.rate_factor, 25.0f, 56.0f));
    c.advance(v.phase2, clampf((62.0f + 50.0f * std::exp(-2.5f * tau)) * v.rate_factor, 60.0f, 115.0f));
    const f32 y = C::sine(v.phase1);
    // Leaves 0 and both peaks where they are and lifts the flanks: 0.5 becomes 0.5675. This adds a
    // little third harmonic, which makes so low a tone easier to hear.
    const f32 shaped = y + 0.18f * y * (1.0f - y * y);
    roll = (0.92f * shaped + 0.64f * C::sine(v.phase2) + 0.68f * w) * e * swell * 1.15f;
  }
  f32 x = thud + roll;
  constexpr f32 k = 1.4144272f;
  // Keeps the cutoffs below half the sample rate however low the rate is; at 48000 the cap is
  // 20640 and has no effect.
  const f32 top = 0.43f * c.sr;
  // Four low-passes in series, each with its own slot and fed by the one before, for a far steeper
  // slope than a single stage gives.
  x = svf_step_k<C>(v.filter[0], x, std::min(172.0f, top), k, c.sr).low;
  x = svf_step_k<C>(v.filter[1], x, std::min(168.0f, top), k, c.sr).low;
  x = svf_step_k<C>(v.filter[2], x, std::min(164.0f, top), k, c.sr).low;
  x = svf_step_k<C>(v.filter[3], x, std::min(160.0f, top), k, c.sr).low;
  // The release comes after the filters, so their ringing fades with it and the burst ends at
  // zero.
  return x * v.output_gain * release;
}

template <class C>
f32 drowning_heartbeat(const Ctx<C>& c) {
  const f32 t = c.t;
  // The first beat ends at 0.16 s and the second runs from 0.18 to 0.4 s, so at most one of e1 and
  // e2 is above zero and their sum never stacks two beats.
  const f32 e1 = t < 0.16f ? unit01(t / 0.012f) * C::pow(1.0f - unit01(t / 0.16f), 1.6f) : 0.0f;
  f32 e2 = 0.0f;
  if (t >= 0.18f && t < 0.4f) {
    const f32 tau = t - 0.18f;
    e2 = 0.78f * unit01(tau / 0.014f) * C::pow(1.0f - unit01(tau / 0.22f), 1.5f);
  }
  const f32 e = e1 + e2;
  // Loudness also bends the pitch: 36 Hz at rest, about 55 Hz at the first peak, where e is near
  // 0.88.
  const f32 f1 = 36.0f + 22.0f * e;
  c.advance(c.v.phase1, f1);
  c.advance(c.v.phase2, 1.48f * f1);
  const f32 x = e * (0.76f * C::sine(c.v.phase1) + 0.24f * tri(c.v.phase2) + 0.12f * c.n);
  // The envelope is already in x, so these two low-passes in series smooth its corners as well as
  // the noise.
  const f32 l0 = c.filter(0, x, 138.0f, q_butterworth).low;
  return c.filter(1, l0, 132.0f, q_butterworth).low * 0.3f;
}

template <class C>
f32 water_splash(const Ctx<C>& c) {
  const f32 t = c.t;
  const f32 ea = std::exp(-t / 0.085f) * unit01(t / 0.008f);
  const f32 eb = C::pow(1.0f - c.p, 1.45f) * unit01(t / 0.015f);
  c.advance(c.v.phase1, 68.0f + 82.0f * std::exp(-16.0f * t));
  // The rectified 13 Hz sine gives 26 humps a second, each lifting the pitch from 520 to at most
  // 980 Hz and back.
  c.advance(c.v.phase2, 520.0f + 460.0f * std::fabs(C::sin(81.68141f * t)));
  // The factor 1.15 ends the sweep early: the cutoff peaks at 2120 Hz when p is about 0.43,
  // returns to 340 Hz at 0.87 and is held there by the min.
  const SvfOut f = c.filter(0, c.n, 340.0f + 1780.0f * C::sin(pi_f * std::min(1.15f * c.p, 1.0f)), 1.55f);
  const f32 wobble = std::exp(-std::max(t - 0.11f, 0.0f) / 0.14f) * C::sine(c.v.phase2) * 0.16f;
  return (0.56f * C::sine(c.v.phase1) * ea + 0.58f * (0.68f * f.band + 0.42f * f.low) * eb + wobble) * 0.42f;
}

template <class C>
f32 wade_step(const Ctx<C>& c) {
  // The half sine shapes the noise and its cutoff, 260 to 940 Hz. The tone has a separate envelope
  // that is loudest at the start, so the step lands before the water swells.
  const f32 w = C::sin(pi_f * c.p);
  const f32 env = C::pow(w, 0.82f);
  c.advance(c.v.phase1, 95.0f + 45.0f * (1.0f - c.p));
  const f32 tone = C::sine(c.v.phase1) * C::pow(1.0f - c.p, 1.4f) * 0.26f;
  const SvfOut f = c.filter(0, c.n, 260.0f + 680.0f * w, 2.05f);
  return ((0.62f * f.band + 0.48f * f.low) * env * 0.52f + tone) * 0.34f;
}

template <class C>
f32 swim_stroke(const Ctx<C>& c) {
  // Unlike in wade_step, the half sine drives everything here: the tone rises from 74 to 112 Hz
  // and falls back, in time with the noise.
  const f32 w = C::sin(pi_f * c.p);
  const f32 env = C::pow(w, 0.95f);
  c.advance(c.v.phase1, 74.0f + 38.0f * w);
  const f32 tone = C::sine(c.v.phase1) * env * 0.34f;
  const SvfOut f = c.filter(0, c.n, 165.0f + 490.0f * w, 1.75f);
  return ((0.52f * f.band + 0.58f * f.low) * env * 0.5f + tone) * 0.36f;
}

// One note: its start and length in seconds, and the frequency of the lead oscillator.
struct FanfareNote {
  f32 from;
  f32 lead;
  f32 length;
};
// Each start is the previous start plus its length, so the notes follow without gap or overlap;
// the last ends at 1.82 s. Keep the order, as the lookup takes the latest note that has started.
constexpr FanfareNote fanfare_notes[] = {
    {0.0f, 261.63f, 0.22f}, {0.22f, 392.0f, 0.22f}, {0.44f, 523.25f, 0.24f}, {0.68f, 659.25f, 0.26f}, {0.94f, 783.99f, 0.88f}};

template <class C>
f32 harmonics(f32 ph) {
  if constexpr (C::reference) {
    const f32 t = two_pi_f * ph;
    return 0.48f * C::sin(t) + 0.32f * C::sin(2.0f * t) + 0.21f * C::sin(3.0f * t) + 0.12f * C::sin(4.0f * t) +
           0.06f * C::sin(5.0f * t);
  } else {
    // sin(kT) from one sine and cosine by the Chebyshev recurrence.
    const f64 s1 = fast_curves::sin_turns(ph);
    // A quarter turn ahead, the sine is the cosine. Each further step is 2cos(T) times the last
    // harmonic minus the one before it: at ph = 0.25 that gives 1, 0, -1, 0, 1, so the result is
    // 0.48 - 0.21 + 0.06 = 0.33.
    const f64 c2 = 2.0 * fast_curves::sin_turns(ph + 0.25);
    const f64 s2 = c2 * s1;
    const f64 s3 = c2 * s2 - s1;
    const f64 s4 = c2 * s3 - s2;
    const f64 s5 = c2 * s4 - s3;
    return static_cast<f32>(0.48 * s1 + 0.32 * s2 + 0.21 * s3 + 0.12 * s4 + 0.06 * s5);
  }
}

template <class C>
f32 quest_fanfare(const Ctx<C>& c) {
  const f32 t = c.t;
  usize note = 0;
  for (usize i = 1; i < std::size(fanfare_notes); ++i)
    if (t >= fanfare_notes[i].from) note = i;
  const bool last = note == std::size(fanfare_notes) - 1;
  const f32 tau = t - fanfare_notes[note].from;
  const f32 len = fanfare_notes[note].length;
  f32 f1 = fanfare_notes[note].lead;
  f32 f2 = 523.25f;
  if (last) {
    // The vibrato fades in over 0.28 s, so the last note starts on pitch. The factor goes to f1
    // and f2, while the low 261.63 Hz voice stays steady.
    const f32 vib = 1.0f + unit01(tau / 0.28f) * 0.0032f * C::sin(32.67256f * tau);
    f1 *= vib;
    f2 *= vib;
  }
  // The three phases advance in every note, including those where the second or third isn't heard,
  // and aren't reset at a new note.
  c.advance(c.v.phase1, f1);
  c.advance(c.v.phase2, f2);
  c.advance(c.v.phase3, 261.63f);
  // The last note holds for 0.36 s and then fades to zero at its end; the earlier ones only sag
  // from 1 to 0.78 before the next takes over.
  const f32 env = last ? C::pow(1.0f - unit01((tau - 0.36f) / (len - 0.36f)), 1.35f)
                       : unit01(1.0f - 0.22f * unit01(tau / len));
  f32 lead = 0.72f * harmonics<C>(c.v.phase1);
  if (last) {
    lead += 0.38f * harmonics<C>(c.v.phase2) + 0.3f * harmonics<C>(c.v.phase3);
  } else if (t >= 0.44f) {
    lead += 0.22f * C::sine(c.v.phase3);
  }
  const f32 x = lead + c.n * std::exp(-tau / 0.012f) * 0.06f;
  const f32 q = unit01(tau / std::max(0.45f * len, 0.06f));
  // The filter opens from 1308 to at most 2400 Hz over the first 45 percent of a note. The floor
  // of 0.35 on env brings it back to 1308 Hz, no lower, as the last note fades.
  const f32 fc = 720.0f + 1680.0f * (0.35f + 0.65f * q) * std::max(env, 0.35f);
  const SvfOut f = c.filter(0, x, fc, 1.25f);
  const f32 y = (0.28f * f.band + 0.82f * f.low) * 1.15f;
  // Clipping before the envelope keeps its colour the same at any loudness; the 26 ms attack
  // restarts with each note because tau does.
  return unit01(tau / 0.026f) * env * soft_clip(y) * 0.34f;
}

template <class C>
f32 pal_link_chime(const Ctx<C>& c) {
  const bool first = c.t < 0.12f;
  // Time restarts for the second note, but the phase carries over. The first note's envelope has
  // reached zero at 0.12 s, so the jump to 987.77 Hz happens in silence.
  const f32 tau = first ? c.t : c.t - 0.12f;
  const f32 f = first ? 659.25f : 987.77f;
  const f32 len = first ? 0.12f : 0.2f;
  c.advance(c.v.phase1, f);
  const f32 env = unit01(tau / 0.01f) * C::pow(1.0f - unit01(tau / len), 1.6f);
  return (0.78f * C::sine(c.v.phase1) + 0.22f * C::sin(12.566371f * c.v.phase1)) * env * 0.18f;
}

}  // namespace

// [SECTION] Dispatch

namespace {

// A recipe as a plain function pointer, which can be a template argument and so a constant at
// compile time.
template <class C>
using Recipe = f32 (*)(const Ctx<C>&);

// The fallback of visit_recipe; voice_samples also compares against it to tell that there is
// nothing to run.
template <class C>
f32 silent(const Ctx<C>&) {
  return 0.0f;
}

// Calls `visit.template operator()<R>()` with the recipe R of `kind` as a
// constant, so a loop over one voice inlines its recipe.
template <class C, class Visit>
[[gnu::always_inline]] inline decltype(auto) visit_recipe(VoiceKind kind, Visit&& visit) {
  // There's no default label, so a compiler that warns about unhandled enumerators can point out a
  // new kind. A value outside the enum falls through to silent.
  switch (kind) {
    case VoiceKind::weapon_hit_own:
    case VoiceKind::weapon_hit_other: return visit.template operator()<&weapon_hit<C>>();
    case VoiceKind::serpent_hiss: return visit.template operator()<&serpent_hiss<C>>();
    case VoiceKind::chitin_click: return visit.template operator()<&chitin_click<C>>();
    case VoiceKind::beast_bite: return visit.template operator()<&beast_bite<C>>();
    case VoiceKind::lunge_growl: return visit.template operator()<&lunge_growl<C>>();
    case VoiceKind::hurt_thump: return visit.template operator()<&hurt_thump<C>>();
    case VoiceKind::reward_bell: return visit.template operator()<&reward_bell<C>>();
    case VoiceKind::kick_hit_own:
    case VoiceKind::kick_hit_other: return visit.template operator()<&kick_hit<C>>();
    case VoiceKind::swing_miss: return visit.template operator()<&swing_miss<C>>();
    case VoiceKind::dodge_whoosh: return visit.template operator()<&dodge_whoosh<C>>();
    case VoiceKind::sandworm_rumble: return visit.template operator()<&sandworm_rumble<C>>();
    case VoiceKind::cast_begin_own:
    case VoiceKind::cast_begin_other: return visit.template operator()<&cast_chord<C>>();
    case VoiceKind::heal_chime_own:
    case VoiceKind::heal_chime_other: return visit.template operator()<&heal_chime<C>>();
    case VoiceKind::kick_swing_own:
    case VoiceKind::kick_swing_other: return visit.template operator()<&kick_swing<C>>();
    case VoiceKind::item_sparkle: return visit.template operator()<&item_sparkle<C>>();
    case VoiceKind::ring_burst:
    case VoiceKind::ring_burst_alt: return visit.template operator()<&ring_burst<C>>();
    case VoiceKind::drowning_heartbeat: return visit.template operator()<&drowning_heartbeat<C>>();
    case VoiceKind::water_splash: return visit.template operator()<&water_splash<C>>();
    case VoiceKind::wade_step: return visit.template operator()<&wade_step<C>>();
    case VoiceKind::swim_stroke: return visit.template operator()<&swim_stroke<C>>();
    case VoiceKind::quest_fanfare: return visit.template operator()<&quest_fanfare<C>>();
    case VoiceKind::pal_link_chime: return visit.template operator()<&pal_link_chime<C>>();
  }
  return visit.template operator()<&silent<C>>();
}

// One voice's samples over its frames of the block: runs of frames where
// the voices ran go through the block recipe when the kind has one.
template <class C, Recipe<C> R>
void voice_samples(EngineState& state, usize slot, f32* samples) {
  // Recipes write samples for the frames that ran and leave the others as they were, so a reader
  // of `samples` must check voices_ran too.
  RenderBlock& b = state.render;
  Voice& v = state.voices[slot];
  const usize end = b.voice_end[slot];
  const f32* time = b.voice_time[slot].data();
  const f32* noise = b.voice_noise[slot].data();
  const u8* ran = b.voices_ran.data();
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  bool block = false;
  if constexpr (!C::reference) block = has_voice_block(v.kind);
  if (block) {
    // Splits the frames at the gaps: with ran = 1, 1, 0, 1 it renders two frames at 0 and one at
    // 3. The voice's phases and filters thus advance over the frames that ran and no others.
    for (usize f = 0; f < end;) {
      if (ran[f] == 0) {
        ++f;
        continue;
      }
      usize to = f + 1;
      while (to < end && ran[to] != 0) ++to;
      render_voice_run(v, time + f, noise + f, to - f, sr, dt, samples + f);
      f = to;
    }
  } else if constexpr (R == &silent<C>) {
    // Never reached: every kind byte maps to a recipe.
    for (usize f = 0; f < end; ++f) samples[f] = 0.0f;
  } else {
    const f32 length = voice_info(v.kind).length;
    for (usize f = 0; f < end; ++f) {
      if (ran[f] == 0) continue;
      const f32 t = time[f];
      samples[f] = R(Ctx<C>{v, t, noise[f], sr, dt, unit01(t / length)});
    }
  }
}

// How one voice's samples reach the buses: a ring burst into the reverb
// send with its pan, a voice without a place straight into the dry bus, a
// placed voice through its two one-pole low-passes.
enum class HandOff : u8 { send, dry, placed };
// The hand-off with its gains worked out for the block; `a` is the low-pass coefficient and
// matters to a placed voice alone.
struct VoiceHandOff {
  HandOff kind = HandOff::dry;
  f32 gain_left = 0.0f;  // pans of a send
  f32 gain_right = 0.0f;
  f32 a = 0.0f;
};
VoiceHandOff hand_off_of(const EngineState& state, usize slot) {
  const Voice& v = state.voices[slot];
  const SpatialTriple tr = state.triples[slot];
  // Tested before the place, so a burst goes to the send whether or not it is positional.
  if (is_ring_burst(v.kind)) {
    // The floor keeps the divisions below away from zero when both gains vanish.
    const f32 sum = std::max(tr.gain_left + tr.gain_right, 0.0001f);
    f32 pan_l = 0.68f;
    f32 pan_r = 0.68f;
    if (v.positional && sum > 0.001f) {
      // Only the ratio of the gains counts: equal gains give 0.675 on both sides, near the
      // unplaced 0.68, and a burst fully to the left gives 1 and 0.35. The far side thus keeps a
      // share.
      pan_l = 0.35f + 0.65f * tr.gain_left / sum;
      pan_r = 0.35f + 0.65f * tr.gain_right / sum;
    }
    return {HandOff::send, pan_l, pan_r, 0.0f};
  }
  if (!v.positional) return {HandOff::dry, tr.gain_left, tr.gain_right, 0.0f};
  // A negative smoothing marks a coefficient that isn't given, which is then derived from the
  // cutoff.
  const f32 a = tr.smoothing >= 0.0f ? tr.smoothing : one_pole_coefficient(tr.cutoff, state.sr);
  return {HandOff::placed, tr.gain_left, tr.gain_right, a};
}

// One voice over its frames of the block: its samples, then the hand-off
// chosen once for the block.
template <class C, Recipe<C> R>
void voice_frames(EngineState& state, usize slot) {
  RenderBlock& b = state.render;
  Voice& v = state.voices[slot];
  const usize end = b.voice_end[slot];
  const u8* ran = b.voices_ran.data();
  // A scratch row shared by the voices: its content holds until the next voice renders, so the
  // hand-off must finish within this call.
  f32* samples = b.voice_samples.data();
  voice_samples<C, R>(state, slot, samples);
  const VoiceHandOff h = hand_off_of(state, slot);
  if (h.kind == HandOff::send) {
    for (usize f = 0; f < end; ++f) {
      if (ran[f] == 0) continue;
      const f32 s = samples[f];
      const f32 g = ring_send_gain(b.smooth[f]);
      b.send_left[f] += s * g * h.gain_left;
      b.send_right[f] += s * g * h.gain_right;
    }
  } else if (h.kind == HandOff::dry) {
    for (usize f = 0; f < end; ++f) {
      if (ran[f] == 0) continue;
      const f32 s = samples[f];
      b.dry_left[f] += s * h.gain_left;
      b.dry_right[f] += s * h.gain_right;
    }
  } else {
    // The low-pass states live in locals through the loop and go back to the voice at the end, so
    // the next block continues where this one stopped.
    f32 low_l = v.lowpass_left;
    f32 low_r = v.lowpass_right;
    for (usize f = 0; f < end; ++f) {
      if (ran[f] == 0) continue;
      const f32 s = samples[f];
      low_l = flush(low_l + (s * h.gain_left - low_l) * h.a);
      low_r = flush(low_r + (s * h.gain_right - low_r) * h.a);
      b.dry_left[f] += low_l;
      b.dry_right[f] += low_r;
    }
    v.lowpass_left = low_l;
    v.lowpass_right = low_r;
  }
}

}  // namespace

template <class C>
f32 voice_recipe_with(Voice& voice, f32 t, f32 n, f32 sr, f32 dt) {
  if constexpr (!C::reference) {
    // One frame goes through the block recipe as a run of length 1, with t and n as arrays of one,
    // so single steps match what a longer run gives.
    if (has_voice_block(voice.kind)) {
      f32 s;
      render_voice_run(voice, &t, &n, 1, sr, dt, &s);
      return s;
    }
  }
  const Ctx<C> c{voice, t, n, sr, dt, unit01(t / voice_info(voice.kind).length)};
  return visit_recipe<C>(voice.kind, [&]<Recipe<C> R>() { return R(c); });
}

template <class C>
void render_voice_block(EngineState& state, usize slot) {
  visit_recipe<C>(state.voices[slot].kind, [&]<Recipe<C> R>() { voice_frames<C, R>(state, slot); });
}

// The template bodies are in this source file, so other units can link just these two instances.
template void render_voice_block<FastCurves>(EngineState&, usize);
template void render_voice_block<ReferenceCurves>(EngineState&, usize);

// Every voice's samples first, each into its own row, then one pass over
// the frames that hands off every voice's sample in slot order: the placed
// voices' low-passes step side by side instead of one voice after another,
// and each bus still receives its shares in the order of the voice slots.
void render_voice_blocks(EngineState& state, usize frames) {
  using C = FastCurves;
  RenderBlock& b = state.render;
  // What the pass over the frames needs of one voice, with a working copy of its low-pass states.
  struct Row {
    const f32* samples;
    usize end;
    VoiceHandOff h;
    f32 low_l;
    f32 low_r;
  };
  Row rows[voice_pool_size];
  usize slots[voice_pool_size];
  usize count = 0;
  // Set when at least one voice feeds the reverb, so that frames without such a voice skip the
  // send gain.
  bool sends = false;
  for (usize i = 0; i < voice_pool_size; ++i) {
    if (b.voice_end[i] == 0) continue;
    // Each voice needs a row of its own here, since the samples of all must last until the pass
    // below.
    f32* samples = b.voice_rows[i].data();
    visit_recipe<C>(state.voices[i].kind, [&]<Recipe<C> R>() { voice_samples<C, R>(state, i, samples); });
    const Voice& v = state.voices[i];
    // Compacts the voices in use to the front in ascending slot order; slots remembers where each
    // came from for the write-back.
    rows[count] = {samples, b.voice_end[i], hand_off_of(state, i), v.lowpass_left, v.lowpass_right};
    sends = sends || rows[count].h.kind == HandOff::send;
    slots[count] = i;
    ++count;
  }
  if (count == 0) return;
  const u8* ran = b.voices_ran.data();
  for (usize f = 0; f < frames; ++f) {
    if (ran[f] == 0) continue;
    // Starting from the bus value and adding in slot order makes the same sequence of additions as
    // render_voice_block called slot by slot. The order matters because float sums round
    // differently when regrouped.
    f32 dry_l = b.dry_left[f];
    f32 dry_r = b.dry_right[f];
    f32 send_l = b.send_left[f];
    f32 send_r = b.send_right[f];
    const f32 g = sends ? ring_send_gain(b.smooth[f]) : 0.0f;
    for (usize k = 0; k < count; ++k) {
      Row& r = rows[k];
      // Voices may end at different frames; past its end a row holds nothing for this block, and
      // its low-pass stops stepping.
      if (f >= r.end) continue;
      const f32 s = r.samples[f];
      switch (r.h.kind) {
        case HandOff::send:
          send_l += s * g * r.h.gain_left;
          send_r += s * g * r.h.gain_right;
          break;
        case HandOff::dry:
          dry_l += s * r.h.gain_left;
          dry_r += s * r.h.gain_right;
          break;
        case HandOff::placed:
          r.low_l = flush(r.low_l + (s * r.h.gain_left - r.low_l) * r.h.a);
          r.low_r = flush(r.low_r + (s * r.h.gain_right - r.low_r) * r.h.a);
          dry_l += r.low_l;
          dry_r += r.low_r;
          break;
      }
    }
    b.dry_left[f] = dry_l;
    b.dry_right[f] = dry_r;
    b.send_left[f] = send_l;
    b.send_right[f] = send_r;
  }
  for (usize k = 0; k < count; ++k) {
    // Sends and dry voices didn't step their low-passes, so their stored states stay as they are.
    if (rows[k].h.kind != HandOff::placed) continue;
    Voice& v = state.voices[slots[k]];
    v.lowpass_left = rows[k].low_l;
    v.lowpass_right = rows[k].low_r;
  }
}

template f32 voice_recipe_with<FastCurves>(Voice&, f32, f32, f32, f32);
template f32 voice_recipe_with<ReferenceCurves>(Voice&, f32, f32, f32, f32);

// The plain entry point uses the fast curves; a comparison against the reference has to name
// ReferenceCurves through voice_recipe_with.
f32 voice_recipe(Voice& voice, f32 t, f32 n, f32 sr, f32 dt) {
  return voice_recipe_with<FastCurves>(voice, t, n, sr, dt);
}

}  // namespace talvo
