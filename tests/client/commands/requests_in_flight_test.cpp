// Requests whose answers change the packs, with the user's moves before the
// answer: what a sale or a bandage use names stays where it was named, and
// nothing moves while a listing of the packs is on its way; each answer then
// takes, or lists, exactly what the relay did. Tables per kind of request
// and move.
#include <functional>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/item_tally.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/events/event_handlers.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_looting.hpp"
#include "commands_fixture.hpp"
#include "wire/server_msg.hpp"

namespace talvo::test {
namespace {

using namespace items;

std::string trade_state_json(bool my_accepted) {
  return fmt::format(R"({{"type":"trade_state","peer_alias":"Bo","my_items":[null,null,null,null],)"
                     R"("peer_items":[null,null,null,null],"my_coins_cp":0,"peer_coins_cp":0,"my_accepted":{},)"
                     R"("peer_accepted":false}})",
                     my_accepted);
}

class RequestsInFlightTest : public CommandsTest {
 protected:
  void apply_frame(ClientState& s, std::string_view text) {
    auto msg = decode_server_ws_msg(text);
    ASSERT_TRUE(msg.has_value()) << text;
    apply_server_ws_msg(s, std::move(*msg));
  }
  // A trade opens and the user accepts it.
  void open_trade_and_accept(ClientState& s) {
    apply_frame(s, trade_state_json(false));
    apply_trade_window_result(s, accept_result());
  }
  static TradeWindowResult accept_result() {
    TradeWindowResult accept;
    accept.action.kind = TradeAction::Kind::SetAccepted;
    accept.action.accepted = true;
    return accept;
  }
  // The refusal shows where the user looks: the inventory's status line,
  // the merchant's, or the message log.
  bool refused_with(const ClientState& s, std::string_view text) const {
    return s.sheet->status == text || s.world_actions.merchant.status == text || last_line() == text;
  }
};

items::Tally minus_one(items::Tally t, const std::string& key) {
  if (--t[key] == 0) t.erase(key);
  return t;
}

// [SECTION] Locks

// With a sale or a bandage use unanswered, what it names does not move:
// not equipped, not picked up (nor its bag), nothing put into it, not sold
// or used twice; the relay's own placements pass it by. The answer then
// takes exactly the named item.
TEST_F(RequestsInFlightTest, WhatASaleOrBandageNamesStaysUntilTheAnswer) {
  enum class Req : u8 { SellTunic, SellEmptyBag, UseBandage };
  struct Case {
    std::string_view name;
    Req req;
    std::function<void(ClientState&)> move;
    bool refused = true;                     // else the move happens elsewhere
    std::optional<std::string> also_held{};  // what the move adds to the packs
  };
  const auto held_egg = [](ClientState& s) { s.sheet->cursor = item_from_key("snake_egg", 1); };
  const std::vector<Case> cases = {
      {"tunic sold: equip it", Req::SellTunic, [](ClientState& s) { equip_bag_sub_slot(s.sheet, 3, 0); }},
      {"tunic sold: pick it up", Req::SellTunic, [](ClientState& s) { click_bag_sub_slot(s.sheet, 3, 0); }},
      {"tunic sold: pick its bag up", Req::SellTunic, [](ClientState& s) { pick_up_general_slot(s.sheet, 3); }},
      {"tunic sold: swap a held egg into its place", Req::SellTunic,
       [&](ClientState& s) {
         held_egg(s);
         click_bag_sub_slot(s.sheet, 3, 0);
       }},
      {"tunic sold: move it to a general slot", Req::SellTunic,
       [](ClientState& s) { move_bag_item_to_general(s.sheet, 3, 0); }},
      {"tunic sold: destroy it", Req::SellTunic, [](ClientState& s) { destroy_bag_item(s.sheet, 3, 0); }},
      {"tunic sold: sell it again", Req::SellTunic,
       [](ClientState& s) { apply_merchant_action(s, MerchantAction::sell("tattered_tunic", 3, 0, 1)); }},
      {"empty bag sold: put a held egg into it", Req::SellEmptyBag,
       [&](ClientState& s) {
         held_egg(s);
         place_cursor_in_general_slot(s.sheet, 0);
       }},
      {"empty bag sold: store scales into it", Req::SellEmptyBag,
       [](ClientState& s) {
         s.sheet->open_bag = 0;
         store_in_open_bag(s.sheet, 1);
       }},
      {"empty bag sold: pick it up", Req::SellEmptyBag, [](ClientState& s) { pick_up_general_slot(s.sheet, 0); }},
      {"empty bag sold: the relay awards an egg", Req::SellEmptyBag,
       [](ClientState& s) {
         auto msg = decode_server_ws_msg(
             R"({"type":"loot_awarded","coin_delta_cp":0,"new_coin_cp":0,"items":["snake_egg"],"message":""})");
         apply_server_ws_msg(s, std::move(*msg));
       },
       false, "snake_egg"},
      {"bandage used: pick it up", Req::UseBandage, [](ClientState& s) { place_cursor_in_general_slot(s.sheet, 5); }},
      {"bandage used: swap a held egg onto it", Req::UseBandage,
       [&](ClientState& s) {
         held_egg(s);
         place_cursor_in_general_slot(s.sheet, 5);
       }},
      {"bandage used: destroy it", Req::UseBandage, [](ClientState& s) { destroy_general_item(s.sheet, 5); }},
      {"bandage used: use it again", Req::UseBandage,
       [](ClientState& s) {
         s.sheet->pending_bandage = InventoryPlace{5, std::nullopt};
         take_bandage_request(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    OperatorSheet& sheet = s.sheet;
    sheet.general = {};
    sheet.bags = {};
    sheet.worn.clear();
    sheet.class_id = ClassId::Guardian;
    sheet.coins = 10;
    sheet.general[0] = item_from_key("an_empty_carapace", 1);
    sheet.bags[0] = BagList(4);
    sheet.general[1] = item_from_key("snake_scales", 2);
    sheet.general[3] = item_from_key("an_empty_carapace", 1);
    sheet.bags[3] = {item_from_key("tattered_tunic", 1), item_from_key("snake_scales", 4), std::nullopt, std::nullopt};
    sheet.general[5] = item_from_key("synth_bandages", 3);
    sheet.merchant_open = true;
    std::string key;
    std::string answer;
    switch (c.req) {
      case Req::SellTunic:
        key = "tattered_tunic";
        apply_merchant_action(s, MerchantAction::sell(key, 3, 0, 1));
        answer = R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":57,"sold_slot":[3,0,1],"message":"Sold."})";
        break;
      case Req::SellEmptyBag:
        key = "an_empty_carapace";
        apply_merchant_action(s, MerchantAction::sell(key, 0, std::nullopt, 1));
        answer = R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":57,"sold_slot":[0,null,1],"message":"Sold."})";
        break;
      case Req::UseBandage:
        key = "synth_bandages";
        sheet.pending_bandage = InventoryPlace{5, std::nullopt};
        take_bandage_request(s);
        answer = R"({"type":"bandage_used","ok":true,"bag_slot":5,"sub_slot":null,"hp":20,"max_hp":40,"message":"Bound."})";
        break;
    }
    ASSERT_EQ(sent().size(), 1u) << "the request goes out";
    const ItemSlot cursor_before = sheet.cursor;
    items::Tally before = held(sheet);
    sheet.status.reset();
    c.move(s);
    if (sheet.cursor && !cursor_before) before = plus(before, items::Tally{{std::string(sheet.cursor->id_key), 1}});
    if (c.also_held) before[*c.also_held] += 1;
    EXPECT_EQ(held(sheet), before) << "nothing moved, nothing lost";
    if (c.refused) EXPECT_TRUE(refused_with(s, ITEM_AWAITS_RELAY_TEXT));
    EXPECT_TRUE(sent().empty()) << "nothing is asked twice";
    if (c.req != Req::UseBandage) EXPECT_EQ(sheet.bags[0], BagList(4)) << "nothing went into the bag sold";

    const std::size_t mark = s.chat_deck->lines.size();
    apply_frame(s, answer);
    EXPECT_EQ(held(sheet), minus_one(before, key)) << "the answer takes the named item";
    EXPECT_EQ(s.chat_deck->lines.size(), mark + 1) << "only the relay's line: " << last_line();
    if (c.req != Req::UseBandage) EXPECT_EQ(sheet.coins, 57);
    EXPECT_TRUE(sheet.requests.merchant.empty() && sheet.requests.bandages.empty());
    EXPECT_TRUE(sheet.sync_needed);
  }
}

// A refused sale uses up its record like an accepted one: the relay answers
// in order, so the next answer is the next sale's, from whatever slot.
TEST_F(RequestsInFlightTest, EveryMerchantAnswerUsesUpTheOldestRequest) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  sheet.general = {};
  sheet.bags = {};
  sheet.merchant_open = true;
  sheet.general[3] = item_from_key("snake_scales", 4);
  sheet.general[6] = item_from_key("an_empty_carapace", 1);
  sheet.bags[6] = {item_from_key("tattered_tunic", 1), std::nullopt, std::nullopt, std::nullopt};
  // Sell the tunic (refused), buy a dart (refused), then sell the scales.
  apply_merchant_action(s, MerchantAction::sell("tattered_tunic", 6, 0, 1));
  apply_merchant_action(s, MerchantAction::buy("micro_dart", false));
  apply_merchant_action(s, MerchantAction::sell("snake_scales", 3, std::nullopt, 4));
  ASSERT_EQ(sheet.requests.merchant.size(), 3u);
  apply_frame(s, R"({"type":"merchant_tx_result","ok":false,"new_coin_cp":10,"message":"Not today."})");
  apply_frame(s, R"({"type":"merchant_tx_result","ok":false,"new_coin_cp":10,"message":"Not today."})");
  EXPECT_FALSE(place_named(sheet, 6, 0)) << "the refused sale frees the tunic";
  apply_frame(s, R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":30,"sold_slot":[3,null,4],"message":"Sold."})");
  EXPECT_EQ(held(sheet), (items::Tally{{"an_empty_carapace", 1}, {"tattered_tunic", 1}}));
  EXPECT_EQ(sheet.coins, 30);
  EXPECT_TRUE(sheet.requests.merchant.empty());
}

// [SECTION] Listings

// While a request whose answer lists the packs (a corpse take, a scribe, a
// trade accept) is out, no move happens and no sync goes out; the answer's
// listing is then what is held, it goes back to the relay, and the packs
// move again.
TEST_F(RequestsInFlightTest, NothingMovesWhileAListingIsOnItsWay) {
  enum class Req : u8 { Take, Scribe, Trade };
  struct Move {
    std::string_view name;
    std::function<void(ClientState&)> run;
  };
  const std::vector<Move> moves = {
      {"pick up a stack", [](ClientState& s) { place_cursor_in_general_slot(s.sheet, 0); }},
      {"pick up a bag", [](ClientState& s) { pick_up_general_slot(s.sheet, 3); }},
      {"put a stack into a bag",
       [](ClientState& s) {
         s.sheet->open_bag = 3;
         store_in_open_bag(s.sheet, 0);
       }},
      {"equip", [](ClientState& s) { equip_general_slot(s.sheet, 1); }},
      {"take off", [](ClientState& s) { click_worn_slot(s.sheet, static_cast<std::size_t>(*s.sheet->worn[0].slot)); }},
      {"move out of a bag", [](ClientState& s) { move_bag_item_to_general(s.sheet, 3, 0); }},
      {"destroy", [](ClientState& s) { destroy_general_item(s.sheet, 0); }},
  };
  for (const Req req : {Req::Take, Req::Scribe, Req::Trade}) {
    for (const Move& move : moves) {
      const std::string_view req_name = req == Req::Take ? "take" : req == Req::Scribe ? "scribe" : "trade";
      SCOPED_TRACE(::testing::Message() << req_name << " / " << move.name);
      ClientState& s = online_state();
      OperatorSheet& sheet = s.sheet;
      sheet.general = {};
      sheet.bags = {};
      sheet.worn = {*item_from_key("tattered_gloves", 1)};
      sheet.class_id = ClassId::Guardian;
      sheet.coins = 10;
      sheet.general[0] = item_from_key("snake_scales", 4);
      sheet.general[1] = item_from_key("tattered_tunic", 1);
      sheet.general[2] = item_from_key("schematic_solar_lance", 1);
      sheet.general[3] = item_from_key("an_empty_carapace", 1);
      sheet.bags[3] = {item_from_key("snake_egg", 1), std::nullopt, std::nullopt, std::nullopt};
      // The relay's copy is the sheet as sent; its answer lists it changed.
      OperatorSheet relay_copy = sheet;
      std::string answer;
      switch (req) {
        case Req::Take: {
          apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart","compressed_ration"]})");
          apply_loot_action(s, LootAction::take(9, 1, true, false));
          (void)receive_looted_item(relay_copy, *item_from_key("compressed_ration", 1));
          const SheetInventoryJson listing = sheet_inventory_json(relay_copy);
          answer = fmt::format(R"({{"type":"corpse_updated","corpse_id":9,"items":["micro_dart",null],)"
                               R"("new_equipped_json":{},"new_bags_json":{},"looted_count":1,"message":"Looted."}})",
                               listing.equipped.dump(), listing.bags.dump());
          break;
        }
        case Req::Scribe: {
          sheet.pending_scribe = PendingScribe{"schematic_solar_lance", InventoryPlace{2, std::nullopt}};
          scribe_schematic(s, false);
          relay_copy.general[2].reset();
          answer = fmt::format(R"({{"type":"waveform_scribed","ok":true,"waveform_slug":"solar_lance",)"
                               R"("scribed_waveforms":["solar_lance"],"new_bags_json":{},"message":"Looted."}})",
                               sheet_inventory_json(relay_copy).bags.dump());
          break;
        }
        case Req::Trade: {
          apply_frame(s, R"({"type":"trade_state","peer_alias":"Bo","my_items":[null,null,null,null],)"
                         R"("peer_items":[{"id_key":"micro_dart","count":3},null,null,null],"my_coins_cp":0,)"
                         R"("peer_coins_cp":0,"my_accepted":false,"peer_accepted":true})");
          TradeWindowResult accept;
          accept.action.kind = TradeAction::Kind::SetAccepted;
          accept.action.accepted = true;
          apply_trade_window_result(s, accept);
          (void)give_item(relay_copy, *item_from_key("micro_dart", 3));
          answer = fmt::format(R"({{"type":"trade_completed","peer_alias":"Bo","new_coin_cp":10,"new_bags_json":{},)"
                               R"("message":"Looted."}})",
                               sheet_inventory_json(relay_copy).bags.dump());
          break;
        }
      }
      ASSERT_EQ(sent().size(), 1u) << "the request goes out";
      ASSERT_TRUE(awaits_listing(sheet));
      const OperatorSheet before = sheet;
      sheet.status.reset();
      move.run(s);
      EXPECT_EQ(held(sheet), held(before));
      EXPECT_EQ(sheet.general, before.general);
      EXPECT_EQ(sheet.cursor, before.cursor);
      // With a trade open the worn slots take no clicks at all.
      if (!(req == Req::Trade && move.name == "take off")) EXPECT_EQ(sheet.status, ITEMS_AWAIT_RELAY_TEXT);
      // A sync raised meanwhile (an award, say) waits for the listing.
      sheet.sync_needed = true;
      run_relay_state_sync(s);
      EXPECT_TRUE(of_kind<client_msg::SyncOasisState>(sent()).empty()) << "no sync laid over the answer";

      apply_frame(s, answer);
      OperatorSheet packs = sheet;
      packs.cursor.reset();
      EXPECT_EQ(held(packs), held(relay_copy)) << "the listing is what is held";
      EXPECT_FALSE(awaits_listing(sheet));
      EXPECT_TRUE(sheet.sync_needed) << "the listing goes back to the relay";
      run_relay_state_sync(s);
      const std::vector<client_msg::SyncOasisState> syncs = of_kind<client_msg::SyncOasisState>(sent());
      ASSERT_EQ(syncs.size(), 1u);
      EXPECT_EQ(syncs[0].bags_json, sheet_inventory_json(relay_copy).bags);
      // The packs move again.
      sheet.status.reset();
      place_cursor_in_general_slot(sheet, 0);
      EXPECT_NE(sheet.status, ITEMS_AWAIT_RELAY_TEXT);
      EXPECT_TRUE(sheet.cursor.has_value());
    }
  }
}

// A listing request waits for every other answer: one read from a sheet
// the relay has not yet heard of would be laid over that answer.
TEST_F(RequestsInFlightTest, AListingRequestWaitsForOtherAnswers) {
  ClientState& s = online_state();
  s.sheet->general[4] = item_from_key("snake_scales", 2);
  s.sheet->merchant_open = true;
  apply_merchant_action(s, MerchantAction::sell("snake_scales", 4, std::nullopt, 1));
  apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart"]})");
  (void)sent();
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(last_line(), ITEMS_AWAIT_RELAY_TEXT);
  apply_frame(s, R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":3,"sold_slot":[4,null,1],"message":"Sold."})");
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  EXPECT_EQ(of_kind<client_msg::LootCorpseItem>(sent()).size(), 1u);
}

// [SECTION] Every path through the record

// Bind Wound from the ability bar (a hotkey, a macro) is the inventory's
// bandage request: it enters the record, and the bandage stays put.
TEST_F(RequestsInFlightTest, BindWoundFromTheAbilityBarEntersTheRecord) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  sheet.general[1] = item_from_key("synth_bandages", 2);
  {
    SessionRequestSink sink(s);
    WorldActionContext ctx = world_action_context(s, sink);
    activate_ability(ctx, static_cast<u8>(AbilityId::BindWound));
  }
  take_bandage_request(s);  // the in-world screen's turn
  const std::vector<ClientWsMsg> msgs = sent();
  ASSERT_EQ(of_kind<client_msg::UseBandage>(msgs).size(), 1u);
  EXPECT_EQ(sheet.requests.bandages.size(), 1u);
  pick_up_general_slot(sheet, 1);
  EXPECT_EQ(sheet.status, ITEM_AWAITS_RELAY_TEXT);
  EXPECT_FALSE(sheet.cursor.has_value());
}

// A ground pick-up's answer puts the item on the cursor: a trade accept
// (whose sync would tell the relay of an empty cursor) waits for it.
TEST_F(RequestsInFlightTest, AGroundPickUpHoldsBackAListingRequest) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  GroundItem g;
  g.id_key = "reinforced_field_pack";
  g.ground_id = 41;
  g.x = s.world->avatar_x;
  g.z = s.world->avatar_z;
  lists_of(*s.world).ground_items.push_back(g);
  {
    SessionRequestSink sink(s);
    WorldActionContext ctx = world_action_context(s, sink);
    pick_up_ground_item(ctx, 41, false);
  }
  EXPECT_EQ(of_kind<client_msg::PickupGroundItem>(sent()).size(), 1u);
  ASSERT_EQ(sheet.requests.pickups.size(), 1u);
  open_trade_and_accept(s);
  EXPECT_TRUE(of_kind<client_msg::TradeSetAccepted>(sent()).empty());
  EXPECT_EQ(last_line(), ITEMS_AWAIT_RELAY_TEXT);
  // Another ground item's news answers nothing.
  apply_frame(s, R"({"type":"ground_item_picked_up","ground_id":40,"id_key":"micro_dart","count":1,"message":"x"})");
  EXPECT_EQ(sheet.requests.pickups.size(), 1u);
  sheet.cursor.reset();
  apply_frame(s, R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"reinforced_field_pack","count":1,)"
                 R"("contents":[["condenser_flask",17]],"message":"You pick it up."})");
  EXPECT_TRUE(sheet.requests.pickups.empty());
  apply_trade_window_result(s, accept_result());
  EXPECT_EQ(of_kind<client_msg::TradeSetAccepted>(sent()).size(), 1u);
}

