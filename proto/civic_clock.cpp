/*
 * Turns times, positions and durations into one-line text reports: a cyclic clock with its tide, a
 * UTC and local time line, a location, and a total of active time. Floored division carries dates
 * before 1970 and negative UTC offsets, and floats pass through saturating casts before they are
 * printed as integers. Nothing is kept between calls.
 */
#include "proto/civic_clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/float.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

struct TimeOfDay {
  i64 hours;
  i64 minutes;
  i64 seconds;
};

// Quotient rounded toward minus infinity and the remainder in 0..b-1, for
// b > 0; never multiplies back, so i64 extremes are fine.
struct FloorDivMod {
  i64 quotient;
  i64 remainder;
};

// C++ division truncates toward zero, so a negative remainder is moved up by b and the quotient
// down by one: -1 over 86400 gives day -1, second 86399.
FloorDivMod floor_divmod(i64 a, i64 b) {
  i64 q = a / b;
  i64 r = a % b;
  if (r < 0) {
    q -= 1;
    r += b;
  }
  return {q, r};
}

i64 floor_div(i64 a, i64 b) { return floor_divmod(a, b).quotient; }

TimeOfDay split_day(i64 second_of_day) {
  return {second_of_day / 3600, (second_of_day % 3600) / 60, second_of_day % 60};
}

}  // namespace

// H. Hinnant's days-to-civil, on 400-year eras.
CivilDate civil_from_days(i64 days) {
  // Shifts the epoch to 1 March of year 0, so a leap day falls at the end of the counted year. Day
  // 0 becomes 719468: era 4, day 135080 of it, year 369, day 306, which comes out as 1970-01-01.
  const i64 z = days + 719468;
  const i64 era = floor_div(z, 146097);
  const i64 doe = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives a year of the era in
  // 0..399.
  const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; five of them in a row from there span 153 days.
  const i64 mp = (5 * doy + 2) / 153;
  const i64 day = doy - (153 * mp + 2) / 5 + 1;
  const i64 month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year.
  const i64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, static_cast<u32>(month), static_cast<u32>(day)};
}

namespace {

std::string_view tide_state(f64 e) {
  // The high peak straddles the wrap of the cycle, hence two tests. The ebb window must come
  // before the halves are split: 0.51 is "LOW EBB", 0.53 is "FLOODING".
  if (e < 0.025 || e > 0.975) return "HIGH PEAK";
  if (std::fabs(e - 0.5) <= 0.025) return "LOW EBB";
  if (e < 0.5) return "EBBING";
  return "FLOODING";
}

std::string_view shore_state(f32 h) {
  if (h >= 0.96f) return "Canyon Mouth Flooded";
  if (h >= 0.18f) return "Upper Beach Swash";
  if (h > -0.65f) return "Mid-Shore Equilibrium";
  return "Coastal Shoals Exposed";
}

constexpr f64 LUNAR_RADIUS = 1737400.0;
constexpr f64 DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr f64 RADIANS_TO_DEGREES = 57.29577951308232;

// Polar angle of the local origin on the lunar sphere, by sector.
f64 origin_polar_angle(SectorId sector) { return sector == SectorId::Term01 ? 88.92 : 86.5; }

std::string_view sector_label(SectorId sector) { return sector == SectorId::Term01 ? "TERM-01" : "ALOS-04"; }

// One decimal, half away from zero, never "-0.0".
std::string signed_tenths(f64 v) {
  const f64 k = std::round(v * 10.0);
  // A value such as -0.04 rounds to negative zero, which compares equal to 0.0 and is replaced
  // here, so it prints "+0.0".
  const f64 shown = k == 0.0 ? 0.0 : k / 10.0;
  return fmt::format("{:+.1f}", shown);
}

}  // namespace

std::string civic_clock(f64 t) {
  f64 a = std::fmod(t, CIVIC_CYCLE_SECONDS);
  // fmod keeps the sign of t, so negative times are moved up into the cycle. A tiny negative t can
  // round to the full cycle length; the cap at 10 below keeps the phase number from passing 11.
  if (a < 0.0) a += CIVIC_CYCLE_SECONDS;
  // Non-finite times make NaN here; the saturating casts turn it into 0.
  const i64 phase = std::min<i64>(saturating_cast<i64>(std::floor(a / CIVIC_PHASE_SECONDS)), 10) + 1;
  // Each phase is stretched over a 24-hour dial of 1440 minutes: halfway through it, the clock
  // reads 12:00.
  const i64 minute =
      saturating_cast<i64>(std::floor(std::fmod(a, CIVIC_PHASE_SECONDS) / CIVIC_PHASE_SECONDS * 1440.0));

  f64 e = std::fmod(t / CIVIC_CYCLE_SECONDS, 1.0);
  if (e < 0.0) e += 1.0;
  // The tide word follows the cycle fraction e, the shore text this height; changing the tide
  // curve means checking both.
  const f32 h = tide_level(t);

  return fmt::format("[SYS] // UMBRA CIVIC CLOCK: Cycle {:02}/{} \u00b7 {:02}:{:02} UST // LIBRATION TIDE: {} "
                     "({:+.2f}m \u00b7 {})",
                     phase, CIVIC_PHASES, minute / 60, minute % 60, tide_state(e), static_cast<f64>(h),
                     shore_state(h));
}

