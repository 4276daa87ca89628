// Block recipes of the costliest voice kinds for the fast path. Each runs
// in passes over the run: curves of the voice time four frames at a time,
// the phase accumulators frame by frame, the oscillator sines four at a
// time again, then the filters and the mix frame by frame. The formulas are
// those of voices.cpp; only the evaluation of the curves differs, within
// the bounds the scene tests hold the fast path to.
//
// Index:
//   [SECTION] Runs
//   [SECTION] Recipes
//   [SECTION] Dispatch
#include "ui/audio/voice_blocks.hpp"

#include <emmintrin.h>

#include <cmath>

#include "ui/audio/bell_partials.hpp"
#include "ui/audio/lanes.hpp"

namespace talvo {

namespace {

using lanes::F32x4;
using lanes::Coefficients;
using lanes::FixedCoefficients;
using lanes::step;
using lanes::Svf;
using V = F32x4;
constexpr usize W = lanes::width;
constexpr usize cap = render_block_frames + W;

// [SECTION] Runs

template <class T = V>
[[gnu::always_inline]] inline T sp(f32 v) {
  return lanes::splat<T>(v);
}

// The run's times and noise values, padded with the last frame to a whole
// number of vectors.
struct Run {
  alignas(16) f32 t[cap];
  alignas(16) f32 n[cap];
  usize count = 0;
  usize padded = 0;
  Run(const f32* time, const f32* noise, usize frames) : count(frames), padded(lanes::padded(frames)) {
    for (usize f = 0; f < frames; ++f) {
      t[f] = time[f];
      n[f] = noise[f];
    }
    for (usize f = frames; f < padded; ++f) {
      t[f] = time[frames - 1];
      n[f] = noise[frames - 1];
    }
  }
  V time(usize f) const { return lanes::load<V>(t + f); }
};

// sin of an angle in radians that stays within a few turns: through the
// turn count, rounded once.
template <class T>
[[gnu::always_inline]] inline T sin_rad(T x) {
  return lanes::sin_turns(x * lanes::splat<T>(0.15915494f));
}

// pick(c, a(), b()) that works out only the sides some lane takes: the
// same bits, lane by lane, as working out both.
template <class M, class A, class B>
[[gnu::always_inline]] inline V pick_lazy(M c, A a, B b) {
  if (lanes::all(c)) return a();
  if (!lanes::any(c)) return b();
  return lanes::pick(c, a(), b());
}

// pow01(1 - u, e) of u in [0, 1]: exactly 1 where u is 0, so the power is
// worked out only once some lane has left 0.
[[gnu::always_inline]] inline V pow_from_one(V u, f32 e) {
  return pick_lazy(u == sp(0.0f), [] { return sp(1.0f); }, [&] { return lanes::pow01(sp(1.0f) - u, e); });
}

// sin x for 0 <= x < 2^13 turns: x - k 2 pi with 2 pi = 6.28125 +
// 0.00193500518798828125 + c3, the first two products exact.
[[gnu::always_inline]] inline V sin_large(V x) {
  const V k = lanes::round_near(x * sp(0.15915494f));
  const V r = ((x - k * sp(6.28125f)) - k * sp(0.00193500518798828125f)) - k * sp(3.0199159819567e-7f);
  return sin_rad(r);
}

// e^(-max(t - from, 0) / tau): exactly 1 up to `from` (e^-0), so the
// exponential is worked out only once some lane is past it.
[[gnu::always_inline]] inline V decay_after(V t, f32 from, f32 tau) {
  const V a = t - sp(from);
  return pick_lazy(a <= sp(0.0f), [] { return sp(1.0f); },
                   [&] { return lanes::exp_neg(-lanes::max_of(a, sp(0.0f)) / sp(tau)); });
}

// FastCurves::sin of four angles, two at a time in f64: the operations of
// `fast_curves::sin_turns` lane by lane, so the same bits. The whole turns
// are cut off through i32, which holds every count the scalar form cuts off
// (|c| < 1e9); a vector with a lane outside that goes the scalar way.
[[gnu::always_inline]] inline V sin_f64(V x) {
  typedef f64 F64x2 __attribute__((vector_size(16)));
  const auto turns = [](F64x2 c) {
    const F64x2 whole =
        std::bit_cast<F64x2>(_mm_cvtepi32_pd(_mm_cvttpd_epi32(std::bit_cast<__m128d>(c + (c >= 0.0 ? 0.5 : -0.5)))));
    F64x2 r = c - whole;
    r = r > 0.25 ? 0.5 - r : r;
    r = r < -0.25 ? -0.5 - r : r;
    return r;
  };
  const __m128 xs = std::bit_cast<__m128>(x);
  const F64x2 lo = std::bit_cast<F64x2>(_mm_cvtps_pd(xs)) * fast_curves::inv_two_pi;
  const F64x2 hi = std::bit_cast<F64x2>(_mm_cvtps_pd(_mm_movehl_ps(xs, xs))) * fast_curves::inv_two_pi;
  const F64x2 big{1e9, 1e9};
  const auto inside = (lo < big) & (lo > -big) & (hi < big) & (hi > -big);
  if (inside[0] == 0 || inside[1] == 0) [[unlikely]] {
    return V{FastCurves::sin(x[0]), FastCurves::sin(x[1]), FastCurves::sin(x[2]), FastCurves::sin(x[3])};
  }
  const __m128 a = _mm_cvtpd_ps(std::bit_cast<__m128d>(fast_curves::sin_quarter_turn(turns(lo))));
  const __m128 b = _mm_cvtpd_ps(std::bit_cast<__m128d>(fast_curves::sin_quarter_turn(turns(hi))));
  return std::bit_cast<V>(_mm_movelh_ps(a, b));
}

// [SECTION] Recipes

void cast_chord(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  const f32 len = voice_info(v.kind).length;
  alignas(16) f32 a[cap];
  alignas(16) f32 b[cap];
  alignas(16) f32 m[cap];
  Coefficients c1;
  Coefficients c2;
  c1.k = 1.0f / 4.6f;
  c2.k = 1.0f / 5.2f;
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    const V p = lanes::unit(t / sp(len));
    const auto rise = [&] { return lanes::pow01(t / sp(0.22f), 0.85f); };
    const auto fall = [&] { return lanes::pow01(sp(1.0f) - lanes::unit((t - sp(0.22f)) / sp(0.88f)), 1.35f); };
    lanes::store(a + f, pick_lazy(t < sp(0.22f), rise, fall));
    const auto decay = [&] { return lanes::exp_neg(-(t - sp(0.055f)) / sp(0.24f)); };
    lanes::store(b + f, pick_lazy(t < sp(0.055f), [&] { return t / sp(0.055f); }, decay));
    const V wob = sp(0.003f) * lanes::sin_turns(t * sp(5.1999993f));  // sin(32.67256 t)
    const V root = __builtin_ia32_sqrtps(p);  // p^0.75 as sqrt p sqrt sqrt p
    lanes::store(m + f, sp(0.982f) + sp(0.03f) * (root * __builtin_ia32_sqrtps(root)) + wob);
    c1.set(f, sp(710.0f) + sp(45.0f) * p, sr);
    c2.set(f, sp(1065.0f) + sp(55.0f) * p, sr);
  }
  alignas(16) f32 p1[cap];
  alignas(16) f32 p2[cap];
  alignas(16) f32 p3[cap];
  for (usize f = 0; f < r.count; ++f) {
    advance_phase(v.phase1, 293.66f * m[f], dt);
    advance_phase(v.phase2, 440.0f * m[f], dt);
    advance_phase(v.phase3, 587.33f * m[f], dt);
    p1[f] = v.phase1;
    p2[f] = v.phase2;
    p3[f] = v.phase3;
  }
  for (usize f = r.count; f < r.padded; ++f) p1[f] = p2[f] = p3[f] = 0.0f;
  alignas(16) f32 x[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V q1 = lanes::load<V>(p1 + f);
    const V q2 = lanes::load<V>(p2 + f);
    const V q3 = lanes::load<V>(p3 + f);
    const V chord = sp(0.52f) * (sp(0.62f) * lanes::sin_turns(q1) + sp(0.38f) * lanes::saw(q1)) +
                    sp(0.34f) * (sp(0.65f) * lanes::tri01(q2) + sp(0.28f) * lanes::saw(q2)) +
                    lanes::sin_turns(q3) * sp(0.55f) * sp(0.24f);
    lanes::store(x + f, lanes::load<V>(a + f) * chord + sp(0.26f) * lanes::load<V>(b + f) * lanes::load<V>(r.n + f));
  }
  Svf s1(v.filter[0]);
  Svf s2(v.filter[1]);
  for (usize f = 0; f < r.count; ++f) {
    const SvfOut f1 = step(s1, x[f], c1, f);
    const SvfOut f2 = step(s2, x[f], c2, f);
    out[f] = (0.68f * f1.band + 0.54f * f2.band + 0.26f * f1.low) * 0.34f;
  }
  s1.save(v.filter[0]);
  s2.save(v.filter[1]);
}

void heal_chime(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  const f32 len = voice_info(v.kind).length;
  alignas(16) f32 env[cap];
  Coefficients c;
  c.k = 1.0f / 1.8f;
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    const V p = lanes::unit(t / sp(len));
    lanes::store(env + f, lanes::unit(t / sp(0.014f)) * lanes::pow01(sp(1.0f) - p, 1.65f));
    c.set(f, sp(1850.0f) - sp(650.0f) * p, sr);
  }
  alignas(16) f32 p1[cap];
  alignas(16) f32 p2[cap];
  alignas(16) f32 p3[cap];
  for (usize f = 0; f < r.count; ++f) {
    advance_phase(v.phase1, 293.66f, dt);
    advance_phase(v.phase2, 369.99f, dt);
    advance_phase(v.phase3, 440.0f, dt);
    p1[f] = v.phase1;
    p2[f] = v.phase2;
    p3[f] = v.phase3;
  }
  for (usize f = r.count; f < r.padded; ++f) p1[f] = p2[f] = p3[f] = 0.0f;
  alignas(16) f32 x[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V q1 = lanes::load<V>(p1 + f);
    const V tones = sp(0.36f) * lanes::sin_turns(q1) + sp(0.32f) * lanes::sin_turns(lanes::load<V>(p2 + f)) +
                    sp(0.3f) * lanes::sin_turns(lanes::load<V>(p3 + f)) + sp(0.42f) * lanes::sin_turns(sp(2.0f) * q1);
    lanes::store(x + f, lanes::load<V>(env + f) * tones);
  }
  Svf s(v.filter[0]);
  for (usize f = 0; f < r.count; ++f) {
    const SvfOut o = step(s, x[f], c, f);
    out[f] = (0.32f * o.band + 0.78f * o.low) * 0.32f;
  }
  s.save(v.filter[0]);
}

