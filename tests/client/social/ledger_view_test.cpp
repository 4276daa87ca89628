// Ledger rows from boards, top-ten updates and announcement entries.
#include <gtest/gtest.h>

#include <climits>

#include "client/social/ledger_view.hpp"
#include "proto/aliases.hpp"

namespace talvo {
namespace {

// The id is built from e.display_name because name has already been moved from. Distinct names
// therefore give distinct ids.
HmgEntry entry(std::string name, i64 score, i32 rank, i32 level_id = 1) {
  HmgEntry e;
  e.display_name = std::move(name);
  e.operator_id = "id-" + e.display_name;
  e.score = score;
  e.rank = rank;
  e.level_id = level_id;
  return e;
}

std::vector<std::string> names(const HmgLedgerView& v) {
  std::vector<std::string> out;
  for (const HmgLedgerRow& r : v.rows) out.push_back(r.name);
  return out;
}

// The tie at 500 is settled by the lower rank, b with 2 before c with 3. x and y tie on both and
// keep their arrival order, which needs a stable sort. A rank of 0 is replaced by the position
// plus one, so x at position 3 shows 4.
TEST(LedgerView, SortsByScoreThenRankKeepingArrivalOrder) {
  HmgLedgerView view;
  build_ledger_rows(view, {HmgLevelBoard{1, "", {entry("c", 500, 3), entry("b", 500, 2), entry("x", 10, 0),
                                                  entry("y", 10, 0), entry("top", 900, 9)}}});
  EXPECT_EQ(names(view), (std::vector<std::string>{"top", "b", "c", "x", "y"}));
  EXPECT_EQ(view.rows[3].rank, 4);  // rank 0 at sorted position 3
  EXPECT_TRUE(view.boards_loaded);
}

// Two of the first ten entries have names that are not shown. The cut to ten is made before they
// are dropped, so 8 rows remain and op10 does not move up.
TEST(LedgerView, TopTenCountsHiddenEntries) {
  std::vector<HmgEntry> entries;
  for (int i = 0; i < 15; ++i) entries.push_back(entry("op" + std::to_string(i), 1000 - i, i + 1));
  entries[2].display_name = "xVanGuardx";
  entries[5].display_name = "my_wexel_ghost_alt";
  HmgLedgerView view;
  build_ledger_rows(view, {HmgLevelBoard{99, "", entries}});
  ASSERT_EQ(view.rows.size(), 8u);
  EXPECT_EQ(view.rows.back().name, "op9");  // the 11th entry stays unshown
  EXPECT_EQ(view.rows[0].board_kind, 2);
}

// A score and its text with commas between groups of three digits; the sign does not count as a
// digit.
struct ScoreCase {
  i64 score;
  std::string_view text;
};
constexpr ScoreCase SCORE_CASES[] = {
    {1234567, "1,234,567"}, {-1234, "-1,234"}, {0, "0"}, {999, "999"}, {1000, "1,000"},
    {INT64_MIN, "-9,223,372,036,854,775,808"},  // the magnitude is unsigned
};

TEST(LedgerView, ScoreTexts) {
  for (const ScoreCase& c : SCORE_CASES) EXPECT_EQ(ledger_score_text(c.score), c.text) << c.score;
}

// Unusable values are replaced: rank 0 at position 4 becomes 5, level 0 becomes 1 and kills of -3
// become 0. A blank defeated_by gives way to the wave text. 86400 seconds are one day, hence the
// second of January.
TEST(LedgerView, RowFields) {
  HmgEntry e = entry(" @@Ana ", 5, 0);
  e.player_level = 0;
  e.kills = -3;
  e.defeated_by = "   ";
  e.wave_or_metric = "Wave 7";
  e.recorded_at_unix = 86400;
  const auto row = ledger_row_from_entry(e, 0, 4);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->name, "Ana");
  EXPECT_EQ(row->rank, 5);
  EXPECT_EQ(row->level, 1);
  EXPECT_EQ(row->kills, 0);
  EXPECT_EQ(row->detail_text, "Wave 7");
  EXPECT_EQ(row->date_text, "1970-01-02");
  // With no detail left the row shows a dash, and a time of 0 gives a fixed date instead of 1970.
  // The privacy mode is matched without regard to blanks or case, and an alias replaces the name.
  e.wave_or_metric.clear();
  e.recorded_at_unix = 0;
  e.privacy_mode = " Ghost ";
  const auto ghost = ledger_row_from_entry(e, 0, 0);
  EXPECT_EQ(ghost->detail_text, "\u2014");
  EXPECT_EQ(ghost->date_text, "2026-11-25");
  EXPECT_TRUE(ghost->name.starts_with("GHOST-"));
}

// Level 99 is board kind 2, so b gives way to e and d, ordered by score, while a and c stay. An
// empty update has no level to go by and clears board kind 0, which removes a.
TEST(LedgerView, TopTenUpdateReplacesOnlyItsBoard) {
  HmgLedgerView view;
  build_ledger_rows(view, {HmgLevelBoard{1, "", {entry("a", 1, 1)}}, HmgLevelBoard{99, "", {entry("b", 1, 1)}},
                           HmgLevelBoard{2, "", {entry("c", 1, 1)}}});
  apply_ledger_top10(view, {entry("d", 1, 1, 99), entry("e", 2, 1, 5)});
  EXPECT_EQ(names(view), (std::vector<std::string>{"a", "c", "e", "d"}));
  apply_ledger_top10(view, {});
  EXPECT_EQ(names(view), (std::vector<std::string>{"c", "e", "d"}));  // board kind 0 emptied
}

TEST(LedgerView, AnnouncementsFillOnlyUntilBoardsArrive) {
  HmgWireEntry w;
  w.operator_name = "Kai";
  w.category = "level_+99";
  w.rank = -1;
  w.clear_time = "01:02";
  HmgLedgerView view;
  ledger_rows_from_wire_entries(view, {w});
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].board_kind, 2);
  EXPECT_EQ(view.rows[0].rank, 1);
  EXPECT_EQ(view.rows[0].score_text, "01:02");
  EXPECT_EQ(view.rows[0].detail_text, "\u2014");
  // Even an empty board list counts as loaded, so the same announcement that filled a row before
  // is now ignored.
  build_ledger_rows(view, {});
  ledger_rows_from_wire_entries(view, {w});
  EXPECT_TRUE(view.rows.empty());
}

// Blanks around the category, leading zeros and a single plus sign are accepted. Wrong case, a
// missing number, trailing letters, a minus sign or an overflowing number put the row on board
// kind 0; it is not discarded.
TEST(LedgerView, AnnouncementCategories) {
  const std::pair<std::string_view, u8> cases[] = {
      {"level_099", 2}, {" level_2 ", 1}, {"Level_2", 0}, {"level_", 0}, {"level_2a", 0},
      {"level_100", 3}, {"level_+-2", 0}, {"level_-2", 0}, {"level_99999999999", 0},
  };
  for (const auto& [category, kind] : cases) {
    HmgWireEntry w;
    w.operator_name = "Kai";
    w.category = std::string(category);
    HmgLedgerView view;
    ledger_rows_from_wire_entries(view, {w});
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0].board_kind, kind) << category;
  }
}

}  // namespace
}  // namespace talvo
