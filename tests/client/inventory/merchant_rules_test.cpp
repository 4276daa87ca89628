// The traders' rows, their keyboard step, and the offline purchase and sale
// with their answers, the purse and the resold stock.
#include <gtest/gtest.h>

#include <functional>

#include "../world/action_test_support.hpp"
#include "client/inventory/merchant_rules.hpp"
#include "client/world/world_looting.hpp"
#include "client/sheet/sheet_fixtures.hpp"
#include "client/sheet/sheet_rules.hpp"

namespace talvo {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

// The status is left as the window creates it. The purchase cases that expect no status rely on it
// starting empty.
MerchantWindow at(Trader trader, std::vector<MerchantStockEntry> stock = {}) {
  MerchantWindow view;
  view.trader = trader;
  view.dynamic_stock = std::move(stock);
  return view;
}

OperatorSheet purse_of(i64 coins) {
  OperatorSheet sheet;
  sheet.coins = coins;
  return sheet;
}

// Adds up the units of one key over the general slots and the contents of bags, so a test need not
// know where a purchase was placed. Worn items and the cursor are not counted.
u32 held(const OperatorSheet& s, std::string_view key) {
  u32 n = 0;
  for (const ItemSlot& g : s.general)
    if (g && g->id_key == key) n += g->count;
  for (const BagList& bag : s.bags)
    for (const ItemSlot& sub : bag)
      if (sub && sub->id_key == key) n += sub->count;
  return n;
}

TEST(SaleUnitPrice, EightyFivePercentAtLeastOne) {
  // The result is rounded down: 9 x 0.85 = 7.65 pays 7, and 82 x 0.85 = 69.7 pays 69. A value of 1
  // would round down to 0, and 0 is worth nothing, so both are raised to the minimum of 1.
  const std::pair<i64, i64> cases[] = {{1, 1}, {0, 1}, {9, 7}, {10, 8}, {82, 69}, {24842, 21115}};
  for (const auto& [value, paid] : cases) EXPECT_EQ(sale_unit_price(value), paid) << value;
}

// [SECTION] Purchases

struct BuyCase {
  const char* name;
  Trader trader;
  i64 purse;
  const char* key;
  // True asks for a unit of the resold stock, false for one of the trader's fixed offers.
  bool dynamic;
  const char* answer;
  i64 purse_after;
  // Whether the answer must also appear as the window's status. Some refusals are returned to the
  // caller but leave the status unset.
  bool status;
};

TEST(OfflinePurchase, AnswersPurseAndStatus) {
  // Bandages cost 82, so 100 leaves 18, 81 is one short, and in the ration row a purse equal to
  // the price of 185 is enough and ends at 0. A purchase or a refusal for the purse sets the
  // status; an unknown, unoffered or sold-out item does not. The last row shows that blanks around
  // the key are ignored.
  const BuyCase cases[] = {
      {"bought", Trader::KraaVek, 100, "synth_bandages", false,
       "You buy Synth-Bandages from Kraa'Vek for 8 VESP 2 VECP.", 18, true},
      {"short one coin", Trader::KraaVek, 81, "synth_bandages", false,
       "Kraa'Vek says, 'You need 8 VESP 2 VECP for Synth-Bandages.'", 81, true},
      {"exact purse", Trader::KaelZir, 185, "tidal_kelp_ration", false,
       "You buy Tidal Kelp Ration from Kael'Zir for 1 VEGP 8 VESP 5 VECP.", 0, true},
      {"not his offer", Trader::KaelZir, 100, "micro_dart", false, "Item unavailable.", 100, false},
      {"unknown key", Trader::KraaVek, 100, "moon_rock", false, "Unknown item.", 100, false},
      {"no resold stock", Trader::KraaVek, 100, "snake_scales", true, "That item is out of stock.", 100, false},
      {"key trimmed", Trader::KraaVek, 13, "  micro_dart ", false, "You buy Micro-Dart from Kraa'Vek for 1 VESP 3 VECP.",
       0, true},
  };
  for (const BuyCase& c : cases) {
    SCOPED_TRACE(c.name);
    MerchantWindow view = at(c.trader);
    OperatorSheet sheet = purse_of(c.purse);
    EXPECT_EQ(buy_from_offline_merchant(view, sheet, c.key, c.dynamic), c.answer);
    EXPECT_EQ(sheet.coins, c.purse_after);
    EXPECT_EQ(view.status.has_value(), c.status);
    if (c.status) EXPECT_EQ(*view.status, c.answer);
  }
}

TEST(OfflinePurchase, FullPacksKeepThePurse) {
  MerchantWindow view = at(Trader::KraaVek);
  OperatorSheet sheet = purse_of(1000);
  // Every general slot gets an item other than the one bought, so there is neither a free place
  // nor a stack to join.
  for (std::size_t i = 0; i < GENERAL_SLOTS; ++i) sheet.general[i] = item("cracked_staff");
  EXPECT_EQ(buy_from_offline_merchant(view, sheet, "spring_crystal", false), "Your inventory is full.");
  // The purse must be untouched when the item finds no room; a charge taken before placing the
  // item would have to be given back.
  EXPECT_EQ(sheet.coins, 1000);
  EXPECT_EQ(view.status, "Your inventory is full.");
}

TEST(OfflinePurchase, ResoldStockFallsOnTheEntryThatSetThePrice) {
  // A sold-out duplicate ahead of the stocked entry must not take the unit.
  MerchantWindow view = at(Trader::KraaVek, {{"snake_scales", 9, 0}, {"snake_scales", 11, 2}});
  // Both entries share a key but differ in price. The expected 11 comes from the stocked second
  // entry, so 30 falls to 19 and then to 8; paying the first entry's 9 would leave 21.
  OperatorSheet sheet = purse_of(30);
  EXPECT_EQ(buy_from_offline_merchant(view, sheet, "snake_scales", true),
            "You buy Snake Scales from Kraa'Vek for 1 VESP 1 VECP.");
  EXPECT_EQ(sheet.coins, 19);
  // The first purchase removes nothing: the sold-out entry stays in the list at 0, and only the
  // entry that set the price loses a unit.
  ASSERT_EQ(view.dynamic_stock.size(), 2u);
  EXPECT_EQ(view.dynamic_stock[0].quantity, 0u);
  EXPECT_EQ(view.dynamic_stock[1].quantity, 1u);
  // The last unit takes the entry with it.
  EXPECT_EQ(buy_from_offline_merchant(view, sheet, "snake_scales", true),
            "You buy Snake Scales from Kraa'Vek for 1 VESP 1 VECP.");
  ASSERT_EQ(view.dynamic_stock.size(), 1u);
  EXPECT_EQ(view.dynamic_stock[0].quantity, 0u);
  // The purse is down to 8, too little for either price, yet the answer is about stock: an entry
  // with quantity 0 does not count as an offer, and that is settled before the purse is looked at.
  EXPECT_EQ(buy_from_offline_merchant(view, sheet, "snake_scales", true), "That item is out of stock.");
  EXPECT_EQ(held(sheet, "snake_scales"), 2u);
}

TEST(OfflinePurchase, NegativePriceIsRefused) {
  // Charging a price of -500 would add 500 coins to the purse. The refusal must therefore leave
  // the purse, the packs and the stock as they were.
  MerchantWindow view = at(Trader::KraaVek, {{"snake_scales", -500, 3}});
  OperatorSheet sheet = purse_of(10);
  EXPECT_EQ(buy_from_offline_merchant(view, sheet, "snake_scales", true), "Item unavailable.");
  EXPECT_EQ(sheet.coins, 10);
  EXPECT_EQ(held(sheet, "snake_scales"), 0u);
  EXPECT_EQ(view.dynamic_stock[0].quantity, 3u);
}

// [SECTION] Sales

struct SellCase {
  const char* name;
  Trader trader;
  // Kept apart from the key asked for, so that a row can ask for an item the slot does not hold.
  const char* key_in_slot;
  u32 stack;
  const char* key_asked;
  u32 count;
  const char* answer;
  // Coins added to the 5 the operator starts with; 0 for a refusal.
  i64 paid;
  // Units left in the slot afterwards, with 0 also standing for a slot that was emptied.
  u32 left;
};

TEST(OfflineSale, PaysForWhatTheSlotGaveUp) {
  // A scale pays 7, so three pay 21. Payment follows the units really taken: asking for 25 takes
  // 20 and pays 140, and asking for 5 from a stack of 3 pays 21. A count of 0 is treated as 1.
  // Pumice at 21115 splits into 21, 1, 1 and 5 coins. Refused rows keep the stack whole, whether
  // the slot holds another item, the item may not be traded, it has no worth or its key is
  // unknown.
  const SellCase cases[] = {
      {"three scales", Trader::KraaVek, "snake_scales", 5, "snake_scales", 3, "Kraa'Vek gives you 2 VESP 1 VECP for Snake Scales.",
       21, 2},
      {"count 0 sells one", Trader::KraaVek, "snake_scales", 5, "snake_scales", 0,
       "Kraa'Vek gives you 7 VECP for Snake Scales.", 7, 4},
      {"25 asked, 20 at most", Trader::KraaVek, "snake_scales", 20, "snake_scales", 25,
       "Kraa'Vek gives you 1 VEGP 4 VESP for Snake Scales.", 140, 0},
      {"smaller stack taken whole, paid as taken", Trader::KraaVek, "snake_scales", 3, "snake_scales", 5,
       "Kraa'Vek gives you 2 VESP 1 VECP for Snake Scales.", 21, 0},
      {"pumice", Trader::KaelZir, "crystallized_pumice", 1, "crystallized_pumice", 1,
       "Kael'Zir gives you 21 VEPP 1 VEGP 1 VESP 5 VECP for Crystallized Pumice.", 21115, 0},
      {"slot holds another item", Trader::KraaVek, "cracked_staff", 1, "snake_scales", 1,
       "Could not sell item from that slot.", 0, 1},
      {"no drop", Trader::KraaVek, "tattered_deck_key", 1, "tattered_deck_key", 1, "Kraa'Vek cannot buy that item.", 0, 1},
      {"quest item", Trader::KaelZir, "pristine_prismatic_carapace", 1, "pristine_prismatic_carapace", 1,
       "Kael'Zir cannot buy that item.", 0, 1},
      {"worthless", Trader::KraaVek, "starter_energy_lash", 1, "starter_energy_lash", 1, "Kraa'Vek cannot buy that item.", 0,
       1},
      {"unknown key", Trader::KraaVek, "snake_scales", 1, "moon_rock", 1, "Unknown item.", 0, 1},
  };
  for (const SellCase& c : cases) {
    SCOPED_TRACE(c.name);
    MerchantWindow view = at(c.trader);
    OperatorSheet sheet = purse_of(5);
    sheet.general[2] = item(c.key_in_slot, c.stack);
    sheet.general[2]->count = c.stack;
    EXPECT_EQ(sell_to_offline_merchant(view, sheet, c.key_asked, 2, std::nullopt, c.count), c.answer);
    EXPECT_EQ(sheet.coins, 5 + c.paid);
    // An emptied slot holds no item at all, so the check must not read a count from it.
    EXPECT_EQ(sheet.general[2] ? sheet.general[2]->count : 0u, c.left);
  }
}

TEST(OfflineSale, EmptyOrBadSlotIsRefusedWithStatus) {
  MerchantWindow view = at(Trader::KraaVek);
  OperatorSheet sheet = purse_of(0);
  put_bag(sheet, 1, "reinforced_field_pack", {item("snake_egg")});
  // Each pair is a general slot and, if given, a place inside the bag worn in that slot. Slot 0 is
  // empty, and the others point at places that hold no egg, up to an index of 99 that must be
  // refused rather than read.
  const std::pair<u64, std::optional<u64>> places[] = {{0, std::nullopt}, {9, std::nullopt}, {1, 4}, {1, 99}};
  for (const auto& [slot, sub] : places) {
    // Without the reset, the status from the previous round would satisfy the check even if this
    // round wrote none.
    view.status.reset();
    EXPECT_EQ(sell_to_offline_merchant(view, sheet, "snake_egg", slot, sub, 1), "Could not sell item from that slot.");
    EXPECT_EQ(view.status, "Could not sell item from that slot.");
  }
  // A bag that holds items cannot be sold from its general slot.
  EXPECT_EQ(sell_to_offline_merchant(view, sheet, "reinforced_field_pack", 1, std::nullopt, 1),
            "Could not sell item from that slot.");
  // The same bag gives up its content when the place inside it is named, so it is the general slot
  // alone that is refused.
  EXPECT_EQ(sell_to_offline_merchant(view, sheet, "snake_egg", 1, 0, 1), "Kraa'Vek gives you 5 VECP for Snake_Egg.");
  EXPECT_FALSE(sheet.bags[1][0].has_value());
  EXPECT_EQ(sheet.coins, 5);
}

TEST(OfflineSale, ResoldStockAppendsCapsAndDropsTheOldest) {
  // Kraa'Vek sells micro-darts himself: none go into the stock.
  MerchantWindow kraa = at(Trader::KraaVek);
  OperatorSheet sheet = purse_of(0);
  sheet.general[0] = item("micro_dart", 4);
  // Two of the four darts go here and two in the next sale, so both traders are tested from one
  // stack.
  sell_to_offline_merchant(kraa, sheet, "micro_dart", 0, std::nullopt, 2);
  EXPECT_TRUE(kraa.dynamic_stock.empty());
  // Kael'Zir does not: the catalog value goes into his stock, shown on both.
  kraa.trader = Trader::KaelZir;
  sell_to_offline_merchant(kraa, sheet, "micro_dart", 0, std::nullopt, 2);
  ASSERT_EQ(kraa.dynamic_stock.size(), 1u);
  // The stock price is 13, the full price a dart costs in the purchase table, not the reduced
  // price paid to the seller.
  EXPECT_EQ(kraa.dynamic_stock[0], (MerchantStockEntry{"micro_dart", 13, 2}));
  kraa.trader = Trader::KraaVek;
  // The resold stock belongs to the window, not to one trader: changing the trader back still
  // lists the darts, after the fixed offers.
  EXPECT_EQ(merchant_offer_rows(kraa).back().id_key, "micro_dart");

  MerchantWindow view = at(Trader::KraaVek, {{"snake_scales", 9, 95}});
  sheet.general[1] = item("snake_scales", 20);
  sell_to_offline_merchant(view, sheet, "snake_scales", 1, std::nullopt, 10);
  // The ten scales join the existing entry: 95 + 10 = 105 is held at 99, and no second entry is
  // made.
  EXPECT_EQ(view.dynamic_stock[0].quantity, 99u);

  // One scales entry and 19 fillers make 20, the most the stock keeps. Selling a new kind would
  // make 21, so the oldest entry, the scales at the front, gives way and filler_0 moves up.
  for (u32 i = 0; i < 19; ++i) view.dynamic_stock.push_back({"filler_" + std::to_string(i), 1, 1});
  sheet.general[3] = item("scorpion_chitin");
  sell_to_offline_merchant(view, sheet, "scorpion_chitin", 3, std::nullopt, 1);
  ASSERT_EQ(view.dynamic_stock.size(), 20u);
  EXPECT_EQ(view.dynamic_stock.front().id_key, "filler_0");
  EXPECT_EQ(view.dynamic_stock.back(), (MerchantStockEntry{"scorpion_chitin", 26, 1}));
}

// [SECTION] Rows and keys

TEST(MerchantRows, SellRowsSkipFilledBagsButListTheirContents) {
  OperatorSheet sheet;
  sheet.general[0] = item("tattered_deck_key");
  sheet.general[1] = item("snake_scales", 5);
  // The bag has an empty place, an egg and a key that cannot be sold, so only the egg gets a row.
  // The bag itself gets none while it is filled, whereas the empty one in slot 3 is listed as an
  // item.
  put_bag(sheet, 2, "reinforced_field_pack", {std::nullopt, item("snake_egg"), item("tattered_deck_key")});
  put_bag(sheet, 3, "reinforced_field_pack");
  const std::vector<SellRow> rows = sellable_inventory_rows(sheet);
  std::vector<std::string> labels;
  for (const SellRow& r : rows) labels.push_back(r.label + " " + std::string(r.item.id_key));
  EXPECT_EQ(labels, (std::vector<std::string>{"BAG 2 snake_scales", "BAG 3:S2 snake_egg", "BAG 4 reinforced_field_pack"}));
  EXPECT_EQ(rows[0].unit_price, 7);
  // The row carries the place counted from 0, while its label counts from 1: place 1 is shown as
  // S2.
  EXPECT_EQ(rows[1].sub, std::optional<u8>(1));
}

TEST(MerchantRows, OfferRowsShowStockedEntriesAmongTheFirstTwenty) {
  std::vector<MerchantStockEntry> stock;
  stock.push_back({"snake_scales", 9, 0});
  // With the sold-out entry in front this makes 22 entries. The limit of twenty is applied before
  // empty entries are skipped: entries 0 to 19 are looked at, entry 0 falls out, and 19 rows
  // remain, ending at key_19. Skipping first would let key_20 in.
  for (u32 i = 1; i < 22; ++i) stock.push_back({"key_" + std::to_string(i), i, 1});
  const std::vector<OfferRow> rows = merchant_offer_rows(at(Trader::KaelZir, stock));
  ASSERT_EQ(rows.size(), KAEL_ZIR_OFFERS.size() + 19);
  EXPECT_EQ(rows.front().id_key, "tidal_kelp_ration");
  EXPECT_FALSE(rows.front().is_dynamic);
  // Resold rows start right after the fixed offers, and the sold-out entry leaves no gap.
  EXPECT_EQ(rows[KAEL_ZIR_OFFERS.size()].id_key, "key_1");
  EXPECT_EQ(rows.back().id_key, "key_19");
  EXPECT_EQ(rows.back().quantity, std::optional<u32>(1));
}

TEST(MerchantKeys, TabsSelectionAndActions) {
  MerchantWindow view = at(Trader::KraaVek);
  OperatorSheet sheet;
  sheet.general[4] = item("snake_scales", 3);
  sheet.general[6] = item("scorpion_chitin");
  InventoryKeys keys;
  // Moving up from the first row must stay at row 0; the selection is unsigned, so a plain
  // subtraction would wrap to a huge index.
  keys.dy = -1;
  EXPECT_EQ(merchant_keyboard_step(view, sheet, keys), MerchantAction{});
  EXPECT_EQ(view.buy_selected, 0u);
  keys = {};
  // All three inputs arrive in one step and take effect in order: the tab changes to sell, the
  // selection moves from the scales to the chitin, and only then does the action use the selected
  // row. Acting first would use the buy tab.
  keys.dx = 1;
  keys.dy = 1;
  keys.activate_pressed = true;
  EXPECT_EQ(merchant_keyboard_step(view, sheet, keys), MerchantAction::sell("scorpion_chitin", 6, std::nullopt, 1));
  EXPECT_EQ(view.tab, MERCHANT_TAB_SELL);
  keys = {};
  keys.dy = 1;
  (void)merchant_keyboard_step(view, sheet, keys);
  EXPECT_EQ(view.sell_selected, 1u);  // clamped to the last row
  keys = {};
  keys.dx = -1;
  // Back on the buy tab the move starts from that tab's own row 0, so the second offer is bought.
  // The equip key triggers the action just as the activate key does.
  keys.dy = 1;
  keys.equip_pressed = true;
  EXPECT_EQ(merchant_keyboard_step(view, sheet, keys), MerchantAction::buy("synth_bandages", false));
  EXPECT_EQ(view.tab, MERCHANT_TAB_BUY);
}

}  // namespace
}  // namespace talvo

