#include "client/chat/chat_words.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvo {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : split_words(text)) out.emplace_back(w);
  return out;
}

TEST(ChatWords, SplitsOnEveryWhiteSpaceCharacter) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t  \t ", {}},
      {"all  friends", {"all", "friends"}},
      {"  lead\ttrail  ", {"lead", "trail"}},
      {"a\u00a0b\u3000c\u2028d\u0085e\u205ff", {"a", "b", "c", "d", "e", "f"}},
      {"a\u1680b\u2000c\u200ad\u202fe\u2029f", {"a", "b", "c", "d", "e", "f"}},
      {"a\x0b" "b\x0c" "c\rd\ne", {"a", "b", "c", "d", "e"}},
      // Zero-width space and the byte-order mark are not White_Space.
      {"a\u200bb \ufeffc", {"a\u200bb", "\ufeffc"}},
      {"\u65e5\u672c \u8a9e", {"\u65e5\u672c", "\u8a9e"}},
  };
  for (const Case& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
}

TEST(ChatWords, NextWordMovesPastTheWord) {
  std::string_view rest = "  tell   Kaz hi there";
  EXPECT_EQ(next_word(rest), "tell");
  EXPECT_EQ(next_word(rest), "Kaz");
  EXPECT_EQ(rest, " hi there");
  EXPECT_EQ(next_word(rest), "hi");
  EXPECT_EQ(next_word(rest), "there");
  EXPECT_EQ(next_word(rest), std::nullopt);
}

TEST(ChatWords, FriendWordsIgnoreAsciiCaseOnly) {
  struct Case {
    const char* text;
    bool friends;
  };
  const Case cases[] = {{"all friends", true}, {"FRIEND", true}, {"friendly", false}, {"", false},
                        {"my\tFriends here", true}, {"friends!", false}};
  for (const Case& c : cases) EXPECT_EQ(asks_for_friends(c.text), c.friends) << c.text;
}

TEST(ChatWords, UnsignedParseAndVifsSlots) {
  struct Case {
    const char* word;
    std::optional<u64> value;
    std::optional<u8> slot;
  };
  const Case cases[] = {
      {"+3", 3, 2},
      {"03", 3, 2},
      {"1", 1, 0},
      {"8", 8, 7},
      {"9", 9, std::nullopt},
      {"0", 0, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"3x", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"++3", std::nullopt, std::nullopt},
      {" 3", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"18446744073709551615", 18446744073709551615ull, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"1234567890123456789012345", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_unsigned(c.word), c.value) << c.word;
    EXPECT_EQ(vifs_slot_from_word(c.word), c.slot) << c.word;
  }
}

TEST(ChatWords, TrimAliasReturnsAViewOfTheInput) {
  const std::string text = "  @@Kaz ";
  const std::string_view v = trim_alias(text);
  EXPECT_EQ(v, "Kaz");
  EXPECT_EQ(v.data(), text.data() + 4);
  EXPECT_EQ(trim_alias("@@@"), "");
  EXPECT_EQ(trim_alias("\u3000@ Kaz"), " Kaz");  // at-signs come off after the trim only
}

TEST(ChatWords, CutCountsScalarValuesNotBytes) {
  const std::string ascii(400, 'a');
  EXPECT_EQ(cut_to_scalars(ascii, 320).size(), 320u);
  std::string kana;
  for (int i = 0; i < 400; ++i) kana += "\u3042";  // three bytes each
  EXPECT_EQ(cut_to_scalars(kana, 320).size(), 960u);
  std::string emoji;
  for (int i = 0; i < 321; ++i) emoji += "\U0001F600";  // four bytes each
  EXPECT_EQ(cut_to_scalars(emoji, 320).size(), 1280u);
  EXPECT_EQ(cut_to_scalars("short", 320), "short");
  EXPECT_EQ(cut_to_scalars("ab\xff" "cd", 3), "ab\xff");  // a broken byte counts as one
}

// A name with a character that draws nothing shows as another name: "Bob"
// and "Bob" + U+200B would be two senders under one face.
TEST(ChatWords, RelayAliasesWithInvisibleCharactersAreRefused) {
  struct Case {
    const char* alias;
    bool usable;
  };
  const Case cases[] = {
      {"Bob\u200b", false},        // zero-width space
      {"\u202eboB", false},        // right-to-left override
      {"\ufeffBob", false},        // byte-order mark
      {"Bo\u00adb", false},        // soft hyphen
      {"Bo\u200db", false},        // zero-width joiner
      {"B\u2066ob\u2069", false},  // isolates
      {"Bob\u2060", false},        // word joiner
      {"Bob\u034f", false},        // combining grapheme joiner
      {"Bob\u061c", false},        // Arabic letter mark
      {"Bob\u180e", false},        // Mongolian vowel separator
      {"Bob\ufe0f", false},        // variation selector
      {"\u3164", false},           // Hangul filler
      {"Bob\u115f", false},        // Hangul choseong filler
      {"Bob\uffa0", false},        // halfwidth Hangul filler
      {"Bob\ufff9", false},        // interlinear annotation anchor
      {"Bob\u0600", false},        // Arabic number sign
      {"Bob\U0001d173", false},    // musical symbol begin beam
      {"Bob\U000e0001", false},    // language tag
      {"Bob\U000e0041", false},    // tag letter A
      {"Bob\U000e0100", false},    // variation selector 17
      {"Bob\U000e0fff", false},    // reserved default-ignorable
      // Visible neighbours of those ranges stay usable.
      {"Bob\u00ac", true},  {"Bob\u00ae", true},  {"B\u200aob", false},  // U+200A is white space
      {"Bob\u2010", true},  {"Bob\u2070", true},  {"Bob\ufe10", true},
      {"Bob\u3165", true},  {"Bob\U000e1000", true}, {"Bob\u034e", true},
  };
  for (const Case& c : cases) EXPECT_EQ(usable_relay_alias(c.alias), c.usable) << c.alias;
}

}  // namespace
}  // namespace talvo
