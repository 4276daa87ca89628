/*
 * Fits held item lists to the number of sub-slots the catalog gives a container, and lays out a
 * corpse's loot with its bags filled the same way. Entries keep their positions throughout, so a
 * gap stays a gap. Catalog lookups decide each case, and a null result means only that the key is
 * unknown to this client.
 */
#include "proto/container_fill.hpp"

#include <algorithm>

#include "proto/item_catalog.hpp"

namespace talvo {

ItemContents fill_container_contents(std::string_view container_key, const ItemContents& entries) {
  const ItemDef* container = find_item_def(container_key);
  // A container this client does not know yet keeps what it holds.
  if (container == nullptr) return entries;
  ItemContents out(container->container_slots);
  const std::size_t n = std::min(out.size(), entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!entries[i]) continue;
    const ItemDef* def = find_item_def(entries[i]->id_key);
    if (def != nullptr && def->container_slots != 0) continue;  // no bag inside a bag
    // A snake_egg count of 35 becomes 20 and a count of 0 becomes 1, while 5 of cracked_staff
    // become 1.
    const u32 count = def != nullptr && def->stackable ? std::clamp<u32>(entries[i]->count, 1, MAX_STACK) : 1;
    out[i] = ItemStack{entries[i]->id_key, count};
  }
  return out;
}

std::vector<std::optional<FilledItem>> corpse_loot_slots(const std::vector<std::optional<std::string>>& items,
                                                         const std::vector<ItemContents>& slot_contents) {
  std::size_t n = std::max(CORPSE_LOOT_MIN_SLOTS, items.size());
  // Rounds an odd count up: 9 items give 10 slots, while 3 items were already lifted to 8.
  n += n % 2;
  std::vector<std::optional<FilledItem>> out(n);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) continue;
    FilledItem item{ItemStack{*items[i], 1}, {}};
    if (i < slot_contents.size()) item.contents = fill_container_contents(*items[i], slot_contents[i]);
    out[i] = std::move(item);
  }
  return out;
}

void write_container_contents(std::string& out, std::string_view container_key, const ItemContents& contents) {
  const ItemDef* def = find_item_def(container_key);
  if (def == nullptr || def->container_slots == 0) {
    append_item_stack_list(out, contents);
    return;
  }
  ItemContents slots(def->container_slots);
  std::copy_n(contents.begin(), std::min(contents.size(), slots.size()), slots.begin());
  append_item_stack_list(out, slots);
}

}  // namespace talvo
