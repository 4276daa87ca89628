/*
 * Compares whole lines of clock, operator-log and location text with fixed expected strings, so a
 * change in spacing, sign or rounding fails. The inputs are plain numbers passed in by the test,
 * never the machine's clock, which keeps results repeatable. Around the ordinary rows stand edge
 * values such as negative, non-finite and extreme inputs, for which the functions must still
 * return a line. The location cases also cover the angle and sector helpers separately.
 */
#include "proto/civic_clock.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The time is in seconds. The shared beginning of the line is added in the loop, so the rows hold
// just the part that varies.
struct ClockCase {
  f64 t;
  const char* tail;  // the line after "UMBRA CIVIC CLOCK: "
};

TEST(CivicClock, GoldenLines) {
  // A full round is 79200 s: 11 cycles of 7200 s, with 5 s to a clock minute. For 50000 s, six
  // whole cycles leave 6800 s, or 1360 minutes, giving cycle 07 at 22:40. Minutes are cut, not
  // rounded, so 4.999 still shows 00:00. A negative time wraps: -1 reads as 79199, the last minute
  // of cycle 11. The heights follow 1.65 times the cosine of the round's angle.
  const ClockCase cases[] = {
      {0.0, "Cycle 01/11 \u00b7 00:00 UST // LIBRATION TIDE: HIGH PEAK (+1.65m \u00b7 Canyon Mouth Flooded)"},
      {5.0, "Cycle 01/11 \u00b7 00:01 UST // LIBRATION TIDE: HIGH PEAK (+1.65m \u00b7 Canyon Mouth Flooded)"},
      {4.999, "Cycle 01/11 \u00b7 00:00 UST // LIBRATION TIDE: HIGH PEAK (+1.65m \u00b7 Canyon Mouth Flooded)"},
      {7199.0, "Cycle 01/11 \u00b7 23:59 UST // LIBRATION TIDE: EBBING (+1.39m \u00b7 Canyon Mouth Flooded)"},
      {7200.0, "Cycle 02/11 \u00b7 00:00 UST // LIBRATION TIDE: EBBING (+1.39m \u00b7 Canyon Mouth Flooded)"},
      {25200.0, "Cycle 04/11 \u00b7 12:00 UST // LIBRATION TIDE: EBBING (-0.69m \u00b7 Coastal Shoals Exposed)"},
      {39600.0, "Cycle 06/11 \u00b7 12:00 UST // LIBRATION TIDE: LOW EBB (-1.65m \u00b7 Coastal Shoals Exposed)"},
      {50000.0, "Cycle 07/11 \u00b7 22:40 UST // LIBRATION TIDE: FLOODING (-1.12m \u00b7 Coastal Shoals Exposed)"},
      {60000.0, "Cycle 09/11 \u00b7 08:00 UST // LIBRATION TIDE: FLOODING (+0.08m \u00b7 Mid-Shore Equilibrium)"},
      {-1.0, "Cycle 11/11 \u00b7 23:59 UST // LIBRATION TIDE: HIGH PEAK (+1.65m \u00b7 Canyon Mouth Flooded)"},
      // A whole number of cycles later the clock reads the same.
      {79200.0 * 20000 + 39600.0,
       "Cycle 06/11 \u00b7 12:00 UST // LIBRATION TIDE: LOW EBB (-1.65m \u00b7 Coastal Shoals Exposed)"},
  };
  for (const ClockCase& c : cases) {
    EXPECT_EQ(civic_clock(c.t), std::string("[SYS] // UMBRA CIVIC CLOCK: ") + c.tail) << c.t;
  }
}

TEST(CivicClock, TideStateBoundaries) {
  // Just inside and outside each band of the tide state.
  EXPECT_NE(civic_clock(0.025 * 79200.0 - 1.0).find("HIGH PEAK"), std::string::npos);
  // The state depends on the share of the round and not on the printed height: 0.025 of 79200 is
  // 1980 s, and the two seconds between 1979 and 1981 change the word while the height hardly
  // moves.
  EXPECT_NE(civic_clock(0.025 * 79200.0 + 1.0).find("EBBING"), std::string::npos);
  EXPECT_NE(civic_clock(0.4751 * 79200.0).find("LOW EBB"), std::string::npos);
  EXPECT_NE(civic_clock(0.5249 * 79200.0).find("LOW EBB"), std::string::npos);
  EXPECT_NE(civic_clock(0.526 * 79200.0).find("FLOODING"), std::string::npos);
  EXPECT_NE(civic_clock(0.976 * 79200.0).find("HIGH PEAK"), std::string::npos);
}

TEST(CivicClock, NonFiniteTimesStillGiveALine) {
  // Casting NaN or infinity to an integer is undefined in C++, so such a time has to be replaced
  // first; the expected line is that of time zero. The tide part is left unchecked.
  for (const f64 t : {std::numeric_limits<f64>::quiet_NaN(), std::numeric_limits<f64>::infinity(),
                      -std::numeric_limits<f64>::infinity()}) {
    const std::string line = civic_clock(t);
    EXPECT_TRUE(line.starts_with("[SYS] // UMBRA CIVIC CLOCK: Cycle 01/11 \u00b7 00:00 UST")) << line;
  }
}

