#include "base/json_number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace talvo {

namespace {

// Shortest digits (no sign, no trailing zeros) and the decimal exponent of the
// first digit, from to_chars' shortest scientific form "d.ddde±XX".
struct Decimal {
  char digits[32];
  int count = 0;
  int exp10 = 0;
};

template <class F>
Decimal shortest_decimal(F v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  Decimal d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  // p at 'e'
  int e = 0;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, e);
  d.exp10 = e;
  return d;
}

void append_plain(std::string& out, const Decimal& d, bool integral_suffix) {
  const int point = d.exp10 + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(d.digits, static_cast<std::size_t>(d.count));
  } else if (point >= d.count) {
    out.append(d.digits, static_cast<std::size_t>(d.count));
    out.append(static_cast<std::size_t>(point - d.count), '0');
    if (integral_suffix) out += ".0";
  } else {
    out.append(d.digits, static_cast<std::size_t>(point));
    out += '.';
    out.append(d.digits + point, static_cast<std::size_t>(d.count - point));
  }
}

void append_scientific(std::string& out, const Decimal& d, bool plus_sign) {
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  if (d.exp10 < 0) out += '-';
  else if (plus_sign) out += '+';
  char buf[8];
  auto res = std::to_chars(buf, buf + sizeof buf, d.exp10 < 0 ? -d.exp10 : d.exp10);
  out.append(buf, res.ptr);
}

// The reader holds a decimal as the nearest double and only then rounds to
// f32; for a few floats the shortest digits that name the float directly
// land on the other side of a rounding boundary that way. Such floats get
// the shortest correctly rounded digits that survive the double step.
bool reads_back_via_double(const Decimal& d, f32 v) {
  char buf[48];
  std::size_t n = 0;
  buf[n++] = d.digits[0];
  buf[n++] = '.';
  for (int i = 1; i < d.count; ++i) buf[n++] = d.digits[i];
  buf[n++] = 'e';
  auto r = std::to_chars(buf + n, buf + sizeof buf, d.exp10);
  double back = 0.0;
  std::from_chars(buf, r.ptr, back);
  return static_cast<f32>(back) == std::fabs(v);
}

Decimal decimal_with_precision(f32 v, int digits) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, digits - 1);
  Decimal d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  std::from_chars(p + 1 + (p[1] == '+'), res.ptr, d.exp10);
  return d;
}

// 10^k for k in [-64, 63], each within a few double ulps (only used to
// place a decimal roughly, never to produce digits).
constexpr std::array<double, 128> kRoughPow10 = [] {
  std::array<double, 128> t{};
  t[64] = 1.0;
  for (int k = 1; k < 64; ++k) t[static_cast<std::size_t>(64 + k)] = t[static_cast<std::size_t>(63 + k)] * 10.0;
  for (int k = 1; k <= 64; ++k) t[static_cast<std::size_t>(64 - k)] = t[static_cast<std::size_t>(65 - k)] / 10.0;
  return t;
}();

// The double step can only go wrong when the decimal lies so close to a
// rounding boundary of v (half-way to a neighbouring float) that its nearest
// double is the boundary itself. Placed with a relative error below 2^-45,
// a decimal more than 2^-40 of its size away from both boundaries reads
// back to v for certain; only the others need the full check.
bool near_rounding_boundary(const Decimal& d, f32 v) {
  u64 m = 0;
  for (int i = 0; i < d.count; ++i) m = m * 10 + static_cast<u64>(d.digits[i] - '0');
  const int k = d.exp10 - (d.count - 1);
  if (k < -64 || k > 63) return true;
  const double decimal = static_cast<double>(m) * kRoughPow10[static_cast<std::size_t>(k + 64)];
  const f32 a = std::fabs(v);
  const double x = a;
  const double lo = x - (x - static_cast<double>(std::nextafter(a, 0.0f))) / 2;
  const double hi = x + (static_cast<double>(std::nextafter(a, std::numeric_limits<f32>::infinity())) - x) / 2;
  const double margin = decimal * 0x1p-40;
  return !(decimal - lo > margin && hi - decimal > margin);
}

template <class F>
Decimal round_trip_decimal(F v) {
  Decimal d = shortest_decimal(v);
  if constexpr (std::is_same_v<F, f32>) {
    if (!near_rounding_boundary(d, v)) return d;
    for (int digits = d.count + 1; !reads_back_via_double(d, v) && digits <= 9; ++digits) {
      d = decimal_with_precision(v, digits);
    }
  }
  return d;
}

template <class F>
void append_layout(std::string& out, F v, int plain_lo, int plain_hi, bool plus_sign) {
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return;
  }
  const Decimal d = round_trip_decimal(v);
  if (d.exp10 >= plain_lo && d.exp10 <= plain_hi) append_plain(out, d, true);
  else append_scientific(out, d, plus_sign);
}

}  // namespace

void append_json_f32(std::string& out, f32 v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  append_layout(out, v, -6, 12, true);
}

void append_json_f64(std::string& out, f64 v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  append_layout(out, v, -5, 15, true);
}

std::string float_description_text(f64 v) {
  std::string out;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  append_layout(out, v, -5, 15, false);
  return out;
}

}  // namespace talvo
