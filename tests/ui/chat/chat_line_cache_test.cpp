// The chat line lists kept between frames: whatever the log goes through,
// each list holds exactly the lines its window shows; steady frames lay
// nothing out again and draw only the lines in view; the overlong-word cut
// measures each character once.
#include <algorithm>
#include <functional>
#include <random>

#include "client/chat/chat_windows.hpp"
#include "ui/chat/chat_line_cache.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {
namespace {

class ChatLineCache : public UiFrameTest {
 protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    make_app();
    set_chat_history_limit(deck_, 500);
  }

  // One frame drawing the Base Terminal's list on `tab_` at `width` and each
  // open break-out window's list, each in a window of its own.
  void draw(f32 width = 400.0f, u8 palette = 0) {
    probed_.clear();
    g_widget_probe = &probed_;
    ImGui::NewFrame();
    std::optional<ChatDeckAction> slot;
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("deck");
    draw_deck_lines(app_->fonts, cache_, width, 150.0f, deck_, tab_, palette, slot);
    ImGui::End();
    for (const BreakoutWindow& w : deck_.breakout_windows) {
      if (w.minimised) continue;
      const std::string id = chat_window_id(w.filter);
      ImGui::SetNextWindowSize(ImVec2(380, 220));
      ImGui::Begin(id.c_str());
      draw_breakout_lines(app_->fonts, cache_, 380.0f, 170.0f, w.filter, deck_, 0, slot);
      ImGui::End();
    }
    ImGui::Render();
    g_widget_probe = nullptr;
  }

  std::vector<const ChatLine*> expected_deck() const {
    std::vector<const ChatLine*> out;
    for (const ChatLine& l : deck_.lines)
      if (deck_tab_shows(tab_, l) && !line_captured(deck_, l)) out.push_back(&l);
    return out;
  }
  std::vector<const ChatLine*> expected_window(const ChatWindowFilter& f) const {
    std::vector<const ChatLine*> out;
    for (const ChatLine& l : deck_.lines)
      if (filter_selects(f, l)) out.push_back(&l);
    return out;
  }
  std::size_t drawn_lines() const {
    return static_cast<std::size_t>(
        std::count_if(probed_.begin(), probed_.end(), [](const ProbedWidget& w) { return w.label.starts_with("line:"); }));
  }

  void push(ChatLineTag tag, std::string text, std::optional<std::string> sender = std::nullopt,
            std::string peer = {}) {
    ChatLineKind kind = ChatLineKind::of(tag);
    kind.peer = std::move(peer);
    push_chat_line(deck_, "[00:00:00]", kind, std::move(sender), std::move(text), 0.0);
  }

  std::size_t unsettled() const {
    std::size_t n = cache_.unsettled("##deck");
    for (const BreakoutWindow& w : deck_.breakout_windows) n += cache_.unsettled(chat_window_id(w.filter));
    return n;
  }
  // Frames until every list is laid out exactly; how many it took.
  int settle(f32 width = 400.0f, u8 palette = 0) {
    int frames = 0;
    do {
      draw(width, palette);
      ++frames;
    } while (frames < 5000 && unsettled() > 0);
    return frames;
  }

  ChatDeck deck_;
  ChatViewCache cache_;
  u8 tab_ = 0;
};

