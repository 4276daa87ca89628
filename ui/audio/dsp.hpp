#pragma once
// Synthesis primitives: single precision, one sample at a time, no state
// outside the records passed in. Every stored filter value passes `flush`
// so a non-finite or denormal value never survives one sample.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/types.hpp"
#include "base/vec3f.hpp"

namespace talvo {

inline constexpr f32 two_pi_f = 6.2831855f;
inline constexpr f32 pi_f = 3.1415927f;
inline constexpr f32 q_butterworth = 0.707f;
inline constexpr f32 k_butterworth = 1.4144272f;  // 1 / 0.707 in single precision

// 0 for a non-finite value or one below 1e-20 in magnitude. Every filter
// store passes here, so it is one unsigned range test on the magnitude's
// bits: [1e-20, largest finite].
inline f32 flush(f32 y) {
  constexpr u32 lo = std::bit_cast<u32>(1e-20f);
  constexpr u32 inf = 0x7f800000u;
  const u32 a = std::bit_cast<u32>(y) & 0x7fffffffu;
  return a - lo < inf - lo ? y : 0.0f;
}

inline f32 clampf(f32 v, f32 lo, f32 hi) { return std::min(hi, std::max(lo, v)); }
inline f32 unit01(f32 v) { return std::min(1.0f, std::max(0.0f, v)); }
inline f32 sq(f32 v) { return v * v; }

// [SECTION] Curve evaluation: fast and reference

// Polynomial sine for the oscillators. Works in double so the error stays
// near 1e-9 whatever the argument; the result is rounded to f32 like the
// library's. Taylor terms to z^13 with |z| <= pi/2 after folding.
namespace fast_curves {
// T is f64 or a vector of f64 (the same operations lane by lane).
template <class T>
[[gnu::always_inline]] inline T sin_quarter_turn(T r) {  // sin(2 pi r), |r| <= 0.25
  const T z = r * 6.283185307179586;
  const T z2 = z * z;
  return z * (1.0 + z2 * (-1.0 / 6.0 +
                          z2 * (1.0 / 120.0 +
                                z2 * (-1.0 / 5040.0 +
                                      z2 * (1.0 / 362880.0 + z2 * (-1.0 / 39916800.0 + z2 * (1.0 / 6227020800.0)))))));
}
// sin(2 pi c): the turn count is cut off exactly, then folded to a quarter.
[[gnu::always_inline]] inline f64 sin_turns(f64 c) {
  if (!(std::fabs(c) < 1e9)) return std::sin(6.283185307179586 * c);  // NaN stays NaN
  f64 r = c - static_cast<f64>(static_cast<i64>(c + (c >= 0.0 ? 0.5 : -0.5)));
  if (r > 0.25) {
    r = 0.5 - r;
  } else if (r < -0.25) {
    r = -0.5 - r;
  }
  return sin_quarter_turn(r);
}
inline constexpr f64 inv_two_pi = 0.15915494309189535;

// sin and cos of 0 <= x <= 1.36 (a filter's pi fc / sr up to 0.43 sr)
// by their Taylor series, no folding: errors below 1e-10.
[[gnu::always_inline]] inline void sin_cos_small(f64 x, f64& s, f64& c) {
  const f64 x2 = x * x;
  s = x * (1.0 + x2 * (-1.0 / 6.0 +
                       x2 * (1.0 / 120.0 +
                             x2 * (-1.0 / 5040.0 +
                                   x2 * (1.0 / 362880.0 +
                                         x2 * (-1.0 / 39916800.0 +
                                               x2 * (1.0 / 6227020800.0 + x2 * (-1.0 / 1307674368000.0))))))));
  c = 1.0 + x2 * (-1.0 / 2.0 +
                  x2 * (1.0 / 24.0 +
                        x2 * (-1.0 / 720.0 +
                              x2 * (1.0 / 40320.0 +
                                    x2 * (-1.0 / 3628800.0 +
                                          x2 * (1.0 / 479001600.0 + x2 * (-1.0 / 87178291200.0)))))));
}

}  // namespace fast_curves

// What the engine runs: polynomial sines and tangents, curves that follow
// slow controls refreshed every `control_interval` frames, and cutoffs
// steered by LFOs under 1 Hz every `slow_interval` frames.
struct FastCurves {
  static constexpr u32 control_interval = 8;
  static constexpr u32 slow_interval = 32;
  static constexpr bool reference = false;
  // sin(2 pi p) of a phase in cycles.
  [[gnu::always_inline]] static f32 sine(f32 p) { return static_cast<f32>(fast_curves::sin_turns(p)); }
  [[gnu::always_inline]] static f32 sin(f32 x) { return static_cast<f32>(fast_curves::sin_turns(x * fast_curves::inv_two_pi)); }
  [[gnu::always_inline]] static f32 cos(f32 x) { return static_cast<f32>(fast_curves::sin_turns(x * fast_curves::inv_two_pi + 0.25)); }
  static f32 tan(f32 x) {
    const f64 c = x * fast_curves::inv_two_pi;
    return static_cast<f32>(fast_curves::sin_turns(c) / fast_curves::sin_turns(c + 0.25));
  }
  // The filter coefficients 1 / (1 + g (g + k)), g a1 and g a2 of g =
  // tan x, each rounded once: with g = s / c and s^2 + c^2 = 1 they are
  // c^2, s c and s^2 over 1 + s c k, so one division and no tangent.
  [[gnu::always_inline]] static void svf_coefficients(f32 x, f32 k, f32& a1, f32& a2, f32& a3) {
    if (!(x >= 0.0f && x <= 1.36f)) {
      const f32 g = tan(x);
      a1 = 1.0f / (1.0f + g * (g + k));
      a2 = g * a1;
      a3 = g * a2;
      return;
    }
    f64 sn;
    f64 cs;
    fast_curves::sin_cos_small(x, sn, cs);
    const f64 d = 1.0 / (1.0 + sn * cs * static_cast<f64>(k));
    a1 = static_cast<f32>(cs * cs * d);
    a2 = static_cast<f32>(sn * cs * d);
    a3 = static_cast<f32>(sn * sn * d);
  }
  // The library's powf is already quick; a base of exactly 1 (an envelope
  // before its release) needs no call.
  static f32 pow(f32 x, f32 e) { return x == 1.0f ? 1.0f : std::pow(x, e); }
};

// Every formula per sample with the math library, as written: the
// yardstick the fast path is checked against (tests), never the default.
struct ReferenceCurves {
  static constexpr u32 control_interval = 1;
  static constexpr u32 slow_interval = 1;
  static constexpr bool reference = true;
  static f32 sine(f32 p) { return std::sin(two_pi_f * p); }
  static f32 sin(f32 x) { return std::sin(x); }
  static f32 cos(f32 x) { return std::cos(x); }
  static f32 tan(f32 x) { return std::tan(x); }
  static f32 pow(f32 x, f32 e) { return std::pow(x, e); }
  static void svf_coefficients(f32 x, f32 k, f32& a1, f32& a2, f32& a3) {
    const f32 g = std::tan(x);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
};

inline f32 tri(f32 p) { return 1.0f - 4.0f * std::fabs(p - std::floor(p) - 0.5f); }
inline f32 saw(f32 p) { return 2.0f * p - 1.0f; }

// Moves a phase in cycles by one sample. A non-finite result restarts the
// phase at 0 instead of sticking there.
inline void advance_phase(f32& phase, f32 frequency, f32 dt) {
  phase = phase + frequency * dt;
  if (phase >= 0.0f && phase < 1.0f) [[likely]] return;  // inside the cycle: nothing to fold
  if (phase >= 1.0f) {
    phase = phase - std::floor(phase);
  } else if (phase < 0.0f) {
    phase = 0.0f;
  }
  if (!std::isfinite(phase)) phase = 0.0f;
}

// A sine on a phase accumulator, for oscillators whose frequency moves
// slowly. The accumulator still advances every sample; at each anchor the
// phasor is set from its phase and turns by the current frequency's step
// until the next anchor, so the two never drift apart. With the reference
// curves every sample is an anchor: the plain sine of the phase.
struct PhasorSine {
  f64 re = 1.0;
  f64 im = 0.0;
  f64 step_re = 1.0;
  f64 step_im = 0.0;
};
template <class Curves>
[[gnu::always_inline]] inline f32 phasor_sine(PhasorSine& o, f32 phase, f32 frequency, f32 dt, bool anchor) {
  if constexpr (Curves::reference) {
    return Curves::sine(phase);
  } else {
    if (anchor) {
      o.re = fast_curves::sin_turns(static_cast<f64>(phase) + 0.25);
      o.im = fast_curves::sin_turns(phase);
      const f64 turn = static_cast<f64>(frequency) * dt;
      o.step_re = fast_curves::sin_turns(turn + 0.25);
      o.step_im = fast_curves::sin_turns(turn);
    } else {
      const f64 re = o.re * o.step_re - o.im * o.step_im;
      o.im = o.re * o.step_im + o.im * o.step_re;
      o.re = re;
    }
    return static_cast<f32>(o.im);
  }
}

// Says which frames are control points of one layer or oscillator set:
// every control interval, and the first frame after any gap (a callback
// boundary, a frame where the layer did not run), so per-callback jumps of
// a frequency never ride on a stale step.
struct ControlClock {
  u64 next_frame = ~u64{0};
  u32 until = 0;
  template <class Curves, u32 interval = Curves::control_interval>
  [[gnu::always_inline]] bool tick(u64 frame) {
    const bool anchor = frame != next_frame || until == 0;
    next_frame = frame + 1;
    until = anchor ? interval - 1 : until - 1;
    return anchor;
  }
};

struct SvfState {
  f32 ic1 = 0.0f;
  f32 ic2 = 0.0f;
  // Coefficients of the last cutoff and damping: many cutoffs hold still
  // for whole voices or callbacks, and reusing them changes no output bit.
  f32 last_fc = -1.0f;
  f32 last_k = 0.0f;
  f32 a1 = 0.0f;
  f32 a2 = 0.0f;
  f32 a3 = 0.0f;
};

struct SvfOut {
  f32 band;
  f32 low;
  f32 high;
};

// Trapezoidal state-variable filter; cutoff already clamped, k = 1/Q.
template <class Curves = ReferenceCurves>
[[gnu::always_inline]] inline SvfOut svf_step_k(SvfState& s, f32 x, f32 fc, f32 k, f32 sr) {
  if (fc != s.last_fc || k != s.last_k) {
    s.last_fc = fc;
    s.last_k = k;
    Curves::svf_coefficients(pi_f * fc / sr, k, s.a1, s.a2, s.a3);
  }
  const f32 d = x - s.ic2;
  const f32 b = s.a1 * s.ic1 + s.a2 * d;
  const f32 l = s.ic2 + s.a2 * s.ic1 + s.a3 * d;
  s.ic1 = flush(2.0f * b - s.ic1);
  s.ic2 = flush(2.0f * l - s.ic2);
  return {b, l, x - k * b - l};
}

// Copies a filter's coefficients to its twin on the other channel, which
// runs at the same cutoff: the twin's cache then hits.
inline void share_coefficients(const SvfState& from, SvfState& to) {
  to.last_fc = from.last_fc;
  to.last_k = from.last_k;
  to.a1 = from.a1;
  to.a2 = from.a2;
  to.a3 = from.a3;
}

// [22, 0.43 sr]; NaN gives 22 (as fmin(fmax(fc, 22), top), without the calls).
inline f32 clamp_cutoff(f32 fc, f32 sr) {
  const f32 lo = fc >= 22.0f ? fc : 22.0f;
  const f32 top = 0.43f * sr;
  return lo <= top ? lo : top;
}

// The usual form: cutoff clamped to [22, 0.43 sr] (NaN gives 22).
template <class Curves = ReferenceCurves>
[[gnu::always_inline]] inline SvfOut svf_step(SvfState& s, f32 x, f32 fc, f32 q, f32 sr) {
  return svf_step_k<Curves>(s, x, clamp_cutoff(fc, sr), 1.0f / q, sr);
}

// Rational saturator: bounded to [-1, 1], 0 for non-finite input.
inline f32 soft_clip(f32 x) {
  if (!std::isfinite(x)) return 0.0f;
  const f32 t = clampf(x, -2.5f, 2.5f);
  const f32 s = t * (27.0f + t * t) / (27.0f + 9.0f * t * t);
  if (!std::isfinite(s)) return 0.0f;
  return clampf(s, -1.0f, 1.0f);
}

// 64-bit xorshift with pink and brown filter states.
struct NoiseSource {
  u64 x = 0;
  f32 b0 = 0.0f;
  f32 b1 = 0.0f;
  f32 b2 = 0.0f;
  f32 brown = 0.0f;

