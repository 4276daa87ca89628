// The exchange windows' requests on the client state: what goes to the
// relay (kinds, order, exact JSON), the offline merchant, bandages, the
// corpse loot window's takes and closes with the set-aside of a closed
// corpse, the trade's coins and offers, the artisan's hand-in, and a
// seeded run of random offline sales, purchases and artisan trades that
// neither makes nor loses an item or a coin.
#include <map>
#include <random>

#include "client/world/vector_world.hpp"
#include "commands_fixture.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/events/event_handlers.hpp"
#include "client/sheet/sheet_fixtures.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/world_looting.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"
#include "wire/client_msg.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo::test {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

// Turns the messages into their wire text, in order, so that one comparison covers kinds, order,
// field names and nulls at once.
std::vector<std::string> json_of(const std::vector<ClientWsMsg>& msgs) {
  std::vector<std::string> out;
  for (const ClientWsMsg& m : msgs) out.push_back(encode_client_ws_msg(m));
  return out;
}

// Adds a corpse set up in two places that must agree: the world's list of corpses and the loot
// window's session. Loot actions can then be applied directly, without going through the opening
// of a corpse.
class ExchangeTest : public CommandsTest {
 protected:
  // A sandbox creature corpse by the avatar.
  WorldCorpse& creature_corpse(ClientState& s, std::vector<std::optional<std::string>> keys, i64 coins = 0) {
    WorldCorpse c;
    c.corpse_id = 700;
    c.name = "desert_snake";
    c.items = std::move(keys);
    c.coins = coins;
    c.sandbox_made = true;
    c.has_loot = true;
    c.x = s.world->avatar_x;
    c.z = s.world->avatar_z;
    s.world->corpses.push_back(std::move(c));
    // The session is tied to the corpse by the number 700 alone, so both must carry the same one.
    // The slots are built from the stored corpse because `c` has been moved from by now.
    CorpseLootSession& loot = s.world_actions.loot;
    loot.open = true;
    loot.local_sandbox = true;
    loot.corpse_id = 700;
    loot.slots = build_loot_slots(s.world->corpses.back().items, s.world->corpses.back().slot_contents);
    return s.world->corpses.back();
  }
};

// [SECTION] Merchant

TEST_F(ExchangeTest, OnlineSaleSendsExactJsonAndChangesNothing) {
  // Online, a sale or a purchase is a request and nothing more. The sheet has to stay as it was
  // until the relay answers, or the two sides would disagree if the relay refused.
  ClientState& s = online_state();
  s.sheet->merchant_open = true;
  put_bag(s.sheet, 2, "reinforced_field_pack", {std::nullopt, std::nullopt, std::nullopt, item("snake_scales", 4)});
  // Copied before the pending sale is set, so the comparison below also needs the sheet back in
  // its earlier state after the sale has been taken.
  const OperatorSheet before = s.sheet;
  // Place {2, 3} is general slot 2 and slot 3 of the bag there, which holds the four scales. The
  // two numbers come out as `bag_slot` 2 and `sub_slot` 3 in the first message.
  s.sheet->pending_sale = PendingSale{{2, 3}, "snake_scales", 1};
  take_pending_sale(s);
  // General slot 2 holds the pack, not scales, yet the request goes out as given: online, the sale
  // is not matched against the local sheet first.
  apply_merchant_action(s, MerchantAction::sell("snake_scales", 2, std::nullopt, 5));
  apply_merchant_action(s, MerchantAction::buy("micro_dart", true));
  // Taking the sent messages empties the queue, so a later `sent()` in the same test sees just
  // what was pushed since.
  EXPECT_EQ(json_of(sent()),
            (std::vector<std::string>{
                R"({"type":"merchant_sell","id_key":"snake_scales","bag_slot":2,"sub_slot":3,"count":1})",
                R"({"type":"merchant_sell","id_key":"snake_scales","bag_slot":2,"sub_slot":null,"count":5})",
                R"({"type":"merchant_buy","id_key":"micro_dart","is_dynamic":true})"}));
  EXPECT_EQ(without_requests(s.sheet), before);
  // Each waits for its answer, oldest first.
  const std::deque<MerchantRequest>& asked = s.sheet->requests.merchant;
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].sold, (RequestedPlace{2, 3}));
  EXPECT_EQ(asked[1].sold, (RequestedPlace{2, std::nullopt}));
  EXPECT_EQ(asked[1].count, 5u);
  // A purchase gives up no place, so its entry has no `sold`; this is what tells it from a sale in
  // the record.
  EXPECT_FALSE(asked[2].sold.has_value());
  EXPECT_EQ(asked[2].id_key, "micro_dart");
}

