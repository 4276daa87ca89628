#pragma once
// The arena ledger as the client keeps it: one flat list of display rows of
// every board, and the three builders that fill it from the relay's boards,
// a board's top ten and the announcement entries, and what the Engraved
// Ledger window keeps between frames (its rules are ledger_window.hpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "wire/ledger_records.hpp"

namespace talvo {

inline constexpr std::size_t LEDGER_TOP_ENTRIES = 10;

// The board a row belongs to: level 2 -> 1, 99 -> 2, 100 -> 3, others 0.
u8 ledger_board_kind(i32 level_id);

struct HmgLedgerRow {
  std::string name;
  std::string score_text;
  std::string detail_text;
  std::string date_text;
  i64 score = 0;
  i32 rank = 0;
  i32 level = 0;
  i32 kills = 0;
  u8 board_kind = 0;
  friend bool operator==(const HmgLedgerRow&, const HmgLedgerRow&) = default;
};

struct HmgLedgerView {
  std::vector<HmgLedgerRow> rows;
  bool boards_loaded = false;  // rows come from board data; announcements no longer replace them
  // The window's: the last clicked row's alias, its remembered corner, the
  // corner forced on the next frame after a drag, and the running corner of
  // a drag (only across consecutive dragged frames).
  std::optional<std::string> highlight_alias;
  std::optional<ScreenPoint> window_pos;
  std::optional<ScreenPoint> pending_pos;
  std::optional<ScreenPoint> drag_pos;
};

// Digits of |score| grouped by three with ',' and '-' in front when negative.
// The magnitude is taken unsigned, so the most negative score is shown too.
std::string ledger_score_text(i64 score);
// "YYYY-MM-DD" of the UTC day; the ledger's launch day for 0 or less.
std::string ledger_date_text(i64 recorded_at_unix);

// One row, or none for a hidden entry (no name, or a name holding "vanguard"
// or "wexel_ghost"). `position` is the entry's 0-based place in its sorted list.
std::optional<HmgLedgerRow> ledger_row_from_entry(const HmgEntry& entry, u8 board_kind, std::size_t position);

// Replaces every row from whole boards; sets `boards_loaded`.
void build_ledger_rows(HmgLedgerView& view, const std::vector<HmgLevelBoard>& boards);
// Replaces the rows of the first entry's board with its top ten, appended
// after the others; sets `boards_loaded`.
void apply_ledger_top10(HmgLedgerView& view, std::vector<HmgEntry> entries);
// Announcement entries: replace every row, unless board data has arrived or
// the list is empty.
void ledger_rows_from_wire_entries(HmgLedgerView& view, const std::vector<HmgWireEntry>& entries);

}  // namespace talvo
