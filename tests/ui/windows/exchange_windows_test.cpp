// The merchant, corpse loot and trade windows in real headless ImGui
// frames of the client on the VIEWPORT tab of the offline sandbox: clicks,
// keys and typed coins reach the state, and what each window asks for is
// carried out (offline at once, online as relay requests).
#include <gtest/gtest.h>

#include "client/commands/exchange_commands.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/input/routed_frame_support.hpp"
#include "ui/ui_test_support.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/item_painters.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "client/chat/chat_deck.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace talvo::test {
namespace {

InventoryItem make(std::string_view key, u32 count = 1) {
  ItemSlot item = item_from_key(key, count);
  EXPECT_TRUE(item.has_value()) << key;
  return item ? *item : InventoryItem{};
}

// The exchange requests among what was sent.
std::vector<std::string> tags(const std::vector<ClientWsMsg>& msgs) {
  std::vector<std::string> out;
  for (const ClientWsMsg& m : msgs)
    std::visit([&](const auto& x) {
      const std::string_view t = x.tag;
      if (t.starts_with("merchant_") || t.starts_with("trade_") || t.find("corpse") != std::string_view::npos)
        out.emplace_back(t);
    }, m);
  return out;
}

template <class M>
std::vector<M> of_kind(const std::vector<ClientWsMsg>& msgs) {
  std::vector<M> out;
  for (const ClientWsMsg& m : msgs)
    if (const M* x = std::get_if<M>(&m)) out.push_back(*x);
  return out;
}

class ExchangeWindowsTest : public UiFrameTest {
 protected:
  ClientApp& world_app() {
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.sheet->general = {};
    app.sheet->bags = {};
    frame();
    return app;
  }
  // A relay session whose queue the test reads; connected and signed in.
  void go_online() {
    app_->account.signed_in = true;
    app_->relay_session = RelaySessionHandle{RelayCommandQueue{}, RelayStopSignal{}, next_relay_generation()};
    app_->relay.link.connected = true;
  }
  std::vector<ClientWsMsg> sent() { return app_->relay_session->queue.take_all(); }
  std::string last_line() const {
    return app_->chat_deck->lines.empty() ? std::string() : app_->chat_deck->lines.back().text;
  }
  // By the trader's stand, so the window stays open.
  void open_trader(Trader trader) {
    const TraderPlace& at = trader == Trader::KaelZir ? KAEL_ZIR_PLACE : KRAA_VEK_PLACE;
    app_->world->avatar_x = at.x;
    app_->world->avatar_z = at.z + 3.0f;
    app_->sheet->merchant_open = true;
    app_->world_actions.merchant.trader = trader;
    frame();
  }
};

// [SECTION] Merchant

TEST_F(ExchangeWindowsTest, MerchantBuysTheSelectedRowWhenThePurseAllows) {
  ClientApp& app = world_app();
  app.sheet->coins = 81;
  open_trader(Trader::KraaVek);
  ASSERT_TRUE(find("quorvalen_merchant_row/5"));
  click("quorvalen_merchant_row/1");
  EXPECT_EQ(app.world_actions.merchant.buy_selected, 1u);
  click("quorvalen_merchant_action");  // 81 is one short of 82: disabled
  EXPECT_EQ(app.sheet->coins, 81);
  app.sheet->coins = 82;
  click("quorvalen_merchant_action");
  EXPECT_EQ(app.sheet->coins, 0);
  EXPECT_EQ(last_line(), "You buy Synth-Bandages from Kraa'Vek for 8 VESP 2 VECP.");
  EXPECT_EQ(app.world_actions.merchant.status, last_line());
}

TEST_F(ExchangeWindowsTest, MerchantSellTabSellsOneAndTheCloseBoxCloses) {
  ClientApp& app = world_app();
  app.sheet->coins = 0;
  app.sheet->general[3] = make("snake_scales", 2);
  open_trader(Trader::KaelZir);
  click("quorvalen_merchant_tab/1");
  EXPECT_EQ(app.world_actions.merchant.tab, MERCHANT_TAB_SELL);
  ASSERT_TRUE(find("quorvalen_merchant_row/0"));
  click("quorvalen_merchant_action");
  EXPECT_EQ(app.sheet->general[3]->count, 1u);
  EXPECT_EQ(app.sheet->coins, 7);
  EXPECT_EQ(last_line(), "Kael'Zir gives you 7 VECP for Snake Scales.");
  click("quorvalen_merchant_close");
  EXPECT_FALSE(app.sheet->merchant_open);
  EXPECT_FALSE(find("quorvalen_merchant_title"));
}

TEST_F(ExchangeWindowsTest, MerchantKeysMoveAndActOnlineAsRequests) {
  ClientApp& app = world_app();
  go_online();
  open_trader(Trader::KraaVek);
  type_key(Key::J, "j");
  type_key(Key::J, "j");
  EXPECT_EQ(app.world_actions.merchant.buy_selected, 2u);
  type_key(Key::U, "u");
  const std::vector<ClientWsMsg> msgs = sent();
  ASSERT_EQ(tags(msgs), (std::vector<std::string>{"merchant_buy"}));
  EXPECT_EQ(of_kind<client_msg::MerchantBuy>(msgs).at(0).id_key, "crystallized_pumice");
}

TEST_F(ExchangeWindowsTest, TheFieldBookAndThePalsDrawerKeepTheMerchantKeys) {
  ClientApp& app = world_app();
  open_trader(Trader::KraaVek);
  app.input_routing.modal_pane = 2;
  app.field_book.open = true;
  type_key(Key::J, "j");
  EXPECT_EQ(app.world_actions.merchant.buy_selected, 0u) << "the Field Book holds them";
  app.field_book.open = false;
  app.pals.drawer_open = true;
  type_key(Key::J, "j");
  EXPECT_EQ(app.world_actions.merchant.buy_selected, 0u) << "the pals drawer holds them";
  app.pals.drawer_open = false;
  type_key(Key::J, "j");
  EXPECT_EQ(app.world_actions.merchant.buy_selected, 1u);
}

// [SECTION] The E that opens a window

// E by a trader greets him and opens his window: that press was the
// world's. On the first opening and on every later one, on either tab,
// online and offline, nothing is bought or sold; the next E is the window's.
TEST_F(ExchangeWindowsTest, TheEThatOpensTheMerchantNeverTrades) {
  for (const bool online : {false, true}) {
    for (const u8 tab : {MERCHANT_TAB_BUY, MERCHANT_TAB_SELL}) {
      SCOPED_TRACE(fmt::format("{}, {} tab", online ? "online" : "offline", tab == MERCHANT_TAB_BUY ? "BUY" : "SELL"));
      ClientApp& app = world_app();
      if (online) go_online();
      app.sheet->coins = 100000;
      app.sheet->general[0] = make("snake_scales", 5);
      app.world->avatar_x = KRAA_VEK_PLACE.x;
      app.world->avatar_z = KRAA_VEK_PLACE.z + 3.0f;
      app.world_actions.merchant.tab = tab;
      frame();
      for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(fmt::format("opening {}", opening));
        ASSERT_FALSE(app.sheet->merchant_open);
        type_key(Key::E, "e");
        ASSERT_TRUE(app.sheet->merchant_open);
        frame();
        frame();
        EXPECT_EQ(app.sheet->coins, 100000);
        ASSERT_TRUE(app.sheet->general[0].has_value());
        EXPECT_EQ(app.sheet->general[0]->count, 5u);
        EXPECT_EQ(app.world_actions.merchant.status, std::string(KRAA_VEK_PLACE.greeting));
        if (online) EXPECT_TRUE(tags(sent()).empty());
        EXPECT_EQ(app.world_actions.merchant.tab, tab);
        type_key(Key::Escape);
        ASSERT_FALSE(app.sheet->merchant_open);
      }
      // Once the window is up, E is its own: one purchase or sale.
      type_key(Key::E, "e");
      frame();
      ASSERT_TRUE(app.sheet->merchant_open);
      type_key(Key::E, "e");
      frame();
      if (online) {
        EXPECT_EQ(tags(sent()), (std::vector<std::string>{tab == MERCHANT_TAB_BUY ? "merchant_buy" : "merchant_sell"}));
      } else if (tab == MERCHANT_TAB_BUY) {
        EXPECT_EQ(app.sheet->coins, 100000 - 13);  // a Micro-Dart
      } else {
        EXPECT_EQ(app.sheet->general[0]->count, 4u);
      }
      EXPECT_TRUE(app.sheet->merchant_open) << "the window's E did not greet again";
    }
  }
}

