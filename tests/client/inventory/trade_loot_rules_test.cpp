// The trade window's rules (artisan name and trade, texts, picker
// candidates, coin fields) and the corpse loot window's keyboard step.
#include <gtest/gtest.h>

#include "client/inventory/loot_rules.hpp"
#include "client/inventory/trade_rules.hpp"
#include "client/sheet/sheet_fixtures.hpp"

namespace talvo {
namespace {

using sheet_test::item;
using sheet_test::put_bag;

// [SECTION] Trade

TEST(TradeRules, ArtisanNameIgnoresCaseBlanksAndAtSigns) {
  // At signs, outer blanks and case do not count, but the apostrophe does: a blank in its place is
  // another name. A name with nothing left after the trimming is no match either.
  const std::pair<const char*, bool> cases[] = {
      {"Sura'Vel", true}, {"SURA'VEL", true}, {"  @@sura'vel ", true}, {"Sura'Vels", false},
      {"Sura Vel", false}, {"", false},       {"@", false},
  };
  for (const auto& [name, artisan] : cases) EXPECT_EQ(is_quest_artisan_name(name), artisan) << name;
}

TEST(TradeRules, TitleAndHeadingCutTheAliasToFourteen) {
  // The at signs go before the cut, so they use up none of the fourteen characters. The title
  // keeps the case, the heading is in capitals.
  EXPECT_EQ(trade_title_alias("@@abcdefghijklmnopqrst"), "abcdefghijklmn");
  EXPECT_EQ(trade_peer_heading("@@abcdefghijklmnopqrst"), "ABCDEFGHIJKLMN'S OFFER");
  EXPECT_EQ(trade_peer_heading("Sura'Vel"), "SURA'VEL'S OFFER");
  // The cut counts characters, not bytes. Fourteen bytes would end in the middle of the second
  // "ú", which takes bytes 14 and 15 in UTF-8.
  EXPECT_EQ(trade_title_alias("ñandú_ñandú_ñandú"), "ñandú_ñandú_ña");
}

TEST(TradeRules, ArtisanTradeOffersATradableCursorItem) {
  TradeSession trade;
  // Coins left from before, so that the zeros checked below prove that opening the trade resets
  // them.
  trade.own_coins = 40;
  open_artisan_trade(trade, item("snake_scales", 3));
  EXPECT_TRUE(trade.open);
  EXPECT_EQ(trade.peer_alias, "Sura'Vel");
  // The artisan's side counts as accepted from the start; only the player's own acceptance is
  // still open.
  EXPECT_TRUE(trade.peer_accepted);
  EXPECT_FALSE(trade.my_accepted);
  ASSERT_TRUE(trade.own_offers[0].item.has_value());
  EXPECT_EQ(trade.own_offers[0].bag_slot, std::optional<u64>(TRADE_CURSOR_SLOT));
  // The cursor has no place in the packs, so slot 99 stands for it, with no index inside a bag.
  EXPECT_EQ(offered_trade_items(trade), (std::vector<TradeOfferPosition>{{99, std::nullopt}}));
  EXPECT_EQ(trade.own_coins, 0);
  EXPECT_EQ(trade.coin_texts, (std::array<std::string, 4>{"0", "0", "0", "0"}));

  // The same session is opened again with an item that can't be traded: the scales of the first
  // opening must be gone and the key must not take their place.
  InventoryItem key = item("tattered_deck_key");
  open_artisan_trade(trade, key);
  EXPECT_TRUE(offered_trade_items(trade).empty());
}

TEST(TradeRules, PickerCandidatesInOrder) {
  OperatorSheet sheet;
  sheet.cursor = item("tattered_deck_key");  // NO DROP: no CURSOR entry
  sheet.general[0] = item("snake_scales", 4);
  // A bag with contents is listed through its items, not as an entry of its own. Labels count from
  // 1, so general slot 2 with inner index 0 reads "BAG 3.1".
  put_bag(sheet, 2, "reinforced_field_pack", {item("snake_egg"), item("micro_dart", 2)});
  // An empty bag can itself be offered, hence the "BAG 5" entry.
  put_bag(sheet, 4, "reinforced_field_pack");
  sheet.general[5] = item("cracked_staff");
  TradeSession trade;
  // The staff in general slot 5 is already on offer, so the picker leaves out "BAG 6"; otherwise
  // one item could be offered twice.
  trade.own_offers[1] = {item("cracked_staff"), 5, std::nullopt};
  std::vector<std::string> labels;
  for (const TradePickCandidate& c : trade_pick_candidates(sheet, trade)) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"BAG 1: Snake Scales x4", "BAG 3.1: Snake_Egg", "BAG 3.2: Micro-Dart x2",
                                              "BAG 5: Reinforced Field Pack"}));
  sheet.cursor = item("snake_egg");
  const std::vector<TradePickCandidate> with_cursor = trade_pick_candidates(sheet, trade);
  EXPECT_EQ(with_cursor.front(), (TradePickCandidate{std::nullopt, 99, "CURSOR: Snake_Egg"}));
  // Here the index inside the bag comes first and the general slot second, the reverse of
  // TradeOfferPosition. The labels count from 1, these positions from 0.
  EXPECT_EQ(with_cursor[2], (TradePickCandidate{0, 2, "BAG 3.1: Snake_Egg"}));
}

