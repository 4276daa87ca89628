// [SECTION] Following the log
// [SECTION] Lists
// [SECTION] Line lists
#include "ui/chat/chat_line_cache.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/chat/chat_windows.hpp"
#include "ui/shell/style.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

// The vertical gap between two lines of a list.
constexpr f32 kLineGap = 2.0f;

}  // namespace

// [SECTION] Following the log

void ChatViewCache::follow_log(const ChatDeck& deck) {
  const int frame = ImGui::GetFrameCount();
  if (frame != followed_frame_) {
    std::erase_if(lists_, [&](const auto& kv) { return kv.second.drawn_frame < frame - 1; });
    followed_frame_ = frame;
    budget_ = kFrameBudget;
  }
  const ChatLog& log = deck.lines;
  if (&deck == deck_ && log.version() == version_) return;
  if (&deck == deck_ && log.rewrite_version() == rewrite_version_) {
    // Only appended and trimmed since: the serials stand, the front moved.
    first_serial_ += log.trimmed() - trimmed_;
  } else {
    // Anything else: every line counts as new, and the lists start afresh.
    first_serial_ += held_ + 1;
  }
  deck_ = &deck;
  version_ = log.version();
  rewrite_version_ = log.rewrite_version();
  trimmed_ = log.trimmed();
  held_ = log.size();
}

// [SECTION] Lists

namespace {

// A line's height before it is laid out: its bytes as monospace characters
// wrapped at the width (the stamp and name included, a blank between).
f32 estimated_height(const ChatLine& line, f32 width, f32 advance) {
  const std::size_t chars = line.stamp.size() + 1 + (line.sender ? line.sender->size() + 2 : 0) + line.text.size();
  const f64 rows = std::ceil(static_cast<f64>(chars) * advance / std::max(width, 80.0f));
  return kChatRowHeight * static_cast<f32>(std::max(rows, 1.0));
}

u64 layout_cost(const ChatLine& line) {
  return line.stamp.size() + line.text.size() + (line.sender ? line.sender->size() : 0) + ChatViewCache::kLineCost;
}

// Moves the current window's scroll before anything is submitted in it, as
// if the frame had begun there: heights that settled this frame then move
// nothing on screen. The scroll bar shows the new place from the next frame.
void scroll_from_start(f32 y) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const f32 d = w->Scroll.y - y;
  if (d == 0.0f) return;
  w->Scroll.y = y;
  w->DC.CursorPos.y += d;
  w->DC.CursorPosPrevLine.y += d;
  w->DC.CursorStartPos.y += d;
  w->DC.CursorMaxPos.y += d;
  w->DC.IdealMaxPos.y += d;
}

}  // namespace

const ChatLine& ChatViewCache::line_of(const Item& it, const ChatDeck& deck) const {
  return deck.lines[static_cast<std::size_t>(it.serial - first_serial_)];
}

void ChatViewCache::lay_out(List& list, std::size_t at, const UiFonts& fonts, const ChatDeck& deck, u8 palette) {
  Item& it = list.items[at];
  it.laid = lay_out_chat_line(fonts, line_of(it, deck), list.width, palette);
  ++layouts_;
  if (!it.exact) --list.unsettled;
  it.exact = true;
  if (it.laid.height != it.height) {
    it.height = it.laid.height;
    list.tops_from = std::min(list.tops_from, at + 1);
  }
}

void ChatViewCache::retop(List& list) {
  std::size_t i = list.tops_from;
  if (i >= list.items.size()) return;
  // The first item's top stays: what is drawn is measured from it.
  f64 y = i == 0 ? list.items.front().top : list.items[i - 1].top + list.items[i - 1].height + kLineGap;
  for (; i < list.items.size(); ++i) {
    list.items[i].top = y;
    y += static_cast<f64>(list.items[i].height + kLineGap);
  }
  list.tops_from = list.items.size();
}