// Every list equals the log filtered as its window filters it, after every
// step of a random history of appends, trims, clears, window changes and tab
// switches; short texts (held inside the line) and long ones alike.
TEST_F(ChatLineCache, ListsFollowTheLogThroughRandomHistories) {
  std::mt19937 rng(59);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<ChatWindowFilter> filters = {ChatFilterOoc{}, ChatFilterGroup{}, ChatFilterSys{},
                                                 ChatFilterTell{"kaz"}, ChatFilterTell{"vel"}};
  const char* const peers[] = {"kaz", "vel", "Kaz"};
  const ChatLineTag tags[] = {ChatLineTag::Ooc,    ChatLineTag::Say,    ChatLineTag::Group,  ChatLineTag::Arena,
                              ChatLineTag::System, ChatLineTag::TellIn, ChatLineTag::TellOut, ChatLineTag::Reply};
  for (int step = 0; step < 160; ++step) {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        for (int n = 1 + pick(60); n > 0; --n) {
          const ChatLineTag tag = tags[pick(8)];
          const bool tell = tag == ChatLineTag::TellIn || tag == ChatLineTag::TellOut;
          // Texts of a few letters repeat often: lines alike in all but place.
          std::string text = pick(2) ? std::string(1 + pick(3), static_cast<char>('a' + pick(2)))
                                     : "line " + std::to_string(step) + " " + std::string(pick(300), 'x');
          push(tag, std::move(text), pick(2) ? std::optional<std::string>("ora") : std::nullopt,
               tell ? peers[pick(3)] : "");
        }
        break;
      }
      case 4: clear_log_lines(deck_.lines, filters[pick(5)]); break;
      case 5:
        if (pick(3) == 0) deck_.lines.clear();  // /clear in the Base Terminal
        else deck_.lines.erase_if([&](const ChatLine&) { return pick(4) == 0; });
        if (pick(2)) push(ChatLineTag::Say, "a");  // as many lines as before, maybe
        break;
      case 6: open_breakout_window(deck_, filters[pick(5)]); break;
      case 7:
        if (!deck_.breakout_windows.empty()) {
          BreakoutWindow& w = deck_.breakout_windows[pick(static_cast<int>(deck_.breakout_windows.size()))];
          w.minimised = !w.minimised;
        }
        break;
      case 8:
        if (!deck_.breakout_windows.empty())
          deck_.breakout_windows.erase(deck_.breakout_windows.begin() +
                                       pick(static_cast<int>(deck_.breakout_windows.size())));
        break;
      case 9: tab_ = static_cast<u8>(pick(kDeckTabCount)); break;
    }
    draw();
    ASSERT_EQ(cache_.listed("##deck", deck_), expected_deck()) << "step " << step;
    for (const BreakoutWindow& w : deck_.breakout_windows) {
      if (w.minimised) continue;
      ASSERT_EQ(cache_.listed(chat_window_id(w.filter), deck_), expected_window(w.filter))
          << "step " << step << " " << chat_window_id(w.filter);
    }
  }
}

TEST_F(ChatLineCache, SteadyFramesLayOutNothingAndDrawOnlyTheLinesInView) {
  for (int i = 0; i < 1000; ++i) push(ChatLineTag::Say, "line " + std::to_string(i), "ora");
  for (int i = 0; i < 3; ++i) draw();  // scrolled to the newest line, the scroll bar shown
  settle();                            // and the lines out of view laid out too
  const u64 laid = cache_.layouts();
  for (int i = 0; i < 3; ++i) draw();
  EXPECT_EQ(cache_.layouts(), laid);
  EXPECT_GT(drawn_lines(), 0u);
  EXPECT_LE(drawn_lines(), 15u);
  EXPECT_TRUE(find("line:line 999").has_value());
  EXPECT_FALSE(find("line:line 500").has_value());
  // One new line: one layout, the oldest trimmed, the newest in view.
  push(ChatLineTag::Say, "line 1000", "ora");
  for (int i = 0; i < 3; ++i) draw();
  EXPECT_EQ(cache_.layouts(), laid + 1);
  EXPECT_EQ(cache_.listed("##deck", deck_).size(), 500u);
  EXPECT_TRUE(find("line:line 1000").has_value());
}

TEST_F(ChatLineCache, ALineChangedInPlaceIsNeverDrawnFromItsOldLayout) {
  const std::string before = "the second line, long enough to be held apart from the line";
  std::string after = before;
  after[40] = 'X';
  push(ChatLineTag::Say, "first", "ora");
  push(ChatLineTag::Say, before, "ora");
  draw();
  ASSERT_TRUE(find("line:" + before).has_value());
  // Same place, same size, same text buffer and first bytes: the log's
  // version tells, and the line is laid out again in the next frame.
  deck_.lines.edit().back().text[40] = 'X';
  draw();
  EXPECT_FALSE(find("line:" + before).has_value());
  draw();
  EXPECT_TRUE(find("line:" + after).has_value());
}