void serpent_hiss(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  const f32 len = voice_info(v.kind).length;
  alignas(16) f32 env[cap];
  Coefficients ca;
  Coefficients cb;
  ca.k = 1.0f / 3.8f;
  cb.k = 1.0f / 4.2f;
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    const V p = lanes::unit(t / sp(len));
    const auto fall = [&] { return lanes::pow01(sp(1.0f) - lanes::unit((t - sp(0.025f)) / sp(0.24f)), 1.65f); };
    lanes::store(env + f, pick_lazy(t < sp(0.025f), [&] { return t / sp(0.025f); }, fall));
    ca.set(f, sp(3800.0f) + sp(3700.0f) * lanes::sin_turns(sp(0.5f) * p), sr);
    cb.set(f, sp(6200.0f) + sp(1300.0f) * lanes::sin_turns(p + sp(0.25f)), sr);
  }
  alignas(16) f32 p1[cap];
  for (usize f = 0; f < r.count; ++f) {
    advance_phase(v.phase1, 27.0f, dt);
    p1[f] = v.phase1;
  }
  for (usize f = r.count; f < r.padded; ++f) p1[f] = 0.0f;
  for (usize f = 0; f < r.padded; f += W) {
    const V flutter = sp(1.0f) + sp(0.18f) * lanes::sin_turns(lanes::load<V>(p1 + f));
    lanes::store(env + f, lanes::load<V>(env + f) * flutter);
  }
  Svf sa(v.filter[0]);
  Svf sb(v.filter[1]);
  for (usize f = 0; f < r.count; ++f) {
    const f32 band_a = step(sa, r.n[f], ca, f).band;
    const f32 band_b = step(sb, r.n[f], cb, f).band;
    out[f] = (0.65f * band_a + 0.45f * band_b) * env[f] * 0.34f;
  }
  sa.save(v.filter[0]);
  sb.save(v.filter[1]);
}

