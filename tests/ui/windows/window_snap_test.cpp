// The merchant, corpse loot, trade, inspect and ledger windows dragged by
// their title to within the snap distance of each rectangle they keep to
// settle against it, in real headless ImGui frames of the whole client on
// the offline sandbox's VIEWPORT tab.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../ui_test_support.hpp"
#include "client/inventory/trade_rules.hpp"
#include "client/social/ledger_window.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/in_world_screen.hpp"
#include "ui/windows/ledger_window.hpp"

namespace talvo::test {
namespace {

// The first five are the windows the test drags. Character serves only as a neighbour, and so do
// the last three, which open() has nothing to do for.
enum class Place : u8 { Merchant, Loot, Trade, Inspect, Ledger, Character, ChatDeck, TargetPanel, Hotbar };

const char* name_of(Place p) {
  switch (p) {
    case Place::Merchant: return "merchant";
    case Place::Loot: return "loot";
    case Place::Trade: return "trade";
    case Place::Inspect: return "inspect";
    case Place::Ledger: return "ledger";
    case Place::Character: return "character";
    case Place::ChatDeck: return "chat deck";
    case Place::TargetPanel: return "target panel";
    case Place::Hotbar: return "hotbutton bar";
  }
  return "?";
}

// The rectangles each window keeps to.
struct SnapCase {
  Place window;
  std::vector<Place> neighbours;
};

// The table is not symmetric: Loot and Trade list Merchant, but Merchant lists neither of them,
// and Merchant alone lists Character. A pair is tested from the side of the window being dragged,
// so two windows that keep to each other need a row entry each.
const std::vector<SnapCase>& snap_cases() {
  using enum Place;
  static const std::vector<SnapCase> cases = {
      {Merchant, {ChatDeck, TargetPanel, Character, Inspect, Ledger}},
      {Loot, {ChatDeck, TargetPanel, Hotbar, Merchant, Trade, Inspect, Ledger}},
      {Trade, {ChatDeck, TargetPanel, Hotbar, Merchant, Loot, Inspect, Ledger}},
      {Inspect, {ChatDeck, TargetPanel, Hotbar, Merchant, Loot, Trade, Ledger}},
      {Ledger, {ChatDeck, TargetPanel, Hotbar, Merchant, Loot, Trade, Inspect}},
  };
  return cases;
}

constexpr f32 kScreenW = 1280.0f, kScreenH = 720.0f;
constexpr f32 kNear = 6.0f;     // within the snap distance of 10
constexpr f32 kMargin = 16.0f;  // away from the screen's edges

class WindowSnapTest : public UiFrameTest {
 protected:
  // The test drops the returned reference. close_all, open and stored_of reach the app through
  // app_, so this has to run before them.
  ClientApp& world_app() {
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    // By Kraa'Vek's stand, so the merchant window stays open.
    app.world->avatar_x = KRAA_VEK_PLACE.x;
    app.world->avatar_z = KRAA_VEK_PLACE.z + 3.0f;
    frame();
    frame();
    return app;
  }

  // Clears the remembered positions along with the open flags, so where a window settled for one
  // pair cannot carry over to the next. The closing frame draws the client once with these windows
  // shut, which leaves them inactive for toolkit_rect.
  void close_all() {
    ClientApp& app = *app_;
    app.sheet->merchant_open = false;
    app.world_actions.merchant.placement = {};
    app.world_actions.loot = {};
    app.trade = TradeSession{};
    app.sheet->trade_open = false;
    app.inspect_window_open = false;
    app.in_world->inspect_placement = {};
    app.world_actions.ledger.open = false;
    // The ledger's place is spread over three optionals, and all are reset so that nothing of the
    // previous drag is left.
    app.ledger.window_pos.reset();
    app.ledger.pending_pos.reset();
    app.ledger.drag_pos.reset();
    app.sheet->character_window_open = false;
    app.sheet->character_window_placement = {};
    frame();
  }

  // Opens a window with its top-left corner at `at` (the HUD places and the
  // chat deck are always there).
  void open(Place p, ScreenPoint at) {
    ClientApp& app = *app_;
    switch (p) {
      case Place::Merchant:
        app.sheet->merchant_open = true;
        app.world_actions.merchant.trader = Trader::KraaVek;
        app.world_actions.merchant.placement.stored = at;
        break;
      case Place::Loot:
        app.world_actions.loot.open = true;
        app.world_actions.loot.corpse_id = 31;
        app.world_actions.loot.title = "a_desert_snake";
        app.world_actions.loot.placement.stored = at;
        break;
      case Place::Trade:
        // The position is written after this call, so whatever the call does to the session cannot
        // replace it.
        open_artisan_trade(app.trade, ItemSlot{});
        app.sheet->trade_open = true;
        app.trade.stored_pos = at;
        break;
      case Place::Inspect:
        app.inspect_window_open = true;
        app.inspect_target_alias = "night_owl";
        app.in_world->inspect_placement.stored = at;
        break;
      case Place::Ledger:
        app.world_actions.ledger.open = true;
        app.ledger.window_pos = at;
        break;
      case Place::Character:
        app.sheet->character_window_open = true;
        app.sheet->character_window_placement.stored = at;
        break;
      case Place::ChatDeck:
      case Place::TargetPanel:
      case Place::Hotbar:
        break;
    }
  }

