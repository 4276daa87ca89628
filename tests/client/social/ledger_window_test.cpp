/*
 * Checks the helpers that decide what the ledger window shows and where, using plain values and no
 * window. Text helpers shorten and trim what a row displays, two predicates decide whether a row
 * takes clicks or is highlighted, and ledger_board_rows picks the rows of one board kind out of a
 * view. The last test covers the window's starting corner.
 */
#include <gtest/gtest.h>

#include "client/social/ledger_window.hpp"

namespace talvo {
namespace {

// Two digits are a minimum and not a limit: 9 is padded to #09, while 123 stays whole.
TEST(LedgerWindowTexts, RankHasAtLeastTwoDigits) {
  const std::pair<i32, std::string_view> cases[] = {{1, "#01"}, {7, "#07"}, {9, "#09"}, {10, "#10"}, {123, "#123"}};
  for (const auto& [rank, text] : cases) EXPECT_EQ(ledger_rank_text(rank), text) << rank;
}

// The ellipsis counts towards the limit, so a cut text is as long as the longest whole one: 22
// characters for an alias, 24 for the defeated text. The accented letters take two bytes each in
// UTF-8 and would be cut if bytes were counted. Blanks and leading @ signs are removed.
TEST(LedgerWindowTexts, LongTextsAreCutWithAnEllipsis) {
  struct Case {
    std::string_view in;
    std::string_view alias;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv"},        // 22: whole
      {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstu\u2026"},  // 23: 21 and the ellipsis
      {"  @@Kaz  ", "Kaz"},
      // Characters, not bytes.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(ledger_alias_text(c.in), c.alias) << c.in;
  EXPECT_EQ(ledger_defeated_text("SANDWORM APEX LOOM PHASE 3"), "SANDWORM APEX LOOM PHAS\u2026");
  EXPECT_EQ(ledger_defeated_text("SANDWORM APEX LOOM PHASE"), "SANDWORM APEX LOOM PHASE");
  EXPECT_EQ(ledger_row_hover_text(" @Kaz "), "Click to highlight & /tell Kaz");
}

// The prefixes are compared in upper case after blanks are trimmed, but a leading @ is not
// removed, so @GHOST-x still takes clicks.
TEST(LedgerWindowRows, GhostsRedactedAndBracketedTakeNoClicks) {
  const std::pair<std::string_view, bool> cases[] = {
      {"GHOST-1a2b", false}, {" GHOST-x", false}, {"REDACTED-7", false}, {"[SYSTEM]", false},
      {"ghost-1a2b", true},  {"Kaz", true},       {"@GHOST-x", true},
  };
  for (const auto& [alias, clickable] : cases) EXPECT_EQ(ledger_row_clickable(alias), clickable) << alias;
}

// The names are not trimmed, so a trailing blank is a difference, and accented letters that differ
// in case do not match. With nothing highlighted, no row matches.
TEST(LedgerWindowRows, HighlightIgnoresAsciiCaseOnly) {
  const std::optional<std::string> h = "KaZ";
  EXPECT_TRUE(ledger_row_highlighted(h, "kaz"));
  EXPECT_FALSE(ledger_row_highlighted(h, "kaz "));
  EXPECT_FALSE(ledger_row_highlighted(std::nullopt, "kaz"));
  EXPECT_FALSE(ledger_row_highlighted(std::optional<std::string>("\u00c9"), "\u00e9"));
}

// Rows a and c keep their order from the view, and a kind without rows gives an empty list.
// ledger_board is looked up by kind, not by level: kind 2 is level 99.
TEST(LedgerWindowRows, BoardsByKindInListOrder) {
  HmgLedgerView view;
  for (auto [name, kind] : std::initializer_list<std::pair<const char*, int>>{{"a", 0}, {"b", 2}, {"c", 0}, {"d", 3}}) {
    HmgLedgerRow r;
    r.name = name;
    r.board_kind = static_cast<u8>(kind);
    view.rows.push_back(r);
  }
  const auto rows = ledger_board_rows(view, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->name, "a");
  EXPECT_EQ(rows[1]->name, "c");
  EXPECT_TRUE(ledger_board_rows(view, 1).empty());
  EXPECT_EQ(ledger_board(2).level_id, 99);
  EXPECT_EQ(ledger_board(3).name, "3000 MOB // PERFORMANCE TEST");
}

// In the small area the corner is held 8 in from each edge: 100 + 8 = 108 and 50 + 8 = 58.
TEST(LedgerWindowPlacement, DefaultCorner) {
  EXPECT_EQ(ledger_default_corner(0, 40, 1280, 720), (ScreenPoint{334, 86}));
  // A small area keeps the window at its left and top margins.
  EXPECT_EQ(ledger_default_corner(100, 50, 500, 300), (ScreenPoint{108, 58}));
}

}  // namespace
}  // namespace talvo