// The same pending sale is tried twice, first with the merchant window closed and then open. A
// dropped sale must also be cleared, or it would go through by itself when the window opens later.
TEST_F(ExchangeTest, SalesWaitForAnOpenWindow) {
  ClientState& s = offline_state();
  s.sheet->general[1] = item("snake_scales", 3);
  s.sheet->pending_sale = PendingSale{{1, std::nullopt}, "snake_scales", 1};
  take_pending_sale(s);  // the window is closed: dropped
  EXPECT_FALSE(s.sheet->pending_sale.has_value());
  EXPECT_EQ(s.sheet->general[1]->count, 3u);

  s.sheet->merchant_open = true;
  // Starting from zero makes the balance equal to the proceeds: one of three scales goes for 7,
  // leaving a stack of 2 and 7 coins.
  s.sheet->coins = 0;
  s.sheet->pending_sale = PendingSale{{1, std::nullopt}, "snake_scales", 1};
  take_pending_sale(s);
  EXPECT_EQ(s.sheet->general[1]->count, 2u);
  EXPECT_EQ(s.sheet->coins, 7);
  EXPECT_EQ(last_line(), "Kraa'Vek gives you 7 VECP for Snake Scales.");
  // The 7 coins just earned do not cover the price. With ten VECP to a VESP, 8 VESP 2 VECP is 82,
  // so the purchase ends in a line naming the price.
  apply_merchant_action(s, MerchantAction::buy("synth_bandages", false));
  EXPECT_EQ(last_line(), "Kraa'Vek says, 'You need 8 VESP 2 VECP for Synth-Bandages.'");
}

// [SECTION] Bandages

