#pragma once
// Decimal to double without re-reading the text: digits × 10^exp10 to the
// nearest double (ties to even), for the JSON reader's numbers.
//
// Two exact steps, each of which may decline:
//   - one correctly rounded division or multiplication when the digits and
//     the power of ten are both exact in a double (at most 2^53, 10^±22);
//   - a 64 × 128-bit product with a table of powers of ten (Eisel and
//     Lemire's method), declining whenever the bits it cannot see could
//     change the rounding, and for subnormal and overflowing results.
// A caller whose number is declined converts the text itself (from_chars).
#include <optional>

#include "base/types.hpp"

namespace talvo {

// The powers of ten the table holds: below it every 19-digit number rounds
// to zero or a subnormal, above it to infinity; both are declined anyway.
inline constexpr int kDecimalMinExp10 = -342;
inline constexpr int kDecimalMaxExp10 = 308;

// The nearest double of digits × 10^exp10 (positive; the caller adds the
// sign), or none when it cannot be settled here.
std::optional<double> decimal_to_double(u64 digits, int exp10);

// The second step alone, for tests that hold it against a full conversion.
std::optional<double> decimal_to_double_wide(u64 digits, int exp10);

}  // namespace talvo