// E by a corpse of the sandbox opens it: on the first opening and on every
// later one nothing is taken; the next E is the window's.
TEST_F(ExchangeWindowsTest, TheEThatOpensALocalCorpseNeverTakes) {
  ClientApp& app = world_app();
  corpse_in_reach(app, true);
  frame();
  const auto untouched = [&app] {
    const WorldCorpse& corpse = app.world->corpses.back();
    return corpse.items.size() == 2 && corpse.items[0] && corpse.items[1] && !app.sheet->cursor &&
           std::ranges::none_of(app.sheet->general, [](const ItemSlot& s) { return s.has_value(); });
  };
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE(fmt::format("opening {}", opening));
    ASSERT_FALSE(app.world_actions.loot.open);
    type_key(Key::E, "e");
    ASSERT_TRUE(app.world_actions.loot.open);
    frame();
    frame();
    EXPECT_TRUE(untouched());
    click("quorvalen_corpse_loot_done");
    ASSERT_FALSE(app.world_actions.loot.open);
  }
  type_key(Key::E, "e");
  frame();
  ASSERT_TRUE(app.world_actions.loot.open);
  type_key(Key::E, "e");
  frame();
  ASSERT_TRUE(app.sheet->general[0].has_value());
  EXPECT_EQ(app.sheet->general[0]->id_key, "snake_scales");
}

