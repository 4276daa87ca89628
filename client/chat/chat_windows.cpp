/*
 * Decides which lines each tab shows, where the deck and its break-out windows are placed, and how
 * minimised windows appear as tray pills. The windows live in deck.breakout_windows, whose order
 * is also the tray's order: tray_pills reads it and move_tray_pill swaps entries in it. Windows
 * are matched by chat_window_id, so two filters with one id share a window. The placement
 * functions work from the viewport rectangle and need no deck.
 */
#include "client/chat/chat_windows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

struct TabRow {
  std::string_view wide;
  std::string_view narrow;
};
constexpr std::array<TabRow, kDeckTabCount> kTabs = {{
    {"ALL", "ALL"},
    {"#OOC", "#OOC"},
    {"GROUP", "GRP"},
    {"#ARENA", "#ARENA"},
    {"HMG_FEED", "HMG"},
    {">_ SYS", ">_SYS"},
}};

}  // namespace

// [SECTION] Base Terminal tabs

std::string_view deck_tab_label(u8 tab, f32 body_width) {
  // The remainder keeps a tab number past the end inside the table. deck_tab_filter does not wrap
  // and gives no filter for such a number.
  const TabRow& row = kTabs[tab % kDeckTabCount];
  return body_width >= kWideTabBodyWidth ? row.wide : row.narrow;
}

std::string_view deck_tab_name(u8 tab) { return kTabs[tab % kDeckTabCount].wide; }

std::optional<ChatWindowFilter> deck_tab_filter(u8 tab) {
  switch (tab) {
    case 1: return ChatFilterOoc{};
    case 2: return ChatFilterGroup{};
    case 3: return ChatFilterArena{};
    case 4: return ChatFilterHmg{};
    case 5: return ChatFilterSys{};
    default: return std::nullopt;
  }
}

bool deck_tab_shows(u8 tab, const ChatLine& line) {
  // The numbers below are ChatLineTag values, so renumbering that enum changes the tabs. Tab 1
  // hides only arena, feed and system lines, which leaves tells and group chat in it. Reply, 9,
  // shows in every tab.
  const u8 k = static_cast<u8>(line.kind.tag);
  switch (tab) {
    case 1: return k != 4 && k != 5 && k != 6;
    case 2: return k == 3 || k == 9;
    case 3: return k == 4 || k == 9;
    case 4: return k == 5 || k == 9;
    case 5: return k == 6 || k >= 9;
    default: return true;
  }
}

bool line_captured(const ChatDeck& deck, const ChatLine& line) {
  return std::any_of(deck.breakout_windows.begin(), deck.breakout_windows.end(),
                     [&](const BreakoutWindow& w) { return filter_selects(w.filter, line); });
}

// [SECTION] Placement

bool chat_fits_viewport(const ChatRect& viewport) {
  return viewport.width() >= kChatMinViewport.x && viewport.height() >= kChatMinViewport.y;
}

// Later steps win: first the place left of centre, then the left margin, then the right edge. In a
// 1280 by 720 viewport at 0, 0 a 400 by 200 deck starts at 640 - 125 - 400 = 115, is moved to 118,
// and gets y = 510. A deck wider than the viewport is pinned to its left edge.
ChatPos deck_default_place(const ChatRect& v, f32 w, f32 h) {
  const f32 centre = (v.x0 + v.x1) * 0.5f;
  f32 x = centre - 125.0f - w;
  x = std::max(x, w + 122.0f <= v.width() ? v.x0 + 118.0f : v.x0 + 10.0f);
  x = std::min(x, std::max(v.x1 - w, v.x0));
  f32 y = v.y1 - h - 10.0f;
  y = std::max(y, v.y0 + 36.0f);
  y = std::min(y, std::max(v.y1 - h, v.y0));
  return {x, y};
}

