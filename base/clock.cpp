/*
 * Reads world time from the calling thread's override if one is set, otherwise from the system
 * clock.
 */
#include "base/clock.hpp"

namespace talvo {

namespace {
thread_local std::optional<f64> t_world_time_override;
}

f64 world_time_now() {
  if (t_world_time_override) return *t_world_time_override;
  return world_time_from(system_clock());
}

f64 world_time_from(const Clock& clock) {
  const f64 t = clock.unix_seconds();
  // The comparison is false for NaN too, so that also gives 0.
  return t > 0.0 ? t : 0.0;
}

ScopedWorldTime::ScopedWorldTime(f64 t) : previous_(t_world_time_override) { t_world_time_override = t; }
// Restoring the saved value lets guards nest, provided they end in reverse order on the same
// thread.
ScopedWorldTime::~ScopedWorldTime() { t_world_time_override = previous_; }

f64 SystemClock::unix_seconds() const {
  using namespace std::chrono;
  return duration<f64>(system_clock::now().time_since_epoch()).count();
}

f64 SystemClock::monotonic_seconds() const {
  using namespace std::chrono;
  return duration<f64>(steady_clock::now().time_since_epoch()).count();
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace talvo
