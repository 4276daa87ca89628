#pragma once
// System lines of the chat deck that report time and place: the civic clock
// (/time), the wall clock (/ntp), the operator log (/played) and the location
// report (/loc). Pure: callers gather the values and append the line.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "proto/class_id.hpp"
#include "wire/ids.hpp"

namespace talvo {

// The civic cycle is 22 h of eleven phases; each phase is shown as a day of
// 24 displayed hours, so a displayed minute lasts 5 s.
inline constexpr f64 CIVIC_CYCLE_SECONDS = 79200.0;
inline constexpr f64 CIVIC_PHASE_SECONDS = 7200.0;
inline constexpr u32 CIVIC_PHASES = 11;

// "[SYS] // UMBRA CIVIC CLOCK: ..." for world time t.
std::string civic_clock(f64 t);

struct CivilDate {
  i64 year;
  u32 month;
  u32 day;
};
// Proleptic Gregorian date of a day count from 1970-01-01.
CivilDate civil_from_days(i64 days);

// "[SYS] // NTP SYNC ..." with local date and time (offset in seconds east of
// UTC), UTC time of day and the relay round trip (0 when unknown).
std::string civil_from_unix(i64 unix_seconds, i32 utc_offset_seconds, std::optional<f64> rtt_ms);

// "[SYS] // OPERATOR LOG [name]: Total Time Active: ..." for a total in seconds.
std::string operator_log_text(std::string_view alias, u64 seconds);

// The place a /loc reports: metres east, up and north, and its sector.
struct LocationFix {
  f64 x = 0.0;
  f64 y = 0.0;
  f64 z = 0.0;
  SectorId sector = SectorId::Alos04;
};

// The sector a figure at north coordinate z is in.
constexpr SectorId sector_at_z(f64 z) { return z >= 2080.0 ? SectorId::Term01 : SectorId::Alos04; }

// Zenith angle, in degrees, of the fix's point on the lunar sphere.
f64 lunar_lat_lon(const LocationFix& fix);

// "Your Location is ..."; explorers also get the zenith and the distance in
// metres to the nearest shelter.
std::string location_report_text(const LocationFix& fix, ClassId class_id, f32 shelter_distance);

}  // namespace talvo
