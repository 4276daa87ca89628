#pragma once
// Runs a coroutine on a runtime and waits for its result from the test thread.
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "client/runtime/runtime.hpp"

namespace talvo::testing {

template <class T>
T run_task(Runtime& rt, boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(rt.executor(), std::move(task), boost::asio::use_future).get();
}

}  // namespace talvo::testing
