/*
 * Tests how bag contents are fitted to the item catalog, laid out as corpse loot and written as
 * JSON text. Filling gives a known container one entry per sub-slot and corrects the counts, while
 * a container missing from the catalog keeps its entries as held. Corpse loot applies that filling
 * slot by slot, and the writer turns the entries back into text. The difference between "not a
 * container" and "unknown container" runs through all of it: mixing them up would lose the
 * contents of unfamiliar bags.
 */
#include <gtest/gtest.h>

#include "proto/container_fill.hpp"

namespace talvo {
namespace {

const std::optional<ItemStack> kEmpty;

TEST(ContainerFill, SubSlotsComeFromTheCatalog) {
  struct Case {
    const char* name;
    std::string_view container;
    ItemContents entries;
    ItemContents want;
  };
  // Counts are forced into range: a snake_egg stack of 0 becomes 1 and 99 becomes 20, while an
  // item that does not stack counts 1. The result's length comes from the container, 4 for the
  // carapace and 6 for the pack, except for an unknown one, whose list keeps its own length and
  // even a count of 30.
  const Case cases[] = {
      {"stackable keeps its count", "an_empty_carapace",
       {ItemStack{"snake_egg", 7}, kEmpty, ItemStack{"snake_egg", 0}, ItemStack{"snake_egg", 99}},
       {ItemStack{"snake_egg", 7}, kEmpty, ItemStack{"snake_egg", 1}, ItemStack{"snake_egg", 20}}},
      {"other items count 1", "an_empty_carapace", {ItemStack{"tattered_deck_key", 5}},
       {ItemStack{"tattered_deck_key", 1}, kEmpty, kEmpty, kEmpty}},
      {"entries past the last sub-slot are ignored", "an_empty_carapace",
       {kEmpty, kEmpty, kEmpty, kEmpty, ItemStack{"snake_egg", 1}}, {kEmpty, kEmpty, kEmpty, kEmpty}},
      {"a bag inside a bag is dropped", "reinforced_field_pack",
       {ItemStack{"an_empty_carapace", 1}, ItemStack{"snake_egg", 2}},
       {kEmpty, ItemStack{"snake_egg", 2}, kEmpty, kEmpty, kEmpty, kEmpty}},
      // an unknown key is carried like any other item, exactly as written
      {"unknown keys are carried", "an_empty_carapace", {kEmpty, ItemStack{"future_relic", 3}},
       {kEmpty, ItemStack{"future_relic", 1}, kEmpty, kEmpty}},
      {"container key trimmed for the lookup", "  an_empty_carapace\t", {}, {kEmpty, kEmpty, kEmpty, kEmpty}},
      {"not a container", "snake_egg", {ItemStack{"snake_egg", 1}}, {}},
      // a container this client does not know keeps its entries as held
      {"unknown container", "future_bag", {ItemStack{"snake_egg", 1}, kEmpty, ItemStack{"future_relic", 30}},
       {ItemStack{"snake_egg", 1}, kEmpty, ItemStack{"future_relic", 30}}},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_container_contents(c.container, c.entries), c.want) << c.name;
}

TEST(ContainerFill, CorpseLootSlots) {
  using Keys = std::vector<std::optional<std::string>>;
  const auto none = corpse_loot_slots({}, {});
  EXPECT_EQ(none.size(), 8u);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](const auto& s) { return !s; }));
  // There are at least 8 slots, and an odd number of items gains one more, so 9 become 10 while 10
  // stay 10.
  EXPECT_EQ(corpse_loot_slots(Keys(9, "snake_egg"), {}).size(), 10u);  // rounded up to even
  EXPECT_EQ(corpse_loot_slots(Keys(10, std::nullopt), {}).size(), 10u);

  const Keys items = {"reinforced_field_pack", std::nullopt, "an_empty_carapace", "future_relic"};
  // Contents are matched to items by index. The second list therefore belongs to the empty slot 1
  // and must not slide on to the carapace in slot 2.
  const std::vector<ItemContents> contents = {{ItemStack{"snake_egg", 30}}, {ItemStack{"snake_egg", 1}}};
  const auto slots = corpse_loot_slots(items, contents);
  ASSERT_EQ(slots.size(), 8u);
  EXPECT_EQ(slots[0], (FilledItem{ItemStack{"reinforced_field_pack", 1},
                                  {ItemStack{"snake_egg", 20}, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}}));
  EXPECT_FALSE(slots[1].has_value());  // the contents of an empty slot are not looked at
  // slot_contents shorter than items: the bag is left unfilled
  EXPECT_EQ(slots[2], (FilledItem{ItemStack{"an_empty_carapace", 1}, {}}));
  EXPECT_EQ(slots[3], (FilledItem{ItemStack{"future_relic", 1}, {}}));
  EXPECT_FALSE(slots[4].has_value());

  // A bag this client does not know keeps its entries, and writes them back unchanged.
  const ItemContents held = {ItemStack{"snake_egg", 3}, kEmpty, ItemStack{"future_relic", 1}};
  const auto unknown = corpse_loot_slots({"future_bag"}, {held});
  ASSERT_TRUE(unknown[0].has_value());
  EXPECT_EQ(unknown[0]->contents, held);
  std::string written;
  write_container_contents(written, "future_bag", unknown[0]->contents);
  EXPECT_EQ(written, R"([["snake_egg",3],null,["future_relic",1]])");
}

TEST(ContainerFill, WritesOneEntryPerSubSlot) {
  std::string out;
  // One entry with count 0 is enough to show two corrections: the count is written as 1, and the
  // three missing sub-slots become null.
  write_container_contents(out, "an_empty_carapace", {ItemStack{"snake_egg", 0}});
  EXPECT_EQ(out, R"([["snake_egg",1],null,null,null])");
  out.clear();
  // The fifth entry lies past the carapace's four sub-slots and is left out. The key "a" keeps its
  // count of 2.
  write_container_contents(out, "an_empty_carapace",
                           {kEmpty, kEmpty, kEmpty, ItemStack{"a", 2}, ItemStack{"cut", 1}});
  EXPECT_EQ(out, R"([null,null,null,["a",2]])");
  out.clear();
  // For an unknown bag the number of sub-slots is not known, so just the two held entries are
  // written, with no padding.
  write_container_contents(out, "future_bag", {ItemStack{"a", 2}, kEmpty});
  EXPECT_EQ(out, R"([["a",2],null])");
}

}  // namespace
}  // namespace talvo
