// Requests whose answers change the packs or the cursor, at the edges of
// the record: a request the relay can answer only once, and a sync that
// would cross a listing on its way.
#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/commands/relay_state_sync.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/events/event_handlers.hpp"
#include "client/events/item_tally.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_looting.hpp"
#include "commands_fixture.hpp"
#include "wire/server_msg.hpp"

namespace talvo::test {
namespace {

using items::held;

class ItemRequestDoorsTest : public CommandsTest {
 protected:
  static void apply_frame(ClientState& s, std::string_view text) {
    auto msg = decode_server_ws_msg(text);
    ASSERT_TRUE(msg.has_value()) << text;
    apply_server_ws_msg(s, std::move(*msg));
  }
  static void lay_ground_item(ClientState& s, u64 ground_id, std::string key) {
    GroundItem g;
    g.id_key = std::move(key);
    g.ground_id = ground_id;
    g.x = s.world->avatar_x;
    g.z = s.world->avatar_z;
    lists_of(*s.world).ground_items.push_back(std::move(g));
  }
  static void pick_up(ClientState& s, u64 ground_id) {
    SessionRequestSink sink(s);
    WorldActionContext ctx = world_action_context(s, sink);
    pick_up_ground_item(ctx, ground_id, false);
  }
};

// One ground item is picked up once: a second click before the answer is
// not sent, so the relay is never asked for what it can give only once,
// and the connection is not given up for an answer that cannot come.
TEST_F(ItemRequestDoorsTest, AGroundItemIsAskedForOnceWhileItsPickUpIsOut) {
  ClientState& s = online_state();
  lay_ground_item(s, 41, "micro_dart");
  pick_up(s, 41);
  pick_up(s, 41);  // a double click, or E pressed twice, within the round trip
  EXPECT_EQ(last_line(), ITEMS_AWAIT_RELAY_TEXT);
  EXPECT_EQ(of_kind<client_msg::PickupGroundItem>(sent()).size(), 1u);
  EXPECT_EQ(s.sheet->requests.pickups.size(), 1u);
  apply_frame(s, R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"micro_dart","count":1,"message":"x"})");
  EXPECT_TRUE(s.sheet->requests.pickups.empty());
  const u64 generation = s.relay_session->generation;
  clock_.advance(ITEM_REQUEST_WAIT_SECS);
  drain_relay_events(s);
  EXPECT_TRUE(s.relay.link.connected);
  EXPECT_EQ(s.relay_session->generation, generation) << "the connection is kept";
}

// A pick-up whose item left the world before its answer may still be
// answered, or the item went to another player and no answer comes. It
// holds the sheet either way; past the limit the log says so once, and the
// connection is given up (its welcome settles the item) only when
// something waits on the hold: a move to tell, a catch, a refused drop.
TEST_F(ItemRequestDoorsTest, AGonePickUpPastTheLimitCostsTheConnectionOnlyWhenSomethingWaits) {
  struct Case {
    std::string_view name;
    std::function<void(ClientState&)> act;
    bool renewed = false;
  };
  const std::vector<Case> cases = {
      {"nothing waits", [](ClientState&) {}, false},
      {"a move", [](ClientState& s) { place_cursor_in_general_slot(s.sheet, 7); }, true},
      {"a catch",
       [](ClientState& s) {
         SessionRequestSink sink(s);
         WorldActionContext ctx = world_action_context(s, sink);
         apply_world_event(ctx, WorldEvent{world_event::LootItem{false, *item_from_key("spore_fed_reef_eel", 1)}});
       },
       true},
      {"a refused drop",
       [](ClientState& s) {
         SessionRequestSink sink(s);
         WorldActionContext ctx = world_action_context(s, sink);
         drop_cursor_item_to_ground(ctx);
       },
       true},
  };
  const std::string unanswered =
      "[SYS] // The relay did not answer your pick-up of Micro-Dart in 10s: it may have gone to someone else.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    lay_ground_item(s, 41, "micro_dart");
    pick_up(s, 41);
    apply_frame(s, R"({"type":"world_snapshot","operators":[],"ground_items":[]})");
    ASSERT_EQ(s.sheet->requests.pickups.size(), 1u);
    // Scales on the cursor, as the relay's copy holds them.
    s.sheet->cursor = item_from_key("snake_scales", 4);
    s.sheet->general[7].reset();
    s.sheet->sync_needed = false;
    c.act(s);
    (void)sent();
    EXPECT_TRUE(sheet_held(s.sheet));
    drain_relay_events(s);
    EXPECT_EQ(std::ranges::count(lines(), unanswered), 0) << "not before the limit";

    clock_.advance(ITEM_REQUEST_WAIT_SECS);
    drain_relay_events(s);
    run_relay_state_sync(s);
    EXPECT_EQ(std::ranges::count(lines(), unanswered), 1);
    EXPECT_EQ(s.relay.link.connected, !c.renewed);
    EXPECT_EQ(std::ranges::count(lines(), std::string(kItemAnswerOverdueLine)), c.renewed ? 1 : 0);
    EXPECT_TRUE(of_kind<client_msg::SyncOasisState>(sent()).empty()) << "no sheet without the pick-up's answer";
    if (!c.renewed) {
      clock_.advance(ITEM_REQUEST_WAIT_SECS);
      drain_relay_events(s);
      EXPECT_EQ(std::ranges::count(lines(), unanswered), 1) << "said once";
      EXPECT_TRUE(sheet_held(s.sheet)) << "held until answered or the connection ends";
    }
  }
}

