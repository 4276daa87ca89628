// Alias keys, clock stamps, privacy words and the hotkey letter filter.
#include <gtest/gtest.h>

#include <chrono>

#include "proto/text_helpers.hpp"

namespace talvo {
namespace {

// The order of the steps decides the result. In "@ Kestrel" the space is inside the text when
// trimming happens, and nothing trims again once the at sign is gone, so it stays. Only leading at
// signs go, as "a@b" shows.
TEST(NormalizeAlias, TrimsThenStripsAtSignsThenLowersAsciiOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  @@Kestrel  ", "kestrel"},
      {"@ Kestrel", " kestrel"},  // white space goes before the at signs do
      {"\u3000ZEPHYR\u00a0", "zephyr"},
      {"\u00c9LAN", "\u00c9lan"},  // non-ASCII letters keep their case
      {"a@b", "a@b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_alias(c.in), c.out) << c.in;
}

TEST(FormatClockHms, StampsTheUtcTimeOfDay) {
  EXPECT_EQ(format_clock_hms(86'399'999), "[23:59:59]");
  EXPECT_EQ(format_clock_hms(86'400'000), "[00:00:00]");
  // 1,700,000,000 s is 19,675 whole days plus 80,000 s, which is 22:13:20; the 123 ms are cut off.
  EXPECT_EQ(format_clock_hms(1'700'000'000'123), "[22:13:20]");
}

TEST(FormatClockHms, UsesTheCurrentTimeForZeroOrNegative) {
  for (const i64 ms : {i64{0}, i64{-5}}) {
    const auto before = std::chrono::system_clock::now();
    const std::string stamp = format_clock_hms(ms);
    const auto after = std::chrono::system_clock::now();
    const auto ms_of = [](auto t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    // The clock may pass into a new second between the readings, so the stamp may match either the
    // one before the call or the one after it.
    EXPECT_TRUE(stamp == format_clock_hms(ms_of(before)) || stamp == format_clock_hms(ms_of(after))) << stamp;
  }
}

TEST(KeepUnconsumedTextEvent, DropsOnlyOneByteLettersOfConsumedKeys) {
  ConsumedHotkeyLetters h;
  h.h = true;
  EXPECT_FALSE(keep_unconsumed_text_event(h, true, "h"));
  EXPECT_FALSE(keep_unconsumed_text_event(h, true, "H"));
  EXPECT_TRUE(keep_unconsumed_text_event(h, true, "l"));
  EXPECT_TRUE(keep_unconsumed_text_event(h, true, "hh"));
  // With the second argument false, even a flagged letter is kept.
  EXPECT_TRUE(keep_unconsumed_text_event(h, false, "h"));
  ConsumedHotkeyLetters space;
  space.space = true;
  EXPECT_FALSE(keep_unconsumed_text_event(space, true, " "));
  EXPECT_TRUE(keep_unconsumed_text_event(space, true, "d"));
  // The flags are filled by position, one true for each of the eight; nine strings follow because
  // d is tried in both cases.
  const ConsumedHotkeyLetters all{true, true, true, true, true, true, true, true};
  for (const char* letter : {"h", "l", "k", "j", "u", "e", "d", "D", " "}) {
    EXPECT_FALSE(keep_unconsumed_text_event(all, true, letter)) << letter;
  }
  EXPECT_TRUE(keep_unconsumed_text_event(all, true, "x"));
}

}  // namespace
}  // namespace talvo
