#pragma once
// Heap use through operator new, for tests of memory bounds: the bytes live
// on the measuring thread and their peak, a size from which every
// allocation (on any thread) fails with std::bad_alloc, and a budget of
// bytes live in the whole process beyond which allocations on enlisted
// threads fail. Works alike with and without the sanitizers, where an
// address-space limit would not.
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

// The budget's counts: every thread's allocations while one lives.
inline std::atomic<bool> g_budget_on{false};
inline std::atomic<std::int64_t> g_budget_bytes{0};
inline std::atomic<std::int64_t> g_budget_live{0};
inline std::atomic<std::int64_t> g_budget_peak{0};
inline thread_local bool t_budget_enlisted = false;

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

// While it lives, the bytes live in the process are counted (from zero:
// blocks older than the budget count when they are freed), and an
// allocation on an enlisted thread that would take them over `bytes`
// fails, whatever its size: memory runs out as it would for the process.
// Threads that are not enlisted (a test's own, a test relay's) count but
// never fail.
class AllocBudget {
 public:
  explicit AllocBudget(std::int64_t bytes) {
    g_budget_live.store(0);
    g_budget_peak.store(0);
    g_budget_bytes.store(bytes);
    g_budget_on.store(true);
  }
  ~AllocBudget() {
    g_budget_on.store(false);
    g_budget_bytes.store(0);
  }
  AllocBudget(const AllocBudget&) = delete;
  AllocBudget& operator=(const AllocBudget&) = delete;
  // Allocations on the calling thread fail beyond the budget.
  static void enlist_this_thread(bool on = true) { t_budget_enlisted = on; }
  std::int64_t live() const { return g_budget_live.load(); }
  std::int64_t peak() const { return g_budget_peak.load(); }
};

// A short run of failures: while it lives, the allocations on enlisted
// threads (AllocBudget::enlist_this_thread) are numbered from 1, and the
// `first`-th and the `count - 1` after it fail, whatever their size; every
// other succeeds. Memory that runs out for a moment, at any step.
inline std::atomic<bool> g_run_on{false};
inline std::atomic<std::int64_t> g_run_seen{0};
inline std::atomic<std::int64_t> g_run_first{0};
inline std::atomic<std::int64_t> g_run_count{0};

class AllocFailureRun {
 public:
  AllocFailureRun(std::int64_t first, std::int64_t count) {
    g_run_seen.store(0);
    g_run_first.store(first);
    g_run_count.store(count);
    g_run_on.store(true);
  }
  ~AllocFailureRun() { g_run_on.store(false); }
  AllocFailureRun(const AllocFailureRun&) = delete;
  AllocFailureRun& operator=(const AllocFailureRun&) = delete;
  // Allocations numbered so far.
  std::int64_t seen() const { return g_run_seen.load(); }
  // Every failure of the run has happened.
  bool spent() const { return seen() >= g_run_first.load() + g_run_count.load() - 1; }
};

}  // namespace talvo::testing

void* operator new(std::size_t n) {
  const std::size_t from = talvo::testing::g_alloc_fail_from.load(std::memory_order_relaxed);
  if (from != 0 && n >= from) throw std::bad_alloc();
  if (talvo::testing::g_run_on.load(std::memory_order_relaxed) && talvo::testing::t_budget_enlisted) {
    const std::int64_t i = talvo::testing::g_run_seen.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::int64_t first = talvo::testing::g_run_first.load(std::memory_order_relaxed);
    if (i >= first && i < first + talvo::testing::g_run_count.load(std::memory_order_relaxed)) throw std::bad_alloc();
  }
  const bool budget = talvo::testing::g_budget_on.load(std::memory_order_relaxed);
  if (budget && talvo::testing::t_budget_enlisted &&
      talvo::testing::g_budget_live.load(std::memory_order_relaxed) + static_cast<std::int64_t>(n) >
          talvo::testing::g_budget_bytes.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  auto& c = talvo::testing::t_alloc_count;
  if (c.on || budget) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    if (c.on) {
      c.live += size;
      if (c.live > c.peak) c.peak = c.live;
    }
    if (budget) {
      const std::int64_t live = talvo::testing::g_budget_live.fetch_add(size, std::memory_order_relaxed) + size;
      std::int64_t peak = talvo::testing::g_budget_peak.load(std::memory_order_relaxed);
      while (live > peak && !talvo::testing::g_budget_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
      }
    }
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto& c = talvo::testing::t_alloc_count;
  const bool budget = talvo::testing::g_budget_on.load(std::memory_order_relaxed);
  if (c.on || budget) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    if (c.on) c.live -= size;
    if (budget) talvo::testing::g_budget_live.fetch_sub(size, std::memory_order_relaxed);
  }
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
