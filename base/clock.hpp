#pragma once
// Clocks. `world_time_now` is the one source of world time; tests pin it per
// thread with `ScopedWorldTime`.
#include <chrono>
#include <optional>

#include "base/types.hpp"

namespace talvo {

// Seconds since 1970-01-01 UTC (0 for a clock set before 1970), or the
// calling thread's override.
f64 world_time_now();

// Pins world_time_now() on this thread for the guard's lifetime.
class ScopedWorldTime {
 public:
  explicit ScopedWorldTime(f64 t);
  ~ScopedWorldTime();
  ScopedWorldTime(const ScopedWorldTime&) = delete;
  ScopedWorldTime& operator=(const ScopedWorldTime&) = delete;

 private:
  std::optional<f64> previous_;
};

// Injectable wall and monotonic clocks for code that must be stepped in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall clock, seconds since the Unix epoch.
  virtual f64 unix_seconds() const = 0;
  // Monotonic seconds from an arbitrary origin.
  virtual f64 monotonic_seconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  f64 unix_seconds() const override;
  f64 monotonic_seconds() const override;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(f64 unix_start = 0.0) : unix_(unix_start) {}
  f64 unix_seconds() const override { return unix_; }
  f64 monotonic_seconds() const override { return mono_; }
  void advance(f64 seconds) { unix_ += seconds; mono_ += seconds; }
  void set_unix(f64 t) { unix_ = t; }

 private:
  f64 unix_;
  f64 mono_ = 0.0;
};

const Clock& system_clock();

// The world time that `clock` gives, without the thread's override: its Unix
// seconds, 0 before 1970.
f64 world_time_from(const Clock& clock);

}  // namespace talvo
