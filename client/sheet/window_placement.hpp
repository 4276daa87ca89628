#pragma once
#include <optional>

#include "base/screen_point.hpp"

namespace talvo {

// Stored, pending and drag position of a movable game window.
struct WindowPlacement {
  std::optional<ScreenPoint> stored;
  std::optional<ScreenPoint> pending;
  std::optional<ScreenPoint> drag;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

}  // namespace talvo