// The offset is in seconds, positive east of UTC, and the round-trip time is in milliseconds.
struct NtpCase {
  i64 unix_seconds;
  i32 offset;
  std::optional<f64> rtt;
  const char* tail;  // after "[SYS] // NTP SYNC [stratum-1]: "
};

TEST(WallClock, GoldenLines) {
  // Negative seconds must round down to the earlier day, so -1 is 23:59:59 on the last day of
  // 1969. The 2000 and 2100 rows separate the century rules: 2000 has a 29 February, 2100 does
  // not. The printed offset drops seconds although the local time keeps them, as 3599 shows.
  // Round-trip times round halves up, so 12.5 gives 13; missing, negative and NaN values give 0,
  // and 1e30 stops at the u64 limit.
  const NtpCase cases[] = {
      {0, 0, std::nullopt, "1970-01-01 00:00:00 Local (UTC+00:00 | 00:00:00 UTC) // RTT: 0ms"},
      {0, -3600, 12.5, "1969-12-31 23:00:00 Local (UTC-01:00 | 00:00:00 UTC) // RTT: 13ms"},
      {0, -5400, 12.4, "1969-12-31 22:30:00 Local (UTC-01:30 | 00:00:00 UTC) // RTT: 12ms"},
      {0, 3599, -4.0, "1970-01-01 00:59:59 Local (UTC+00:59 | 00:00:00 UTC) // RTT: 0ms"},
      // 2024-02-29 23:30:00 UTC, shown at +09:00 and at -23:59.
      {1709249400, 32400, 0.49, "2024-03-01 08:30:00 Local (UTC+09:00 | 23:30:00 UTC) // RTT: 0ms"},
      {1709249400, -86340, 0.5, "2024-02-28 23:31:00 Local (UTC-23:59 | 23:30:00 UTC) // RTT: 1ms"},
      {951782400, 0, std::nullopt, "2000-02-29 00:00:00 Local (UTC+00:00 | 00:00:00 UTC) // RTT: 0ms"},
      {4107542400, 0, std::nullopt, "2100-03-01 00:00:00 Local (UTC+00:00 | 00:00:00 UTC) // RTT: 0ms"},
      {-1, 0, std::nullopt, "1969-12-31 23:59:59 Local (UTC+00:00 | 23:59:59 UTC) // RTT: 0ms"},
      {0, 0, 1e30, "1970-01-01 00:00:00 Local (UTC+00:00 | 00:00:00 UTC) // RTT: 18446744073709551615ms"},
      {0, 0, std::numeric_limits<f64>::quiet_NaN(),
       "1970-01-01 00:00:00 Local (UTC+00:00 | 00:00:00 UTC) // RTT: 0ms"},
  };
  for (const NtpCase& c : cases) {
    EXPECT_EQ(civil_from_unix(c.unix_seconds, c.offset, c.rtt),
              std::string("[SYS] // NTP SYNC [stratum-1]: ") + c.tail)
        << c.unix_seconds << " " << c.offset;
  }
}

TEST(WallClock, ExtremeInputsDoNotOverflow) {
  // Adding this offset to the largest i64 does not fit in 64 bits. The offset itself is 2147483647
  // / 3600 = 596523 whole hours, with 14 whole minutes left.
  const std::string hi = civil_from_unix(std::numeric_limits<i64>::max(), std::numeric_limits<i32>::max(), 1.0);
  EXPECT_NE(hi.find("UTC+596523:14"), std::string::npos) << hi;
  // The smallest i32 has no positive counterpart in 32 bits, so its size must be taken in a wider
  // type before hours and minutes are split off.
  const std::string lo = civil_from_unix(std::numeric_limits<i64>::min(), std::numeric_limits<i32>::min(), 1.0);
  EXPECT_NE(lo.find("UTC-596523:14"), std::string::npos) << lo;
}

TEST(OperatorLog, GoldenLines) {
  // 90061 is 86400 + 3600 + 60 + 1, so one of each unit is shown and the last second is dropped.
  EXPECT_EQ(operator_log_text("  @@nova ", 90061),
            "[SYS] // OPERATOR LOG [nova]: Total Time Active: 1 days, 1 hours, 1 minutes.");
  // Leading '@' signs are removed, but one at the end stays.
  EXPECT_EQ(operator_log_text("nova@", 59),
            "[SYS] // OPERATOR LOG [nova@]: Total Time Active: 0 days, 0 hours, 0 minutes.");
  EXPECT_EQ(operator_log_text("@@@", 3600), "[SYS] // OPERATOR LOG [operator]: Total Time Active: 0 days, 1 hours, 0 minutes.");
  EXPECT_EQ(operator_log_text("\u3000\t", 0),
            "[SYS] // OPERATOR LOG [operator]: Total Time Active: 0 days, 0 hours, 0 minutes.");
  // Blanks are trimmed before the '@' is removed and not again afterwards, so the inner space
  // survives.
  EXPECT_EQ(operator_log_text("@ nova", 0),
            "[SYS] // OPERATOR LOG [ nova]: Total Time Active: 0 days, 0 hours, 0 minutes.");
  EXPECT_EQ(operator_log_text("x", std::numeric_limits<u64>::max()),
            "[SYS] // OPERATOR LOG [x]: Total Time Active: 213503982334601 days, 7 hours, 0 minutes.");
}