void ChatViewCache::update_list(List& list, const UiFonts& fonts, const ChatDeck& deck, const ListParams& params,
                                const Selects& selects) {
  const std::array<const ImFont*, 2> faces = {pick_font(fonts, kStampPoints, FontFamily::Monospace).font,
                                              pick_font(fonts, kLinePoints, FontFamily::Monospace).font};
  if (list.selection != params.selection || list.faces != faces) {
    list = List{};
    list.selection = params.selection;
    list.width = params.width;
    list.palette = params.palette;
    list.faces = faces;
    list.next_serial = first_serial_;
    const ImFont* f = faces[1] != nullptr ? faces[1] : ImGui::GetFont();
    list.advance = f->GetCharAdvance('0') * kLinePoints / f->FontSize;
  }
  std::size_t popped = 0;
  while (!list.items.empty() && list.items.front().serial < first_serial_) {
    if (!list.items.front().exact) --list.unsettled;
    list.items.pop_front();
    ++popped;
  }
  list.tops_from = list.tops_from > popped ? list.tops_from - popped : 0;
  if (list.width != params.width || list.palette != params.palette) {
    // Every line stands in with an estimate until it is laid out again; a
    // palette alone keeps the heights it had.
    const bool same_width = list.width == params.width;
    list.width = params.width;
    list.palette = params.palette;
    list.changed_frame = ImGui::GetFrameCount();
    for (Item& it : list.items) {
      if (!same_width) it.height = estimated_height(line_of(it, deck), params.width, list.advance);
      it.exact = false;
    }
    list.unsettled = list.items.size();
    list.tops_from = 0;
  }
  list.next_serial = std::max(list.next_serial, first_serial_);
  const u64 end = first_serial_ + held_;
  for (; list.next_serial < end; ++list.next_serial) {
    const ChatLine& line = deck.lines[static_cast<std::size_t>(list.next_serial - first_serial_)];
    if (!selects(line)) continue;
    list.tops_from = std::min(list.tops_from, list.items.size());
    list.items.push_back(Item{list.next_serial, 0.0, estimated_height(line, params.width, list.advance), false, {}});
    ++list.unsettled;
  }
  retop(list);
}

void ChatViewCache::draw_list(const UiFonts& fonts, const ChatDeck& deck, const ListParams& params,
                              const Selects& selects, std::optional<ChatDeckAction>& slot) {
  follow_log(deck);
  auto found = lists_.find(params.key);
  if (found == lists_.end()) found = lists_.emplace(std::string(params.key), List{}).first;
  List& list = found->second;
  const int frame = ImGui::GetFrameCount();
  update_list(list, fonts, deck, params, selects);
  list.drawn_frame = frame;
  if (list.items.empty()) {
    list.placed = false;
    return;
  }
  const f64 base = list.items.front().top;
  const f32 view = ImGui::GetWindowHeight();
  // Where the reader is. Unless the scroll moved since this list set it (the
  // wheel, the bar, a list shown anew), the view keeps following the newest
  // line or keeps its first line in place.
  const f32 scroll = ImGui::GetScrollY();
  if (!list.placed || std::abs(scroll - list.scroll) > 1.0f) {
    list.pinned = scroll >= ImGui::GetScrollMaxY() - 1.0f;
    const auto first = std::partition_point(list.items.begin(), list.items.end(), [&](const Item& it) {
      return it.top - base + it.height <= scroll;
    });
    const Item& held = first != list.items.end() ? *first : list.items.back();
    list.anchor = held.serial;
    list.anchor_offset = held.top - base - scroll;
  }
  // Lines beyond the view, newest first, when the width is not on the move.
  if (list.changed_frame != frame) {
    for (std::size_t i = list.items.size(); i-- > 0 && list.unsettled > 0 && budget_ > 0;) {
      if (list.items[i].exact) continue;
      budget_ -= std::min(budget_, layout_cost(line_of(list.items[i], deck)));
      lay_out(list, i, fonts, deck, params.palette);
    }
    retop(list);
  }
  // The view's place, and every line in it laid out; each round lays out at
  // least one more line, and the heights it settles may move the place.
  f64 at = 0.0;
  for (;;) {
    retop(list);
    const Item& last = list.items.back();
    const f64 content = last.top - base + last.height;
    const f64 room = std::max(content - view, 0.0);
    if (list.pinned) {
      at = room;
    } else {
      const auto held = std::partition_point(list.items.begin(), list.items.end(),
                                             [&](const Item& it) { return it.serial < list.anchor; });
      at = held == list.items.end() ? room : held->top - base - list.anchor_offset;
    }
    at = std::clamp(at, 0.0, room);
    bool laid = false;
    auto it = std::partition_point(list.items.begin(), list.items.end(),
                                   [&](const Item& i) { return i.top - base + i.height < at; });
    for (; it != list.items.end() && it->top - base <= at + view; ++it) {
      if (it->exact) continue;
      lay_out(list, static_cast<std::size_t>(it - list.items.begin()), fonts, deck, params.palette);
      laid = true;
    }
    if (!laid) break;
  }
  const f32 scroll_to = static_cast<f32>(at);
  scroll_from_start(scroll_to);
  list.placed = true;
  list.scroll = scroll_to;
  const ImVec2 origin = ImGui::GetCursorPos();
  auto y_of = [&](const Item& it) { return origin.y + static_cast<f32>(it.top - base); };
  auto first = std::partition_point(list.items.begin(), list.items.end(),
                                    [&](const Item& it) { return it.top - base + it.height < at; });
  if (!list.pinned && first != list.items.end()) {
    list.anchor = first->serial;
    list.anchor_offset = first->top - base - at;
  }
  // The last line is always submitted so the area knows its full height.
  bool last_drawn = false;
  for (auto it = first; it != list.items.end() && it->top - base <= at + view; ++it) {
    ImGui::SetCursorPos(ImVec2(origin.x, y_of(*it)));
    IdGuard id(static_cast<int>(it->serial));
    if (std::optional<ChatDeckAction> a = draw_chat_line(fonts, line_of(*it, deck), it->laid, params.palette))
      slot = std::move(a);
    last_drawn = std::next(it) == list.items.end();
  }
  if (!last_drawn) {
    const Item& last = list.items.back();
    ImGui::SetCursorPos(ImVec2(origin.x, y_of(last)));
    ImGui::Dummy(ImVec2(1.0f, last.height));
  }
}

