#pragma once
// Whether a runtime is going away. Its destructor stops the io_context
// before it joins the blocking pool, so a blocking job that could run for
// long (the game watch, an install scan) asks this and ends then: closing
// the window never waits for the game or for a scan.
#include <functional>

#include "client/runtime/runtime.hpp"

namespace talvo {

// Safe from any thread for the runtime's whole life, blocking jobs included
// (the io_context outlives the blocking pool).
inline std::function<bool()> runtime_shutdown_query(Runtime& runtime) {
  asio::io_context* io = &runtime.io_context();
  return [io] { return io->stopped(); };
}

}  // namespace talvo