// Whichever way the log changes, the next frame's lists hold exactly the
// lines their windows show, and the newest line is drawn as it now reads;
// between changes, frames lay nothing out. The Base Terminal's lines overflow
// its area before and after each change (or are all gone), so its scroll bar,
// and with it the width its lines wrap to, stays as it was.
TEST_F(ChatLineCache, EveryKindOfChangeShowsInTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void(ChatDeck&)> change;
  };
  // A deck of as many lines, all system lines, with the same break-out
  // windows or none: only the log's version tells it from the one it replaces.
  auto another_deck = [](ChatDeck& d, bool same_windows) {
    ChatDeck other;
    set_chat_history_limit(other, 500);
    for (std::size_t i = 0; i < d.lines.size(); ++i) push_sys_line(other, "other " + std::to_string(i), 0.0);
    if (same_windows) other.breakout_windows = d.breakout_windows;
    d = std::move(other);
  };
  const Case cases[] = {
      {"append", [](ChatDeck& d) { push_sys_line(d, "appended", 0.0); }},
      {"append at the limit",
       [](ChatDeck& d) {
         while (d.lines.size() < d.history_limit) push_sys_line(d, "filler", 0.0);
         push_sys_line(d, "over the limit", 0.0);
       }},
      {"a lower limit", [](ChatDeck& d) {
         set_chat_history_limit(d, 2000);
         for (int i = 0; i < 700; ++i) push_sys_line(d, "many " + std::to_string(i), 0.0);
         set_chat_history_limit(d, 500);
       }},
      {"clear_log_lines", [](ChatDeck& d) { clear_log_lines(d.lines, ChatFilterOoc{}); }},
      {"a session's first start", [](ChatDeck& d) { reset_chat_deck(d, "kaz"); }},
      {"clear then as many lines again",
       [](ChatDeck& d) {
         const std::size_t n = d.lines.size();
         d.lines.clear();
         for (std::size_t i = 0; i < n; ++i) push_sys_line(d, "again " + std::to_string(i), 0.0);
       }},
      {"the newest line edited in place", [](ChatDeck& d) { d.lines.edit().back().text = "edited in place"; }},
      {"the newest line's kind changed", [](ChatDeck& d) { d.lines.edit().back().kind.tag = ChatLineTag::Arena; }},
      {"another deck of as many lines, the same windows", [&](ChatDeck& d) { another_deck(d, true); }},
      {"another deck of as many lines, no windows", [&](ChatDeck& d) { another_deck(d, false); }},
  };
  for (const Case& c : cases) {
    deck_ = ChatDeck{};
    set_chat_history_limit(deck_, 500);
    for (int i = 0; i < 60; ++i) push(i % 3 ? ChatLineTag::System : ChatLineTag::Say, "before " + std::to_string(i));
    open_breakout_window(deck_, ChatFilterSys{});
    draw();
    draw();
    settle();
    const u64 before = cache_.layouts();
    c.change(deck_);
    draw();
    EXPECT_GT(cache_.layouts(), before) << c.what;  // the changed lines are laid out anew
    ASSERT_EQ(cache_.listed("##deck", deck_), expected_deck()) << c.what;
    // A window the deck no longer has lists nothing.
    const bool sys_open = !deck_.breakout_windows.empty();
    ASSERT_EQ(cache_.listed("chan_sys", deck_),
              sys_open ? expected_window(ChatFilterSys{}) : std::vector<const ChatLine*>{})
        << c.what;
    ASSERT_FALSE(deck_.lines.empty()) << c.what;
    EXPECT_TRUE(find("line:" + deck_.lines.back().text).has_value()) << c.what;
    settle();  // lines out of view, a part a frame
    const u64 laid = cache_.layouts();
    draw();
    EXPECT_EQ(cache_.layouts(), laid) << c.what;
  }
}

