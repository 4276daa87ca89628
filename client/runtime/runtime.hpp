#pragma once
// The asynchronous runtime: one io_context run by one worker per logical
// processor, and a pool for blocking work, started at its first job (a
// client start runs none before its first frame, and each thread costs the
// start a share of a millisecond). The workers are made by a starter thread
// of their own, not the caller's: tasks posted meanwhile wait in the
// io_context, and the UI thread pays one thread, not one per processor.
// Tasks are coroutines spawned detached with copies of what they need;
// dropping the runtime stops the workers and drops the tasks that have not
// finished.
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace talvo {

namespace asio = boost::asio;

class Runtime {
 public:
  struct Options {
    std::size_t workers = 0;        // 0: one per logical processor
    std::size_t blocking_threads = 0;  // 0: the same, at least 4
  };
  Runtime() : Runtime(Options{}) {}
  explicit Runtime(Options options);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  asio::io_context::executor_type executor() { return io_.get_executor(); }
  asio::io_context& io_context() { return io_; }
  std::size_t worker_count() const { return worker_count_; }

  // Starts a detached task. An exception escaping it is swallowed: tasks
  // report failures through their channels.
  void spawn(asio::awaitable<void> task) {
    asio::co_spawn(io_, std::move(task), [](std::exception_ptr) {});
  }

  // Runs `fn` on the blocking pool and resumes the caller with its result.
  // Not a coroutine itself, and the job goes to a plain coroutine rather
  // than a lambda one: GCC 12 destroys the captures twice otherwise. For
  // the same reason a job that owns values (not only references) must be a
  // named variable moved in, not a temporary inside the co_await.
  template <class F>
  auto run_blocking(F fn) -> asio::awaitable<decltype(fn())> {
    using R = decltype(fn());
    return asio::co_spawn(blocking().get_executor(), call_job<R>(std::move(fn)), asio::use_awaitable);
  }

  // Fire-and-forget blocking job.
  void spawn_blocking(std::function<void()> job) { asio::post(blocking(), std::move(job)); }

 private:
  asio::thread_pool& blocking();

  template <class R, class F>
  static asio::awaitable<R> call_job(F fn) {
    co_return fn();
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::size_t blocking_size_;
  std::once_flag blocking_started_;
  std::unique_ptr<asio::thread_pool> blocking_;
  std::size_t worker_count_;
  std::vector<std::thread> workers_;  // filled by the starter; read once it is joined
  std::thread starter_;
};

}  // namespace talvo