// [SECTION] Corpse loot

TEST_F(ExchangeWindowsTest, LocalCorpseSlotsTakeByButtonAndDoneCloses) {
  ClientApp& app = world_app();
  WorldCorpse c;
  c.corpse_id = 31;
  c.name = "desert_snake_with_a_very_long_name";
  c.items = {"snake_scales", std::nullopt, "snake_egg"};
  c.sandbox_made = true;
  c.has_loot = true;
  c.decay_secs = 600.0f;
  c.x = app.world->avatar_x;
  c.z = app.world->avatar_z;
  app.world->corpses.push_back(c);
  {
    SessionRequestSink sink(app);
    WorldActionContext ctx = world_action_context(app, sink);
    loot_corpse(ctx, 31, true);
  }
  frame();
  ASSERT_TRUE(find("quorvalen_corpse_loot_slot/7"));
  press("quorvalen_corpse_loot_slot/1", 0);  // empty: nothing
  EXPECT_FALSE(app.sheet->cursor.has_value());
  press("quorvalen_corpse_loot_slot/0", 0);
  ASSERT_TRUE(app.sheet->cursor.has_value());
  EXPECT_EQ(app.sheet->cursor->id_key, "snake_scales");
  press("quorvalen_corpse_loot_slot/2", 1);  // right click: auto-slot
  EXPECT_EQ(app.sheet->general[0]->id_key, "snake_egg");
  EXPECT_FALSE(app.world_actions.loot.open);  // nothing left
  ASSERT_TRUE(app.world->corpses.back().empty_timer.has_value());
  EXPECT_GT(*app.world->corpses.back().empty_timer, CREATURE_CORPSE_EMPTY_SECS - 0.1f);
}