struct LocationCase {
  LocationFix fix;
  ClassId class_id;
  f32 shelter;
  const char* line;
};

TEST(LocationReport, GoldenLines) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // The line prints the fix's third number first, then the first and second. Halves round away
  // from zero, -7.25 to -7.3, and a result of zero shows a plus even for -0.04. The zenith and
  // shelter part appears for the Explorer class alone. Shelter distances are rounded and held
  // within the u32 range, with NaN shown as 0.
  const LocationCase cases[] = {
      {{12.34, 0.04, -0.04, SectorId::Alos04}, ClassId::Guardian, 5.0f,
       "Your Location is +0.0, +12.3, +0.0  [Sector ALOS-04]"},
      {{12.35, -7.25, -0.05, SectorId::Alos04}, ClassId::Conduit, 5.0f,
       "Your Location is -0.1, +12.4, -7.3  [Sector ALOS-04]"},
      {{-0.0, 0.0, 2100.0, SectorId::Term01}, ClassId::None, 5.0f,
       "Your Location is +2100.0, +0.0, +0.0  [Sector TERM-01]"},
      {{0.0, 0.0, 0.0, SectorId::Alos04}, ClassId::Explorer, 2.5f,
       "Your Location is +0.0, +0.0, +0.0  [Sector ALOS-04 // Zenith 86.50 deg // Nearest Shelter: 3m]"},
      {{0.0, 1.0, 1000.0, SectorId::Alos04}, ClassId::Explorer, -4.0f,
       "Your Location is +1000.0, +0.0, +1.0  [Sector ALOS-04 // Zenith 86.53 deg // Nearest Shelter: 0m]"},
      {{0.0, 1.0, -1000.0, SectorId::Alos04}, ClassId::Explorer, 2.49f,
       "Your Location is -1000.0, +0.0, +1.0  [Sector ALOS-04 // Zenith 86.46 deg // Nearest Shelter: 2m]"},
      {{1000.0, 0.0, 0.0, SectorId::Alos04}, ClassId::Explorer, 1e10f,
       "Your Location is +0.0, +1000.0, +0.0  [Sector ALOS-04 // Zenith 86.50 deg // Nearest Shelter: 4294967295m]"},
      {{0.0, 0.0, 0.0, SectorId::Term01}, ClassId::Explorer, nan,
       "Your Location is +0.0, +0.0, +0.0  [Sector TERM-01 // Zenith 88.92 deg // Nearest Shelter: 0m]"},
      {{0.0, 0.0, 0.0, SectorId::Alos04}, static_cast<ClassId>(7), 1.0f,
       "Your Location is +0.0, +0.0, +0.0  [Sector ALOS-04]"},
  };
  for (const LocationCase& c : cases) {
    EXPECT_EQ(location_report_text(c.fix, c.class_id, c.shelter), c.line);
  }
}

TEST(LocationReport, ZenithMovesWithTheStepNorthOrSouth) {
  EXPECT_DOUBLE_EQ(lunar_lat_lon({0.0, 0.0, 0.0, SectorId::Term01}), 88.92);
  // A non-finite first number makes the result fall back to the sector's base angle, even though
  // the third number is a usable 5.
  EXPECT_DOUBLE_EQ(lunar_lat_lon({std::numeric_limits<f64>::infinity(), 0.0, 5.0, SectorId::Alos04}), 86.5);
  EXPECT_DOUBLE_EQ(lunar_lat_lon({std::numeric_limits<f64>::quiet_NaN(), 0.0, 5.0, SectorId::Alos04}), 86.5);
  EXPECT_GT(lunar_lat_lon({0.0, 0.0, 10.0, SectorId::Alos04}), 86.5);
  EXPECT_LT(lunar_lat_lon({0.0, 0.0, -10.0, SectorId::Alos04}), 86.5);
  // A quarter of the way round the sphere south passes the pole: the angle stays in 0..180.
  const f64 far = lunar_lat_lon({0.0, 0.0, -1737400.0 * 1.6, SectorId::Alos04});
  EXPECT_GE(far, 0.0);
  EXPECT_LE(far, 180.0);
  EXPECT_EQ(sector_at_z(2079.99), SectorId::Alos04);
  // The limit itself belongs to the new sector.
  EXPECT_EQ(sector_at_z(2080.0), SectorId::Term01);
}

}  // namespace
}  // namespace talvo
