#include "client/runtime/runtime.hpp"

#include <algorithm>

namespace talvo {
namespace {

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
    workers_.reserve(worker_count_);
    for (std::size_t i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { io_.run(); });
  });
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
  // Workers the starter makes after the stop return at once.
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
