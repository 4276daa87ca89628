#pragma once
// The world's instants.
#include "base/types.hpp"

namespace talvo {

// Instants are monotonic seconds (Clock::monotonic_seconds); every operation
// that stamps one takes `now` from its caller, so tests step time exactly.
using Instant = f64;

}  // namespace talvo