std::optional<ChatPos> deck_forced_position(DeckPlacement& p, const ChatRect& v, f32 w, f32 h) {
  if (!p.placed) return deck_default_place(v, w, h);
  std::optional<ChatPos> pulled_back;
  if (p.pos) {
    // The inner max keeps the upper bound from falling below the lower one when the deck is larger
    // than the viewport, which std::clamp does not allow.
    const ChatPos c{std::clamp(p.pos->x, v.x0, std::max(v.x1 - w, v.x0)),
                    std::clamp(p.pos->y, v.y0, std::max(v.y1 - h, v.y0))};
    if (std::fabs(c.x - p.pos->x) > 0.5f || std::fabs(c.y - p.pos->y) > 0.5f) {
      p.pos = c;
      // The drag's starting point belongs to the old position, so it is dropped with it.
      p.drag_from.reset();
      pulled_back = c;
    }
  }
  // A requested move is handed out once and wins over a pull-back from this same call.
  if (p.move_to) return std::exchange(p.move_to, std::nullopt);
  return pulled_back;
}

ChatPos breakout_cascade_pos(u64 slot, const ChatRect& v) {
  const f32 k = static_cast<f32>(slot % kCascadeSlots);
  return {std::min(v.x0 + 48.0f + 24.0f * k, std::max(v.x1 - 392.0f, v.x0 + 8.0f)),
          std::min(v.y0 + 44.0f + 24.0f * k, std::max(v.y1 - 240.0f, v.y0 + 8.0f))};
}

// [SECTION] Break-out windows

std::string breakout_prompt_hint(const ChatWindowFilter& filter) {
  if (const auto* t = std::get_if<ChatFilterTell>(&filter))
    return fmt::format("message {} or /cmd...", without_leading_at(t->alias));
  return "message channel or /cmd...";
}

// Unlike open_breakout_window, this leaves an existing window as it is, minimised or not, and adds
// a new one minimised, so it first appears as a tray pill.
void auto_open_tell_window(ChatDeck& deck, std::string_view alias) {
  std::string a = normalize_alias(alias);
  if (a.empty()) return;
  ChatWindowFilter filter = ChatFilterTell{std::move(a)};
  if (find_breakout_window(deck, filter) != nullptr) return;
  BreakoutWindow w;
  w.filter = std::move(filter);
  w.minimised = true;
  w.cascade_slot = deck.next_cascade_slot;
  deck.breakout_windows.push_back(std::move(w));
  deck.next_cascade_slot = (deck.next_cascade_slot + 1) % kCascadeSlots;
}

BreakoutWindow* find_breakout_window(ChatDeck& deck, const ChatWindowFilter& filter) {
  const std::string id = chat_window_id(filter);
  for (BreakoutWindow& w : deck.breakout_windows)
    if (chat_window_id(w.filter) == id) return &w;
  return nullptr;
}

// [SECTION] LED tray

std::vector<TrayPill> tray_pills(const ChatDeck& deck) {
  std::vector<TrayPill> pills;
  for (const BreakoutWindow& w : deck.breakout_windows)
    if (w.minimised) pills.push_back({w.filter, w.unread});
  return pills;
}

std::string tray_pill_label(const TrayPill& pill) {
  const std::string tag = chat_window_tag(pill.filter);
  const bool lit = pill.unread > 0;
  if (std::holds_alternative<ChatFilterTell>(pill.filter))
    return lit ? fmt::format("[ >_ {} \u00b7 {} ]", tag, pill.unread) : fmt::format("[ >_ {} ]", tag);
  return lit ? fmt::format("{} ({})", tag, pill.unread) : tag;
}

// Neighbours are counted among minimised windows only, but the swap is made in the full list. With
// A and C minimised around an open B, moving C left gives C, B, A. False means nothing moved: the
// pill is at that end, or no minimised window has this id.
bool move_tray_pill(ChatDeck& deck, const ChatWindowFilter& filter, PillMove move) {
  std::vector<std::size_t> minimised;
  for (std::size_t i = 0; i < deck.breakout_windows.size(); ++i)
    if (deck.breakout_windows[i].minimised) minimised.push_back(i);
  const std::string id = chat_window_id(filter);
  for (std::size_t m = 0; m < minimised.size(); ++m) {
    if (chat_window_id(deck.breakout_windows[minimised[m]].filter) != id) continue;
    if (move == PillMove::Left && m == 0) return false;
    if (move == PillMove::Right && m + 1 >= minimised.size()) return false;
    const std::size_t other = move == PillMove::Left ? minimised[m - 1] : minimised[m + 1];
    std::swap(deck.breakout_windows[minimised[m]], deck.breakout_windows[other]);
    return true;
  }
  return false;
}

}  // namespace talvo