  // Sizes come from the layout constants and not from a drawn window, because the starting corner
  // is worked out before the window first appears. Only dragged windows are asked for, so the
  // others fall to zero.
  static ImVec2 size_of(Place p) {
    switch (p) {
      case Place::Merchant: return {kMerchantW, kMerchantH};
      case Place::Loot: return {kLootW, kLootH};
      case Place::Trade: return {kTradeW, kTradeH};
      case Place::Inspect: return kInspectWindowSize;
      case Place::Ledger: return {kLedgerWindowWidth, kLedgerWindowHeight};
      default: return {0, 0};
    }
  }

  // ImGui keeps its record of a window after the window is no longer submitted, so finding the
  // name is not enough. Active tells whether the last frame drew it; a closed window gives nullopt
  // instead of its old rectangle.
  static std::optional<SnapRect> toolkit_rect(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (w == nullptr || !w->Active) return std::nullopt;
    return SnapRect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  }

  // Where a place stands after the last frame.
  std::optional<SnapRect> rect_of(Place p) const {
    switch (p) {
      case Place::Merchant: return toolkit_rect("##quorvalen_merchant");
      case Place::Loot: return toolkit_rect("##quorvalen_corpse_loot");
      case Place::Trade: return toolkit_rect("##quorvalen_player_trade");
      case Place::Inspect: return toolkit_rect("quorvalen_peer_inspect");
      case Place::Ledger: return toolkit_rect("##quorvalen_hmg_ledger");
      case Place::Character: return toolkit_rect("quorvalen_self_inventory");
      // ImGui takes the ID from the ### onwards, so a change to the visible label before it would
      // not break this lookup.
      case Place::ChatDeck: return toolkit_rect("BASE // TERMINAL###quorvalen_base_terminal");
      case Place::TargetPanel:
      case Place::Hotbar: {
        const std::optional<SnapRect> v = toolkit_rect("##quorvalen_viewport_panel");
        if (!v) return std::nullopt;
        // The two HUD places are not looked up as windows of their own. Their rectangles are
        // computed from the viewport panel's, with entry 0 taken for the target panel and entry 1
        // for the hotbar, so both are missing when the panel is not drawn.
        const std::array<ChatRect, 3> hud = hud_avoid_rects({v->x0, v->y0, v->x1, v->y1}, false);
        const ChatRect& r = hud[p == Place::TargetPanel ? 0 : 1];
        return SnapRect{r.x0, r.y0, r.x1, r.y1};
      }
    }
    return std::nullopt;
  }

  static const char* title_of(Place p) {
    switch (p) {
      case Place::Merchant: return "quorvalen_merchant_title";
      case Place::Loot: return "quorvalen_corpse_loot_title";
      case Place::Trade: return "quorvalen_trade_title";
      case Place::Inspect: return "quorvalen_window_drag";
      case Place::Ledger: return "quorvalen_hmg_title";
      default: return "";
    }
  }