// An offer of the cursor item tells the relay of the sheet first, but not
// while a listing is due: the relay has already carried out the request,
// and this older sheet would take its result back out of the relay's copy
// (the taken item, or what an accepted trade gave away), which is what the
// next welcome lists if that answer is lost.
TEST_F(ItemRequestDoorsTest, AnOfferOfTheCursorSendsNoSyncWhileAListingIsDue) {
  struct Case {
    std::string_view name;
    std::function<void(ClientState&)> ask;
    std::function<void(ClientState&)> offer;
  };
  const std::vector<Case> cases = {
      {"/trade after a take",
       [](ClientState& s) {
         apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart"]})");
         apply_loot_action(s, LootAction::take(9, 0, true, false));
       },
       [](ClientState& s) {
         s.world->avatar_x = 0.0f;
         s.world->avatar_z = 0.0f;
         add_remote_operator(s.world, "Bo", 4.0f, 0.0f);
         trade_command(s, NameRequest::named("Bo"), true);
       }},
      {"the trade window after an accept",
       [](ClientState& s) {
         apply_frame(s, R"({"type":"trade_state","peer_alias":"Bo","my_items":[null,null,null,null],)"
                        R"("peer_items":[null,null,null,null],"my_coins_cp":0,"peer_coins_cp":0,)"
                        R"("my_accepted":false,"peer_accepted":false})");
         TradeWindowResult accept;
         accept.action.kind = TradeAction::Kind::SetAccepted;
         accept.action.accepted = true;
         apply_trade_window_result(s, accept);
       },
       [](ClientState& s) {
         TradeWindowResult offer;
         offer.action.kind = TradeAction::Kind::SetItem;
         offer.action.trade_slot = 0;
         offer.action.bag_slot = TRADE_CURSOR_SLOT;
         apply_trade_window_result(s, offer);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    s.sheet->cursor = item_from_key("snake_scales", 2);
    c.ask(s);
    ASSERT_TRUE(awaits_listing(s.sheet));
    (void)sent();
    c.offer(s);
    const std::vector<ClientWsMsg> msgs = sent();
    EXPECT_FALSE(msgs.empty());
    EXPECT_TRUE(of_kind<client_msg::SyncOasisState>(msgs).empty());
  }
}


// While any answer is out the relay's copy holds that request's result and
// this sheet does not: the relay is told no sheet (a move's sync, the
// sync before an offer of the cursor), no cursor item is dropped, and a
// catch waits, saying so at the bite. The answer lets them go, the sheet
// with its result first.
TEST_F(ItemRequestDoorsTest, WhileAnyAnswerIsOutTheRelayIsToldNoSheet) {
  struct Case {
    std::string_view name;
    std::function<void(ClientState&)> ask;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"a purchase",
       [](ClientState& s) {
         s.sheet->merchant_open = true;
         apply_merchant_action(s, MerchantAction::buy("micro_dart", false));
       },
       R"({"type":"merchant_tx_result","ok":true,"message":"Bought.","new_coin_cp":87,)"
       R"("bought_id_key":"micro_dart","dynamic_stock":[]})"},
      {"a sale",
       [](ClientState& s) {
         s.sheet->merchant_open = true;
         apply_merchant_action(s, MerchantAction::sell("synth_bandages", 4, std::nullopt, 1));
       },
       R"({"type":"merchant_tx_result","ok":true,"message":"Sold.","new_coin_cp":110,)"
       R"("sold_slot":[4,null,1],"dynamic_stock":[]})"},
      {"a bandage use",
       [](ClientState& s) {
         s.sheet->pending_bandage = InventoryPlace{4, std::nullopt};
         take_bandage_request(s);
       },
       R"({"type":"bandage_used","ok":true,"bag_slot":4,"hp":20,"max_hp":40,"message":"You bind."})"},
      {"a ground pick-up",
       [](ClientState& s) {
         lay_ground_item(s, 41, "micro_dart");
         pick_up(s, 41);
       },
       R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"micro_dart","count":1,"message":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    OperatorSheet& sheet = s.sheet;
    sheet.coins = 100;
    sheet.general[4] = item_from_key("synth_bandages", 2);
    sheet.general[5] = item_from_key("snake_scales", 3);
    c.ask(s);
    ASSERT_TRUE(item_requests_out(sheet));
    (void)sent();

    // A move, a cursor offer and a drop of the cursor item.
    place_cursor_in_general_slot(sheet, 5);
    ASSERT_TRUE(sheet.cursor.has_value());
    run_relay_state_sync(s);
    EXPECT_FALSE(push_offer_sync(s));
    {
      SessionRequestSink sink(s);
      WorldActionContext ctx = world_action_context(s, sink);
      drop_cursor_item_to_ground(ctx);
      // A bite.
      apply_world_event(ctx, WorldEvent{world_event::LootItem{false, *item_from_key("blind_crystal_loach", 1)}});
    }
    EXPECT_EQ(last_line(), "[FISH] // Blind Crystal Loach is on your line: it goes into your packs once the relay answers.");
    ASSERT_TRUE(sheet.cursor.has_value()) << "the drop waits";
    EXPECT_EQ(sheet.requests.catches.size(), 1u);
    EXPECT_EQ(held(sheet).count("blind_crystal_loach"), 0u);
    const std::vector<ClientWsMsg> meanwhile = sent();
    EXPECT_TRUE(of_kind<client_msg::SyncOasisState>(meanwhile).empty()) << "nothing tells the relay of this sheet";
    EXPECT_TRUE(of_kind<client_msg::DropCursorItem>(meanwhile).empty());
    EXPECT_TRUE(sheet.sync_needed);

    // The answer: the catch lands, and the sheet goes out with both.
    apply_frame(s, c.answer);
    land_waiting_catches(s);  // after the frame's relay events
    ASSERT_FALSE(item_requests_out(sheet));
    EXPECT_EQ(held(sheet).at("blind_crystal_loach"), 1u);
    run_relay_state_sync(s);
    const std::vector<client_msg::SyncOasisState> syncs = of_kind<client_msg::SyncOasisState>(sent());
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_EQ(syncs[0].bags_json, sheet_inventory_json(sheet).bags);
    EXPECT_EQ(syncs[0].cursor_item, cursor_item_wire(sheet).item);
  }
}

// An answer that no request of this connection asked for (the relay sent
// it twice) changes no item: it is neither taken nor placed a second time.
TEST_F(ItemRequestDoorsTest, AnAnswerWithoutItsRequestChangesNoItem) {
  struct Case {
    std::string_view name;
    std::function<void(ClientState&)> ask;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"a sale",
       [](ClientState& s) {
         s.sheet->merchant_open = true;
         apply_merchant_action(s, MerchantAction::sell("synth_bandages", 4, std::nullopt, 1));
       },
       R"({"type":"merchant_tx_result","ok":true,"message":"Sold.","new_coin_cp":10,)"
       R"("sold_slot":[4,null,1],"dynamic_stock":[]})"},
      {"a bandage use",
       [](ClientState& s) {
         s.sheet->pending_bandage = InventoryPlace{4, std::nullopt};
         take_bandage_request(s);
       },
       R"({"type":"bandage_used","ok":true,"bag_slot":4,"hp":50,"max_hp":100,"message":"You bind."})"},
      {"a ground pick-up",
       [](ClientState& s) {
         lay_ground_item(s, 41, "micro_dart");
         pick_up(s, 41);
       },
       R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"micro_dart","count":1,"message":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    OperatorSheet& sheet = s.sheet;
    sheet.general[4] = item_from_key("synth_bandages", 2);
    sheet.hp = 10;
    c.ask(s);
    ASSERT_TRUE(item_requests_out(sheet));
    apply_frame(s, c.answer);
    ASSERT_FALSE(item_requests_out(sheet));
    const auto after_answer = held(sheet);
    const i64 coins = sheet.coins;
    apply_frame(s, c.answer);  // the same answer again
    EXPECT_EQ(held(sheet), after_answer);
    EXPECT_EQ(sheet.coins, coins);
  }
}

// A refusal is what waits on a hold only while that hold lasts: once the
// refused action's hold has ended (its answer came), a later pick-up whose
// item left the world, with nothing waiting on it, costs no connection
// past the limit.
TEST_F(ItemRequestDoorsTest, ARefusalOfAnEndedHoldCostsALaterGonePickUpNoConnection) {
  ClientState& s = online_state();
  lay_ground_item(s, 41, "micro_dart");
  pick_up(s, 41);
  apply_frame(s, R"({"type":"world_snapshot","operators":[],"ground_items":[]})");
  ASSERT_EQ(s.sheet->requests.pickups.size(), 1u);
  s.sheet->cursor = item_from_key("snake_scales", 4);
  s.sheet->general[7].reset();
  s.sheet->sync_needed = false;
  {
    SessionRequestSink sink(s);
    WorldActionContext ctx = world_action_context(s, sink);
    drop_cursor_item_to_ground(ctx);  // refused by the hold
  }
  EXPECT_EQ(last_line(), ITEMS_AWAIT_RELAY_TEXT);
  // The answer comes within the limit: the hold, and what it refused, end.
  apply_frame(s, R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"micro_dart","count":1,"message":"x"})");
  ASSERT_TRUE(s.sheet->requests.pickups.empty());
  ASSERT_FALSE(sheet_held(s.sheet));
  // The relay's copy is this sheet again, the cursor emptied.
  s.sheet->cursor.reset();
  s.sheet->sync_needed = false;
  (void)sent();

  clock_.advance(1.0);
  lay_ground_item(s, 42, "micro_dart");
  pick_up(s, 42);
  ASSERT_EQ(of_kind<client_msg::PickupGroundItem>(sent()).size(), 1u);
  apply_frame(s, R"({"type":"world_snapshot","operators":[],"ground_items":[]})");
  ASSERT_EQ(s.sheet->requests.pickups.size(), 1u);
  const u64 generation = s.relay_session->generation;
  clock_.advance(ITEM_REQUEST_WAIT_SECS);
  drain_relay_events(s);
  EXPECT_TRUE(s.relay.link.connected) << "nothing waits on this hold";
  EXPECT_EQ(s.relay_session->generation, generation);
  EXPECT_EQ(std::ranges::count(lines(), std::string(kItemAnswerOverdueLine)), 0);
}