TEST_F(ExchangeTest, BandagesOfflineAndOnline) {
  struct Case {
    const char* name;
    i32 hp, max_hp;
    bool attacking;
    i32 hp_after;
    u32 left;
    const char* line;
  };
  // Healing stops at half the maximum, in whole numbers: 40 of 100 gains 10 and stops at 50, while
  // a maximum of 3 has its half at 1, so 0 gains 1. A refusal leaves the stack at 3. The attacking
  // row has 10 of 100, well under the half, so that the attack alone can be the cause of its
  // refusal.
  const Case cases[] = {
      {"heals to half", 40, 100, false, 50, 2, "You bind your wounds with Synth-Bandages (+10 HP)."},
      {"at half", 50, 100, false, 50, 3, "Synth-Bandages can only bind wounds up to 50% Max HP."},
      {"tiny maximum", 0, 3, false, 1, 2, "You bind your wounds with Synth-Bandages (+1 HP)."},
      {"attacking", 10, 100, true, 10, 3, "You cannot bind wounds with Synth-Bandages while attacking!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = offline_state();
    s.sheet->general[0] = item("synth_bandages", 3);
    s.sheet->hp = c.hp;
    s.sheet->max_hp = c.max_hp;
    s.world->auto_attack = c.attacking;
    s.sheet->pending_bandage = InventoryPlace{0, std::nullopt};
    take_bandage_request(s);
    EXPECT_EQ(s.sheet->hp, c.hp_after);
    EXPECT_EQ(s.sheet->general[0]->count, c.left);
    EXPECT_EQ(last_line(), c.line);
    // The request is used up whether it healed or was refused; left in place, it would be tried
    // again at the next call.
    EXPECT_FALSE(s.sheet->pending_bandage.has_value());
  }
  ClientState& s = online_state();
  // Attacking refuses a bandage offline, but online the request is sent all the same: the decision
  // is the relay's.
  s.world->auto_attack = true;
  s.sheet->pending_bandage = InventoryPlace{0, std::nullopt};
  take_bandage_request(s);
  EXPECT_EQ(json_of(sent()), (std::vector<std::string>{R"({"type":"use_bandage","bag_slot":0,"sub_slot":null})"}));
}

// [SECTION] Corpse loot

TEST_F(ExchangeTest, RelayCorpseTakesAndCloseSendExactJson) {
  // Follows one relay corpse through opening, two takes and a close, then through openings that
  // arrive after the close.
  ClientState& s = online_state();
  CorpseLootSession& loot = s.world_actions.loot;
  server_msg::CorpseOpened opened;
  opened.corpse_id = 9;
  opened.corpse_name = "kes_corpse";
  opened.items = {"snake_scales", std::nullopt, "micro_dart"};
  apply_corpse_opened(s, opened);
  ASSERT_TRUE(loot.open);
  apply_loot_action(s, LootAction::take(9, 2, true, false));
  // A second take waits for the first one's answer: its listing would be
  // read from a copy without the first.
  apply_loot_action(s, LootAction::take(9, 0, false, false));
  EXPECT_EQ(last_line(), ITEMS_AWAIT_RELAY_TEXT);
  // The answer lists the same three slots as the opening. Its arrival is what lets the next take
  // out, and the dart still in slot 2 shows that sending a take removes nothing from the window.
  server_msg::CorpseUpdated answer;
  answer.corpse_id = 9;
  answer.items = {"snake_scales", std::nullopt, "micro_dart"};
  apply_corpse_updated(s, answer);
  apply_loot_action(s, LootAction::take(9, 0, false, false));
  EXPECT_EQ(loot.slots[2]->id_key, "micro_dart");  // the relay's answer changes it
  apply_loot_action(s, LootAction::close(9, false));
  // Three messages for four actions: the take made while an answer was awaited was turned down
  // with a chat line and never queued for later.
  EXPECT_EQ(json_of(sent()), (std::vector<std::string>{
                                 R"({"type":"loot_corpse_item","corpse_id":9,"slot_idx":2,"auto_slot":true})",
                                 R"({"type":"loot_corpse_item","corpse_id":9,"slot_idx":0,"auto_slot":false})",
                                 R"({"type":"close_corpse","corpse_id":9})"}));
  EXPECT_FALSE(loot.open);
  EXPECT_EQ(loot.slots.size(), 8u);

  // The set-aside: one late opening of the closed corpse is ignored, the
  // next one opens it; opening it again by hand accepts the first.
  apply_corpse_opened(s, opened);
  EXPECT_FALSE(loot.open);
  apply_corpse_opened(s, opened);
  EXPECT_TRUE(loot.open);
  apply_loot_action(s, LootAction::close(9, false));
  SessionRequestSink sink(s);
  WorldActionContext ctx = world_action_context(s, sink);
  // This is the opening by hand. Without it the next `apply_corpse_opened` would be the ignored
  // one, as it was after the first close.
  loot_corpse(ctx, 9, false);
  apply_corpse_opened(s, opened);
  EXPECT_TRUE(loot.open);
}

// With a local corpse the client itself moves the items, so the results show at once in the
// cursor, the slots and the chat.
TEST_F(ExchangeTest, LocalCorpseTakesAndCloses) {
  ClientState& s = offline_state();
  creature_corpse(s, {"snake_scales", "snake_egg"});
  // A take without auto-slot goes to the cursor, so an occupied cursor must refuse it and leave
  // the item on the corpse. The same take succeeds once the cursor is free.
  s.sheet->cursor = item("micro_dart");
  apply_loot_action(s, LootAction::take(700, 0, false, true));
  EXPECT_EQ(last_line(), "Your cursor is already holding an item.");
  s.sheet->cursor.reset();
  apply_loot_action(s, LootAction::take(700, 0, false, true));
  EXPECT_EQ(last_line(), "You pick up Snake Scales from the corpse.");
  EXPECT_EQ(s.sheet->cursor->id_key, "snake_scales");
  // The egg in slot 1 is still there, so the window stays open. Taking it empties the corpse,
  // which closes the window and starts the timer for empty corpses.
  EXPECT_TRUE(s.world_actions.loot.open);
  EXPECT_FALSE(s.world_actions.loot.slots[0].has_value());
  apply_loot_action(s, LootAction::take(700, 0, true, true));  // now empty: nothing
  apply_loot_action(s, LootAction::take(700, 1, true, true));
  EXPECT_EQ(last_line(), "You have looted a Snake_Egg.");
  EXPECT_FALSE(s.world_actions.loot.open);
  EXPECT_EQ(s.world->corpses.back().empty_timer, std::optional<f32>(CREATURE_CORPSE_EMPTY_SECS));
  EXPECT_TRUE(sent().empty());
  // A local close sends nothing and sets the corpse aside.
  creature_corpse(s, {"snake_scales"});
  apply_loot_action(s, LootAction::close(700, true));
  EXPECT_FALSE(s.world_actions.loot.open);
  EXPECT_EQ(s.world_actions.loot.last_corpse_id, std::optional<u64>(700));
}

// [SECTION] Trade

TEST_F(ExchangeTest, CursorOfferSyncsTheSheetFirst) {
  // An item on the cursor is offered with the sheet's sync sent ahead of it, so that the relay has
  // the current sheet when the offer arrives. Reversing the two would have the offer judged
  // against an older sheet.
  ClientState& s = online_state();
  s.trade.open = true;
  s.trade.peer_alias = "kes";
  s.sheet->cursor = item("snake_egg");
  s.sheet->general[4] = item("micro_dart");
  TradeWindowResult r;
  r.action = {TradeAction::Kind::SetItem, 1, 99, std::nullopt, {}, false};
  apply_trade_window_result(s, r);
  EXPECT_EQ(tags(sent()), (std::vector<std::string>{"sync_oasis_state", "trade_set_item"}));
  // A sync that was queued clears the mark. The next offer, from general slot 4, therefore goes
  // out alone.
  EXPECT_FALSE(s.sheet->sync_needed);
  // This request names a place but no trade slot; the first free one is chosen. The earlier offer
  // for slot 1 is not recorded locally either, so slot 0 is free and gets used.
  s.sheet->pending_trade_offer = InventoryPlace{4, std::nullopt};
  take_trade_offer_request(s);
  EXPECT_EQ(json_of(sent()),
            (std::vector<std::string>{R"({"type":"trade_set_item","trade_slot":0,"bag_slot":4,"sub_slot":null})"}));
  // The own offer shows only once the relay says so.
  EXPECT_FALSE(s.trade.own_offers[0].item.has_value());
}

TEST_F(ExchangeTest, RefusedSyncKeepsTheSheetMarked) {
  ClientState& s = online_state();
  s.trade.open = true;
  s.sheet->cursor = item("snake_egg");
  s.sheet->sync_needed = true;
  // With the queue closed nothing can be pushed. The mark has to survive that, since clearing it
  // would lose the knowledge that the relay has not received the sheet, and the item must stay on
  // the cursor.
  s.relay_session->queue.close();
  TradeWindowResult r;
  r.action = {TradeAction::Kind::SetItem, 0, 99, std::nullopt, {}, false};
  apply_trade_window_result(s, r);
  EXPECT_TRUE(s.sheet->sync_needed);
  EXPECT_TRUE(s.sheet->cursor.has_value());
}

TEST_F(ExchangeTest, FullOfferSlots) {
  ClientState& s = online_state();
  s.trade.open = true;
  // Offers in slots 0 to 2 leave slot 3 as the first free one, so the message reads {3, 5, 2}:
  // trade slot, bag slot, sub slot.
  for (std::size_t i = 0; i < 3; ++i) s.trade.own_offers[i] = {item("snake_egg"), i, std::nullopt};
  s.sheet->pending_trade_offer = InventoryPlace{5, 2};
  take_trade_offer_request(s);
  EXPECT_EQ(of_kind<client_msg::TradeSetItem>(sent()), (std::vector<client_msg::TradeSetItem>{{3, 5, 2}}));
  // The fourth offer is entered by hand, as sending the request does not fill the slot. Now none
  // is free, and the request ends in a chat line instead of a message.
  s.trade.own_offers[3] = {item("snake_egg"), 3, std::nullopt};
  s.sheet->pending_trade_offer = InventoryPlace{5, 2};
  take_trade_offer_request(s);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(last_line(), TRADE_SLOTS_FULL_TEXT);

  ClientState& o = offline_state();
  start_artisan_trade(o, false);
  for (std::size_t i = 0; i < 4; ++i) o.trade.own_offers[i] = {item("snake_egg"), i, std::nullopt};
  // Counted after the trade has started, so that lines from the start itself do not matter. A full
  // offer to the artisan is passed over silently, unlike one to another operator.
  const std::size_t lines_before = o.chat_deck->lines.size();
  o.sheet->pending_trade_offer = InventoryPlace{5, std::nullopt};
  take_trade_offer_request(o);
  EXPECT_EQ(o.chat_deck->lines.size(), lines_before);
}

TEST_F(ExchangeTest, CoinResultsBecomeOneSetCoins) {
  ClientState& s = online_state();
  s.trade.open = true;
  // The texts ask for more than is held, as 5 VESP alone is 50 against 12 coins. The amount is cut
  // to 12 and written back to the fields as 1 VESP 2 VECP, the same split that is sent.
  s.sheet->coins = 12;
  s.trade.coin_texts = {"0", "1", "5", "0"};
  TradeWindowResult r;
  r.coins_edited = true;
  r.action.kind = TradeAction::Kind::SetAccepted;  // replaced by the coins
  apply_trade_window_result(s, r);
  EXPECT_EQ(s.trade.coin_texts, (std::array<std::string, 4>{"0", "0", "1", "2"}));
  EXPECT_EQ(json_of(sent()),
            (std::vector<std::string>{R"({"type":"trade_set_coins","vepp":0,"vegp":0,"vesp":1,"vecp":2})"}));
  s.sheet->coins = 100;
  // A step works from the coins already offered: 9 plus 1 is 10, which carries over into 1 VESP 0
  // VECP.
  s.trade.own_coins = 9;
  // The result is cleared between uses, since a leftover `coins_edited` would bring the typed
  // coins back into the next call.
  r = {};
  r.coin_step = 1;
  apply_trade_window_result(s, r);
  EXPECT_EQ(of_kind<client_msg::TradeSetCoins>(sent()), (std::vector<client_msg::TradeSetCoins>{{0, 0, 1, 0}}));
  EXPECT_EQ(s.trade.coin_texts, (std::array<std::string, 4>{"0", "0", "1", "0"}));
  // Locked: the main button withdraws.
  s.trade.my_accepted = true;
  r = {};
  // The flag carries the wanted state, not a toggle: being accepted now, the button asks for
  // false.
  r.action = {TradeAction::Kind::SetAccepted, 0, 0, std::nullopt, {}, !s.trade.my_accepted};
  apply_trade_window_result(s, r);
  EXPECT_EQ(of_kind<client_msg::TradeSetAccepted>(sent()), (std::vector<client_msg::TradeSetAccepted>{{false}}));
  r = {};
  r.action.kind = TradeAction::Kind::Cancel;
  apply_trade_window_result(s, r);
  EXPECT_EQ(tags(sent()), (std::vector<std::string>{"trade_cancel"}));
  // Cancelling closes the window at once, without waiting for the relay. The sheet has its own
  // open flag, which must fall together with the trade's.
  EXPECT_FALSE(s.trade.open);
  EXPECT_FALSE(s.sheet->trade_open);
}

// The artisan refuses anything but the carapace. The offer is a copy, so the two scales never
// leave slot 2 and closing the trade has nothing to put back.
TEST_F(ExchangeTest, ArtisanGiveWithoutTheCarapace) {
  ClientState& s = offline_state();
  s.sheet->general[2] = item("snake_scales", 2);
  const OperatorSheet before = s.sheet;
  start_artisan_trade(s, false);
  s.sheet->pending_trade_offer = InventoryPlace{2, std::nullopt};
  take_trade_offer_request(s);
  ASSERT_TRUE(s.trade.own_offers[0].item.has_value());
  EXPECT_EQ(s.sheet->trade_picks, (std::vector<TradePick>{{2, false, 0}}));
  TradeWindowResult r;
  r.action = {TradeAction::Kind::SetAccepted, 0, 0, std::nullopt, {}, true};
  apply_trade_window_result(s, r);
  EXPECT_FALSE(s.trade.open);
  EXPECT_FALSE(s.sheet->trade_open);
  const auto& log = s.chat_deck->lines;
  ASSERT_GE(log.size(), 2u);
  // The refusal is spoken by the artisan and comes second to last; the notice that the items are
  // returned follows it.
  EXPECT_EQ(log[log.size() - 2].kind, ChatLineKind::of(ChatLineTag::Say));
  EXPECT_EQ(log[log.size() - 2].sender, std::optional<std::string>("Sura'Vel"));
  // The name is built from the operator's identity, trimmed and without its leading @, so the test
  // does not depend on what the identity is.
  EXPECT_EQ(log[log.size() - 2].text,
            "I have no need for that, " + std::string(strip_leading_at(trim_white_space(local_operator_identity(s)))) +
                ". Bring me an uncracked Pristine Prismatic Carapace (`*PCAR`) from the [crystal grotto] if you wish "
                "me to [craft cuirass].");
  EXPECT_EQ(log.back().text, ARTISAN_RETURNS_TEXT);
  s.sheet->trade_picks.clear();
  EXPECT_EQ(s.sheet->general, before.general);
  EXPECT_TRUE(sent().empty());
}

TEST_F(ExchangeTest, ArtisanGiveWithTheCarapace) {
  ClientState& s = offline_state();
  s.sheet->general[1] = item("pristine_prismatic_carapace");
  start_artisan_trade(s, false);
  TradeWindowResult r;
  // The carapace goes from general slot 1 into trade slot 2, which shows that the hand-in does not
  // depend on the first offer slot.
  r.action = {TradeAction::Kind::SetItem, 2, 1, std::nullopt, {}, false};
  apply_trade_window_result(s, r);
  ASSERT_TRUE(offer_holds_carapace(s.trade));
  r.action = {TradeAction::Kind::SetAccepted, 0, 0, std::nullopt, {}, true};
  apply_trade_window_result(s, r);
  EXPECT_FALSE(s.trade.open);
  // From level 1 the quest experience raises the level: its line comes last.
  const auto& log = s.chat_deck->lines;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3].sender, std::optional<std::string>("Sura'Vel"));
  EXPECT_TRUE(log[log.size() - 3].text.starts_with("Exquisite -- every facet still hums with geothermal resonance! "))
      << log[log.size() - 3].text;
  EXPECT_TRUE(log[log.size() - 2].text.starts_with("You receive Prismatic Carapace Cuirass! You gain quest experience!!"));
  // Level and maximum are read after the trade, so the line must report the values already raised,
  // whatever the experience came to.
  EXPECT_EQ(log.back().text, fmt::format("[COMBAT] // DING! You have reached Level {}! (MAX HP: {})", s.sheet->level,
                                         s.sheet->max_hp));
  EXPECT_GT(s.sheet->level, 1);
  // The reward ends up in the slot the carapace was in: the offered item is really used up here,
  // unlike in the refused trade.
  EXPECT_EQ(s.sheet->general[1]->id_key, "prismatic_carapace_cuirass");
}

