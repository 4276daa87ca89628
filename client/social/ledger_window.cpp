/*
 * Shapes ledger rows for the window: it cuts long texts, picks one board's rows, decides which
 * rows react to clicks and places the window. The functions keep no state of their own; the drag
 * and the rows live in the HmgLedgerView passed in.
 */
#include "client/social/ledger_window.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"

namespace talvo {

namespace {

std::string_view bare_alias(std::string_view alias) { return strip_leading_at(trim_white_space(alias)); }

// The first `max - 1` characters and "…" when the text is longer than `max`.
std::string cut_with_ellipsis(std::string_view text, std::size_t max) {
  if (count_chars(text) <= max) return std::string(text);
  // The ellipsis counts toward the limit, hence max - 1; max must be at least 1, or the
  // subtraction wraps.
  return cut_to_chars(text, max - 1) + "\u2026";
}

}  // namespace

std::string ledger_rank_text(i32 rank) { return fmt::format("#{:02}", rank); }

std::string ledger_alias_text(std::string_view alias) { return cut_with_ellipsis(bare_alias(alias), 22); }

std::string ledger_defeated_text(std::string_view text) { return cut_with_ellipsis(text, 24); }

std::string ledger_row_hover_text(std::string_view alias) {
  return fmt::format("Click to highlight & /tell {}", bare_alias(alias));
}

bool ledger_row_clickable(std::string_view alias) {
  const std::string_view a = trim_white_space(alias);
  return !a.starts_with("GHOST-") && !a.starts_with("REDACTED-") && !a.starts_with("[");
}

bool ledger_row_highlighted(const std::optional<std::string>& highlight, std::string_view alias) {
  return highlight && ascii_ieq(*highlight, alias);
}

// The pointers lead into view.rows, so they must not be kept across a rebuild of the list.
std::vector<const HmgLedgerRow*> ledger_board_rows(const HmgLedgerView& view, u8 kind) {
  std::vector<const HmgLedgerRow*> out;
  for (const HmgLedgerRow& r : view.rows)
    if (r.board_kind == kind) out.push_back(&r);
  return out;
}

ScreenPoint ledger_default_corner(f32 x0, f32 y0, f32 x1, f32 y1) {
  // 306 is half the window width, and 376 is its height plus a margin of 8. In an area from 0,0 to
  // 1000,400 the corner is 194,24.
  return {std::max((x0 + x1) * 0.5f - 306.0f, x0 + 8.0f), std::min(y0 + 46.0f, std::max(y1 - 376.0f, y0 + 8.0f))};
}

void forget_ledger_drag(HmgLedgerView& view) {
  view.pending_pos.reset();
  view.drag_pos.reset();
}

}  // namespace talvo
