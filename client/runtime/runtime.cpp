#include "client/runtime/runtime.hpp"

#include <algorithm>
#include <condition_variable>

#include "client/runtime/worker_hold.hpp"

namespace talvo {
namespace {

std::mutex g_hold_mutex;
std::condition_variable g_hold_cv;
bool g_held = false;

std::size_t logical_processors() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

std::size_t blocking_size(const Runtime::Options& o) {
  if (o.blocking_threads != 0) return o.blocking_threads;
  return std::max<std::size_t>(4, logical_processors());
}

}  // namespace

Runtime::Runtime(Options options)
    : io_(static_cast<int>(options.workers ? options.workers : logical_processors())),
      guard_(io_.get_executor()),
      blocking_size_(blocking_size(options)),
      worker_count_(options.workers ? options.workers : logical_processors()) {
  starter_ = std::thread([this] {
    {
      std::unique_lock lock(g_hold_mutex);
      g_hold_cv.wait(lock, [this] { return !g_held || io_.stopped(); });
    }
    workers_.reserve(worker_count_);
    for (std::size_t i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { io_.run(); });
  });
}

void hold_runtime_workers() {
  const std::lock_guard lock(g_hold_mutex);
  g_held = true;
}

void release_runtime_workers() {
  {
    const std::lock_guard lock(g_hold_mutex);
    g_held = false;
  }
  g_hold_cv.notify_all();
}

asio::thread_pool& Runtime::blocking() {
  std::call_once(blocking_started_, [this] { blocking_ = std::make_unique<asio::thread_pool>(blocking_size_); });
  return *blocking_;
}

Runtime::~Runtime() {
  guard_.reset();
  // Stopped before any join: long blocking jobs watch for it (shutdown.hpp)
  // and end, so the joins below return at once.
  io_.stop();
  // A starter still held sees the stop; workers it makes after the stop
  // return at once.
  {
    const std::lock_guard lock(g_hold_mutex);
  }
  g_hold_cv.notify_all();
  starter_.join();
  for (auto& t : workers_) t.join();
  // The workers are joined: none of them starts the pool now.
  if (blocking_) {
    blocking_->stop();
    blocking_->join();
  }
  // Unfinished tasks are destroyed with the io_context's queued handlers.
}

}  // namespace talvo