TEST_F(ExchangeWindowsTest, RelayCorpseSendsTakesAndOneClose) {
  ClientApp& app = world_app();
  go_online();
  server_msg::CorpseOpened opened;
  opened.corpse_id = 12;
  opened.corpse_name = "kes";
  opened.items = {"snake_scales"};
  apply_corpse_opened(app, opened);
  press("quorvalen_corpse_loot_slot/0", 1);
  // The next take waits for the relay's answer to this one.
  server_msg::CorpseUpdated answer;
  answer.corpse_id = 12;
  answer.items = {"snake_scales"};
  apply_corpse_updated(app, answer);
  press("quorvalen_corpse_loot_slot/0", 0);
  click("quorvalen_corpse_loot_done");
  EXPECT_FALSE(app.world_actions.loot.open);
  const std::vector<ClientWsMsg> msgs = sent();
  EXPECT_EQ(tags(msgs), (std::vector<std::string>{"loot_corpse_item", "loot_corpse_item", "close_corpse"}));
  EXPECT_EQ(of_kind<client_msg::LootCorpseItem>(msgs),
            (std::vector<client_msg::LootCorpseItem>{{12, 0, true}, {12, 0, false}}));
  apply_corpse_opened(app, opened);  // set aside: ignored
  EXPECT_FALSE(app.world_actions.loot.open);
}

// [SECTION] Trade

TEST_F(ExchangeWindowsTest, ArtisanTradeOffersCoinsAndGive) {
  ClientApp& app = world_app();
  app.sheet->coins = 999;
  app.sheet->cursor = make("snake_egg");
  app.sheet->general[2] = make("micro_dart", 3);
  start_artisan_trade(app, false);
  frame();
  ASSERT_TRUE(find("quorvalen_trade_my_slot/0"));
  click("quorvalen_trade_my_slot/0");  // the cursor item goes in
  ASSERT_TRUE(app.trade.own_offers[0].item.has_value());
  EXPECT_EQ(app.trade.own_offers[0].bag_slot, std::optional<u64>(99));
  click("quorvalen_trade_my_slot/1");  // no cursor item left to offer: the picker
  ASSERT_TRUE(find("quorvalen_trade_pick/0"));
  click("quorvalen_trade_pick/0");
  ASSERT_TRUE(app.trade.own_offers[1].item.has_value());
  EXPECT_EQ(app.trade.own_offers[1].bag_slot, std::optional<u64>(2));
  press("quorvalen_trade_my_slot/1", 1);  // a right click removes it too
  EXPECT_FALSE(app.trade.own_offers[1].item.has_value());

  // VEPP + is disabled with 999; VECP + adds one.
  click("quorvalen_trade_coin_plus/vepp");
  EXPECT_EQ(app.trade.own_coins, 0);
  click("quorvalen_trade_coin_plus/vecp");
  EXPECT_EQ(app.trade.own_coins, 1);
  EXPECT_EQ(app.trade.coin_texts[3], "1");

  click("quorvalen_trade_accept");  // GIVE without the carapace
  EXPECT_FALSE(app.trade.open);
  EXPECT_EQ(last_line(), "Sura'Vel returns your items untouched.");
  EXPECT_EQ(app.sheet->cursor->id_key, "snake_egg");
  EXPECT_EQ(app.sheet->general[2]->count, 3u);
  EXPECT_EQ(app.sheet->coins, 999);
}

TEST_F(ExchangeWindowsTest, EscapeStaysWithAFocusedCoinField) {
  ClientApp& app = world_app();
  app.sheet->coins = 100000;
  start_artisan_trade(app, false);
  frame();
  click("quorvalen_trade_coin_in/vesp");
  ASSERT_TRUE(trade_coin_input_focused(app));
  type_key(Key::Escape);
  EXPECT_TRUE(app.trade.open);
  // Once the field has let go, Escape ends the trade.
  frame(ImVec2(5, 700), true);
  frame(ImVec2(5, 700), false);
  ASSERT_FALSE(trade_coin_input_focused(app));
  type_key(Key::Escape);
  EXPECT_FALSE(app.trade.open);
}