// [SECTION] Each visit greets

namespace talvo::test {
namespace {

// The operator walks up to a trader, targets it and speaks to it.
void visit(ActionRig& rig, Trader trader) {
  // Position and target must both belong to the trader asked for: the operator stands 3 units from
  // the trader's place along z, and the target is set before the interaction.
  const TraderPlace& place = trader == Trader::KaelZir ? KAEL_ZIR_PLACE : KRAA_VEK_PLACE;
  rig.world.avatar_x = place.x;
  rig.world.avatar_z = place.z + 3.0f;
  if (trader == Trader::KaelZir) rig.world.target = WorldTarget{target::KaelZir{}};
  else rig.world.target = WorldTarget{target::KraaVek{}};
  WorldActionContext ctx = rig.ctx();
  interact_with_target(ctx);
  // A fatal assertion needs a function returning void, and it leaves only this helper, not the
  // test that called it.
  ASSERT_TRUE(rig.sheet.merchant_open);
}

// Whatever the last visit ended on (a sale, a purchase refused for the purse
// or for full packs), the next opening of either trader shows that trader's
// greeting.
TEST(MerchantVisit, EachOpeningShowsThatTradersGreeting) {
  struct Earlier {
    const char* name;
    // Sets up the sheet it needs, performs the trade and returns the answer. Because the setup is
    // repeated on each call, the same step can be run twice on one rig.
    std::function<std::string(ActionRig&)> answer;
  };
  const Earlier earlier[] = {
      {"a sale",
       [](ActionRig& rig) {
         rig.sheet.general[1] = sheet_test::item("snake_scales", 2);
         return sell_to_offline_merchant(rig.state.merchant, rig.sheet, "snake_scales", 1, std::nullopt, 1);
       }},
      {"a purchase refused for the purse",
       [](ActionRig& rig) {
         rig.sheet.coins = 0;
         return buy_from_offline_merchant(rig.state.merchant, rig.sheet, "synth_bandages", false);
       }},
      {"a purchase refused for full packs",
       [](ActionRig& rig) {
         // Ample coins rule out a refusal for the purse. The cursor is filled as well as every
         // general slot, so the purchase finds no place at all.
         rig.sheet.coins = 100000;
         for (ItemSlot& g : rig.sheet.general) g = sheet_test::item("tattered_deck_key");
         rig.sheet.cursor = sheet_test::item("tattered_deck_key");
         return buy_from_offline_merchant(rig.state.merchant, rig.sheet, "synth_bandages", false);
       }},
  };
  for (const Trader trader : {Trader::KraaVek, Trader::KaelZir}) {
    const Trader other = trader == Trader::KraaVek ? Trader::KaelZir : Trader::KraaVek;
    const auto greeting = [](Trader t) {
      return std::string(t == Trader::KaelZir ? KAEL_ZIR_PLACE.greeting : KRAA_VEK_PLACE.greeting);
    };
    for (const Earlier& e : earlier) {
      SCOPED_TRACE(std::string(e.name) + (trader == Trader::KraaVek ? " at Kraa'Vek" : " at Kael'Zir"));
      // A new rig for each case, so no status or stock carries over from the one before.
      ActionRig rig;
      visit(rig, trader);
      EXPECT_EQ(rig.state.merchant.status, greeting(trader));
      const std::string answer = e.answer(rig);
      // The old answer must really be in the status and differ from the greeting; otherwise the
      // greeting found after the next visit would prove nothing.
      ASSERT_EQ(rig.state.merchant.status, answer);
      ASSERT_NE(answer, greeting(trader));
      // The window is closed by hand so that the check in the next visit shows it was opened
      // again, not merely left open.
      rig.sheet.merchant_open = false;
      visit(rig, trader);
      EXPECT_EQ(rig.state.merchant.status, greeting(trader)) << "the same trader again";
      rig.sheet.merchant_open = false;
      (void)e.answer(rig);
      // The trade was repeated just before because the second visit had replaced its answer with a
      // greeting. The other trader must now overwrite a status that came from a trade.
      visit(rig, other);
      EXPECT_EQ(rig.state.merchant.status, greeting(other)) << "the other trader";
    }
  }
}

}  // namespace
}  // namespace talvo::test
