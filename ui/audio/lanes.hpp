#pragma once
// Curves of the fast path evaluated four samples at a time. Every function
// is written once for a lane type T, either f32 or `F32x4` (GCC vector
// extensions; the curves take `F32x8` too), with the same operations in the
// same order, so a sample gives the same bits whether it is worked out alone
// or in a vector: the block renderer and the frame-by-frame steps stay bit
// for bit equal.
//
// Accuracy: a few units in the last place of f32 over the ranges the
// recipes use (phases in cycles, envelope bases in [0, 1], decays of
// negative arguments, filter angles up to 0.43 of the sample rate).
#include <bit>
#include <type_traits>
#include <cmath>

#include "base/types.hpp"
#include "ui/audio/dsp.hpp"

namespace talvo::lanes {

typedef f32 F32x4 __attribute__((vector_size(16)));
typedef i32 I32x4 __attribute__((vector_size(16)));
inline constexpr usize width = 4;
// Eight lanes, for code built for processors with 256-bit vectors. These
// helpers are inlined into it, so they never run as plain x86-64 code.
typedef f32 F32x8 __attribute__((vector_size(32)));
typedef i32 I32x8 __attribute__((vector_size(32)));

// A run of frames rounded up to whole vectors.
constexpr usize padded(usize count) { return (count + width - 1) / width * width; }

template <class T>
struct IntOf {
  using type = i32;
};
template <>
struct IntOf<F32x4> {
  using type = I32x4;
};
template <>
struct IntOf<F32x8> {
  using type = I32x8;
};
template <class T>
using Int = typename IntOf<T>::type;

template <class T>
[[gnu::always_inline]] inline T splat(f32 v) {
  if constexpr (std::is_same_v<T, f32>) {
    return v;
  } else if constexpr (sizeof(T) == 32) {
    return T{v, v, v, v, v, v, v, v};
  } else {
    return T{v, v, v, v};
  }
}

template <class T>
[[gnu::always_inline]] inline T load(const f32* p) {
  if constexpr (std::is_same_v<T, f32>) {
    return *p;
  } else {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
}
template <class T>
[[gnu::always_inline]] inline void store(f32* p, T v) {
  if constexpr (std::is_same_v<T, f32>) {
    *p = v;
  } else {
    __builtin_memcpy(p, &v, sizeof v);
  }
}

// c ? a : b, lane by lane.
template <class M, class T>
[[gnu::always_inline]] inline T pick(M c, T a, T b) {
  return c ? a : b;
}

// Whether any lane of a comparison holds (a scalar one is its own answer).
template <class M>
[[gnu::always_inline]] inline bool any(M c) {
  if constexpr (std::is_same_v<M, bool>) {
    return c;
  } else if constexpr (sizeof(M) == 32) {
    return any(__builtin_shufflevector(c, c, 0, 1, 2, 3) | __builtin_shufflevector(c, c, 4, 5, 6, 7));
  } else {
    return __builtin_ia32_movmskps(std::bit_cast<F32x4>(c)) != 0;
  }
}
// Whether every lane of a comparison holds.
template <class M>
[[gnu::always_inline]] inline bool all(M c) {
  if constexpr (std::is_same_v<M, bool>) {
    return c;
  } else if constexpr (sizeof(M) == 32) {
    return all(__builtin_shufflevector(c, c, 0, 1, 2, 3) & __builtin_shufflevector(c, c, 4, 5, 6, 7));
  } else {
    return __builtin_ia32_movmskps(std::bit_cast<F32x4>(c)) == 0xf;
  }
}

// std::min(a, b) and std::max(a, b) as the scalar code writes them (the
// first argument wins on NaN in max(0, x) order).
template <class T>
[[gnu::always_inline]] inline T min_of(T a, T b) {
  return pick(b < a, b, a);
}
template <class T>
[[gnu::always_inline]] inline T max_of(T a, T b) {
  return pick(a < b, b, a);
}
template <class T>
[[gnu::always_inline]] inline T unit(T v) {
  return min_of(splat<T>(1.0f), max_of(splat<T>(0.0f), v));
}
template <class T>
[[gnu::always_inline]] inline T abs_of(T v) {
  return std::bit_cast<T>(std::bit_cast<Int<T>>(v) & 0x7fffffff);
}

// `flush` of dsp.hpp lane by lane: 0 for a non-finite value or one below
// 1e-20 in magnitude.
template <class T>
[[gnu::always_inline]] inline T flush(T v) {
  if constexpr (std::is_same_v<T, f32>) {
    return talvo::flush(v);
  } else {
    typedef u32 U32xN __attribute__((vector_size(sizeof(T))));
    constexpr u32 lo = std::bit_cast<u32>(1e-20f);
    constexpr u32 inf = 0x7f800000u;
    const U32xN a = std::bit_cast<U32xN>(v) & 0x7fffffffu;
    return pick(a - lo < inf - lo, v, splat<T>(0.0f));
  }
}

// Nearest integer value (ties to even) of |v| < 2^22, as a float.
template <class T>
[[gnu::always_inline]] inline T round_near(T v) {
  const T magic = splat<T>(12582912.0f);  // 1.5 x 2^23
  return (v + magic) - magic;
}

// sin(2 pi p) of a phase in cycles, |p| < 2^22: the whole turns are cut off
// exactly and the rest folded to a quarter turn, then a Taylor polynomial
// to the 13th power.
template <class T>
[[gnu::always_inline]] inline T sin_turns(T p) {
  T r = p - round_near(p);  // [-0.5, 0.5], exact
  r = pick(r > splat<T>(0.25f), splat<T>(0.5f) - r, r);
  r = pick(r < splat<T>(-0.25f), splat<T>(-0.5f) - r, r);
  const T z = r * splat<T>(6.2831855f);
  const T z2 = z * z;
  T s = splat<T>(1.6059044e-10f);  // 1 / 13!
  s = s * z2 + splat<T>(-2.5052108e-8f);
  s = s * z2 + splat<T>(2.7557319e-6f);
  s = s * z2 + splat<T>(-1.984127e-4f);
  s = s * z2 + splat<T>(8.333333e-3f);
  s = s * z2 + splat<T>(-0.16666667f);
  return z + z * (z2 * s);
}

// sin and cos of 0 <= x <= 1.36 by their Taylor series.
template <class T>
[[gnu::always_inline]] inline void sin_cos_small(T x, T& s, T& c) {
  const T x2 = x * x;
  T ps = splat<T>(-2.5052108e-8f);  // -1 / 11!
  ps = ps * x2 + splat<T>(2.7557319e-6f);
  ps = ps * x2 + splat<T>(-1.984127e-4f);
  ps = ps * x2 + splat<T>(8.333333e-3f);
  ps = ps * x2 + splat<T>(-0.16666667f);
  s = x + x * (x2 * ps);
  T pc = splat<T>(2.0876757e-9f);  // 1 / 12!
  pc = pc * x2 + splat<T>(-2.755732e-7f);
  pc = pc * x2 + splat<T>(2.4801588e-5f);
  pc = pc * x2 + splat<T>(-1.3888889e-3f);
  pc = pc * x2 + splat<T>(4.1666668e-2f);
  pc = pc * x2 + splat<T>(-0.5f);
  c = splat<T>(1.0f) + x2 * pc;
}

// Coefficients 1 / (1 + g (g + k)), g a1 and g a2 of the state-variable
// filter with g = tan(pi fc / sr), fc already clamped: with g = s / c they
// are c^2, s c and s^2 over c^2 + s c k + s^2 (one division, no tangent).
template <class T>
[[gnu::always_inline]] inline void svf_coefficients(T fc, f32 k, f32 sr, T& a1, T& a2, T& a3) {
  T s;
  T c;
  sin_cos_small((splat<T>(3.1415927f) * fc) / splat<T>(sr), s, c);
  const T sc = s * c;
  const T d = splat<T>(1.0f) / (c * c + sc * splat<T>(k) + s * s);
  a1 = c * c * d;
  a2 = sc * d;
  a3 = s * s * d;
}

// 2^v for v <= 0 (values below -126 give 0): whole powers set the exponent,
// the fraction in [-0.5, 0.5] goes through a degree-7 polynomial.
template <class T>
[[gnu::always_inline]] inline T exp2_neg(T v) {
  const T floor_ok = max_of(v, splat<T>(-126.0f));
  const T n = round_near(floor_ok);
  const T f = floor_ok - n;
  T p = splat<T>(1.5252733e-5f);
  p = p * f + splat<T>(1.5403530e-4f);
  p = p * f + splat<T>(1.3333558e-3f);
  p = p * f + splat<T>(9.6181291e-3f);
  p = p * f + splat<T>(5.5504109e-2f);
  p = p * f + splat<T>(0.24022651f);
  p = p * f + splat<T>(0.69314718f);
  p = splat<T>(1.0f) + p * f;
  Int<T> bits;
  if constexpr (std::is_same_v<T, f32>) {
    bits = (static_cast<i32>(n) + 127) << 23;
  } else {
    bits = (__builtin_convertvector(n, Int<T>) + 127) << 23;
  }
  const T r = p * std::bit_cast<T>(bits);
  return pick(v < splat<T>(-126.0f), splat<T>(0.0f), r);
}

// e^v for v <= 0: v = n ln 2 + r with ln 2 split in two, then e^r by its
// Taylor series on |r| <= ln 2 / 2.
template <class T>
[[gnu::always_inline]] inline T exp_neg(T v) {
  const T w = max_of(v, splat<T>(-87.0f));
  const T n = round_near(w * splat<T>(1.442695f));
  const T r = (w - n * splat<T>(0.693145752f)) - n * splat<T>(1.42860677e-6f);
  T p = splat<T>(1.9841270e-4f);  // 1 / 7!
  p = p * r + splat<T>(1.3888889e-3f);
  p = p * r + splat<T>(8.3333333e-3f);
  p = p * r + splat<T>(4.1666667e-2f);
  p = p * r + splat<T>(0.16666667f);
  p = p * r + splat<T>(0.5f);
  p = p * r + splat<T>(1.0f);
  p = splat<T>(1.0f) + p * r;
  Int<T> bits;
  if constexpr (std::is_same_v<T, f32>) {
    bits = (static_cast<i32>(n) + 127) << 23;
  } else {
    bits = (__builtin_convertvector(n, Int<T>) + 127) << 23;
  }
  const T e = p * std::bit_cast<T>(bits);
  return pick(v < splat<T>(-87.0f), splat<T>(0.0f), e);
}

// x^e of a base in [0, 1] and e > 0: 1 stays exactly 1, 0 gives 0.
// log2 x from the exponent and ln m = 2 atanh((m - 1) / (m + 1)) with m in
// [sqrt 0.5, sqrt 2), then 2^(e log2 x).
template <class T>
[[gnu::always_inline]] inline T pow01(T x, f32 e) {
  const Int<T> bits = std::bit_cast<Int<T>>(x);
  Int<T> k = ((bits >> 23) & 0xff) - 127;
  T m = std::bit_cast<T>((bits & 0x7fffff) | 0x3f800000);
  const auto big = m > splat<T>(1.4142135f);
  m = pick(big, m * splat<T>(0.5f), m);
  T kf;
  if constexpr (std::is_same_v<T, f32>) {
    k = big ? k + 1 : k;
    kf = static_cast<f32>(k);
  } else {
    k = k - big;  // a true lane is -1
    kf = __builtin_convertvector(k, T);
  }
  const T s = (m - splat<T>(1.0f)) / (m + splat<T>(1.0f));
  const T s2 = s * s;
  T q = splat<T>(0.11111111f);
  q = q * s2 + splat<T>(0.14285715f);
  q = q * s2 + splat<T>(0.2f);
  q = q * s2 + splat<T>(0.33333334f);
  const T ln_m = splat<T>(2.0f) * (s + s * (s2 * q));
  const T log2_x = kf + ln_m * splat<T>(1.442695f);
  const T r = exp2_neg(splat<T>(e) * log2_x);
  return pick(x <= splat<T>(0.0f), splat<T>(0.0f), pick(x == splat<T>(1.0f), splat<T>(1.0f), r));
}

// The triangle and sawtooth of a phase, as dsp.hpp has them (floor of a
// phase in [0, 1) is 0).
template <class T>
[[gnu::always_inline]] inline T tri01(T p) {
  return splat<T>(1.0f) - splat<T>(4.0f) * abs_of(p - splat<T>(0.5f));
}
template <class T>
[[gnu::always_inline]] inline T saw(T p) {
  return splat<T>(2.0f) * p - splat<T>(1.0f);
}

// The triangle of any phase: 1 - 4 |p - floor(p) - 0.5|, |p| < 2^22.
template <class T>
[[gnu::always_inline]] inline T tri(T p) {
  const T r = round_near(p);
  const T fl = pick(r > p, r - splat<T>(1.0f), r);
  return splat<T>(1.0f) - splat<T>(4.0f) * abs_of(p - fl - splat<T>(0.5f));
}

// `soft_clip` of dsp.hpp: the rational saturator, 0 for non-finite input.
template <class T>
[[gnu::always_inline]] inline T soft_clip(T x) {
  const T big = splat<T>(3.4028235e38f);
  const T t = min_of(splat<T>(2.5f), max_of(splat<T>(-2.5f), x));
  const T s = t * (splat<T>(27.0f) + t * t) / (splat<T>(27.0f) + splat<T>(9.0f) * t * t);
  const T c = min_of(splat<T>(1.0f), max_of(splat<T>(-1.0f), s));
  const T zero = splat<T>(0.0f);
  return pick(abs_of(x) <= big, pick(abs_of(s) <= big, c, zero), zero);
}

// [SECTION] Filters over runs of frames

// One step of the trapezoidal filter with given coefficients, state in
// registers; the same arithmetic as `svf_step_k`.
struct Svf {
  f32 ic1;
  f32 ic2;
  explicit Svf(const SvfState& s) : ic1(s.ic1), ic2(s.ic2) {}
  void save(SvfState& s) const {
    s.ic1 = ic1;
    s.ic2 = ic2;
  }
  [[gnu::always_inline]] SvfOut step(f32 x, f32 a1, f32 a2, f32 a3, f32 k) {
    const f32 d = x - ic2;
    const f32 b = a1 * ic1 + a2 * d;
    const f32 l = ic2 + a2 * ic1 + a3 * d;
    ic1 = flush(2.0f * b - ic1);
    ic2 = flush(2.0f * l - ic2);
    return {b, l, x - k * b - l};
  }
};

// Coefficients of a fixed cutoff (scalar: the same lane arithmetic).
struct FixedCoefficients {
  f32 a1;
  f32 a2;
  f32 a3;
  f32 k;
  FixedCoefficients() : a1(0.0f), a2(0.0f), a3(0.0f), k(1.0f) {}
  FixedCoefficients(f32 fc, f32 q, f32 sr) : k(1.0f / q) {
    svf_coefficients<f32>(clamp_cutoff(fc, sr), k, sr, a1, a2, a3);
  }
};
[[gnu::always_inline]] inline SvfOut step(Svf& s, f32 x, const FixedCoefficients& c) {
  return s.step(x, c.a1, c.a2, c.a3, c.k);
}

// Coefficients of a cutoff that holds still over most frames: worked out
// again only when it moves, the same bits as working them out every frame.
struct HeldCoefficients {
  f32 q;
  f32 held = -1.0f;  // no cutoff yet (a NaN one never matches either)
  FixedCoefficients c;
  explicit HeldCoefficients(f32 q_) : q(q_) {}
  [[gnu::always_inline]] const FixedCoefficients& at(f32 fc, f32 sr) {
    if (!(fc == held)) [[unlikely]] {
      held = fc;
      c = FixedCoefficients(fc, q, sr);
    }
    return c;
  }
};

// Runs are at most a render block long, plus one vector of padding.
inline constexpr usize capacity = 256 + width;

// Filter coefficients of every frame of a run.
struct Coefficients {
  alignas(16) f32 a1[capacity];
  alignas(16) f32 a2[capacity];
  alignas(16) f32 a3[capacity];
  f32 k = 0.0f;
  // Cutoffs clamped to [22, 0.43 sr] as `svf_step` does, for damping 1 / q.
  template <class T>
  [[gnu::always_inline]] void set(usize f, T fc, f32 sr) {
    const T lo = pick(fc >= splat<T>(22.0f), fc, splat<T>(22.0f));
    const T top = splat<T>(0.43f * sr);
    const T c = pick(lo <= top, lo, top);
    T x1;
    T x2;
    T x3;
    svf_coefficients(c, k, sr, x1, x2, x3);
    store(a1 + f, x1);
    store(a2 + f, x2);
    store(a3 + f, x3);
  }
};

[[gnu::always_inline]] inline SvfOut step(Svf& s, f32 x, const Coefficients& c, usize f) {
  return s.step(x, c.a1[f], c.a2[f], c.a3[f], c.k);
}

// Rows to columns: lane i of row r becomes lane r of row i.
[[gnu::always_inline]] inline void transpose(F32x4& r0, F32x4& r1, F32x4& r2, F32x4& r3) {
  const F32x4 t0 = __builtin_shuffle(r0, r1, I32x4{0, 4, 1, 5});
  const F32x4 t1 = __builtin_shuffle(r2, r3, I32x4{0, 4, 1, 5});
  const F32x4 t2 = __builtin_shuffle(r0, r1, I32x4{2, 6, 3, 7});
  const F32x4 t3 = __builtin_shuffle(r2, r3, I32x4{2, 6, 3, 7});
  r0 = __builtin_shuffle(t0, t1, I32x4{0, 1, 4, 5});
  r1 = __builtin_shuffle(t0, t1, I32x4{2, 3, 6, 7});
  r2 = __builtin_shuffle(t2, t3, I32x4{0, 1, 4, 5});
  r3 = __builtin_shuffle(t2, t3, I32x4{2, 3, 6, 7});
}

// Coefficients of four filters over a run of frames, one vector per frame
// (lane i for filter i), for four filters that step side by side.
struct Coefficients4 {
  alignas(16) f32 a1[capacity * width];
  alignas(16) f32 a2[capacity * width];
  alignas(16) f32 a3[capacity * width];
  // Frames f to f + 3 of the four filters' cutoffs, damping 1 / q of each
  // in `k`; clamped as `Coefficients::set` does, the same bits.
  [[gnu::always_inline]] void set(usize f, const F32x4 (&fc)[4], F32x4 k, f32 sr) {
    F32x4 x1[4];
    F32x4 x2[4];
    F32x4 x3[4];
    const F32x4 top = splat<F32x4>(0.43f * sr);
    for (usize i = 0; i < 4; ++i) {
      const F32x4 lo = pick(fc[i] >= splat<F32x4>(22.0f), fc[i], splat<F32x4>(22.0f));
      svf_coefficients(pick(lo <= top, lo, top), k[i], sr, x1[i], x2[i], x3[i]);
    }
    transpose(x1[0], x1[1], x1[2], x1[3]);
    transpose(x2[0], x2[1], x2[2], x2[3]);
    transpose(x3[0], x3[1], x3[2], x3[3]);
    for (usize i = 0; i < 4; ++i) {
      store(a1 + (f + i) * width, x1[i]);
      store(a2 + (f + i) * width, x2[i]);
      store(a3 + (f + i) * width, x3[i]);
    }
  }
};

// Four filters stepping side by side, each on its lane of `x`: the same
// arithmetic as `Svf::step` lane by lane.
struct Svf4 {
  F32x4 ic1;
  F32x4 ic2;
  [[gnu::always_inline]] void step(F32x4 x, const Coefficients4& c, usize f, F32x4& band, F32x4& low) {
    step(x, load<F32x4>(c.a1 + f * width), load<F32x4>(c.a2 + f * width), load<F32x4>(c.a3 + f * width), band, low);
  }
  [[gnu::always_inline]] void step(F32x4 x, F32x4 a1, F32x4 a2, F32x4 a3, F32x4& band, F32x4& low) {
    const F32x4 d = x - ic2;
    band = a1 * ic1 + a2 * d;
    low = ic2 + a2 * ic1 + a3 * d;
    ic1 = flush(splat<F32x4>(2.0f) * band - ic1);
    ic2 = flush(splat<F32x4>(2.0f) * low - ic2);
  }
};

}  // namespace talvo::lanes
