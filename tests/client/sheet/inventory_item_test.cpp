/*
 * These tests cover the step from a catalog key and a requested count to a filled-in item, and the
 * step back from a container to wire entries. They first pin the key lookup, the count rule and
 * the copied catalog facts, then the icon choice. The later tests build containers from lists of
 * optional stacks and turn them into such lists again, where the position of an entry is its
 * sub-slot number.
 */
#include "client/sheet/inventory_item.hpp"

#include <gtest/gtest.h>

#include "proto/item_catalog.hpp"

namespace talvo {
namespace {

struct KeyCase {
  std::string_view key;
  u32 asked;
  std::optional<u32> count;  // none: not in the catalog
};

TEST(ItemFromKey, CountsFollowTheStackRule) {
  // A stackable item keeps its count within 1 to 20, so 0 becomes 1 and 25 becomes 20, while the
  // staff does not stack and gives 1 whatever is asked. Blanks around a key are ignored but case
  // is not, so "SNAKE_SCALES" finds nothing.
  const KeyCase cases[] = {
      {"  snake_scales \t", 7, 7}, {"snake_scales", 0, 1}, {"snake_scales", 25, 20}, {"snake_scales", 20, 20},
      {"cracked_staff", 5, 1},     {"cracked_staff", 0, 1}, {"SNAKE_SCALES", 1, std::nullopt},
      {"no_such_item", 1, std::nullopt}, {"", 1, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    const ItemSlot item = item_from_key(c.key, c.asked);
    // Stops the test on a mismatch, so that c.count below is read only when it holds a value.
    ASSERT_EQ(item.has_value(), c.count.has_value()) << c.key;
    if (item) {
      EXPECT_EQ(item->count, *c.count) << c.key << " x" << c.asked;
    }
  }
}

TEST(ItemFromKey, CopiesTheCatalogAndAddsItsOwnFacts) {
  const ItemSlot scales = item_from_key(" snake_scales ", 7);
  ASSERT_TRUE(scales);
  EXPECT_EQ(scales->item_name, "Snake Scales");
  EXPECT_EQ(scales->short_code, "SCALS");
  EXPECT_TRUE(scales->stackable);
  // The texts are the catalog's own, not copies.
  EXPECT_EQ(scales->id_key.data(), find_item_def("snake_scales")->id_key.data());

  const ItemSlot cuirass = item_from_key("prismatic_carapace_cuirass", 1);
  ASSERT_TRUE(cuirass);
  EXPECT_EQ(std::tuple(cuirass->hp_bonus, cuirass->src_bonus, cuirass->sta_bonus, cuirass->wis_bonus,
                       cuirass->int_bonus, cuirass->res_bonus, cuirass->str_bonus),
            std::tuple(25, 25, 4, 4, 4, 3, 0));
  EXPECT_FALSE(cuirass->quest);
  const ItemSlot belt = item_from_key("lockjaw_hide_belt", 1);
  EXPECT_EQ(std::tuple(belt->hp_bonus, belt->str_bonus, belt->sta_bonus), std::tuple(10, 2, 2));

  const ItemSlot pristine = item_from_key("pristine_prismatic_carapace", 1);
  EXPECT_TRUE(pristine->quest);
  EXPECT_EQ(pristine->icon_kind, ItemIconKind::Generic);
  EXPECT_EQ(item_from_key("starter_energy_lash", 1)->slot, EquipSlot::Primary);
}

TEST(ItemFromKey, IconKindTakesTheFirstRuleThatApplies) {
  // Several keys fit more than one kind, so rule order matters: the staff is equipped in a slot
  // too, yet counts as a blunt weapon and not as a wearable.
  const std::pair<std::string_view, ItemIconKind> cases[] = {
      {"an_empty_carapace", ItemIconKind::Container},  {"reinforced_field_pack", ItemIconKind::Container},
      {"tattered_deck_key", ItemIconKind::Key},        {"a_rat_tail", ItemIconKind::SlashingWeapon},
      {"cracked_staff", ItemIconKind::BluntWeapon},    {"micro_dart", ItemIconKind::Wearable},
      {"tattered_tunic", ItemIconKind::Wearable},      {"mirage_carp", ItemIconKind::Fish},
      {"oasis_glass_eel", ItemIconKind::Fish},         {"rusted_titan_bolt", ItemIconKind::Relic},
      {"condenser_flask", ItemIconKind::Relic},        {"snake_scales", ItemIconKind::Generic},
  };
  for (const auto& [key, kind] : cases) EXPECT_EQ(item_from_key(key, 1)->icon_kind, kind) << key;
}

TEST(ItemWithContents, FillsSubSlotsInOrderUpToCapacity) {
  ItemContents stacks;
  // Each count is its index plus one, so an entry that lands in the wrong sub-slot shows a wrong
  // number.
  for (int i = 0; i < 8; ++i) stacks.push_back(ItemStack{"snake_scales", static_cast<u32>(i + 1)});
  stacks[1] = ItemStack{"an_empty_carapace", 1};  // a container never goes inside one
  stacks[2] = ItemStack{"not_an_item", 3};
  stacks[3] = std::nullopt;
  stacks[4] = ItemStack{"snake_scales", 40};
  const ItemSlot pack = item_with_contents("reinforced_field_pack", 1, stacks);
  ASSERT_TRUE(pack);
  // The pack holds six sub-slots, so the last two of the eight stacks are dropped. Refused stacks
  // leave a hole instead of pulling later ones forward: index 5 still has count 6.
  ASSERT_EQ(pack->contents.size(), 6u);
  EXPECT_EQ(pack->contents[0]->count, 1u);
  EXPECT_FALSE(pack->contents[1]);
  EXPECT_FALSE(pack->contents[2]);
  EXPECT_FALSE(pack->contents[3]);
  EXPECT_EQ(pack->contents[4]->count, 20u);
  EXPECT_EQ(pack->contents[5]->count, 6u);

  EXPECT_TRUE(item_with_contents("snake_scales", 3, stacks)->contents.empty());
  EXPECT_FALSE(item_with_contents("not_an_item", 1, stacks));
  EXPECT_EQ(item_from_owned_key(ItemStack{"an_empty_carapace", 1}, {ItemStack{"snake_egg", 2}})->contents[0]->count,
            2u);
}

TEST(ContainerContentsWire, OneEntryPerSubSlot) {
  InventoryItem bag = *item_from_key("an_empty_carapace", 1);
  // Only two of the four sub-slots are given here, and the wire list must still be padded to the
  // capacity.
  bag.contents = {std::nullopt, item_from_key("snake_scales", 3)};
  const ItemContents wire = container_contents_wire(bag);
  ASSERT_EQ(wire.size(), 4u);
  EXPECT_EQ(wire[1], (ItemStack{"snake_scales", 3}));
  EXPECT_FALSE(wire[0] || wire[2] || wire[3]);

  // A count of 0 must not reach the wire, so it is sent as 1.
  bag.contents[1]->count = 0;
  EXPECT_EQ(container_contents_wire(bag)[1]->count, 1u);
  EXPECT_TRUE(container_contents_wire(*item_from_key("snake_scales", 3)).empty());

  const ItemSlot copy = clone_item_slot(bag);
  EXPECT_EQ(copy, ItemSlot(bag));
  EXPECT_FALSE(clone_item_slot(std::nullopt));
}

}  // namespace
}  // namespace talvo