// An offer of a billion coins and more stays the number it is: the frame
// that shows it edits nothing, and "+" at the top of the range is disabled
// without overflowing.
TEST_F(ExchangeWindowsTest, LargeCoinOffersAreShownAsTheyAre) {
  struct Case {
    i64 purse;
    i64 offered;
    std::array<std::string, 4> texts;
  };
  constexpr i64 kMax = std::numeric_limits<i64>::max();
  const std::vector<Case> cases = {
      {2'000'000'000, 1'234'567'891, {"1234567", "8", "9", "1"}},
      {kMax, kMax, {"9223372036854775", "8", "0", "7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    ClientApp& app = world_app();
    go_online();
    app.sheet->coins = c.purse;
    server_msg::TradeState st;
    st.peer_alias = "Bo";
    st.my_coins_cp = c.offered;
    apply_trade_state(app, st);
    frame();
    frame();
    EXPECT_EQ(app.trade.coin_texts, c.texts);
    EXPECT_EQ(app.trade.own_coins, c.offered);
    EXPECT_TRUE(tags(sent()).empty()) << "no offer rewritten by a frame";
    if (c.offered == kMax) {
      click("quorvalen_trade_coin_plus/vepp");
      EXPECT_EQ(app.trade.own_coins, kMax);
      EXPECT_TRUE(tags(sent()).empty());
    }
  }
}

// The three exchange windows paint their items with the painter the
// inventory windows use: the same vertices the painter gives for that slot.
TEST_F(ExchangeWindowsTest, ExchangeWindowsPaintItemsWithTheSharedPainter) {
  struct Case {
    std::string_view probe;
    ImVec2 offset, size;  // the icon's rectangle within the probed widget; size 0: the widget's
    std::string_view key;
    u32 count;
  };
  const std::vector<Case> cases = {
      {"quorvalen_merchant_row/0", {8, 2}, {28, 28}, "micro_dart", 3},
      {"quorvalen_corpse_loot_slot/0", {0, 0}, {0, 0}, "flux_shuriken", 2},
      {"quorvalen_trade_my_slot/0", {0, 0}, {0, 0}, "micro_dart", 3},
      {"quorvalen_trade_peer_slot/1", {0, 0}, {0, 0}, "tattered_tunic", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    ClientApp& app = world_app();
    app.sheet->coins = 5000;
    if (c.probe.starts_with("quorvalen_merchant")) {
      app.sheet->general[0] = make("micro_dart", 3);
      open_trader(Trader::KraaVek);
      app.world_actions.merchant.tab = MERCHANT_TAB_SELL;
    } else if (c.probe.starts_with("quorvalen_corpse")) {
      CorpseLootSession& loot = app.world_actions.loot;
      loot.open = true;
      loot.corpse_id = 4;
      loot.title = "A CORPSE";
      loot.slots = {make("flux_shuriken", 2)};
    } else {
      go_online();
      server_msg::TradeState st;
      st.peer_alias = "Bo";
      TradeItemWire mine;
      mine.id_key = "micro_dart";
      mine.count = 3;
      mine.bag_slot = 0;
      st.my_items[0] = mine;
      TradeItemWire theirs;
      theirs.id_key = "tattered_tunic";
      theirs.count = 1;
      st.peer_items[1] = theirs;
      apply_trade_state(app, st);
    }
    frame();
    frame();
    // Every vertex the frame drew, to a hundredth of a point.
    std::set<std::pair<long, long>> drawn;
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) drawn.emplace(std::lround(v.pos.x * 100), std::lround(v.pos.y * 100));
    const std::optional<ProbedWidget> w = find(c.probe);
    ASSERT_TRUE(w.has_value());
    const ImVec2 min(w->min.x + c.offset.x, w->min.y + c.offset.y);
    const ImVec2 max = c.size.x > 0 ? ImVec2(min.x + c.size.x, min.y + c.size.y) : w->max;
    ImDrawList reference(ImGui::GetDrawListSharedData());
    reference._ResetForNewFrame();
    reference.PushClipRectFullScreen();
    reference.PushTextureID(ImGui::GetIO().Fonts->TexID);
    DrawListPainter painter(&reference, app.fonts);
    paint_item_icon(painter, {min.x, min.y, max.x, max.y}, make(c.key, c.count), app.palette);
    ASSERT_GT(reference.VtxBuffer.Size, 8);
    int missing = 0;
    for (const ImDrawVert& v : reference.VtxBuffer)
      missing += !drawn.contains({std::lround(v.pos.x * 100), std::lround(v.pos.y * 100)});
    EXPECT_EQ(missing, 0) << "of " << reference.VtxBuffer.Size;
  }
}

// The keyboard selection of the merchant and loot windows is marked by the
// brackets the character window uses: every vertex the shared painter gives
// for the row shrunk by 1 (merchant) or the slot grown by 4 (loot), in its
// colour, is in the frame.
TEST_F(ExchangeWindowsTest, SelectionBracketsComeFromTheSharedPainter) {
  struct Case {
    std::string_view probe;
    u8 pane;      // the focus cycle's window
    f32 grow;     // the bracketed rectangle around the probed widget
    u8 palette;
  };
  const std::vector<Case> cases = {
      {"quorvalen_merchant_row/0", 2, -1.0f, 0},
      {"quorvalen_merchant_row/0", 2, -1.0f, 2},
      {"quorvalen_corpse_loot_slot/0", 1, 4.0f, 0},
      {"quorvalen_corpse_loot_slot/0", 1, 4.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} palette {}", c.probe, c.palette));
    ClientApp& app = world_app();
    app.palette = c.palette;
    if (c.probe.starts_with("quorvalen_merchant")) {
      open_trader(Trader::KraaVek);
    } else {
      CorpseLootSession& loot = app.world_actions.loot;
      loot.open = true;
      loot.corpse_id = 4;
      loot.title = "A CORPSE";
      loot.slots = {make("flux_shuriken", 2)};
    }
    app.input_routing.modal_pane = c.pane;
    frame();
    frame();
    // Every vertex the frame drew with its colour, to a hundredth of a point.
    std::set<std::tuple<long, long, ImU32>> drawn;
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        drawn.emplace(std::lround(v.pos.x * 100), std::lround(v.pos.y * 100), v.col);
    const std::optional<ProbedWidget> w = find(c.probe);
    ASSERT_TRUE(w.has_value());
    ImDrawList reference(ImGui::GetDrawListSharedData());
    reference._ResetForNewFrame();
    reference.PushClipRectFullScreen();
    reference.PushTextureID(ImGui::GetIO().Fonts->TexID);
    DrawListPainter painter(&reference, app.fonts);
    paint_corner_brackets(painter, {w->min.x - c.grow, w->min.y - c.grow, w->max.x + c.grow, w->max.y + c.grow},
                          app.palette);
    ASSERT_GT(reference.VtxBuffer.Size, 8);
    int missing = 0;
    for (const ImDrawVert& v : reference.VtxBuffer)
      missing += !drawn.contains({std::lround(v.pos.x * 100), std::lround(v.pos.y * 100), v.col});
    EXPECT_EQ(missing, 0) << "of " << reference.VtxBuffer.Size;
  }
}

// With more rows than the list shows, the prices end left of the scrollbar.
TEST_F(ExchangeWindowsTest, MerchantPricesClearTheScrollbar) {
  ClientApp& app = world_app();
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) app.sheet->general[k] = make("snake_scales", 2);
  app.sheet->general[3] = make("reinforced_field_pack");
  app.sheet->bags[3] = {make("micro_dart"), make("flux_shuriken"), make("snake_egg"), make("tattered_tunic"),
                       make("caiman_tooth"), make("mirage_carp")};
  open_trader(Trader::KraaVek);
  app.world_actions.merchant.tab = MERCHANT_TAB_SELL;
  frame();
  frame();
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("quorvalen_merchant_sell_rows") != std::string_view::npos) list = w;
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->ScrollbarY) << "enough rows to scroll";
  const std::optional<ProbedWidget> row = find("quorvalen_merchant_row/0");
  ASSERT_TRUE(row.has_value());
  EXPECT_LE(row->max.x, list->InnerRect.Max.x);
}

TEST_F(ExchangeWindowsTest, PlayerTradeButtonsGoToTheRelay) {
  ClientApp& app = world_app();
  go_online();
  server_msg::TradeState st;
  st.peer_alias = "@@abcdefghijklmnopqrst";
  st.my_accepted = true;
  apply_trade_state(app, st);
  frame();
  click("quorvalen_trade_accept");  // locked: withdraws
  click("quorvalen_trade_cancel");
  EXPECT_EQ(tags(sent()), (std::vector<std::string>{"trade_set_accepted", "trade_cancel"}));
  EXPECT_FALSE(app.trade.open);
}

}  // namespace
}  // namespace talvo::test