// A sale, a purchase or a bandage use waits while a listing is due: the
// listing would fill the sold place, or bring back what was used.
TEST_F(RequestsInFlightTest, SalesPurchasesAndBandagesWaitForADueListing) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  sheet.general[4] = item_from_key("snake_scales", 2);
  sheet.general[5] = item_from_key("synth_bandages", 2);
  sheet.merchant_open = true;
  apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart"]})");
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  (void)sent();
  apply_merchant_action(s, MerchantAction::sell("snake_scales", 4, std::nullopt, 1));
  EXPECT_TRUE(refused_with(s, ITEMS_AWAIT_RELAY_TEXT));
  apply_merchant_action(s, MerchantAction::buy("micro_dart", false));
  sheet.pending_bandage = InventoryPlace{5, std::nullopt};
  take_bandage_request(s);
  EXPECT_EQ(last_line(), ITEMS_AWAIT_RELAY_TEXT);
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(sheet.requests.merchant.empty() && sheet.requests.bandages.empty());
}

// A catch landed while a listing is due waits for it and goes in after it;
// the listing never lays itself over the catch.
TEST_F(RequestsInFlightTest, ACatchWhileAListingIsDueLandsAfterIt) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart"]})");
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  {
    SessionRequestSink sink(s);
    WorldActionContext ctx = world_action_context(s, sink);
    apply_world_event(ctx, WorldEvent{world_event::LootItem{false, *item_from_key("mirage_carp", 1)}});
  }
  const JsonValue listing = array({entry("micro_dart")});
  JsonValue answer = corpse_updated_msg(nullptr, &listing);
  answer["message"] = "You take a Micro-Dart.";
  auto msg = decode_server_ws_msg(answer.dump());
  ASSERT_TRUE(msg.has_value());
  apply_server_ws_msg(s, std::move(*msg));
  land_waiting_catches(s);  // after the frame's relay events
  EXPECT_EQ(held(sheet), (items::Tally{{"micro_dart", 1}, {"mirage_carp", 1}}));
  const std::vector<std::string> log = lines();
  EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& l) { return l.starts_with("[FISH] // You caught"); }));
  EXPECT_TRUE(sheet.requests.catches.empty());
}

