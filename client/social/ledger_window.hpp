#pragma once
// The Engraved Ledger window's rules, without drawing: the four boards with
// their level ids and names, the texts of a row (rank, cut alias, cut
// defeat text, hover text), which rows take clicks, the highlight match and
// the window's default corner. The window itself is ui/windows/ledger_window.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen_point.hpp"
#include "base/types.hpp"
#include "client/social/ledger_view.hpp"

namespace talvo {

inline constexpr std::size_t kLedgerBoardCount = 4;

struct LedgerBoardInfo {
  i32 level_id = 0;
  std::string_view name;
};
// By board kind: every level other than 2, 99 and 100 is filed under kind 0.
inline constexpr std::array<LedgerBoardInfo, kLedgerBoardCount> kLedgerBoards = {{
    {1, "LAST STAND // ALPHA TEST"},
    {2, "LAST STAND // VIDAV TOURNAMENT"},
    {99, "1000 MOB // PERFORMANCE TEST"},
    {100, "3000 MOB // PERFORMANCE TEST"},
}};
inline const LedgerBoardInfo& ledger_board(u8 kind) { return kLedgerBoards[kind % kLedgerBoardCount]; }

inline constexpr f32 kLedgerWindowWidth = 612.0f;
inline constexpr f32 kLedgerWindowHeight = 368.0f;
// Below this area the window is hidden, not closed.
inline constexpr f32 kLedgerAreaMinWidth = 300.0f;
inline constexpr f32 kLedgerAreaMinHeight = 220.0f;

// "#07", "#123".
std::string ledger_rank_text(i32 rank);
// Without surrounding white space and leading "@", at most 22 characters (a
// longer alias shows its first 21 and "…").
std::string ledger_alias_text(std::string_view alias);
// At most 24 characters (first 23 and "…").
std::string ledger_defeated_text(std::string_view text);
// "Click to highlight & /tell {alias}".
std::string ledger_row_hover_text(std::string_view alias);
// Ghost, redacted and bracketed names take no clicks and show no hover text.
bool ledger_row_clickable(std::string_view alias);
// Same length in bytes and equal ignoring ASCII case.
bool ledger_row_highlighted(const std::optional<std::string>& highlight, std::string_view alias);

// The rows of one board, in list order.
std::vector<const HmgLedgerRow*> ledger_board_rows(const HmgLedgerView& view, u8 kind);

// x = max(centre − 306, left + 8), y = min(top + 46, max(bottom − 376, top + 8)).
ScreenPoint ledger_default_corner(f32 x0, f32 y0, f32 x1, f32 y1);

// Closing forgets a running drag and a forced corner; the remembered corner
// and the highlight stay for the next opening.
void forget_ledger_drag(HmgLedgerView& view);

}  // namespace talvo
