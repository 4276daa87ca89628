// Frames whose bags hold bags, and relay consumptions that name a slot,
// through the real decoder and handlers: nothing lost, nothing grown, the
// sync equal to the sheet; a slot that holds something else by now gives
// up nothing and a line says so.
#include "item_tally.hpp"

namespace talvo::test {
namespace {

using namespace items;

using ItemFramesTest = EventsTest;

// A sale this client sent from general slot `slot`, not answered yet.
MerchantRequest sale_of(u64 slot, std::string_view key, u32 count = 1) {
  return MerchantRequest{RequestedPlace{slot, std::nullopt}, std::string(key), count, 0.0};
}

// An array of `n` entries, the given ones first, null after.
JsonValue padded(std::vector<JsonValue> first, std::size_t n) {
  JsonValue a = array(std::move(first));
  while (a.size() < n) a.push_back(nullptr);
  return a;
}
JsonValue bag_of(std::string_view key, std::vector<JsonValue> contents) {
  const std::size_t cap = find_item_def(key)->container_slots;
  JsonValue b = entry(key);
  b["contents"] = padded(std::move(contents), cap);
  return b;
}

// A bag taken out of another one lands on an entry the catalog does not
// know; it keeps its own contents and takes no other bag's old list.
TEST_F(ItemFramesTest, ClassSelectedBagTakenOutKeepsItsOwnContents) {
  OperatorSheet& sheet = state.sheet;
  sheet.general = {};
  sheet.general[3] = item_from_key("an_empty_carapace", 1);
  sheet.bags[3] = {item_from_key("compressed_ration", 3), std::nullopt, std::nullopt, std::nullopt};
  const JsonValue bags = padded({entry("unknown_future_item"),
                                 bag_of("reinforced_field_pack", {bag_of("an_empty_carapace", {entry("sidewinder_fang")})})},
                                GENERAL_SLOTS);
  const std::string frame = class_selected_frame(worn({}), bags);
  ask_for(sheet, frame);
  apply(frame);
  const Tally expected{{"reinforced_field_pack", 1}, {"an_empty_carapace", 1}, {"sidewinder_fang", 1}};
  EXPECT_EQ(held(sheet), expected);
  EXPECT_EQ(sync_tally(sheet), expected);
  ASSERT_TRUE(sheet.general[0].has_value());
  EXPECT_EQ(sheet.general[0]->id_key, "an_empty_carapace");
  ASSERT_TRUE(sheet.bags[0][0].has_value());
  EXPECT_EQ(sheet.bags[0][0]->id_key, "sidewinder_fang");
  EXPECT_FALSE(sheet.sync_needed);
}

// Bags three and four deep come out one after another, each with what it
// holds; the fixed sheet goes back to the relay only when nothing the frame
// listed was left out.
TEST_F(ItemFramesTest, BagsNestedDeepComeOutWithEverythingInThem) {
  const JsonValue three_deep =
      bag_of("reinforced_field_pack",
             {bag_of("an_empty_carapace", {bag_of("reinforced_field_pack", {entry("snake_scales", 4), entry("micro_dart", 9)})}),
              entry("compressed_ration", 2)});
  const JsonValue four_deep = bag_of(
      "an_empty_carapace",
      {bag_of("an_empty_carapace", {bag_of("reinforced_field_pack", {bag_of("an_empty_carapace", {entry("snake_egg", 5)})})})});
  struct Case {
    std::string_view name;
    JsonValue bags;
    Tally expected;
    bool synced;  // the fixed slots go back to the relay
  };
  const std::vector<Case> cases = {
      {"three deep", padded({three_deep}, GENERAL_SLOTS),
       {{"reinforced_field_pack", 2}, {"an_empty_carapace", 1}, {"snake_scales", 4}, {"micro_dart", 9},
        {"compressed_ration", 2}},
       true},
      {"four deep", padded({four_deep}, GENERAL_SLOTS),
       {{"an_empty_carapace", 3}, {"reinforced_field_pack", 1}, {"snake_egg", 5}},
       true},
      {"three deep beside an unknown key", padded({three_deep, entry("unknown_future_item")}, GENERAL_SLOTS),
       {{"reinforced_field_pack", 2}, {"an_empty_carapace", 1}, {"snake_scales", 4}, {"micro_dart", 9},
        {"compressed_ration", 2}},
       false},
  };
  for (const Case& c : cases) {
    for (const bool welcome : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (welcome ? " / welcome" : " / class_selected"));
      StandaloneEvents s;
      OperatorSheet& sheet = s.state.sheet;
      const std::size_t mark = s.lines().size();
      const std::string frame = welcome ? welcome_frame(worn({}), c.bags) : class_selected_frame(worn({}), c.bags);
      ask_for(s.state.sheet, frame);
      s.apply(frame);
      EXPECT_EQ(held(sheet), c.expected);
      EXPECT_EQ(sync_tally(sheet), c.expected);
      for (std::size_t k = 0; k < GENERAL_SLOTS; ++k)
        for (const ItemSlot& sub : sheet.bags[k]) EXPECT_FALSE(sub && sub->is_container()) << "a bag left in slot " << k;
      EXPECT_EQ(sheet.sync_needed, welcome && c.synced);
    }
  }
}

// With every general slot taken a bag stays inside, unusable, and the sync
// carries it with all it holds.
TEST_F(ItemFramesTest, BagsWithNoSlotToComeOutStayWithTheirContents) {
  std::vector<JsonValue> full;
  full.push_back(bag_of("reinforced_field_pack",
                        {bag_of("an_empty_carapace", {bag_of("an_empty_carapace", {entry("snake_scales", 6)})})}));
  for (std::size_t k = 1; k < GENERAL_SLOTS; ++k) full.push_back(entry("tattered_tunic"));
  apply(welcome_frame(worn({}), array(std::move(full))));
  const Tally expected{{"reinforced_field_pack", 1}, {"an_empty_carapace", 2}, {"snake_scales", 6}, {"tattered_tunic", 7}};
  EXPECT_EQ(held(state.sheet), expected);
  EXPECT_EQ(sync_tally(state.sheet), expected);
  EXPECT_FALSE(state.sheet->sync_needed);
}

// A bag the relay hands over with things in it, onto full packs and a held
// cursor: one line says the bag is lost with what it holds, nothing held
// changes, and the loss raises no sync of its own (the next sync, whatever
// raises it, agrees with the line).
TEST_F(ItemFramesTest, ABagThatFindsNoRoomIsNamedWithWhatItHolds) {
  const JsonValue contents = array({stack_wire(entry("lockjaw_hide_belt")), nullptr, stack_wire(entry("snake_scales", 4))});
  JsonValue corpse = corpse_updated_msg(nullptr, nullptr);
  corpse["cursor_item"] = "reinforced_field_pack";
  corpse["cursor_contents"] = contents;
  corpse["message"] = "";
  JsonValue ground = JsonValue::object();
  ground["type"] = "ground_item_picked_up";
  ground["ground_id"] = 4;
  ground["id_key"] = "an_empty_carapace";
  ground["count"] = 1;
  ground["contents"] = contents;
  ground["message"] = "";
  for (const JsonValue& frame : {corpse, ground}) {
    SCOPED_TRACE(frame.dump());
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    sheet.general = {};
    sheet.bags = {};
    for (ItemSlot& g : sheet.general) g = item_from_key("tattered_tunic", 1);
    sheet.cursor = item_from_key("compressed_ration", 1);
    sheet.sync_needed = false;
    const Tally before = held(sheet);
    const std::size_t mark = s.lines().size();
    ask_for(sheet, frame.dump());
    s.apply(frame.dump());
    const std::string bag = frame.contains("cursor_item") ? "reinforced_field_pack" : "an_empty_carapace";
    EXPECT_EQ(s.lines_since(mark), std::vector<std::string>{no_room_text(*item_from_key(bag, 1))});
    EXPECT_EQ(held(sheet), before);
    EXPECT_EQ(sync_tally(sheet), before);
    EXPECT_FALSE(sheet.sync_needed);
  }
}

// The relay's consumption names a slot; when that slot holds another item
// by now (moved there since the request), it gives up nothing. A sale takes
// the sold item from where it lies now instead.
TEST_F(ItemFramesTest, ConsumptionsOfAChangedSlotTakeNothingAndSaySo) {
  struct Case {
    std::string_view name;
    std::string frame;
    std::optional<MerchantRequest> sent;
    std::string line;  // empty: one item taken, no line
    std::string_view taken = "snake_scales";
  };
  const std::string bandage_at_2 = R"({"type":"bandage_used","ok":true,"bag_slot":2,"sub_slot":null,"hp":18,"max_hp":20,"message":""})";
  const std::string bandage_in_bag = R"({"type":"bandage_used","ok":true,"bag_slot":5,"sub_slot":1,"hp":18,"max_hp":20,"message":""})";
  const std::string sold_at_2 = R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":70,"sold_slot":[2,null,1],"message":""})";
  const std::vector<Case> cases = {
      {"bandage, slot holds scales", bandage_at_2, std::nullopt,
       "[SYS] // BAG 3 no longer holds Synth-Bandages: nothing was taken from it."},
      {"bandage in a bag, sub-slot empty", bandage_in_bag, std::nullopt,
       "[SYS] // BAG 6:S2 no longer holds Synth-Bandages: nothing was taken from it."},
      {"sale of bandages, slot holds scales", sold_at_2, sale_of(2, "synth_bandages"), "",
       "synth_bandages"},
      {"sale of scales, slot holds scales", sold_at_2, sale_of(2, "snake_scales"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    sheet.general = {};
    // The bandages moved from slot 2 into slot 4; scales now lie in slot 2.
    sheet.general[2] = item_from_key("snake_scales", 3);
    sheet.general[4] = item_from_key("synth_bandages", 5);
    sheet.general[5] = item_from_key("an_empty_carapace", 1);
    sheet.bags[5] = BagList(4);
    if (c.sent) sheet.requests.merchant.push_back(*c.sent);
    else ask_for(sheet, c.frame);
    const Tally before = held(sheet);
    const std::size_t mark = s.lines().size();
    s.apply(c.frame);
    Tally expected = before;
    if (c.line.empty()) expected[std::string(c.taken)] -= 1;
    EXPECT_EQ(held(sheet), expected);
    EXPECT_EQ(sync_tally(sheet), expected);
    EXPECT_EQ(s.lines_since(mark), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    EXPECT_EQ(sheet.sync_needed, c.line.empty());
    EXPECT_TRUE(sheet.requests.merchant.empty()) << "the answer is matched once";
  }
  // A slot that still holds the bandages gives one up.
  OperatorSheet& sheet = state.sheet;
  sheet.general = {};
  sheet.general[2] = item_from_key("synth_bandages", 5);
  ask_for(sheet, bandage_at_2);
  apply(bandage_at_2);
  EXPECT_EQ(sheet.general[2]->count, 4u);
  EXPECT_TRUE(sheet.sync_needed);
}

// Sell 4 Snake Scales from BAG 4, then move them before the relay answers:
// the answer takes 4 scales from where they lie now and pays; only when
// they are nowhere does the line say nothing was taken, and no coins come.
TEST_F(ItemFramesTest, SaleWhoseSlotChangedTakesTheSoldItemFromWhereItLiesNow) {
  enum class Move : u8 { None, SwappedWithSlot6, IntoABag, OntoAStack, OntoTheCursor, SplitAcrossTwo, Destroyed };
  struct Case {
    std::string_view name;
    Move move;
  };
  const std::vector<Case> cases = {
      {"not moved", Move::None},
      {"swapped with BAG 6", Move::SwappedWithSlot6},
      {"moved into a bag", Move::IntoABag},
      {"stacked onto 10 more", Move::OntoAStack},
      {"held on the cursor", Move::OntoTheCursor},
      {"2 in a bag, 2 in BAG 8", Move::SplitAcrossTwo},
      {"destroyed", Move::Destroyed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandaloneEvents s;
    OperatorSheet& sheet = s.state.sheet;
    sheet.general = {};
    sheet.bags = {};
    sheet.coins = 100;
    sheet.general[3] = item_from_key("snake_scales", 4);
    sheet.general[5] = item_from_key("compressed_ration", 2);
    sheet.general[6] = item_from_key("an_empty_carapace", 1);
    sheet.bags[6] = BagList(4);
    sheet.requests.merchant.push_back(sale_of(3, "snake_scales", 4));
    switch (c.move) {
      case Move::None: break;
      case Move::SwappedWithSlot6: std::swap(sheet.general[3], sheet.general[5]); break;
      case Move::IntoABag: sheet.bags[6][2] = std::move(sheet.general[3]); break;
      case Move::OntoAStack:
        sheet.general[3].reset();
        sheet.general[1] = item_from_key("snake_scales", 14);
        break;
      case Move::OntoTheCursor: sheet.cursor = std::move(sheet.general[3]); break;
      case Move::SplitAcrossTwo:
        sheet.general[3].reset();
        sheet.bags[6][0] = item_from_key("snake_scales", 2);
        sheet.general[7] = item_from_key("snake_scales", 2);
        break;
      case Move::Destroyed: sheet.general[3].reset(); break;
    }
    const Tally before = held(sheet);
    const std::size_t mark = s.lines().size();
    s.apply(R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":160,"sold_slot":[3,null,4],"message":""})");
    Tally expected = before;
    if (c.move == Move::Destroyed) {
      EXPECT_EQ(s.lines_since(mark),
                std::vector<std::string>{"[SYS] // BAG 4 no longer holds Snake Scales: nothing was taken from it."});
      EXPECT_EQ(sheet.coins, 100) << "no coins without the item taken";
    } else {
      expected["snake_scales"] -= 4;
      if (expected["snake_scales"] == 0) expected.erase("snake_scales");
      EXPECT_TRUE(s.lines_since(mark).empty());
      EXPECT_EQ(sheet.coins, 160);
      EXPECT_TRUE(sheet.sync_needed);
    }
    EXPECT_EQ(held(sheet), expected) << "the sold scales are not kept beside their coins";
    EXPECT_EQ(sync_tally(sheet), expected);
  }
}

// Two sales from one slot asked for two keys: the relay answers them in
// order, so the first answer takes the first key, wherever it lies now,
// even though the slot holds the second one.
TEST_F(ItemFramesTest, TwoSalesFromOneSlotAreAnsweredInOrder) {
  OperatorSheet& sheet = state.sheet;
  sheet.general = {};
  sheet.bags = {};
  sheet.general[3] = item_from_key("condenser_flask", 2);
  sheet.general[5] = item_from_key("tattered_mask", 1);  // sold from BAG 4, then moved
  std::deque<MerchantRequest>& sent = sheet.requests.merchant;
  sent = {sale_of(3, "tattered_mask"), sale_of(3, "condenser_flask", 2)};
  apply(R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":10,"sold_slot":[3,null,1],"message":""})");
  EXPECT_EQ(held(sheet), (Tally{{"condenser_flask", 2}}));
  apply(R"({"type":"merchant_tx_result","ok":true,"new_coin_cp":20,"sold_slot":[3,null,2],"message":""})");
  EXPECT_TRUE(held(sheet).empty());
  EXPECT_EQ(sheet.coins, 20);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace talvo::test