void water_splash(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  const f32 len = voice_info(v.kind).length;
  alignas(16) f32 ea[cap];
  alignas(16) f32 eb[cap];
  alignas(16) f32 wobble[cap];
  alignas(16) f32 freq1[cap];
  alignas(16) f32 freq2[cap];
  Coefficients c;
  c.k = 1.0f / 1.55f;
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    // This sine steers a frequency, so its error would add up in the phase:
    // the formula's own f32 angle, reduced by 2 pi in three parts.
    lanes::store(freq2 + f, sp(520.0f) + sp(460.0f) * lanes::abs_of(sin_large(sp(81.68141f) * t)));
    const V p = lanes::unit(t / sp(len));
    lanes::store(ea + f, lanes::exp_neg(-t / sp(0.085f)) * lanes::unit(t / sp(0.008f)));
    lanes::store(eb + f, lanes::pow01(sp(1.0f) - p, 1.45f) * lanes::unit(t / sp(0.015f)));
    lanes::store(freq1 + f, sp(68.0f) + sp(82.0f) * lanes::exp_neg(sp(-16.0f) * t));
    lanes::store(wobble + f, decay_after(t, 0.11f, 0.14f));
    const V w = lanes::min_of(sp(1.15f) * p, sp(1.0f));
    c.set(f, sp(340.0f) + sp(1780.0f) * lanes::sin_turns(sp(0.5f) * w), sr);
  }
  alignas(16) f32 p1[cap];
  alignas(16) f32 p2[cap];
  for (usize f = 0; f < r.count; ++f) {
    advance_phase(v.phase1, freq1[f], dt);
    advance_phase(v.phase2, freq2[f], dt);
    p1[f] = v.phase1;
    p2[f] = v.phase2;
  }
  for (usize f = r.count; f < r.padded; ++f) p1[f] = p2[f] = 0.0f;
  for (usize f = 0; f < r.padded; f += W) {
    lanes::store(ea + f, sp(0.56f) * lanes::sin_turns(lanes::load<V>(p1 + f)) * lanes::load<V>(ea + f));
    lanes::store(wobble + f, lanes::load<V>(wobble + f) * lanes::sin_turns(lanes::load<V>(p2 + f)) * sp(0.16f));
  }
  Svf s(v.filter[0]);
  for (usize f = 0; f < r.count; ++f) {
    const SvfOut o = step(s, r.n[f], c, f);
    out[f] = (ea[f] + 0.58f * (0.68f * o.band + 0.42f * o.low) * eb[f] + wobble[f]) * 0.42f;
  }
  s.save(v.filter[0]);
}