// A field the client filled with a long amount is not cut by the frame that
// shows it; typing is still cut at six digits; a "+" never overflows.
TEST(TradeRules, CoinFieldsNeverCutOrOverflowAnOffer) {
  struct Cut {
    std::string_view text;
    std::size_t limit;
    std::string_view out;
  };
  const Cut cuts[] = {{"1234567", 7, "1234567"}, {"12345678", 7, "1234567"}, {"1234567", 6, "123456"},
                      {"9223372036854775", 16, "9223372036854775"}};
  for (const Cut& c : cuts) EXPECT_EQ(filter_coin_text(c.text, c.limit), c.out) << c.text;
  constexpr i64 kMax = std::numeric_limits<i64>::max();
  struct Step {
    i64 own, step, purse;
    bool fits;
  };
  // The first row would overflow if own and step were simply added, so the check has to compare
  // without that sum. Reaching the purse exactly fits (9 + 1 = 10). A negative own amount or purse
  // never fits here, even where the sum would: -5 + 1 is below 0.
  const Step steps[] = {{kMax, 1000, kMax, false}, {kMax - 1, 1, kMax, true}, {kMax, 1, 0, false},
                        {0, 1000, 999, false},     {9, 1, 10, true},          {-5, 1, 0, false},
                        {0, 1, -3, false}};
  for (const Step& s : steps)
    EXPECT_EQ(trade_coin_step_fits(s.own, s.step, s.purse), s.fits) << s.own << " + " << s.step << " <= " << s.purse;
  // Amounts of a billion and more round-trip through the four fields.
  TradeSession trade;
  // The largest i64 puts 9223372036854775 into the thousands field, sixteen digits, far more than
  // typing allows.
  for (const i64 amount : {i64{1'000'000'000}, i64{123'456'789'012}, kMax}) {
    set_trade_coin_fields(trade, amount);
    std::array<std::string, 4> shown = trade.coin_texts;
    // The limit grows to the length the field already has, so showing a long amount doesn't cut
    // it.
    for (std::string& t : shown) t = filter_coin_text(t, std::max(TRADE_COIN_TEXT_CHARS, t.size()));
    EXPECT_EQ(coin_texts_total(shown), amount);
  }
}

