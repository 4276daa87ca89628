#pragma once
// The sheet's JSON forms, as the relay keeps the character: the worn items
// (`EquippedJson`, {"items": [...]}) and the general slots with their bags
// (`BagsJson`, exactly 8 entries), the cursor item in wire form, the
// scribed waveforms as slugs; and loading a whole relay state into the sheet.
// Writers list object keys in byte order; readers take what they know and
// skip the rest, and never fail.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "wire/character_snapshot.hpp"

namespace talvo {

struct SheetInventoryJson {
  JsonValue equipped;
  JsonValue bags;
};
SheetInventoryJson sheet_inventory_json(const OperatorSheet& sheet);

// Replaces the general slots and bags from `value`. With `seed`, an empty
// or non-array value leaves the deck key in slot 0. A bag found inside a
// bag moves out to a free general slot (or stays, unusable, where it is).
void load_bags_json(OperatorSheet& sheet, const JsonValue& value, bool seed);

// Replaces the worn list; returns how many items are worn now. An item the
// load cannot wear (no wear slot, refused by the class, slot taken) goes to
// the bags or the cursor instead of being dropped.
std::size_t load_equipped_json(OperatorSheet& sheet, const JsonValue& value);

// How a message's general slots are loaded.
enum class BagsLoad : u8 {
  Replace,       // slots and bag contents as sent
  Seed,          // as Replace; an empty or non-array value leaves the deck key
  KeepContents,  // only a non-empty array replaces the slots; a bag sent
                 // without "contents" keeps what that same bag held
};

struct InventoryLoad {
  bool moved = false;                  // items the worn load could not wear were stowed or exchanged
  std::vector<InventoryItem> no_room;  // items that found no place: the caller names them
  bool dropped = false;                // the values listed items this client does not know
};

// The line naming an item that found no room in the packs or on the
// cursor: it is lost here, and the next sync tells the relay so.
std::string no_room_text(const InventoryItem& item);

// Replaces the worn list and the general slots a relay message carries
// (either may be absent) and only then settles what could not be worn, so
// the new slots cannot wipe what was stowed into the old ones. The cursor
// must hold its final item before the call: a stowed item may land there.
InventoryLoad load_inventory_json(OperatorSheet& sheet, const JsonValue* worn, const JsonValue* bags, BagsLoad mode);

// Makes the sheet equal to the relay's character state; returns the items
// that found no place (lost: the caller names them). What the sheet had to
// change goes back to the relay, unless the state listed items this client
// does not know.
std::vector<InventoryItem> apply_oasis_state(OperatorSheet& sheet, const OasisStateSnapshot& state);
// Only its items and purse: the worn list, the packs, the cursor, the
// coins and the scribed waveforms (a scribe uses up a schematic of the
// packs), with the maxima they give. The same result and sync rule.
std::vector<InventoryItem> apply_oasis_items(OperatorSheet& sheet, const OasisStateSnapshot& state);

struct CursorItemWire {
  std::optional<ItemStack> item;
  ItemContents contents;
  friend bool operator==(const CursorItemWire&, const CursorItemWire&) = default;
};
CursorItemWire cursor_item_wire(const OperatorSheet& sheet);

// Class abilities and scribed waveforms as slugs, in ascending code order.
std::vector<std::string> scribed_waveform_slugs(const OperatorSheet& sheet);

}  // namespace talvo
