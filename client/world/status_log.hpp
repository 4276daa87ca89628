#pragma once
// The client's status log: a copy of every status line ("TALVO_AUTH // ...",
// "VIEWPORT // ...") kept for the log views. Kept to a fixed number of lines,
// the oldest dropped first, so a long session cannot grow it without end.
#include <cstddef>
#include <deque>
#include <string>

namespace talvo {

inline constexpr std::size_t STATUS_LOG_LIMIT = 500;

struct StatusLog {
  std::deque<std::string> lines;

  void push(std::string line) {
    lines.push_back(std::move(line));
    while (lines.size() > STATUS_LOG_LIMIT) lines.pop_front();
  }
};

}  // namespace talvo
