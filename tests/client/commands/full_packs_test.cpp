// Online, a request that hands the client an item it could not place (a
// purchase, a loot take with either click, accepting a trade) is refused
// here with the offline rules' line and never sent: the relay would take
// the coins or the corpse's item, and the item would find no room.
#include <algorithm>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/world/world_looting.hpp"
#include "commands_fixture.hpp"
#include "proto/item_catalog.hpp"
#include "wire/client_msg.hpp"

namespace talvo::test {
namespace {

// Sets up a sheet with no free general slot and a relay-owned corpse. Each test then narrows the
// room left, applies an action and checks the messages sent, the chat lines and the sheet.
class FullPacksTest : public CommandsTest {
 protected:
  // Eight general slots of tunics; a bag and a stack where asked for.
  static void fill_packs(OperatorSheet& sheet) {
    // Each general slot gets its own tunic, so none is empty, and the bags are cleared with them.
    // The cursor and worn items are left alone; a test that needs them occupied sets them
    // afterwards.
    for (ItemSlot& slot : sheet.general) slot = item_from_key("tattered_tunic", 1);
    sheet.bags = {};
  }
  // Fills the loot session directly instead of through a relay frame. The position in keys is the
  // slot index a take names, nullopt is an empty slot, and corpse id 9 must match the id passed to
  // LootAction::take.
  static void open_relay_corpse(ClientState& s, std::vector<std::optional<std::string>> keys) {
    CorpseLootSession& loot = s.world_actions.loot;
    loot.open = true;
    loot.local_sandbox = false;
    loot.corpse_id = 9;
    loot.slots = build_loot_slots(keys, {});
  }
};

TEST_F(FullPacksTest, PurchasesAndAutoSlotTakesThatCannotBePlacedAreNotSent) {
  enum class Room : u8 { FullCursorFree, FullCursorHeld, StackToTopUp, BagSubSlotFree, WornSlotFree };
  enum class Request : u8 { Buy, AutoTake, CursorTake };
  struct Case {
    std::string_view name;
    Room room;
    Request request;
    std::string_view key;
    std::optional<std::string_view> refusal;  // none: the request is sent
  };
  // The pairs show where each request may put an item. With full packs and a free cursor, an auto
  // take of snake_scales is sent but a purchase of compressed_ration is refused: the cursor counts
  // as room for loot, not for goods bought.
  const std::vector<Case> cases = {
      {"buy, packs full", Room::FullCursorFree, Request::Buy, "compressed_ration", "Your inventory is full."},
      {"buy a bag, packs full", Room::FullCursorHeld, Request::Buy, "reinforced_field_pack", "Your inventory is full."},
      {"buy, a stack to top up", Room::StackToTopUp, Request::Buy, "micro_dart", std::nullopt},
      {"buy, a bag with room", Room::BagSubSlotFree, Request::Buy, "compressed_ration", std::nullopt},
      {"auto take, packs and cursor full", Room::FullCursorHeld, Request::AutoTake, "snake_scales",
       "Your inventory and cursor are full!"},
      {"auto take, cursor free", Room::FullCursorFree, Request::AutoTake, "snake_scales", std::nullopt},
      {"auto take, worn slot free", Room::FullCursorHeld, Request::AutoTake, "tattered_gloves", std::nullopt},
      {"cursor take, cursor held", Room::FullCursorHeld, Request::CursorTake, "snake_scales",
       "Your cursor is already holding an item."},
      {"cursor take, cursor held, packs with room", Room::StackToTopUp, Request::CursorTake, "micro_dart",
       std::nullopt},
      {"cursor take, packs full, cursor free", Room::FullCursorFree, Request::CursorTake, "snake_scales",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    OperatorSheet& sheet = s.sheet;
    fill_packs(sheet);
    sheet.worn.clear();
    sheet.merchant_open = true;
    if (c.room == Room::FullCursorHeld) sheet.cursor = item_from_key("tattered_belt", 1);
    // Five darts replace the tunic in slot 6, so one more can join the stack although no general
    // slot is empty.
    if (c.room == Room::StackToTopUp) sheet.general[6] = item_from_key("micro_dart", 5);
    if (c.room == Room::BagSubSlotFree) {
      // The bag's contents live under the same index as its general slot. One of the four
      // sub-slots is taken, which leaves three for the ration.
      sheet.general[6] = item_from_key("an_empty_carapace", 1);
      sheet.bags[6] = {item_from_key("snake_egg", 1), std::nullopt, std::nullopt, std::nullopt};
    }
    if (c.room == Room::FullCursorHeld && c.request != Request::Buy) {
      // Everything worn that a looted wearable could go to, but the gloves' slot.
      sheet.worn.push_back(*item_from_key("tattered_tunic", 1));
    }
    // The item lies in slot 1 behind an empty slot 0, so the take below has to name index 1.
    open_relay_corpse(s, {std::nullopt, std::string(c.key)});
    // Copied once the case's room is arranged, so the comparison below sees only what the request
    // changed.
    const OperatorSheet before = sheet;
    const std::size_t mark = s.chat_deck->lines.size();
    // A take's third argument picks the click: true lets the item find its own slot, false asks
    // for it on the cursor.
    if (c.request == Request::Buy) apply_merchant_action(s, MerchantAction::buy(std::string(c.key), false));
    else apply_loot_action(s, LootAction::take(9, 1, c.request == Request::AutoTake, false));
    const std::vector<ClientWsMsg> msgs = sent();
    std::vector<std::string> added;
    for (std::size_t i = mark; i < s.chat_deck->lines.size(); ++i) added.push_back(s.chat_deck->lines[i].text);
    // Requests in flight are left out of the comparison, since a sent one may be recorded on the
    // sheet without any item having moved.
    EXPECT_EQ(without_requests(sheet), before) << "the sheet waits for the relay either way";
    if (c.refusal) {
      EXPECT_TRUE(msgs.empty());
      // Comparing the whole list also fails on a refusal that is printed twice.
      EXPECT_EQ(added, std::vector<std::string>{std::string(*c.refusal)});
      if (c.request == Request::Buy) EXPECT_EQ(s.world_actions.merchant.status, std::string(*c.refusal));
    } else {
      EXPECT_EQ(msgs.size(), 1u);
      EXPECT_TRUE(added.empty());
    }
  }
}

// Over the test relay: the refused purchase and take never reach it; the
// sale after them does.
TEST_F(FullPacksTest, RefusedRequestsNeverReachTheRelay) {
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  fill_packs(s.sheet);
  // With the cursor held and a tunic worn, the auto take has nowhere to put snake_scales, as in
  // the table of the test above.
  s.sheet->cursor = item_from_key("tattered_belt", 1);
  s.sheet->worn = {*item_from_key("tattered_tunic", 1)};
  s.sheet->merchant_open = true;
  open_relay_corpse(s, {"snake_scales"});
  apply_merchant_action(s, MerchantAction::buy("compressed_ration", false));
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  // The sale goes last as a marker: frames on one connection arrive in order, so once it is seen,
  // an earlier purchase or take would have been seen too. Slot 3 holds one of the tunics from
  // fill_packs.
  apply_merchant_action(s, MerchantAction::sell("tattered_tunic", 3, std::nullopt, 1));
  // Searches the raw frame text, so it relies on the type being written without spaces, as in
  // "type":"merchant_sell".
  const auto relay_saw = [&](std::string_view type) {
    for (const testing::WsFrame& f : relay_.ws_frames(0))
      if (f.data.find(fmt::format(R"("type":"{}")", type)) != std::string::npos) return true;
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
  // Other frames may arrive before the sale, so each pass waits for one more than the relay has
  // now, and the deadline ends the loop if the sale never comes.
  while (!relay_saw("merchant_sell") && std::chrono::steady_clock::now() < until)
    ASSERT_TRUE(relay_.wait_for_ws_frames(0, relay_.ws_frames(0).size() + 1, testing::kEventWait));
  EXPECT_TRUE(relay_saw("merchant_sell"));
  // These two absences mean something only because the sale has already arrived.
  EXPECT_FALSE(relay_saw("merchant_buy"));
  EXPECT_FALSE(relay_saw("loot_corpse_item"));
  const std::vector<std::string> all = lines();
  EXPECT_EQ(std::ranges::count(all, "Your inventory is full."), 1);
  EXPECT_EQ(std::ranges::count(all, "Your inventory and cursor are full!"), 1);
}

// Accepting a trade hands the peer's offer over: refused when it would find
// no room once the own offers have left; taking back an acceptance is
// always sent.
TEST_F(FullPacksTest, AcceptingATradeWhoseItemsFindNoRoomIsNotSent) {
  struct Case {
    std::string_view name;
    bool cursor_held;
    std::optional<u64> offered_slot;  // an own offer that frees a general slot
    std::vector<std::string_view> peer;
    bool accepted;
    bool sent;
  };
  // One peer item fits on a free cursor, but with two the second has no place left. With the
  // cursor held, an own offer from slot 4 makes room for one.
  const std::vector<Case> cases = {
      {"packs and cursor full", true, std::nullopt, {"snake_scales"}, true, false},
      {"packs full, cursor free", false, std::nullopt, {"snake_scales"}, true, true},
      {"packs full, cursor free, two items", false, std::nullopt, {"snake_scales", "compressed_ration"}, true, false},
      {"own offer frees a slot", true, 4, {"snake_scales"}, true, true},
      {"nothing offered", true, std::nullopt, {}, true, true},
      {"taking back the acceptance", true, std::nullopt, {"snake_scales"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState& s = online_state();
    fill_packs(s.sheet);
    if (c.cursor_held) s.sheet->cursor = item_from_key("tattered_belt", 1);
    s.trade.open = true;
    s.trade.peer_alias = "Bo";
    for (std::size_t i = 0; i < c.peer.size(); ++i) s.trade.peer_offers[i] = item_from_key(c.peer[i], 1);
    // The offer only names its place: the tunic still sits in general slot 4, so the room check
    // has to count that slot as free by itself.
    if (c.offered_slot) s.trade.own_offers[0] = {item_from_key("tattered_tunic", 1), c.offered_slot, std::nullopt};
    const OperatorSheet before = s.sheet;
    const std::size_t mark = s.chat_deck->lines.size();
    TradeWindowResult result;
    result.action.kind = TradeAction::Kind::SetAccepted;
    result.action.accepted = c.accepted;
    apply_trade_window_result(s, result);
    const std::vector<ClientWsMsg> msgs = sent();
    // Even an accept that is sent moves nothing yet; the items change hands only with the relay's
    // answer.
    EXPECT_EQ(without_requests(s.sheet), before);
    if (c.sent) {
      EXPECT_EQ(of_kind<client_msg::TradeSetAccepted>(msgs).size(), 1u);
      EXPECT_EQ(s.chat_deck->lines.size(), mark);
    } else {
      EXPECT_TRUE(msgs.empty());
      // Stops the test here if the count is off, so that back() below reads the refusal and not an
      // older line.
      ASSERT_EQ(s.chat_deck->lines.size(), mark + 1);
      EXPECT_EQ(s.chat_deck->lines.back().text, "Your inventory and cursor are full!");
    }
  }
}

// A bag kept inside a bag that holds anything is not offered to the relay
// for sale, wherever it sits; emptied, it is.
TEST_F(FullPacksTest, ALoadedBagIsNotSoldOnlineWhereverItSits) {
  // Both passes build the same nested bag and differ only in the key inside it.
  for (const bool loaded : {true, false}) {
    SCOPED_TRACE(loaded);
    ClientState& s = online_state();
    fill_packs(s.sheet);
    s.sheet->merchant_open = true;
    s.sheet->general[2] = item_from_key("reinforced_field_pack", 1);
    s.sheet->bags[2] = BagList(6);
    s.sheet->bags[2][1] = item_from_key("an_empty_carapace", 1);
    // A bag inside a bag keeps its items in its own contents, not in sheet.bags. The list has four
    // entries even when empty, so its size does not tell whether the bag is loaded.
    s.sheet->bags[2][1]->contents = BagList(4);
    // A single item in the last sub-slot is enough to count as loaded, so a check of the first
    // entry alone would miss it.
    if (loaded) s.sheet->bags[2][1]->contents[3] = item_from_key("tattered_deck_key", 1);
    // Only slot 2 has sub-slots here, so sub 1 picks out the inner bag's row.
    EXPECT_EQ(std::ranges::count_if(sellable_inventory_rows(s.sheet), [](const SellRow& r) { return r.sub == 1; }),
              loaded ? 0 : 1);
    // The sale is requested directly, without going through the rows, so the action must refuse a
    // loaded bag on its own.
    apply_merchant_action(s, MerchantAction::sell("an_empty_carapace", 2, 1, 1));
    const std::vector<ClientWsMsg> msgs = sent();
    EXPECT_EQ(msgs.size(), loaded ? 0u : 1u);
    if (loaded) {
      EXPECT_EQ(last_line(), "Could not sell item from that slot.");
      EXPECT_EQ(s.world_actions.merchant.status, std::optional<std::string>("Could not sell item from that slot."));
    }
  }
}

}  // namespace
}  // namespace talvo::test