  // Reads the same fields that open() writes, so the start and the end of a drag are measured in
  // the same terms.
  std::optional<ScreenPoint> stored_of(Place p) const {
    const ClientApp& app = *app_;
    switch (p) {
      case Place::Merchant: return app.world_actions.merchant.placement.stored;
      case Place::Loot: return app.world_actions.loot.placement.stored;
      case Place::Trade: return app.trade.stored_pos;
      case Place::Inspect: return app.in_world->inspect_placement.stored;
      case Place::Ledger: return app.ledger.window_pos;
      default: return std::nullopt;
    }
  }
};

// Where to drop a window of `size` so that one of its edges is kNear from an
// edge of `n` (the two overlapping along that edge), and where it must
// settle: against that edge. No edge of `others` (the places that are
// always there) may lie as near, or the window could rightly settle there.
struct Drop {
  // Both are top-left corners and differ on one axis only. Beside a neighbour whose right edge is
  // at 300, at.x is 306 and settles.x is 300, with the same y in both.
  ScreenPoint at;
  ScreenPoint settles;
  bool horizontal;  // the x edge decides
};

// Compares facing edges first (a0 with b1, a1 with b0), then aligned ones (a0 with b0, a1 with
// b1). For a span of 306 to 506 and one of 40 to 300, a0 - b1 is 6, which counts: an edge exactly
// as near as the intended one would be a tie.
bool near_edges(f32 a0, f32 a1, f32 b0, f32 b1) {
  for (const f32 d : {a0 - b1, a1 - b0, a0 - b0, a1 - b1})
    if (std::abs(d) <= kNear) return true;
  return false;
}

// Looks only at the axis the drop is meant to settle on, since the test compares no other
// coordinate. A rectangle more than the snap distance of 10 away on the other axis is passed over,
// however well its edges line up.
bool clear_of(const Drop& d, ImVec2 size, const std::vector<SnapRect>& others) {
  const SnapRect w{d.at.x, d.at.y, d.at.x + size.x, d.at.y + size.y};
  for (const SnapRect& o : others) {
    const bool rows_meet = w.y1 >= o.y0 - 10.0f && w.y0 <= o.y1 + 10.0f;
    const bool columns_meet = w.x1 >= o.x0 - 10.0f && w.x0 <= o.x1 + 10.0f;
    if (d.horizontal && rows_meet && near_edges(w.x0, w.x1, o.x0, o.x1)) return false;
    if (!d.horizontal && columns_meet && near_edges(w.y0, w.y1, o.y0, o.y1)) return false;
  }
  return true;
}

// Tries 16 corners in a fixed order, the left and right sides before above and below, and takes
// the first that fits the screen and is clear of the others.
std::optional<Drop> drop_beside(const SnapRect& n, ImVec2 size, const std::vector<SnapRect>& others) {
  const f32 top = kTopBarHeight + kMargin, bottom = kScreenH - kMargin, left = kMargin, right = kScreenW - kMargin;
  const auto fits = [&](ScreenPoint at) {
    return at.x >= left && at.x + size.x <= right && at.y >= top && at.y + size.y <= bottom;
  };
  std::vector<Drop> candidates;
  // The 20 is more than the snap distance, so the edges it is measured between do not line up. For
  // a neighbour from y 100 to 400 and a height of 150, the tries are 120, 230, -30 and 380; the
  // third overlaps the neighbour by 20 but fails fits().
  for (const f32 y : {n.y0 + 20.0f, n.y1 - 20.0f - size.y, n.y0 + 20.0f - size.y, n.y1 - 20.0f}) {
    candidates.push_back({{n.x1 + kNear, y}, {n.x1, y}, true});
    candidates.push_back({{n.x0 - kNear - size.x, y}, {n.x0 - size.x, y}, true});
  }
  for (const f32 x : {n.x0 + 20.0f, n.x1 - 20.0f - size.x, n.x0 + 20.0f - size.x, n.x1 - 20.0f}) {
    candidates.push_back({{x, n.y1 + kNear}, {x, n.y1}, false});
    candidates.push_back({{x, n.y0 - kNear - size.y}, {x, n.y0 - size.y}, false});
  }
  for (const Drop& d : candidates)
    if (fits(d.at) && clear_of(d, size, others)) return d;
  return std::nullopt;
}

// A failed ASSERT ends the whole test, so later pairs go unchecked, while a failed EXPECT lets the
// loop go on. The trace names the pair in either case.
TEST_F(WindowSnapTest, EachWindowSettlesAgainstEveryRectangleItKeepsTo) {
  world_app();
  for (const SnapCase& c : snap_cases()) {
    for (const Place n : c.neighbours) {
      SCOPED_TRACE(std::string(name_of(c.window)) + " against the " + name_of(n));
      close_all();
      // The neighbour at the left, the window far from it.
      open(n, {40.0f, kTopBarHeight + 60.0f});
      frame();
      open(c.window, {kScreenW - kMargin - size_of(c.window).x, kScreenH - kMargin - size_of(c.window).y});
      frame();
      frame();
      const std::optional<SnapRect> nr = rect_of(n);
      ASSERT_TRUE(nr.has_value()) << "neighbour not drawn";
      std::vector<SnapRect> others;
      // Only the fixed places need checking, because close_all has shut every other window that
      // could be in the way.
      for (const Place fixed : {Place::ChatDeck, Place::TargetPanel, Place::Hotbar})
        if (fixed != n)
          if (const std::optional<SnapRect> r = rect_of(fixed)) others.push_back(*r);
      const std::optional<Drop> drop = drop_beside(*nr, size_of(c.window), others);
      ASSERT_TRUE(drop.has_value()) << "no place beside it";
      const std::optional<ProbedWidget> title = find(title_of(c.window));
      ASSERT_TRUE(title.has_value()) << "no title to drag";
      const std::optional<ScreenPoint> start = stored_of(c.window);
      ASSERT_TRUE(start.has_value());
      const ImVec2 grab = centre(*title);
      // The window follows the pointer, so the pointer travels as far as the corner must. Grabbing
      // at (900, 300) with the corner at (800, 290) and a drop at (306, 120) gives (406, 130).
      const ImVec2 to(grab.x + drop->at.x - start->x, grab.y + drop->at.y - start->y);
      // The pointer rests on the title for a frame before the press, then moves in two steps with
      // the button held. The release comes at the same spot as the last held frame, so it adds no
      // movement of its own.
      frame(grab);
      frame(grab, true);
      frame(ImVec2((grab.x + to.x) * 0.5f, (grab.y + to.y) * 0.5f), true);
      frame(to, true);
      frame(to, true);
      frame(to, false);
      frame();
      const std::optional<ScreenPoint> settled = stored_of(c.window);
      ASSERT_TRUE(settled.has_value());
      if (drop->horizontal) {
        // The comparison is exact: a window that did not settle would still be 6 away. The other
        // coordinate is left alone, since it may settle against something else.
        EXPECT_EQ(settled->x, drop->settles.x);
      } else {
        EXPECT_EQ(settled->y, drop->settles.y);
      }
    }
  }
}

}  // namespace
}  // namespace talvo::test