void lunge_growl(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  const f32 len = voice_info(v.kind).length;
  alignas(16) f32 env[cap];
  alignas(16) f32 pr[cap];
  Coefficients c;
  c.k = 1.0f / 3.2f;
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    const V p = lanes::unit(t / sp(len));
    lanes::store(pr + f, p);
    lanes::store(env + f, pick_lazy(t < sp(0.012f), [&] { return t / sp(0.012f); },
                                    [&] { return lanes::pow01(sp(1.0f) - p, 1.4f); }));
    c.set(f, sp(1450.0f) - sp(1150.0f) * __builtin_ia32_sqrtps(p), sr);
  }
  alignas(16) f32 p1[cap];
  alignas(16) f32 p2[cap];
  for (usize f = 0; f < r.count; ++f) {
    advance_phase(v.phase1, 186.0f * (1.0f - 0.18f * pr[f]), dt);
    advance_phase(v.phase2, 437.0f * (1.0f - 0.12f * pr[f]), dt);
    p1[f] = v.phase1;
    p2[f] = v.phase2;
  }
  for (usize f = r.count; f < r.padded; ++f) p1[f] = p2[f] = 0.0f;
  alignas(16) f32 y[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V inner = sp(1.4f) * lanes::sin_turns(lanes::load<V>(p2 + f));
    lanes::store(y + f, lanes::sin_turns(lanes::load<V>(p1 + f) + inner * sp(0.15915494f)));
  }
  Svf s(v.filter[0]);
  for (usize f = 0; f < r.count; ++f) {
    const f32 band = step(s, 0.5f * y[f] + 0.7f * r.n[f], c, f).band;
    out[f] = (0.65f * band + 0.45f * y[f]) * env[f] * 0.34f;
  }
  s.save(v.filter[0]);
}

