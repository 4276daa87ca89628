#pragma once
// Heap use through operator new, for tests of memory bounds: the bytes live
// on the measuring thread and their peak, and a size from which every
// allocation (on any thread) fails with std::bad_alloc. Works alike with
// and without the sanitizers, where an address-space limit would not.
//
// It replaces the global operator new and delete: include it in exactly one
// source file of a test program.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace talvo::testing {

struct AllocCount {
  std::int64_t live = 0;  // since the meter started; negative when older blocks are freed
  std::int64_t peak = 0;
  bool on = false;
};

inline thread_local AllocCount t_alloc_count;
inline std::atomic<std::size_t> g_alloc_fail_from{0};  // 0: never

// Counts this thread's allocations while it lives.
class AllocMeter {
 public:
  AllocMeter() { t_alloc_count = AllocCount{0, 0, true}; }
  ~AllocMeter() { t_alloc_count.on = false; }
  AllocMeter(const AllocMeter&) = delete;
  AllocMeter& operator=(const AllocMeter&) = delete;
  std::int64_t live() const { return t_alloc_count.live; }
  std::int64_t peak() const { return t_alloc_count.peak; }
  // Starts the peak over from what is live now.
  void restart_peak() { t_alloc_count.peak = t_alloc_count.live; }
};

// While it lives, any allocation of at least `from` bytes fails.
class AllocFailure {
 public:
  explicit AllocFailure(std::size_t from) { g_alloc_fail_from.store(from); }
  ~AllocFailure() { g_alloc_fail_from.store(0); }
  AllocFailure(const AllocFailure&) = delete;
  AllocFailure& operator=(const AllocFailure&) = delete;
};

}  // namespace talvo::testing

void* operator new(std::size_t n) {
  const std::size_t from = talvo::testing::g_alloc_fail_from.load(std::memory_order_relaxed);
  if (from != 0 && n >= from) throw std::bad_alloc();
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  auto& c = talvo::testing::t_alloc_count;
  if (c.on) {
    c.live += static_cast<std::int64_t>(malloc_usable_size(p));
    if (c.live > c.peak) c.peak = c.live;
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto& c = talvo::testing::t_alloc_count;
  if (c.on) c.live -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

// Every form that frees through the replaced delete allocates through the
// replaced new, so the sanitizer sees matching pairs.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
