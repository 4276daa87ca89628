#include "proto/civic_clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/float.hpp"
#include "base/unicode.hpp"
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

struct CivilDate {
  i64 year;
  u32 month;
  u32 day;
};

// Proleptic Gregorian date of a day count from 1970-01-01 (H. Hinnant's
// days-to-civil, on 400-year eras).
CivilDate civil_from_days(i64 days) {
  const i64 z = days + 719468;
  const i64 era = floor_div(z, 146097);
  const i64 doe = z - era * 146097;
  const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const i64 mp = (5 * doy + 2) / 153;
  const i64 day = doy - (153 * mp + 2) / 5 + 1;
  const i64 month = mp < 10 ? mp + 3 : mp - 9;
  const i64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, static_cast<u32>(month), static_cast<u32>(day)};
}

std::string_view tide_state(f64 e) {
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

}  // namespace

std::string civic_clock(f64 t) {
  f64 a = std::fmod(t, CIVIC_CYCLE_SECONDS);
  if (a < 0.0) a += CIVIC_CYCLE_SECONDS;
  // Non-finite times make NaN here; the saturating casts turn it into 0.
  const i64 phase = std::min<i64>(saturating_cast<i64>(std::floor(a / CIVIC_PHASE_SECONDS)), 10) + 1;
  const i64 minute =
      saturating_cast<i64>(std::floor(std::fmod(a, CIVIC_PHASE_SECONDS) / CIVIC_PHASE_SECONDS * 1440.0));

  f64 e = std::fmod(t / CIVIC_CYCLE_SECONDS, 1.0);
  if (e < 0.0) e += 1.0;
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

  const auto [day_shift, local_second] = floor_divmod(utc_second + utc_offset_seconds, 86400);
  const i64 local_days = utc_days + day_shift;
  const TimeOfDay local = split_day(local_second);
  const CivilDate date = civil_from_days(local_days);

  const i64 offset = std::abs(static_cast<i64>(utc_offset_seconds));
  const char* sign = utc_offset_seconds >= 0 ? "+" : "-";

  u64 rtt = 0;
  if (rtt_ms) rtt = saturating_cast<u64>(std::round(nan_max(*rtt_ms, 0.0)));

  return fmt::format("[SYS] // NTP SYNC [stratum-1]: {:04}-{:02}-{:02} {:02}:{:02}:{:02} Local (UTC{}{:02}:{:02} | "
                     "{:02}:{:02}:{:02} UTC) // RTT: {}ms",
                     date.year, date.month, date.day, local.hours, local.minutes, local.seconds, sign,
                     offset / 3600, (offset % 3600) / 60, utc.hours, utc.minutes, utc.seconds, rtt);
}

std::string operator_log_text(std::string_view alias, u64 seconds) {
  std::string_view name = trim_white_space(alias);
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  if (name.empty()) name = "operator";
  return fmt::format("[SYS] // OPERATOR LOG [{}]: Total Time Active: {} days, {} hours, {} minutes.", name,
                     seconds / 86400, (seconds % 86400) / 3600, (seconds % 3600) / 60);
}

}  // namespace talvo