// The bell: six partials and two strike tones as damped sines. The wobble
// and each partial's angle are the formula's own f32 values (the angle
// grows to tens of thousands of radians, where one step of f32 is audible
// in the reference), reduced by 2 pi in three parts (`sin_large`).
// The strike tones (the last two oscillators, 0.27 at most, tau 18 ms)
// are below -140 dBFS after `strike_gone`; past it a lane adds 0 in their
// place, and a vector whose lanes are all past skips them. The noise burst
// ends at `burst_end`: its filter is not stepped after it, frame by frame,
// since nothing of it is heard again.
constexpr f32 strike_gone = 0.3f;
constexpr f32 burst_end = 0.9f;
constexpr usize strike_first = DampedPartials::count - 2;

void reward_bell(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  (void)dt;
  const f32 big_t = std::max(v.length, 2.3f);
  alignas(16) f32 m[cap];
  for (usize f = 0; f < r.padded; f += W) lanes::store(m + f, sp(1.0f) + sp(0.0009f) * sin_f64(sp(19.477875f) * r.time(f)));
  alignas(16) f32 tonal[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    const V wm = lanes::load<V>(m + f);
    V sum = sp(0.0f);
    for (usize i = 0; i < strike_first; ++i) {
      const BellPartial& bp = bell_oscillators[i];
      const V theta = (bp.wobble ? sp(bp.w) * wm : sp(bp.w)) * t;
      sum = sum + sp(bp.amplitude) * lanes::exp_neg(-t / sp(bp.tau)) * sin_large(theta);
    }
    const auto striking = t < sp(strike_gone);
    if (lanes::any(striking)) {
      for (usize i = strike_first; i < DampedPartials::count; ++i) {
        const BellPartial& bp = bell_oscillators[i];
        const V term = sp(bp.amplitude) * lanes::exp_neg(-t / sp(bp.tau)) * sin_large(sp(bp.w) * t);
        sum = sum + lanes::pick(striking, term, sp(0.0f));
      }
    } else {
      sum = sum + sp(0.0f);
      sum = sum + sp(0.0f);
    }
    const V attack = lanes::unit(t / sp(0.0022f));
    const V release = pow_from_one(lanes::unit((t - sp(big_t - 0.18f)) / sp(0.18f)), 1.25f);
    const V on = lanes::pick(t >= sp(0.0f), lanes::pick(t < sp(big_t), sp(1.0f), sp(0.0f)), sp(0.0f));
    lanes::store(tonal + f, attack * sum * release * sp(0.34f) * on);
    if (lanes::any(t < sp(burst_end))) lanes::store(m + f, lanes::exp_neg(-t / sp(0.0085f)));
  }
  const FixedCoefficients c{3120.0f, 4.8f, sr};
  Svf s(v.filter[0]);
  for (usize f = 0; f < r.count; ++f) {
    if (r.t[f] < burst_end) {
      const SvfOut o = s.step(r.n[f], c.a1, c.a2, c.a3, c.k);
      out[f] = tonal[f] + (0.75f * o.band + 0.25f * o.low) * m[f] * 0.075f;
    } else {
      out[f] = tonal[f] + 0.0f;
    }
  }
  s.save(v.filter[0]);
}

