/*
 * Turns ledger data from the relay into the flat row list the client displays. Board entries are
 * sorted, cut to the top ten and made into rows one by one, while announcement entries become rows
 * directly from their ready-made texts. Both paths clean the name and drop hidden ones. The
 * boards_loaded flag ties the builders together: once board data has set it, announcements leave
 * the rows alone.
 */
#include "client/social/ledger_view.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"
#include "proto/civic_clock.hpp"

namespace talvo {

namespace {

constexpr std::string_view NO_DETAIL_TEXT = "\u2014";
constexpr std::string_view LEDGER_EPOCH_DATE = "2026-11-25";

// Trimmed, every leading '@' removed, trimmed again.
std::string clean_ledger_name(std::string_view text) {
  // The second trim matters for a name like "@ Bob", where removing the "@" leaves a leading
  // space.
  return std::string(trim_white_space(strip_leading_at(trim_white_space(text))));
}

bool hidden_ledger_name(std::string_view name) {
  if (name.empty()) return true;
  const std::string lowered = ascii_lowered(name);
  // A match anywhere in the name hides it, in upper or lower case, so the words searched for here
  // must be written in lower case.
  return lowered.find("vanguard") != std::string::npos || lowered.find("wexel_ghost") != std::string::npos;
}

// Stable: score high first, then rank low first.
void sort_ledger_entries(std::vector<const HmgEntry*>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const HmgEntry* a, const HmgEntry* b) {
    if (a->score != b->score) return a->score > b->score;
    return a->rank < b->rank;
  });
}

void append_top_rows(std::vector<HmgLedgerRow>& out, const std::vector<HmgEntry>& entries, u8 kind) {
  // Pointers are sorted instead of entries, so the caller's list keeps its order; they stay valid
  // because that list outlives this call.
  std::vector<const HmgEntry*> sorted;
  sorted.reserve(entries.size());
  for (const HmgEntry& e : entries) sorted.push_back(&e);
  sort_ledger_entries(sorted);
  // A hidden entry still uses up its place among the ten.
  const std::size_t shown = std::min(sorted.size(), LEDGER_TOP_ENTRIES);
  for (std::size_t i = 0; i < shown; ++i) {
    // The index is the place in the sorted list, not the number of rows made: with the second
    // entry hidden, the third still falls back to rank 3.
    if (auto row = ledger_row_from_entry(*sorted[i], kind, i)) out.push_back(std::move(*row));
  }
}

// "level_" and a whole 32-bit decimal number, sign allowed.
u8 board_kind_of_category(std::string_view category) {
  std::string_view c = trim_white_space(category);
  constexpr std::string_view prefix = "level_";
  if (!c.starts_with(prefix)) return 0;
  std::string_view rest = c.substr(prefix.size());
  // One optional sign, then digits only (from_chars takes '-' but not '+').
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  const std::string_view digits = !rest.empty() && rest.front() == '-' ? rest.substr(1) : rest;
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
  i32 value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // The number must fill the rest of the text and fit in 32 bits: "level_100" gives kind 3, while
  // "level_100x" gives 0, the same kind as an unlisted level.
  if (ec != std::errc{} || end != rest.data() + rest.size()) return 0;
  return ledger_board_kind(value);
}

}  // namespace

u8 ledger_board_kind(i32 level_id) {
  switch (level_id) {
    case 2: return 1;
    case 99: return 2;
    case 100: return 3;
    default: return 0;
  }
}

std::string ledger_score_text(i64 score) {
  // Unsigned magnitude: -INT64_MIN does not fit in i64.
  const u64 magnitude = score < 0 ? 0 - static_cast<u64>(score) : static_cast<u64>(score);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  if (score < 0) out.push_back('-');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5. The test on i keeps 123 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string ledger_date_text(i64 recorded_at_unix) {
  if (recorded_at_unix <= 0) return std::string(LEDGER_EPOCH_DATE);
  // Whole days since 1970: 86399 is still day 0 and 86400 is day 1. Negative times have already
  // returned, so the division rounds down.
  const CivilDate d = civil_from_days(recorded_at_unix / 86400);
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::optional<HmgLedgerRow> ledger_row_from_entry(const HmgEntry& entry, u8 board_kind, std::size_t position) {
  const std::string shown = visible_alias(entry.operator_id, entry.display_name, entry.privacy_mode);
  std::string name = clean_ledger_name(shown);
  // The filter sees the name as it will be displayed, after visible_alias and the cleaning, not
  // the raw display name.
  if (hidden_ledger_name(name)) return std::nullopt;
  HmgLedgerRow row;
  row.name = std::move(name);
  // An entry without a positive rank takes its sorted place, so position 4 shows as rank 5.
  row.rank = entry.rank > 0 ? entry.rank : static_cast<i32>(position + 1);
  const std::string_view defeated = trim_white_space(entry.defeated_by);
  const std::string_view wave = trim_white_space(entry.wave_or_metric);
  // The defeat text wins over the wave text, and the dash stands in when both are blank. The
  // chosen view is copied, so the row does not depend on the entry.
  row.detail_text = std::string(!defeated.empty() ? defeated : !wave.empty() ? wave : NO_DETAIL_TEXT);
  row.score_text = ledger_score_text(entry.score);
  row.date_text = ledger_date_text(entry.recorded_at_unix);
  row.score = entry.score;
  row.level = std::max(entry.player_level, 1);
  row.kills = std::max(entry.kills, 0);
  row.board_kind = board_kind;
  return row;
}

void build_ledger_rows(HmgLedgerView& view, const std::vector<HmgLevelBoard>& boards) {
  std::vector<HmgLedgerRow> rows;
  // Several boards of unlisted levels share kind 0, and their rows follow one another, up to ten
  // from each board.
  for (const HmgLevelBoard& board : boards) append_top_rows(rows, board.entries, ledger_board_kind(board.level_id));
  view.rows = std::move(rows);
  view.boards_loaded = true;
}

void apply_ledger_top10(HmgLedgerView& view, std::vector<HmgEntry> entries) {
  // The first entry decides the board for the whole list; the level ids of the others are not
  // read.
  const u8 kind = entries.empty() ? 0 : ledger_board_kind(entries.front().level_id);
  // The old rows of this board must go before the new ones are added, or repeated lists would pile
  // up.
  std::erase_if(view.rows, [kind](const HmgLedgerRow& r) { return r.board_kind == kind; });
  append_top_rows(view.rows, entries, kind);
  view.boards_loaded = true;
}

void ledger_rows_from_wire_entries(HmgLedgerView& view, const std::vector<HmgWireEntry>& entries) {
  if (entries.empty() || view.boards_loaded) return;
  std::vector<HmgLedgerRow> rows;
  for (const HmgWireEntry& e : entries) {
    std::string name = clean_ledger_name(e.operator_name);
    if (hidden_ledger_name(name)) continue;
    HmgLedgerRow row;
    row.name = std::move(name);
    // The clear time is display text, so the numeric score stays 0 in these rows.
    row.score_text = e.clear_time;
    row.detail_text = std::string(NO_DETAIL_TEXT);
    row.date_text = e.recorded_date;
    row.rank = std::max(e.rank, 1);
    row.level = 1;
    row.board_kind = board_kind_of_category(e.category);
    rows.push_back(std::move(row));
  }
  // The flag stays unset, so a later announcement can replace these rows again. If every entry was
  // hidden, the list becomes empty.
  view.rows = std::move(rows);
}

}  // namespace talvo
