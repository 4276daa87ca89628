/*
 * Drops expired bubbles first and then builds the views, since erasing shifts the remaining
 * bubbles and would upset views already taken.
 */
#include "client/chat/overhead_lines.hpp"

#include <algorithm>

namespace talvo {

namespace {

f64 age_of(const SpeechBubble& b, f64 now) { return std::max(0.0, now - b.said_at); }

}  // namespace

std::vector<OverheadLineView> age_overhead_lines(std::vector<SpeechBubble>& bubbles, f64 now) {
  std::erase_if(bubbles, [now](const SpeechBubble& b) { return age_of(b, now) >= kOverheadLineSecs; });
  std::vector<OverheadLineView> views;
  views.reserve(bubbles.size());
  for (const SpeechBubble& b : bubbles) {
    // At age 5.25 this gives 0.75; up to age 5 the clamp holds it at 1.
    const f64 alpha = std::clamp(kOverheadLineSecs - age_of(b, now), 0.0, 1.0);
    views.push_back({b.alias, b.text, static_cast<f32>(alpha)});
  }
  return views;
}

}  // namespace talvo