TEST(TradeRules, CoinFieldsTypedTextAndSplits) {
  // The filter keeps digits only and drops the sign, so "-5" becomes "5" and not a negative
  // amount.
  const std::pair<const char*, const char*> typed[] = {{"12a3", "123"}, {"12345678", "123456"}, {"-5", "5"}, {"", ""}};
  for (const auto& [in, out] : typed) EXPECT_EQ(filter_coin_text(in), out) << in;
  // Reading is stricter than the filter: one stray letter, a minus or a number too large for i64
  // makes the whole field 0.
  const std::pair<const char*, i64> read[] = {{"25", 25},  {"+7", 7},   {"-3", 0}, {"1a", 0},
                                              {"", 0},     {"+", 0},    {"99999999999999999999", 0}};
  for (const auto& [in, value] : read) EXPECT_EQ(read_coin_text(in), value) << in;
  // 9223372036854776 thousands plus 9 is just above the i64 maximum, so the total stops there
  // instead of wrapping to a negative amount.
  EXPECT_EQ(coin_texts_total({"9223372036854776", "0", "0", "9"}), std::numeric_limits<i64>::max());
  TradeSession trade;
  // The fields are thousands, hundreds, tens and ones. Only the first can exceed one digit:
  // 1234567 gives 1234, 5, 6 and 7.
  set_trade_coin_fields(trade, 1234567);
  EXPECT_EQ(trade.coin_texts, (std::array<std::string, 4>{"1234", "5", "6", "7"}));
  set_trade_coin_fields(trade, 999);
  EXPECT_EQ(trade.coin_texts, (std::array<std::string, 4>{"0", "9", "9", "9"}));
  EXPECT_EQ(split_trade_coins(12345), (TradeCoins{12, 3, 4, 5}));
}

struct CoinCase {
  const char* name;
  std::array<std::string, 4> texts;
  i64 own_before;
  i64 purse;
  // Set for a plus or minus button, which works from own_before; empty when the amount comes from
  // the typed texts.
  std::optional<i64> step;
  i64 own_after;
  std::array<std::string, 4> texts_after;
};

TEST(TradeRules, CoinResultsClampToThePurse) {
  // Texts are rewritten only when the amount had to change: "07" tens is 70, within the purse, and
  // stays "07", while 150 against a purse of 12 becomes 0, 0, 1, 2. A step below zero ends at 0,
  // and so does a negative purse.
  const CoinCase cases[] = {
      {"150 typed, purse 12", {"0", "1", "5", "0"}, 0, 12, std::nullopt, 12, {"0", "0", "1", "2"}},
      {"1234 within the purse", {"1", "2", "3", "4"}, 0, 10000, std::nullopt, 1234, {"1", "2", "3", "4"}},
      {"12000 over a purse of 5000", {"12", "0", "0", "0"}, 0, 5000, std::nullopt, 5000, {"5", "0", "0", "0"}},
      {"texts stay as typed", {"0", "0", "07", "0"}, 0, 5000, std::nullopt, 70, {"0", "0", "07", "0"}},
      {"plus ten from nine", {"0", "0", "0", "9"}, 9, 100, 10, 19, {"0", "0", "1", "9"}},
      {"plus one from nine", {"0", "0", "0", "9"}, 9, 100, 1, 10, {"0", "0", "1", "0"}},
      {"minus below zero", {"0", "0", "0", "3"}, 3, 100, -10, 0, {"0", "0", "0", "0"}},
      {"negative purse", {"5", "0", "0", "0"}, 0, -40, std::nullopt, 0, {"0", "0", "0", "0"}},
  };
  for (const CoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    TradeSession trade;
    trade.coin_texts = c.texts;
    trade.own_coins = c.own_before;
    // The last argument says that a field was edited, so each case runs either as typing or as a
    // step, not both.
    EXPECT_EQ(apply_trade_coin_results(trade, c.purse, c.step, !c.step), std::optional<i64>(c.own_after));
    EXPECT_EQ(trade.own_coins, c.own_after);
    EXPECT_EQ(trade.coin_field_amount, c.own_after);
    EXPECT_EQ(trade.coin_texts, c.texts_after);
  }
  // With neither an edit nor a step there is no result, which callers can tell apart from an
  // amount of 0.
  TradeSession idle;
  EXPECT_EQ(apply_trade_coin_results(idle, 100, std::nullopt, false), std::nullopt);
}