// The fanfare's lead: five harmonics of one phase from one sine and cosine
// by the Chebyshev recurrence.
[[gnu::always_inline]] inline V harmonics(V ph) {
  const V s1 = lanes::sin_turns(ph);
  const V c2 = sp(2.0f) * lanes::sin_turns(ph + sp(0.25f));
  const V s2 = c2 * s1;
  const V s3 = c2 * s2 - s1;
  const V s4 = c2 * s3 - s2;
  const V s5 = c2 * s4 - s3;
  return sp(0.48f) * s1 + sp(0.32f) * s2 + sp(0.21f) * s3 + sp(0.12f) * s4 + sp(0.06f) * s5;
}

void quest_fanfare(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  alignas(16) f32 f1[cap];
  alignas(16) f32 f2[cap];
  alignas(16) f32 env[cap];
  alignas(16) f32 hiss[cap];
  alignas(16) f32 attack[cap];
  alignas(16) f32 mode[cap];  // 2 on the last note, 1 when the drone joins, 0 before
  Coefficients c;
  c.k = 1.0f / 1.25f;
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    V from = sp(0.0f);
    V lead = sp(261.63f);
    V len = sp(0.22f);
    for (usize i = 1; i < 5; ++i) {
      static constexpr f32 froms[5] = {0.0f, 0.22f, 0.44f, 0.68f, 0.94f};
      static constexpr f32 leads[5] = {261.63f, 392.0f, 523.25f, 659.25f, 783.99f};
      static constexpr f32 lens[5] = {0.22f, 0.22f, 0.24f, 0.26f, 0.88f};
      const auto on = t >= sp(froms[i]);
      from = lanes::pick(on, sp(froms[i]), from);
      lead = lanes::pick(on, sp(leads[i]), lead);
      len = lanes::pick(on, sp(lens[i]), len);
    }
    const auto last = t >= sp(0.94f);
    const V tau = t - from;
    const V vib = sp(1.0f) + lanes::unit(tau / sp(0.28f)) * sp(0.0032f) * lanes::sin_turns(tau * sp(5.1999993f));
    lanes::store(f1 + f, lanes::pick(last, lead * vib, lead));
    lanes::store(f2 + f, lanes::pick(last, sp(523.25f) * vib, sp(523.25f)));
    const auto e_last = [&] { return pow_from_one(lanes::unit((tau - sp(0.36f)) / (len - sp(0.36f))), 1.35f); };
    const V e = pick_lazy(last, e_last, [&] { return lanes::unit(sp(1.0f) - sp(0.22f) * lanes::unit(tau / len)); });
    lanes::store(env + f, e);
    lanes::store(hiss + f, lanes::exp_neg(-tau / sp(0.012f)) * sp(0.06f));
    lanes::store(attack + f, lanes::unit(tau / sp(0.026f)));
    lanes::store(mode + f, lanes::pick(last, sp(2.0f), lanes::pick(t >= sp(0.44f), sp(1.0f), sp(0.0f))));
    const V q = lanes::unit(tau / lanes::max_of(sp(0.45f) * len, sp(0.06f)));
    c.set(f, sp(720.0f) + sp(1680.0f) * (sp(0.35f) + sp(0.65f) * q) * lanes::max_of(e, sp(0.35f)), sr);
  }
  alignas(16) f32 p1[cap];
  alignas(16) f32 p2[cap];
  alignas(16) f32 p3[cap];
  for (usize f = 0; f < r.count; ++f) {
    advance_phase(v.phase1, f1[f], dt);
    advance_phase(v.phase2, f2[f], dt);
    advance_phase(v.phase3, 261.63f, dt);
    p1[f] = v.phase1;
    p2[f] = v.phase2;
    p3[f] = v.phase3;
  }
  for (usize f = r.count; f < r.padded; ++f) p1[f] = p2[f] = p3[f] = 0.0f;
  alignas(16) f32 x[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V q3 = lanes::load<V>(p3 + f);
    const V md = lanes::load<V>(mode + f);
    const V chord = sp(0.38f) * harmonics(lanes::load<V>(p2 + f)) + sp(0.3f) * harmonics(q3);
    const V drone = lanes::pick(md > sp(0.5f), sp(0.22f) * lanes::sin_turns(q3), sp(0.0f));
    const V lead = sp(0.72f) * harmonics(lanes::load<V>(p1 + f)) + lanes::pick(md > sp(1.5f), chord, drone);
    lanes::store(x + f, lead + lanes::load<V>(r.n + f) * lanes::load<V>(hiss + f));
  }
  Svf s(v.filter[0]);
  for (usize f = 0; f < r.count; ++f) {
    const SvfOut o = step(s, x[f], c, f);
    x[f] = (0.28f * o.band + 0.82f * o.low) * 1.15f;
  }
  s.save(v.filter[0]);
  for (usize f = 0; f < r.padded; f += W) {
    const V y = lanes::soft_clip(lanes::load<V>(x + f));
    lanes::store(x + f, lanes::load<V>(attack + f) * lanes::load<V>(env + f) * y * sp(0.34f));
  }
  for (usize f = 0; f < r.count; ++f) out[f] = x[f];
}

