#pragma once
// System lines of the chat deck that report time and place: the civic clock
// (/time), the wall clock (/ntp), the operator log (/played) and the location
// report (/loc). Pure: callers gather the values and append the line.
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

// The civic cycle is 22 h of eleven phases; each phase is shown as a day of
// 24 displayed hours, so a displayed minute lasts 5 s.
inline constexpr f64 CIVIC_CYCLE_SECONDS = 79200.0;
inline constexpr f64 CIVIC_PHASE_SECONDS = 7200.0;
inline constexpr u32 CIVIC_PHASES = 11;

// "[SYS] // UMBRA CIVIC CLOCK: ..." for world time t.
std::string civic_clock(f64 t);

// "[SYS] // NTP SYNC ..." with local date and time (offset in seconds east of
// UTC), UTC time of day and the relay round trip (0 when unknown).
std::string civil_from_unix(i64 unix_seconds, i32 utc_offset_seconds, std::optional<f64> rtt_ms);

// "[SYS] // OPERATOR LOG [name]: Total Time Active: ..." for a total in seconds.
std::string operator_log_text(std::string_view alias, u64 seconds);

}  // namespace talvo
