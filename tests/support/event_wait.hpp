#pragma once
// How long a test waits for an event before it gives up. Only a fault
// should reach it: on a busy machine the sanitizer build takes seconds for
// what takes milliseconds alone, so a wait that follows an event ends with
// the event, and this bound is there only so a fault fails instead of hanging.
#include <chrono>

namespace talvo::testing {

inline constexpr std::chrono::milliseconds kEventWait = std::chrono::seconds(60);

}  // namespace talvo::testing
