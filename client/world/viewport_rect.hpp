#pragma once
// The world viewport's rectangle: the one type the headless frame and the
// drawers share for it.
#include "base/screen_point.hpp"
#include "base/types.hpp"

namespace talvo {

// Left, top, right, bottom in GUI points (y down).
struct ViewportRect {
  f32 left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  f32 width() const { return right - left; }
  f32 height() const { return bottom - top; }
  bool contains(ScreenPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  ViewportRect grown(f32 margin) const { return {left - margin, top - margin, right + margin, bottom + margin}; }
  friend bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

}  // namespace talvo
