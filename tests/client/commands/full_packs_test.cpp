// Online, a purchase or an auto-slot take that the packs cannot place is
// refused here with one line and never sent: the relay would take the coins
// or the corpse's item, and the item would find no room.
#include <algorithm>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/world/world_looting.hpp"
#include "commands_fixture.hpp"
#include "proto/item_catalog.hpp"
#include "wire/client_msg.hpp"

namespace talvo::test {
namespace {

class FullPacksTest : public CommandsTest {
 protected:
  // Eight general slots of tunics; a bag and a stack where asked for.
  static void fill_packs(OperatorSheet& sheet) {
    for (ItemSlot& slot : sheet.general) slot = item_from_key("tattered_tunic", 1);
    sheet.bags = {};
  }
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
  const std::vector<Case> cases = {
      {"buy, packs full", Room::FullCursorFree, Request::Buy, "compressed_ration", "Your inventory is full."},
      {"buy a bag, packs full", Room::FullCursorHeld, Request::Buy, "reinforced_field_pack", "Your inventory is full."},
      {"buy, a stack to top up", Room::StackToTopUp, Request::Buy, "micro_dart", std::nullopt},
      {"buy, a bag with room", Room::BagSubSlotFree, Request::Buy, "compressed_ration", std::nullopt},
      {"auto take, packs and cursor full", Room::FullCursorHeld, Request::AutoTake, "snake_scales",
       "Your inventory and cursor are full!"},
      {"auto take, cursor free", Room::FullCursorFree, Request::AutoTake, "snake_scales", std::nullopt},
      {"auto take, worn slot free", Room::FullCursorHeld, Request::AutoTake, "tattered_gloves", std::nullopt},
      {"cursor take, all full (the relay refuses)", Room::FullCursorHeld, Request::CursorTake, "snake_scales",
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
    if (c.room == Room::StackToTopUp) sheet.general[6] = item_from_key("micro_dart", 5);
    if (c.room == Room::BagSubSlotFree) {
      sheet.general[6] = item_from_key("an_empty_carapace", 1);
      sheet.bags[6] = {item_from_key("snake_egg", 1), std::nullopt, std::nullopt, std::nullopt};
    }
    if (c.room == Room::FullCursorHeld && c.request != Request::Buy) {
      // Everything worn that a looted wearable could go to, but the gloves' slot.
      sheet.worn.push_back(*item_from_key("tattered_tunic", 1));
    }
    open_relay_corpse(s, {std::nullopt, std::string(c.key)});
    const OperatorSheet before = sheet;
    const std::size_t mark = s.chat_deck->lines.size();
    if (c.request == Request::Buy) apply_merchant_action(s, MerchantAction::buy(std::string(c.key), false));
    else apply_loot_action(s, LootAction::take(9, 1, c.request == Request::AutoTake, false));
    const std::vector<ClientWsMsg> msgs = sent();
    std::vector<std::string> added;
    for (std::size_t i = mark; i < s.chat_deck->lines.size(); ++i) added.push_back(s.chat_deck->lines[i].text);
    EXPECT_EQ(sheet, before) << "the sheet waits for the relay either way";
    if (c.refusal) {
      EXPECT_TRUE(msgs.empty());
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
  s.sheet->cursor = item_from_key("tattered_belt", 1);
  s.sheet->worn = {*item_from_key("tattered_tunic", 1)};
  s.sheet->merchant_open = true;
  open_relay_corpse(s, {"snake_scales"});
  apply_merchant_action(s, MerchantAction::buy("compressed_ration", false));
  apply_loot_action(s, LootAction::take(9, 0, true, false));
  apply_merchant_action(s, MerchantAction::sell("tattered_tunic", 3, std::nullopt, 1));
  const auto relay_saw = [&](std::string_view type) {
    for (const testing::WsFrame& f : relay_.ws_frames(0))
      if (f.data.find(fmt::format(R"("type":"{}")", type)) != std::string::npos) return true;
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
  while (!relay_saw("merchant_sell") && std::chrono::steady_clock::now() < until)
    ASSERT_TRUE(relay_.wait_for_ws_frames(0, relay_.ws_frames(0).size() + 1, testing::kEventWait));
  EXPECT_TRUE(relay_saw("merchant_sell"));
  EXPECT_FALSE(relay_saw("merchant_buy"));
  EXPECT_FALSE(relay_saw("loot_corpse_item"));
  const std::vector<std::string> all = lines();
  EXPECT_EQ(std::ranges::count(all, "Your inventory is full."), 1);
  EXPECT_EQ(std::ranges::count(all, "Your inventory and cursor are full!"), 1);
}

}  // namespace
}  // namespace talvo::test