// The relay's cursor item carries a key and a count but no contents. Where both match the pack on
// the cursor, the local contents must be kept, or a completed trade would empty the bag. A
// different item replaces the cursor outright.
TEST_F(ExchangeTest, TradeCompletedKeepsTheCursorBagsContents) {
  ClientState& s = online_state();
  s.trade.open = true;
  ItemSlot pack = item_with_contents("reinforced_field_pack", 1, {ItemStack{"snake_egg", 1}, ItemStack{"micro_dart", 3}});
  ASSERT_TRUE(pack.has_value());
  s.sheet->cursor = pack;
  server_msg::TradeCompleted done;
  done.new_coin_cp = 50;
  done.new_bags_json = JsonValue::array();
  done.new_cursor_item = ItemStack{"reinforced_field_pack", 1};
  apply_trade_completed(s, done);
  EXPECT_EQ(s.sheet->cursor, pack);
  done.new_cursor_item = ItemStack{"snake_scales", 2};
  apply_trade_completed(s, done);
  EXPECT_EQ(s.sheet->cursor->id_key, "snake_scales");
  EXPECT_EQ(s.sheet->cursor->count, 2u);
  EXPECT_FALSE(s.trade.open);
}

// [SECTION] Conservation

using Tally = std::map<std::string, i64>;

