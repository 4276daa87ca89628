/*
 * Checks how spoken lines age into the text shown over their speakers. age_overhead_lines takes
 * the bubbles and the current time, removes expired bubbles from the caller's vector and returns a
 * view with an opacity for each one left. The time is an argument, so no test waits on a clock.
 */
#include "client/chat/overhead_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo {
namespace {

struct AgeCase {
  const char* name;
  f64 said_ago;  // negative: stamped after now
  bool kept;
  f32 alpha;
};

// Opacity is 6 minus the age, held at 1 at most: 5.9 s gives 0.1, and a stamp 3 s ahead gives 1
// instead of 9.
TEST(OverheadLines, FadeDuringTheSixthSecondThenDrop) {
  const f64 now = 1000.0;
  const std::vector<AgeCase> cases = {
      {"just said", 0.0, true, 1.0f},
      {"5 s old, still opaque", 5.0, true, 1.0f},
      {"5.5 s old, half faded", 5.5, true, 0.5f},
      {"5.9 s old", 5.9, true, 0.1f},
      {"6.0 s old, gone", 6.0, false, 0.0f},
      {"long gone", 60.0, false, 0.0f},
      {"stamped ahead of now", -3.0, true, 1.0f},
  };
  std::vector<SpeechBubble> bubbles;
  for (const AgeCase& c : cases) bubbles.push_back({c.name, std::string("text of ") + c.name, now - c.said_ago});
  const std::vector<OverheadLineView> views = age_overhead_lines(bubbles, now);

  std::vector<std::string> kept;
  for (const AgeCase& c : cases)
    if (c.kept) kept.push_back(c.name);
  ASSERT_EQ(views.size(), kept.size());
  ASSERT_EQ(bubbles.size(), kept.size());
  std::size_t v = 0;
  for (const AgeCase& c : cases) {
    if (!c.kept) continue;
    EXPECT_EQ(bubbles[v].alias, c.name) << "order kept";
    EXPECT_EQ(views[v].speaker, c.name);
    EXPECT_EQ(views[v].text, std::string("text of ") + c.name);
    EXPECT_NEAR(views[v].alpha, c.alpha, 1e-5f) << c.name;
    ++v;
  }
}

TEST(OverheadLines, ASaidLineShowsOverItsSpeaker) {
  ChatDeck deck;
  push_log_line(deck, ChatLineKind::of(ChatLineTag::Say), std::string("Dune_Scout"), "over here", 10.0);
  // Said at 10.0 and seen at 15.5, the line is 5.5 s old and half faded; at 16.0 it reaches 6 s
  // and goes.
  const std::vector<OverheadLineView> views = age_overhead_lines(deck.speech_bubbles, 15.5);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].speaker, "dune_scout");
  EXPECT_EQ(views[0].text, "over here");
  EXPECT_FLOAT_EQ(views[0].alpha, 0.5f);
  EXPECT_TRUE(age_overhead_lines(deck.speech_bubbles, 16.0).empty());
  EXPECT_TRUE(deck.speech_bubbles.empty());
}

}  // namespace
}  // namespace talvo
