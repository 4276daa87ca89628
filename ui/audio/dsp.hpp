#pragma once
// Synthesis primitives: single precision, one sample at a time, no state
// outside the records passed in. Every stored filter value passes `flush`
// so a non-finite or denormal value never survives one sample.
#include <algorithm>
#include <cmath>

#include "base/types.hpp"

namespace talvo {

inline constexpr f32 two_pi_f = 6.2831855f;
inline constexpr f32 pi_f = 3.1415927f;
inline constexpr f32 q_butterworth = 0.707f;

// 0 for a non-finite value or one below 1e-20 in magnitude.
inline f32 flush(f32 y) { return (!std::isfinite(y) || std::fabs(y) < 1e-20f) ? 0.0f : y; }

inline f32 clampf(f32 v, f32 lo, f32 hi) { return std::min(hi, std::max(lo, v)); }
inline f32 unit01(f32 v) { return std::min(1.0f, std::max(0.0f, v)); }

inline f32 sine(f32 p) { return std::sin(two_pi_f * p); }
inline f32 tri(f32 p) { return 1.0f - 4.0f * std::fabs(p - std::floor(p) - 0.5f); }
inline f32 saw(f32 p) { return 2.0f * p - 1.0f; }

// Moves a phase in cycles by one sample. A non-finite result restarts the
// phase at 0 instead of sticking there.
inline void advance_phase(f32& phase, f32 frequency, f32 dt) {
  phase = phase + frequency * dt;
  if (phase >= 1.0f) {
    phase = phase - std::floor(phase);
  } else if (phase < 0.0f) {
    phase = 0.0f;
  }
  if (!std::isfinite(phase)) phase = 0.0f;
}

struct SvfState {
  f32 ic1 = 0.0f;
  f32 ic2 = 0.0f;
  // tan() of the last cutoff: many cutoffs hold still for whole voices,
  // and reusing the value changes no output bit.
  f32 last_fc = -1.0f;
  f32 last_g = 0.0f;
};

struct SvfOut {
  f32 band;
  f32 low;
  f32 high;
};

// Trapezoidal state-variable filter; cutoff already clamped, k = 1/Q.
inline SvfOut svf_step_k(SvfState& s, f32 x, f32 fc, f32 k, f32 sr) {
  if (fc != s.last_fc) {
    s.last_fc = fc;
    s.last_g = std::tan(pi_f * fc / sr);
  }
  const f32 g = s.last_g;
  const f32 a1 = 1.0f / (1.0f + g * (g + k));
  const f32 a2 = g * a1;
  const f32 a3 = g * a2;
  const f32 d = x - s.ic2;
  const f32 b = a1 * s.ic1 + a2 * d;
  const f32 l = s.ic2 + a2 * s.ic1 + a3 * d;
  s.ic1 = flush(2.0f * b - s.ic1);
  s.ic2 = flush(2.0f * l - s.ic2);
  return {b, l, x - k * b - l};
}

// The usual form: cutoff clamped to [22, 0.43 sr] (NaN gives 22).
inline SvfOut svf_step(SvfState& s, f32 x, f32 fc, f32 q, f32 sr) {
  const f32 c = std::fmin(std::fmax(fc, 22.0f), 0.43f * sr);
  return svf_step_k(s, x, c, 1.0f / q, sr);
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
  const f32 fc = std::fmin(std::fmax(cutoff, 30.0f), 0.45f * sr);
  return clampf(1.0f - std::exp(-two_pi_f * fc / sr), 0.0005f, 1.0f);
}

struct Vec3f {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
};

struct Spatial {
  f32 gain_left;
  f32 gain_right;
  f32 brightness;
};

// Equal-power pan and distance law of a world emitter as heard by the
// listener; (0, 0, 0) when it is out of range or any position is not finite.
Spatial spatialize_source(Vec3f listener, Vec3f right, Vec3f emitter, f32 near, f32 far);

}  // namespace talvo