// Counts items by key over the general slots, bags, cursor and worn items. A place left out would
// make a mere move look like a loss. Zero counts are dropped so that a key with none left equals a
// key never seen. Trade offers are not counted, being copies of items still in their places.
Tally tally(const OperatorSheet& s) {
  Tally t;
  auto add = [&](const ItemSlot& slot) {
    if (slot) t[std::string(slot->id_key)] += slot->count;
  };
  for (const ItemSlot& g : s.general) add(g);
  for (const BagList& bag : s.bags)
    for (const ItemSlot& sub : bag) add(sub);
  add(s.cursor);
  for (const InventoryItem& w : s.worn) t[std::string(w.id_key)] += w.count;
  std::erase_if(t, [](const auto& kv) { return kv.second == 0; });
  return t;
}

TEST_F(ExchangeTest, RandomOfflineTradesAndSalesConserveItemsAndCoins) {
  // The carapace is left out of the pool on purpose of the count: handing it in would turn one
  // item into another, which the checks below do not allow for.
  constexpr std::string_view POOL[] = {"snake_scales", "snake_egg", "micro_dart", "cracked_staff", "scorpion_chitin",
                                       "synth_bandages", "tattered_deck_key", "spring_crystal", "a_rat_tail"};
  for (u32 seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so `n` must not be zero. A plain remainder is used because the results of
    // library distributions may differ between standard libraries, while the generator's sequence
    // for a seed is fixed.
    auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
    ClientState& s = offline_state();
    // Replaces the whole sheet, so the open window, coins and items must be set after it.
    s.sheet = OperatorSheet{};
    s.sheet->merchant_open = true;
    s.sheet->coins = pick(3000);
    for (std::size_t i = 0; i < GENERAL_SLOTS; ++i)
      if (pick(3) != 0) s.sheet->general[i] = item(POOL[pick(std::size(POOL))], 1 + pick(6));
    // Placed after the random fill, so that slot 7 ends up as the pack with its contents whatever
    // was rolled for it.
    put_bag(s.sheet, 7, "reinforced_field_pack", {item("snake_scales", 4), std::nullopt, item("micro_dart", 2)});
    for (int step = 0; step < 300; ++step) {
      const Tally items_before = tally(s.sheet);
      const i64 coins_before = s.sheet->coins;
      MerchantWindow& view = s.world_actions.merchant;
      view.trader = pick(2) == 0 ? Trader::KraaVek : Trader::KaelZir;
      // The stock is copied before the action because a trade can change it; a purchase must be
      // checked against what was on offer when it was made.
      const std::vector<MerchantStockEntry> stock_before = view.dynamic_stock;
      // Of six rolls, 0 and 1 sell, 2 buys, 3 cancels an artisan trade, and 4 and 5 press GIVE.
      const u32 op = pick(6);
      std::string key(POOL[pick(std::size(POOL))]);
      if (op <= 1) {
        const u64 slot = pick(8);
        const std::optional<u64> sub = pick(3) == 0 ? std::optional<u64>(pick(5)) : std::nullopt;
        // About half the sales take the key really found at the place; the rest keep a random one,
        // which often does not match or names an empty slot. The sub slot is checked against the
        // bag's size first, as rolls up to 4 can lie past its end. Counts run from 0 to 24, so
        // nothing and more than the stack are both tried.
        if (pick(2) == 0) {
          const ItemSlot* at = sub ? (slot < 8 && *sub < s.sheet->bags[slot].size() ? &s.sheet->bags[slot][*sub] : nullptr)
                                   : &s.sheet->general[slot];
          if (at != nullptr && *at) key = std::string((*at)->id_key);
        }
        apply_merchant_action(s, MerchantAction::sell(key, slot, sub, pick(25)));
      } else if (op == 2) {
        // An empty stock must not reach the roll below, which would divide by zero.
        const bool dynamic = pick(2) == 0 && !view.dynamic_stock.empty();
        if (dynamic) key = view.dynamic_stock[pick(static_cast<u32>(view.dynamic_stock.size()))].id_key;
        apply_merchant_action(s, MerchantAction::buy(key, dynamic));
      } else {
        // An artisan trade: offers are copies, GIVE without the carapace
        // and cancel both hand everything back.
        start_artisan_trade(s, pick(2) == 0);
        // Up to three offers, which may name empty slots or the same slot twice. None of this may
        // change the tally.
        for (u32 k = pick(4); k > 0; --k) {
          s.sheet->pending_trade_offer = InventoryPlace{static_cast<u8>(pick(8)), std::nullopt};
          take_trade_offer_request(s);
        }
        TradeWindowResult r;
        // Half the trades also offer coins, which must be back in full after a cancel or a GIVE.
        r.coin_step = pick(2) == 0 ? std::optional<i64>(1000) : std::nullopt;
        apply_trade_window_result(s, r);
        r = {};
        r.action.kind = op == 3 ? TradeAction::Kind::Cancel : TradeAction::Kind::SetAccepted;
        r.action.accepted = true;
        apply_trade_window_result(s, r);
        ASSERT_FALSE(s.trade.open);
      }
      const Tally items_after = tally(s.sheet);
      const i64 coins_after = s.sheet->coins;
      ASSERT_GE(coins_after, 0);
      // Every item that left went to the trader for its sale price, every
      // one that came was paid for at a listed price; nothing else moved.
      Tally delta = items_after;
      // Keys sold out are missing from the later tally; indexing creates them at zero first, so
      // two eggs sold to the last give -2.
      for (const auto& [k, n] : items_before) delta[k] -= n;
      std::erase_if(delta, [](const auto& kv) { return kv.second == 0; });
      // No item moved, as after a refused sale or purchase or an artisan trade, so no coin may
      // have moved either.
      if (delta.empty()) {
        ASSERT_EQ(coins_after, coins_before);
        continue;
      }
      ASSERT_EQ(delta.size(), 1u);
      const auto& [k, n] = *delta.begin();
      const ItemSlot made = item_from_key(k, 1);
      ASSERT_TRUE(made.has_value());
      if (n < 0) {
        // `n` is negative for a sale, so -n is the number sold: three gone must bring exactly
        // three times the unit sale price, even when more were asked for.
        ASSERT_EQ(coins_after - coins_before, -n * sale_unit_price(static_cast<i64>(made->value))) << k;
      } else {
        // A purchase brings a single item. Its cost, the drop in coins, must match a price in the
        // trader's fixed offers or in the copied stock, where an entry with no quantity left does
        // not count.
        ASSERT_EQ(n, 1) << k;
        bool listed = false;
        for (const MerchantOffer& o : trader_offers(view.trader))
          listed = listed || (o.id_key == k && o.price_cp == coins_before - coins_after);
        for (const MerchantStockEntry& e : stock_before)
          listed = listed || (e.id_key == k && e.price_cp == coins_before - coins_after && e.quantity > 0);
        ASSERT_TRUE(listed) << k;
      }
    }
  }
}

}  // namespace
}  // namespace talvo::test
