#pragma once
// The lines shown over their speakers' heads: each stays fully opaque for
// five seconds, fades out during its sixth and is then dropped from the deck.
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo {

inline constexpr f64 kOverheadLineSecs = 6.0;

// One line as the world view draws it; the texts borrow the deck's bubble.
struct OverheadLineView {
  std::string_view speaker;
  std::string_view text;
  f32 alpha = 1.0f;
};

// Drops the bubbles 6 s old or older (keeping the order of the rest) and
// returns a view of each remaining one. A bubble stamped after `now` counts
// as just said. The views live until the deck's bubbles next change.
std::vector<OverheadLineView> age_overhead_lines(std::vector<SpeechBubble>& bubbles, f64 now);

}  // namespace talvo