TEST(TradeRules, SourceCopiesSkipEmptyAndNoDrop) {
  OperatorSheet sheet;
  sheet.cursor = item("snake_egg");
  sheet.general[1] = item("tattered_deck_key");
  // Inner index 0 is left empty on purpose: the lookup must give nothing for it, as for index 40,
  // which the bag doesn't have.
  put_bag(sheet, 3, "reinforced_field_pack", {std::nullopt, item("micro_dart", 5)});
  EXPECT_EQ(trade_source_item(sheet, 99, std::nullopt)->id_key, "snake_egg");
  EXPECT_EQ(trade_source_item(sheet, 3, 1)->count, 5u);
  EXPECT_FALSE(trade_source_item(sheet, 1, std::nullopt));  // NO DROP
  EXPECT_FALSE(trade_source_item(sheet, 3, 0));
  EXPECT_FALSE(trade_source_item(sheet, 3, 40));
  EXPECT_FALSE(trade_source_item(sheet, 8, std::nullopt));
  // The lookups hand out copies; the item stays on the cursor.
  EXPECT_TRUE(sheet.cursor.has_value());
}

// [SECTION] Corpse loot

struct NavCase {
  std::size_t from;
  i32 dx;
  i32 dy;
  std::size_t to;
};

TEST(LootRules, GridNavigationOverEightSlots) {
  // The slots form two columns, so index = row * 2 + column: from 7, up leads to 5, and from 2,
  // right and down together lead to 5. Moves past an edge stay put and don't wrap into the next
  // row.
  const NavCase cases[] = {{7, 0, 1, 7}, {6, 1, 0, 7}, {0, -1, 0, 0}, {7, 1, 0, 7}, {7, 0, -1, 5}, {0, 0, -1, 0}, {2, 1, 1, 5}};
  for (const NavCase& c : cases) {
    CorpseLootSession loot;
    loot.selected = c.from;
    InventoryKeys keys;
    keys.dx = c.dx;
    keys.dy = c.dy;
    (void)loot_keyboard_step(loot, keys);
    EXPECT_EQ(loot.selected, c.to) << c.from << " " << c.dx << " " << c.dy;
  }
}

TEST(LootRules, KeysTakeOnlyFilledSlots) {
  CorpseLootSession loot;
  loot.corpse_id = 42;
  loot.local_sandbox = true;
  loot.slots[3] = item("snake_scales");
  loot.selected = 2;
  InventoryKeys space;
  space.activate_pressed = true;
  // Slot 2 is empty, so the key yields the default action and no take.
  EXPECT_EQ(loot_keyboard_step(loot, space), LootAction{});
  loot.selected = 3;
  // The third argument is false for the activate key and true for the equip key; the last one
  // matches the session's local_sandbox.
  EXPECT_EQ(loot_keyboard_step(loot, space), LootAction::take(42, 3, false, true));
  InventoryKeys e;
  e.equip_pressed = true;
  EXPECT_EQ(loot_keyboard_step(loot, e), LootAction::take(42, 3, true, true));
  // With ten slots the last index is 9, so a selection of 12 is pulled back to it.
  loot.slots.resize(10);
  loot.selected = 12;
  clamp_loot_selection(loot);
  EXPECT_EQ(loot.selected, 9u);
}

TEST(LootRules, TitleCutsTheNameToTwentyTwo) {
  // Only the name is cut, "v" being its 22nd letter; the "CORPSE // " prefix doesn't count toward
  // the limit.
  EXPECT_EQ(loot_window_title("abcdefghijklmnopqrstuvwxyz0123"), "CORPSE // abcdefghijklmnopqrstuv");
  EXPECT_EQ(loot_window_title("desert_snake"), "CORPSE // desert_snake");
}

}  // namespace
}  // namespace talvo