// [SECTION] Lifetime

// Unanswered for the time limit, a request counts as lost, and so does the
// connection that owes it: no answer of it can be laid over later moves,
// and the next welcome's listing stands.
TEST_F(RequestsInFlightTest, AnUnansweredRequestGivesTheConnectionUpAtTheTimeLimit) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  sheet.general[4] = item_from_key("snake_scales", 2);
  sheet.merchant_open = true;
  apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart"]})");
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  const u64 generation = s.relay_session->generation;
  clock_.advance(ITEM_REQUEST_WAIT_SECS - 0.5);
  drain_relay_events(s);
  EXPECT_TRUE(s.relay.link.connected);
  EXPECT_EQ(s.relay_session->generation, generation);
  clock_.advance(0.5);
  drain_relay_events(s);
  EXPECT_FALSE(s.relay.link.connected);
  ASSERT_TRUE(s.relay_session.has_value()) << "another connection follows";
  EXPECT_NE(s.relay_session->generation, generation) << "the old connection's answers are dropped";
  EXPECT_TRUE(log_has(s, fmt::format("TALVO_WS // RECONNECTING ({}) IN 0s", kItemAnswerOverdueReason)));
  EXPECT_TRUE(sheet.requests.listings.empty());
  EXPECT_TRUE(sheet.requests.listing_owed) << "the next welcome's listing is the packs";
  EXPECT_TRUE(awaits_listing(sheet));
}

