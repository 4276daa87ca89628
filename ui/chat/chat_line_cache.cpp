// [SECTION] Following the log
// [SECTION] Lists
// [SECTION] Line lists
#include "ui/chat/chat_line_cache.hpp"

#include <algorithm>

#include <imgui.h>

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

void ChatViewCache::update_list(List& list, const UiFonts& fonts, const ChatDeck& deck, const ListParams& params,
                                const Selects& selects) {
  const std::array<const ImFont*, 2> faces = {pick_font(fonts, kStampPoints, FontFamily::Monospace).font,
                                              pick_font(fonts, kLinePoints, FontFamily::Monospace).font};
  if (list.selection != params.selection || list.width != params.width || list.palette != params.palette ||
      list.faces != faces) {
    list = List{};
    list.selection = params.selection;
    list.width = params.width;
    list.palette = params.palette;
    list.faces = faces;
    list.next_serial = first_serial_;
  }
  while (!list.items.empty() && list.items.front().serial < first_serial_) list.items.pop_front();
  list.next_serial = std::max(list.next_serial, first_serial_);
  const u64 end = first_serial_ + held_;
  for (; list.next_serial < end; ++list.next_serial) {
    const ChatLine& line = deck.lines[static_cast<std::size_t>(list.next_serial - first_serial_)];
    if (!selects(line)) continue;
    Item item{list.next_serial, list.end, lay_out_chat_line(fonts, line, params.width, params.palette)};
    ++layouts_;
    list.end += static_cast<f64>(item.laid.height + kLineGap);
    list.items.push_back(std::move(item));
  }
}

void ChatViewCache::draw_list(const UiFonts& fonts, const ChatDeck& deck, const ListParams& params,
                              const Selects& selects, std::optional<ChatDeckAction>& slot) {
  follow_log(deck);
  auto found = lists_.find(params.key);
  if (found == lists_.end()) found = lists_.emplace(std::string(params.key), List{}).first;
  List& list = found->second;
  update_list(list, fonts, deck, params, selects);
  list.drawn_frame = ImGui::GetFrameCount();
  if (list.items.empty()) return;
  // Rows in view, found from the lines' places; the last line is always
  // submitted so the area knows its full height (and sticks to the bottom).
  const f64 base = list.items.front().top;
  const ImVec2 origin = ImGui::GetCursorPos();
  const f32 view = ImGui::GetWindowHeight();
  auto y_of = [&](const Item& it) { return origin.y + static_cast<f32>(it.top - base); };
  // A reader at the bottom follows new lines in this frame already (the
  // scroll itself moves at the next): the rows drawn are those at the bottom.
  f32 scroll = ImGui::GetScrollY();
  if (scroll >= ImGui::GetScrollMaxY() - 1.0f)
    scroll = std::max(scroll, y_of(list.items.back()) + list.items.back().laid.height - view);
  auto first = std::partition_point(list.items.begin(), list.items.end(),
                                    [&](const Item& it) { return y_of(it) + it.laid.height < scroll; });
  bool last_drawn = false;
  for (auto it = first; it != list.items.end() && y_of(*it) <= scroll + view; ++it) {
    const std::size_t at = static_cast<std::size_t>(it->serial - first_serial_);
    ImGui::SetCursorPos(ImVec2(origin.x, y_of(*it)));
    IdGuard id(static_cast<int>(it->serial));
    if (std::optional<ChatDeckAction> a = draw_chat_line(fonts, deck.lines[at], it->laid, params.palette))
      slot = std::move(a);
    last_drawn = std::next(it) == list.items.end();
  }
  if (!last_drawn) {
    const Item& last = list.items.back();
    ImGui::SetCursorPos(ImVec2(origin.x, y_of(last)));
    ImGui::Dummy(ImVec2(1.0f, last.laid.height));
  }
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

// The scroll area both lists share; sticks to the newest line while the
// reader is at the bottom.
template <class Each>
void line_scroll_area(const char* salt, f32 body_width, f32 area_height, Each&& each) {
  const f32 w = std::max(body_width - 12.0f, 80.0f);
  const f32 h = std::max(std::max(area_height - 8.0f, 36.0f), 64.0f);
  ChildGuard child(salt, ImVec2(w, h), false, ImGuiWindowFlags_None);
  if (!child) return;
  const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
  const f32 column = std::max(std::min(ImGui::GetContentRegionAvail().x, w) - 4.0f, 80.0f);
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, kLineGap));
  each(column);
  if (at_bottom) ImGui::SetScrollHereY(1.0f);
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