// The scroll bar shows a frame after the lines outgrow the area, and hides a
// frame after they fit again; each time the column's width changes, and the
// list is wrapped again for it, once, within two frames.
TEST_F(ChatLineCache, AListIsWrappedAgainWhenItsScrollBarComesOrGoes) {
  for (int i = 0; i < 4; ++i) push(ChatLineTag::Say, "fits " + std::to_string(i));
  draw();
  draw();
  u64 laid = cache_.layouts();
  for (int i = 0; i < 30; ++i) push(ChatLineTag::Say, "overflows " + std::to_string(i));
  draw();
  EXPECT_EQ(cache_.layouts(), laid + 30);  // at the old width
  draw();
  draw();
  // The scroll bar narrowed the column: the lines in view at once, the rest
  // in the next frame.
  EXPECT_EQ(cache_.layouts(), laid + 30 + 34);
  laid = cache_.layouts();
  draw();
  EXPECT_EQ(cache_.layouts(), laid);
  deck_.lines.erase_if([](const ChatLine& l) { return l.text.starts_with("overflows"); });
  draw();
  EXPECT_EQ(cache_.layouts(), laid + 4);  // a rewrite: the lines left, afresh
  draw();
  EXPECT_EQ(cache_.layouts(), laid + 8);  // no scroll bar: the full width again
  laid = cache_.layouts();
  draw();
  EXPECT_EQ(cache_.layouts(), laid);
  EXPECT_EQ(cache_.listed("##deck", deck_), expected_deck());
}

// [SECTION] Resizing

// A resize or a palette change lays out only the lines in view at once and
// the rest over later frames. Whatever the frame: every line drawn has the
// height of its exact layout at the list's width; a view at the bottom stays
// at the bottom, a view held higher up keeps its first line where it shows;
// once settled, every line's height is its exact one.
class ChatDeckResize : public ChatLineCache {
 protected:
  void SetUp() override {
    ChatLineCache::SetUp();
    set_chat_history_limit(deck_, 2000);
    // Lines of one to a dozen rows, each text its own.
    for (int i = 0; i < 2000; ++i)
      push(ChatLineTag::Say, "n" + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 9) * 70, 'w'),
           "ora");
  }

  std::vector<ProbedWidget> drawn() const {
    std::vector<ProbedWidget> out;
    for (const ProbedWidget& w : probed_)
      if (w.label.starts_with("line:")) out.push_back(w);
    return out;
  }
  const ChatLine& line_of(const ProbedWidget& w) const {
    const std::string text = w.label.substr(5);
    const int n = std::stoi(text.substr(1));
    return deck_.lines[static_cast<std::size_t>(n)];
  }
  // Every line drawn this frame at its exact height for the list's width.
  void expect_drawn_exact(u8 palette, const std::string& when) const {
    const f32 width = cache_.list_width("##deck");
    for (const ProbedWidget& w : drawn()) {
      const f32 exact = lay_out_chat_line(app_->fonts, line_of(w), width, palette).height;
      ASSERT_NEAR(w.max.y - w.min.y, exact, 0.01f) << when << " " << w.label.substr(0, 12);
    }
  }
  void expect_all_exact(u8 palette, const std::string& when) const {
    const f32 width = cache_.list_width("##deck");
    const std::vector<f32> heights = cache_.heights("##deck");
    ASSERT_EQ(heights.size(), deck_.lines.size());
    for (std::size_t i = 0; i < heights.size(); ++i)
      ASSERT_EQ(heights[i], lay_out_chat_line(app_->fonts, deck_.lines[i], width, palette).height) << when << " " << i;
  }
  std::optional<ProbedWidget> drawn_line(int n) const { return find("line:" + deck_.lines[n].text); }
};

TEST_F(ChatDeckResize, AtTheBottomADragLaysOutTheViewOnlyAndTheBottomStays) {
  settle(380.0f);
  const std::optional<ProbedWidget> newest = drawn_line(1999);
  ASSERT_TRUE(newest.has_value());
  const f32 bottom = newest->max.y;
  std::vector<f32> widths;
  for (f32 w = 380.0f; w >= 300.0f; w -= 8.0f) widths.push_back(w);
  for (f32 w = 304.0f; w <= 396.0f; w += 12.0f) widths.push_back(w);
  u8 palette = 0;
  for (f32 w : widths) {
    const u64 before = cache_.layouts();
    draw(w, palette);
    const std::string when = "width " + std::to_string(w);
    EXPECT_LE(cache_.layouts() - before, 30u) << when;  // the lines in view, not the history
    expect_drawn_exact(palette, when);
    ASSERT_TRUE(drawn_line(1999).has_value()) << when;
    EXPECT_NEAR(drawn_line(1999)->max.y, bottom, 0.5f) << when;
  }
  // Left alone, the rest is laid out over later frames, a part each.
  const u64 before = cache_.layouts();
  draw(396.0f, palette);
  EXPECT_GT(cache_.unsettled("##deck"), 0u);
  EXPECT_LT(cache_.layouts() - before, 500u);
  const int frames = settle(396.0f, palette);
  EXPECT_GT(frames, 1);
  expect_all_exact(palette, "settled");
  EXPECT_NEAR(drawn_line(1999)->max.y, bottom, 0.5f);
  // A palette: the heights stand; the lines are laid out again all the same.
  palette = 2;
  const u64 at_palette = cache_.layouts();
  draw(396.0f, palette);
  EXPECT_LE(cache_.layouts() - at_palette, 30u);
  expect_drawn_exact(palette, "palette");
  settle(396.0f, palette);
  expect_all_exact(palette, "palette settled");
  EXPECT_NEAR(drawn_line(1999)->max.y, bottom, 0.5f);
}