// An accepted trade the relay holds open waits for the peer without a
// limit; taken back, nothing is awaited.
TEST_F(RequestsInFlightTest, AConfirmedAcceptWaitsForThePeer) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  open_trade_and_accept(s);
  apply_frame(s, trade_state_json(true));
  clock_.advance(ITEM_REQUEST_WAIT_SECS * 3);
  drain_relay_events(s);
  EXPECT_TRUE(s.relay.link.connected);
  EXPECT_TRUE(awaits_listing(sheet)) << "the peer still decides";
  apply_frame(s, trade_state_json(false));
  EXPECT_FALSE(awaits_listing(sheet)) << "taken back: nothing is awaited";
}

// A trade state the relay sent before it read the accept crosses it: the
// wait stays, and the state that confirms the accept holds it for the peer.
TEST_F(RequestsInFlightTest, AStateThatCrossesTheAcceptLeavesItsWait) {
  ClientState& s = online_state();
  OperatorSheet& sheet = s.sheet;
  open_trade_and_accept(s);
  ASSERT_TRUE(awaits_listing(sheet));
  apply_frame(s, trade_state_json(false));  // sent before the relay read the accept
  EXPECT_TRUE(awaits_listing(sheet));
  apply_frame(s, trade_state_json(true));
  ASSERT_EQ(sheet.requests.listings.size(), 1u);
  EXPECT_TRUE(sheet.requests.listings.front().acknowledged);
}

// Only the answer about its own corpse ends a take's wait.
TEST_F(RequestsInFlightTest, AnotherCorpsesFramesLeaveATakesWait) {
  for (const std::string_view frame : {R"({"type":"corpse_updated","corpse_id":77,"items":[],"message":"m"})",
                                       R"({"type":"corpse_closed","corpse_id":77})"}) {
    SCOPED_TRACE(frame);
    ClientState& s = online_state();
    apply_frame(s, R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"rat","items":["micro_dart"]})");
    apply_loot_action(s, LootAction::take(9, 0, true, false));
    apply_frame(s, std::string(frame));
    EXPECT_TRUE(awaits_listing(s.sheet));
    apply_frame(s, R"({"type":"corpse_closed","corpse_id":9})");
    EXPECT_FALSE(awaits_listing(s.sheet));
  }
}

}  // namespace
}  // namespace talvo::test