// A trade that offers the cursor item tells the relay of the sheet first,
// since the relay offers what its copy holds on the cursor. While a gone
// pick-up holds the sheet no sheet goes: the relay's cursor may be the
// picked-up item, so the offer waits rather than hand over what the peer
// never saw here.
TEST_F(ItemRequestDoorsTest, ATradeOfferingTheCursorWaitsWhileAGonePickUpHoldsTheSheet) {
  ClientState& s = online_state();
  s.world->avatar_x = 0.0f;
  s.world->avatar_z = 0.0f;
  lay_ground_item(s, 41, "micro_dart");
  pick_up(s, 41);
  apply_frame(s, R"({"type":"world_snapshot","operators":[],"ground_items":[]})");
  ASSERT_EQ(s.sheet->requests.pickups.size(), 1u);
  ASSERT_TRUE(sheet_held(s.sheet));
  // Scales taken onto the cursor here; the relay has not been told.
  s.sheet->cursor = item_from_key("snake_scales", 4);
  s.sheet->sync_needed = true;
  add_remote_operator(s.world, "Bob", 4.0f, 0.0f);
  (void)sent();
  trade_command(s, NameRequest::named("bob"), true);
  const std::vector<ClientWsMsg> msgs = sent();
  EXPECT_TRUE(of_kind<client_msg::SyncOasisState>(msgs).empty()) << "no sheet without the pick-up's answer";
  const auto init = of_kind<client_msg::TradeInitiate>(msgs);
  EXPECT_TRUE(std::ranges::none_of(init, [](const client_msg::TradeInitiate& m) { return m.offer_cursor_item; }))
      << "an offer of a cursor the relay's copy does not hold";
}

}  // namespace
}  // namespace talvo::test