std::string civil_from_unix(i64 unix_seconds, i32 utc_offset_seconds, std::optional<f64> rtt_ms) {
  // Split into days and seconds first, so adding the offset cannot overflow.
  const auto [utc_days, utc_second] = floor_divmod(unix_seconds, 86400);
  const TimeOfDay utc = split_day(utc_second);

  // The sum may leave the day on either side: 23:00 UTC is second 82800, and an offset of 7200
  // makes 90000, so day_shift is 1 and the local time 01:00.
  const auto [day_shift, local_second] = floor_divmod(utc_second + utc_offset_seconds, 86400);
  const i64 local_days = utc_days + day_shift;
  const TimeOfDay local = split_day(local_second);
  const CivilDate date = civil_from_days(local_days);

  // Widened before abs, as the lowest i32 has no positive counterpart in 32 bits.
  const i64 offset = std::abs(static_cast<i64>(utc_offset_seconds));
  const char* sign = utc_offset_seconds >= 0 ? "+" : "-";

  u64 rtt = 0;
  // A missing round trip prints as 0ms, just like a measured zero.
  if (rtt_ms) rtt = saturating_cast<u64>(std::round(nan_max(*rtt_ms, 0.0)));

  return fmt::format("[SYS] // NTP SYNC [stratum-1]: {:04}-{:02}-{:02} {:02}:{:02}:{:02} Local (UTC{}{:02}:{:02} | "
                     "{:02}:{:02}:{:02} UTC) // RTT: {}ms",
                     date.year, date.month, date.day, local.hours, local.minutes, local.seconds, sign,
                     offset / 3600, (offset % 3600) / 60, utc.hours, utc.minutes, utc.seconds, rtt);
}

// Returns one angle, in degrees from the pole, not a latitude and longitude pair.
f64 lunar_lat_lon(const LocationFix& fix) {
  const f64 origin = origin_polar_angle(fix.sector);
  const f64 c = std::hypot(fix.x, fix.z);
  // Written as a negation so that NaN also returns the origin's angle; it keeps the division by c
  // below away from zero.
  if (!(c > 1e-9) || !std::isfinite(c)) return origin;
  // Move the origin's point along the sphere by the arc c in the direction
  // of the step; north (z > 0) leads away from the pole.
  const f64 delta = c / LUNAR_RADIUS;
  const f64 phi = origin * DEGREES_TO_RADIANS;
  // Spherical law of cosines, with z / c as the cosine of the heading. A step of 1000 straight
  // north adds about 0.033 degrees, 86.5 becoming 86.533. The clamp stops rounding from pushing
  // acos out of its domain.
  const f64 cos_zenith =
      std::clamp(std::cos(phi) * std::cos(delta) - std::sin(phi) * (fix.z / c) * std::sin(delta), -1.0, 1.0);
  return std::acos(cos_zenith) * RADIANS_TO_DEGREES;
}

// Coordinates print in the order z, x, y. For Explorers, the 1e-9 added before the floor keeps an
// angle whose product lands just under 8653 from showing as 86.52.
std::string location_report_text(const LocationFix& fix, ClassId class_id, f32 shelter_distance) {
  const std::string z = signed_tenths(fix.z);
  const std::string x = signed_tenths(fix.x);
  const std::string y = signed_tenths(fix.y);
  const std::string_view sector = sector_label(fix.sector);
  if (class_id != ClassId::Explorer) return fmt::format("Your Location is {}, {}, {}  [Sector {}]", z, x, y, sector);

  // The zenith is cut, not rounded, to two decimals.
  const f64 zenith = std::min(180.0, std::max(0.0, std::floor(lunar_lat_lon(fix) * 100.0 + 1e-9) / 100.0));
  const u32 shelter = saturating_cast<u32>(std::round(nan_max(shelter_distance, 0.0f)));
  return fmt::format("Your Location is {}, {}, {}  [Sector {} // Zenith {:.2f} deg // Nearest Shelter: {}m]", z, x, y,
                     sector, zenith, shelter);
}

std::string operator_log_text(std::string_view alias, u64 seconds) {
  std::string_view name = strip_leading_at(trim_white_space(alias));
  if (name.empty()) name = "operator";
  // Leftover seconds are dropped: 93784 gives 1 day, 2 hours, 3 minutes.
  return fmt::format("[SYS] // OPERATOR LOG [{}]: Total Time Active: {} days, {} hours, {} minutes.", name,
                     seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60);
}

}  // namespace talvo