TEST_F(ChatDeckResize, AViewHeldHigherUpKeepsItsFirstLineThroughADragAndTheSettling) {
  settle(380.0f);
  // The wheel, over the list, a long way up.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(150.0f, 100.0f);
  for (int i = 0; i < 20; ++i) {
    io.MouseWheel = 20.0f;
    draw(380.0f);
  }
  io.MouseWheel = 0.0f;
  draw(380.0f);
  draw(380.0f);
  ASSERT_FALSE(drawn_line(1999).has_value());
  // The line drawn highest that starts inside the list's area.
  std::vector<ProbedWidget> lines = drawn();
  ASSERT_FALSE(lines.empty());
  std::sort(lines.begin(), lines.end(), [](const ProbedWidget& a, const ProbedWidget& b) { return a.min.y < b.min.y; });
  const ProbedWidget held = lines.front();
  const std::string label = held.label;
  const int n = std::stoi(label.substr(6));
  auto where = [&](const std::string& when) {
    const std::optional<ProbedWidget> w = drawn_line(n);
    EXPECT_TRUE(w.has_value()) << when;
    return w ? w->min.y : -1.0f;
  };
  // A drag, then the frames that settle the rest: the line stays put.
  for (f32 w = 372.0f; w >= 300.0f; w -= 12.0f) {
    const u64 before = cache_.layouts();
    draw(w);
    const std::string when = "width " + std::to_string(w);
    EXPECT_LE(cache_.layouts() - before, 30u) << when;
    expect_drawn_exact(0, when);
    EXPECT_NEAR(where(when), held.min.y, 0.5f) << when;
  }
  for (int frame = 0; frame < 5000 && cache_.unsettled("##deck") > 0; ++frame) {
    draw(300.0f);
    const std::string when = "settling frame " + std::to_string(frame);
    expect_drawn_exact(0, when);
    ASSERT_NEAR(where(when), held.min.y, 0.5f) << when;
  }
  expect_all_exact(0, "settled");
  // The reader's own scroll still moves the view.
  io.MouseWheel = -1.0f;
  draw(300.0f);
  io.MouseWheel = 0.0f;
  draw(300.0f);
  const std::optional<ProbedWidget> after = drawn_line(n);
  EXPECT_TRUE(!after || after->min.y < held.min.y - 1.0f);
}

// [SECTION] Wrapping

TEST(WrapRunsCost, AnOverlongWordIsMeasuredOneCharacterAtATime) {
  std::size_t calls = 0, bytes = 0;
  const MeasureText measure = [&](std::string_view t, f32) {
    ++calls;
    bytes += t.size();
    return 6.0f * static_cast<f32>(t.size());
  };
  const std::vector<LineRun> runs = {{std::string(20000, 'w'), kBlack, kLinePoints}};
  const LineLayout l = wrap_runs(runs, 60.0f, measure);
  EXPECT_EQ(l.rows, 2000u);
  // Once for the word's width, then once per character (again for the one
  // that opens each new row): linear, where the prefix was measured anew.
  EXPECT_LE(bytes, 3u * 20000u);
  EXPECT_LE(calls, 2u * 20000u);
}

}  // namespace
}  // namespace talvo::test