std::size_t ChatViewCache::unsettled(std::string_view key) const {
  const auto found = lists_.find(key);
  return found == lists_.end() ? 0 : found->second.unsettled;
}

f32 ChatViewCache::list_width(std::string_view key) const {
  const auto found = lists_.find(key);
  return found == lists_.end() ? 0.0f : found->second.width;
}

std::vector<f32> ChatViewCache::heights(std::string_view key) const {
  std::vector<f32> out;
  if (const auto found = lists_.find(key); found != lists_.end())
    for (const Item& it : found->second.items) out.push_back(it.height);
  return out;
}

std::vector<const ChatLine*> ChatViewCache::listed(std::string_view key, const ChatDeck& deck) const {
  std::vector<const ChatLine*> out;
  const auto found = lists_.find(key);
  // A list not drawn in the frame last followed is left as it was: its
  // lines may be gone from the log.
  if (found == lists_.end() || &deck != deck_ || found->second.drawn_frame != followed_frame_) return out;
  for (const Item& it : found->second.items) {
    const std::size_t at = static_cast<std::size_t>(it.serial - first_serial_);
    out.push_back(at < deck.lines.size() ? &deck.lines[at] : nullptr);
  }
  return out;
}

// [SECTION] Line lists

namespace {

// The scroll area both lists share (the list keeps its own place in it).
template <class Each>
void line_scroll_area(const char* salt, f32 body_width, f32 area_height, Each&& each) {
  const f32 w = std::max(body_width - 12.0f, 80.0f);
  const f32 h = std::max(std::max(area_height - 8.0f, 36.0f), 64.0f);
  ChildGuard child(salt, ImVec2(w, h), false, ImGuiWindowFlags_None);
  if (!child) return;
  const f32 column = std::max(std::min(ImGui::GetContentRegionAvail().x, w) - 4.0f, 80.0f);
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, kLineGap));
  each(column);
}

}  // namespace

void draw_deck_lines(const UiFonts& fonts, ChatViewCache& cache, f32 body_width, f32 area_height,
                     const ChatDeck& deck, u8 tab, u8 palette, std::optional<ChatDeckAction>& slot) {
  line_scroll_area("##quorvalen_deck_lines", body_width, area_height, [&](f32 column) {
    // Which lines the tab shows depends on the tab and on every break-out
    // window, open or minimised.
    std::string selection = "tab " + std::to_string(tab);
    for (const BreakoutWindow& w : deck.breakout_windows) selection += "|" + chat_window_id(w.filter);
    const ChatViewCache::ListParams params{"##deck", std::move(selection), column, palette};
    cache.draw_list(fonts, deck, params,
                    [&](const ChatLine& l) { return deck_tab_shows(tab, l) && !line_captured(deck, l); }, slot);
  });
}

void draw_breakout_lines(const UiFonts& fonts, ChatViewCache& cache, f32 body_width, f32 area_height,
                         const ChatWindowFilter& filter, const ChatDeck& deck, u8 palette,
                         std::optional<ChatDeckAction>& slot) {
  const std::string id = chat_window_id(filter);
  line_scroll_area(id.c_str(), body_width, area_height, [&](f32 column) {
    const ChatViewCache::ListParams params{id, id, column, palette};
    cache.draw_list(fonts, deck, params, [&](const ChatLine& l) { return filter_selects(filter, l); }, slot);
  });
}

}  // namespace talvo