  // A uniform value in [0, 1) from a fresh step.
  f32 uniform() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<f32>(x >> 40) * 5.9604645e-8f;  // 2^-24
  }
  // A white value in [-1, 1).
  f32 white() { return 2.0f * uniform() - 1.0f; }
  // Pink-and-brown mix driven by a given white value.
  f32 shape(f32 w) {
    b0 = flush0(0.99765f * b0 + 0.099046f * w);
    b1 = flush0(0.963f * b1 + 0.2965164f * w);
    b2 = flush0(0.57f * b2 + 1.0526913f * w);
    const f32 pink = b0 + b1 + b2 + 0.1848f * w;
    brown = clampf(0.985f * brown + 0.032f * w, -1.2f, 1.2f);
    return pink * 0.22f * 0.68f + brown * 0.52f;
  }
  f32 shaped() { return shape(white()); }

 private:
  static f32 flush0(f32 v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }
};

// x^e of an input that settles (a smoothed speed, a load): worked out again
// only when the input moves, so a settled input costs nothing.
struct PowCache {
  f32 in = std::numeric_limits<f32>::quiet_NaN();
  f32 out = 0.0f;
};
template <class Curves>
inline f32 cached_pow(PowCache& cache, f32 x, f32 e) {
  if (!(x == cache.in)) {
    cache.in = x;
    cache.out = Curves::pow(x, e);
  }
  return cache.out;
}

// A linear ramp toward a target: `step` per frame, stops at the target.
inline void ramp_toward(f32& value, f32 target, f32 step) {
  if (target > value) {
    value = std::min(value + step, target);
  } else if (target < value) {
    value = std::max(value - step, target);
  }
}

// One-pole smoothing coefficient of a cutoff, limits as the output
// smoothers and the positional hand-off use them.
inline f32 one_pole_coefficient(f32 cutoff, f32 sr) {
  const f32 lo = cutoff >= 30.0f ? cutoff : 30.0f;  // fmin(fmax(...)) without the calls
  const f32 fc = lo <= 0.45f * sr ? lo : 0.45f * sr;
  return clampf(1.0f - std::exp(-two_pi_f * fc / sr), 0.0005f, 1.0f);
}

struct Spatial {
  f32 gain_left;
  f32 gain_right;
  f32 brightness;
};

// Equal-power pan and distance law of a world emitter as heard by the
// listener; (0, 0, 0) when it is out of range or any position is not finite.
Spatial spatialize_source(Vec3f listener, Vec3f right, Vec3f emitter, f32 near, f32 far);

}  // namespace talvo
