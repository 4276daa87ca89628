#pragma once
// The chat windows' line lists, kept between frames. Each list (the Base
// Terminal's, each break-out window's) holds its lines laid out for its
// width, palette and faces, each at its place in the list, and a frame draws
// only the lines in view: a frame costs what it shows, not what the log
// holds.
//
// The log is followed with a cheap look at each line per frame (where it
// sits, where its text lives, its first bytes): lines appended and lines
// trimmed from the front cost only themselves; any other change (a /clear, a
// welcome's reseeding) lays every list out afresh. A line drawn is first
// compared in full with the line it was laid out from.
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

  // Brings the cache in step with the log: fully on a frame's first call,
  // after that only when the log's ends moved (a command run between two
  // windows). Lists not drawn in the frame before are let go.
  void follow_log(const ChatDeck& deck);

  // Draws the list's lines in view in the current scroll area, after
  // following the log; a name's action replaces the slot's.
  void draw_list(const UiFonts& fonts, const ChatDeck& deck, const ListParams& params, const Selects& selects,
                 std::optional<ChatDeckAction>& slot);

  // The log lines a list holds, oldest first; empty for a list not drawn.
  std::vector<const ChatLine*> listed(std::string_view key, const ChatDeck& deck) const;
  // How many lines have been laid out since the cache was made.
  u64 layouts() const { return layouts_; }

 private:
  // A log line as last seen: enough to tell, without reading its whole
  // text, that the line in that place is still the same.
  struct SeenLine {
    const ChatLine* at = nullptr;
    const char* text = nullptr;
    std::size_t text_size = 0;
    std::array<char, 16> text_head{};
    std::array<char, 16> stamp_head{};
    std::size_t stamp_size = 0;
    std::size_t sender_size = 0;  // one more than the sender's size; 0 without one
    std::size_t peer_size = 0;
    u8 tag = 0, tone = 0;
  };
  static SeenLine seen_of(const ChatLine& line);
  static bool matches(const SeenLine& seen, const ChatLine& line);

  struct Item {
    u64 serial = 0;
    f64 top = 0.0;  // from the list's start; what is drawn subtracts the first item's
    ChatLine line;  // as laid out
    LaidOutLine laid;
  };
  struct List {
    std::string selection;
    f32 width = -1.0f;
    u8 palette = 0;
    std::array<const ImFont*, 2> faces{};
    u64 next_serial = 0;  // the first log line not yet looked at
    f64 end = 0.0;        // the next item's top
    std::deque<Item> items;
    int drawn_frame = 0;
  };
  void update_list(List& list, const UiFonts& fonts, const ChatDeck& deck, const ListParams& params,
                   const Selects& selects);
  bool ends_unchanged(const ChatDeck& deck) const;

  const ChatDeck* deck_ = nullptr;
  std::deque<SeenLine> seen_;  // seen_[i] is deck.lines[i]
  u64 first_serial_ = 0;       // serial of seen_[0]; serials only grow
  int followed_frame_ = -1;
  bool renew_ = false;  // a drawn line differed from its layout: start afresh
  u64 layouts_ = 0;
  u64 log_version_ = 0;  // counts the changes follow_log found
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
