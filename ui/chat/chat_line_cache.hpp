#pragma once
// The chat windows' line lists, kept between frames. Each list (the Base
// Terminal's, each break-out window's) holds its lines laid out for its
// width, palette and faces, each at its place in the list, and a frame draws
// only the lines in view: a frame costs what it shows, not what the log
// holds.
//
// The log is followed by its version: a frame in which the log did not
// change looks at no line; lines appended and lines trimmed from the front
// cost only themselves; any other change (a /clear, a welcome's reseeding, a
// line edited in place) lays every list out afresh.
//
// Laying out is lazy: a line not yet laid out for the list's width and
// palette stands in with a height estimated from its length. A frame lays
// out the lines in view exactly, then (unless the width or palette changed
// in this very frame, as in every frame of a drag) others up to a budget,
// newest first, until every line is exact. The view keeps its place while
// heights around it settle: at the bottom it stays at the bottom, elsewhere
// its first line stays where it shows.
//
//   ChatViewCache cache;   // kept with the screen's state, frame to frame
//   draw_deck_lines(app.fonts, cache, w, h, app.chat_deck, tab, palette, slot);
//
// [SECTION] ChatViewCache
// [SECTION] Line lists
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/chat/chat_deck.hpp"
#include "ui/chat/chat_line_style.hpp"

struct ImFont;

namespace talvo {

// [SECTION] ChatViewCache

class ChatViewCache {
 public:
  using Selects = std::function<bool(const ChatLine&)>;

  // One list: the lines `selects` takes from the log, under `key`.
  // `selection` names that choice; a new one lays the list out afresh.
  struct ListParams {
    std::string_view key;
    std::string selection;
    f32 width = 0.0f;
    u8 palette = 0;
  };

  // Brings the cache in step with the log; nothing to do while its version
  // stands. Lists not drawn in the frame before are let go.
  void follow_log(const ChatDeck& deck);

  // Draws the list's lines in view in the current scroll area, after
  // following the log; a name's action replaces the slot's.
  void draw_list(const UiFonts& fonts, const ChatDeck& deck, const ListParams& params, const Selects& selects,
                 std::optional<ChatDeckAction>& slot);

  // The log lines a list holds, oldest first; empty for a list not drawn in
  // the latest frame.
  std::vector<const ChatLine*> listed(std::string_view key, const ChatDeck& deck) const;
  // How many lines have been laid out since the cache was made.
  u64 layouts() const { return layouts_; }
  // A list's lines not yet laid out for its width and palette, the width,
  // and each line's height as it stands (estimates included), oldest first.
  std::size_t unsettled(std::string_view key) const;
  f32 list_width(std::string_view key) const;
  std::vector<f32> heights(std::string_view key) const;

  // What a frame lays out beyond the lines in view, in bytes of text plus
  // kLineCost a line: a few hundred microseconds.
  static constexpr u64 kFrameBudget = 16 * 1024;
  static constexpr u64 kLineCost = 64;

 private:
  struct Item {
    u64 serial = 0;
    f64 top = 0.0;       // from the list's start; what is drawn subtracts the first item's
    f32 height = 0.0f;   // exact when `exact`, else estimated
    bool exact = false;  // laid out for the list's width and palette
    LaidOutLine laid;    // valid when `exact`
  };
  struct List {
    std::string selection;
    f32 width = -1.0f;
    u8 palette = 0;
    std::array<const ImFont*, 2> faces{};
    f32 advance = 6.0f;   // of a monospace character, for the estimates
    u64 next_serial = 0;  // the first log line not yet looked at
    std::deque<Item> items;
    std::size_t tops_from = 0;  // items from here on need their tops again
    std::size_t unsettled = 0;  // items not `exact`
    int drawn_frame = 0;
    int changed_frame = -1;  // when the width or palette last changed
    // The view as this list left it: following the newest line, or held at
    // the line `anchor` (its top `anchor_offset` below the view's).
    bool placed = false;  // `scroll` is the scroll this list set last
    f32 scroll = 0.0f;
    bool pinned = true;
    u64 anchor = 0;
    f64 anchor_offset = 0.0;
  };
  void update_list(List& list, const UiFonts& fonts, const ChatDeck& deck, const ListParams& params,
                   const Selects& selects);
  static void retop(List& list);
  void lay_out(List& list, std::size_t at, const UiFonts& fonts, const ChatDeck& deck, u8 palette);
  const ChatLine& line_of(const Item& it, const ChatDeck& deck) const;

  // The log as last followed. deck.lines[i] has the serial first_serial_ +
  // i; serials only grow, so a rewrite moves them past every line held.
  const ChatDeck* deck_ = nullptr;
  u64 version_ = 0;
  u64 rewrite_version_ = 0;
  u64 trimmed_ = 0;
  u64 first_serial_ = 0;
  std::size_t held_ = 0;
  int followed_frame_ = -1;
  u64 layouts_ = 0;
  u64 budget_ = 0;  // left in this frame
  std::map<std::string, List, std::less<>> lists_;
};

// [SECTION] Line lists

// The list of the Base Terminal's tab (lines a break-out window captures left
// out) and that of a break-out window; a raised action replaces the slot's.
void draw_deck_lines(const UiFonts& fonts, ChatViewCache& cache, f32 body_width, f32 area_height,
                     const ChatDeck& deck, u8 tab, u8 palette, std::optional<ChatDeckAction>& slot);
void draw_breakout_lines(const UiFonts& fonts, ChatViewCache& cache, f32 body_width, f32 area_height,
                         const ChatWindowFilter& filter, const ChatDeck& deck, u8 palette,
                         std::optional<ChatDeckAction>& slot);

}  // namespace talvo