void ring_burst(Voice& v, const Run& r, f32 sr, f32 dt, f32* out) {
  const f32 r_start = std::max(v.length, 1.8f) - 0.25f;
  const f32 rate = v.rate_factor;
  const f32 thud_rate = clampf(rate, 0.92f, 1.04f);
  alignas(16) f32 release[cap];
  alignas(16) f32 thud_env[cap];   // d d a 0.92, 0 outside the thud
  alignas(16) f32 thud_freq[cap];  // 0 outside the thud
  alignas(16) f32 roll_env[cap];   // e swell 1.15, 0 before the roll
  alignas(16) f32 roll_f1[cap];
  alignas(16) f32 roll_f2[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V t = r.time(f);
    lanes::store(release + f, pow_from_one(lanes::unit(sp(4.0f) * (t - sp(r_start))), 1.3f));
    const auto thud = t < sp(0.065f);
    const V a = lanes::unit(t / sp(0.0045f));
    const V d = sp(1.0f) - lanes::unit(t / sp(0.065f));
    const V tf = lanes::min_of(sp(195.0f), lanes::max_of(sp(90.0f), (sp(95.0f) + sp(96.0f) * d) * sp(thud_rate)));
    lanes::store(thud_env + f, lanes::pick(thud, d * d * a * sp(0.92f), sp(0.0f)));
    lanes::store(thud_freq + f, lanes::pick(thud, tf, sp(0.0f)));
    const auto roll = t >= sp(0.14f);
    if (!lanes::any(roll)) {
      lanes::store(roll_env + f, sp(0.0f));
      lanes::store(roll_f1 + f, sp(0.0f));
      lanes::store(roll_f2 + f, sp(0.0f));
      continue;
    }
    const V tau = t - sp(0.14f);
    const V e = decay_after(t, 0.52f, 0.54f);
    const V q = lanes::unit(tau / sp(0.36f));
    const V swell = q * q * (sp(3.0f) - sp(2.0f) * q);
    lanes::store(roll_env + f, lanes::pick(roll, e * swell * sp(1.15f), sp(0.0f)));
    const V g1 = (sp(26.0f) + sp(28.0f) * lanes::exp_neg(sp(-2.2f) * tau)) * sp(rate);
    const V g2 = (sp(62.0f) + sp(50.0f) * lanes::exp_neg(sp(-2.5f) * tau)) * sp(rate);
    lanes::store(roll_f1 + f, lanes::pick(roll, lanes::min_of(sp(56.0f), lanes::max_of(sp(25.0f), g1)), sp(0.0f)));
    lanes::store(roll_f2 + f, lanes::pick(roll, lanes::min_of(sp(115.0f), lanes::max_of(sp(60.0f), g2)), sp(0.0f)));
  }
  alignas(16) f32 brown[cap];
  alignas(16) f32 p1[cap];
  alignas(16) f32 p2[cap];
  alignas(16) f32 p3[cap];
  for (usize f = 0; f < r.count; ++f) {
    v.brown = flush(clampf(0.985f * v.brown + 0.062f * r.n[f], -1.2f, 1.2f));
    brown[f] = v.brown;
    if (r.t[f] < 0.065f) advance_phase(v.phase3, thud_freq[f], dt);
    if (r.t[f] >= 0.14f) {
      advance_phase(v.phase1, roll_f1[f], dt);
      advance_phase(v.phase2, roll_f2[f], dt);
    }
    p1[f] = v.phase1;
    p2[f] = v.phase2;
    p3[f] = v.phase3;
  }
  for (usize f = r.count; f < r.padded; ++f) brown[f] = p1[f] = p2[f] = p3[f] = 0.0f;
  alignas(16) f32 x[cap];
  for (usize f = 0; f < r.padded; f += W) {
    const V w = lanes::load<V>(brown + f);
    const V q3 = lanes::load<V>(p3 + f);
    const V thud = (sp(0.55f) * w + sp(0.82f) * (sp(0.72f) * lanes::sin_turns(q3) + sp(0.28f) * lanes::tri01(q3))) *
                   lanes::load<V>(thud_env + f);
    const V y = lanes::sin_turns(lanes::load<V>(p1 + f));
    const V shaped = y + sp(0.18f) * y * (sp(1.0f) - y * y);
    const V roll = (sp(0.92f) * shaped + sp(0.64f) * lanes::sin_turns(lanes::load<V>(p2 + f)) + sp(0.68f) * w) *
                   lanes::load<V>(roll_env + f);
    lanes::store(x + f, thud + roll);
  }
  const f32 top = 0.43f * sr;
  const FixedCoefficients c0(std::min(172.0f, top), q_butterworth, sr);
  const FixedCoefficients c1(std::min(168.0f, top), q_butterworth, sr);
  const FixedCoefficients c2(std::min(164.0f, top), q_butterworth, sr);
  const FixedCoefficients c3(std::min(160.0f, top), q_butterworth, sr);
  Svf s0(v.filter[0]);
  Svf s1(v.filter[1]);
  Svf s2(v.filter[2]);
  Svf s3(v.filter[3]);
  const f32 gain = v.output_gain;
  for (usize f = 0; f < r.count; ++f) {
    f32 y = lanes::step(s0, x[f], c0).low;
    y = lanes::step(s1, y, c1).low;
    y = lanes::step(s2, y, c2).low;
    y = lanes::step(s3, y, c3).low;
    out[f] = y * gain * release[f];
  }
  s0.save(v.filter[0]);
  s1.save(v.filter[1]);
  s2.save(v.filter[2]);
  s3.save(v.filter[3]);
}

// [SECTION] Dispatch

using BlockRecipe = void (*)(Voice&, const Run&, f32, f32, f32*);

BlockRecipe block_recipe(VoiceKind kind) {
  switch (kind) {
    case VoiceKind::cast_begin_own:
    case VoiceKind::cast_begin_other: return &cast_chord;
    case VoiceKind::heal_chime_own:
    case VoiceKind::heal_chime_other: return &heal_chime;
    case VoiceKind::serpent_hiss: return &serpent_hiss;
    case VoiceKind::water_splash: return &water_splash;
    case VoiceKind::lunge_growl: return &lunge_growl;
    case VoiceKind::reward_bell: return &reward_bell;
    case VoiceKind::quest_fanfare: return &quest_fanfare;
    case VoiceKind::ring_burst:
    case VoiceKind::ring_burst_alt: return &ring_burst;
    default: return nullptr;
  }
}

}  // namespace

bool has_voice_block(VoiceKind kind) { return block_recipe(kind) != nullptr; }

void render_voice_run(Voice& voice, const f32* time, const f32* noise, usize count, f32 sr, f32 dt, f32* out) {
  const Run run(time, noise, count);
  block_recipe(voice.kind)(voice, run, sr, dt, out);
}

}  // namespace talvo
