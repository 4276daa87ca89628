#pragma once
// Turning the relay's compact container contents into the sub-slots the
// client shows, and back. The catalog gives a container its number of
// sub-slots; a key not in the catalog is still carried (it is the item's
// only identity, and dropping it would lose the item on the next save).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/item_shapes.hpp"

namespace talvo {

inline constexpr std::size_t CORPSE_LOOT_MIN_SLOTS = 8;

// One placed item: a single stack and, for a container, its sub-slots.
struct FilledItem {
  ItemStack stack;
  ItemContents contents;
  friend bool operator==(const FilledItem&, const FilledItem&) = default;
};

// Exactly as many entries as the container has sub-slots (none for a key
// that is no container). Entry i fills sub-slot i: a stackable item keeps
// its count clamped to 1..20, any other item (an unknown key included)
// counts 1; a container inside a container is dropped; entries past the
// last sub-slot are ignored. A container key not in the catalog keeps its
// entries as held, as write_container_contents writes them.
ItemContents fill_container_contents(std::string_view container_key, const ItemContents& entries);

// The loot slots of an opened corpse: slot i holds one of items[i], filled
// from slot_contents[i] when that exists. At least 8 slots and always an
// even number; none for an empty slot.
std::vector<std::optional<FilledItem>> corpse_loot_slots(const std::vector<std::optional<std::string>>& items,
                                                         const std::vector<ItemContents>& slot_contents);

// Writes a container's contents compactly, one entry per sub-slot (null
// when empty, counts of at least 1). A key that is no container in the
// catalog writes its entries as held, so nothing carried is lost.
void write_container_contents(std::string& out, std::string_view container_key, const ItemContents& contents);

}  // namespace talvo
