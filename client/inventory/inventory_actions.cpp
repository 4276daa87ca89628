/*
 * Decides what a click or menu choice on an inventory slot means, given the cursor, the open bag
 * and any open trade. The click and choose functions fill an action struct or write a status text
 * or pending request straight to the sheet; the apply functions then turn the struct into a single
 * change. Offers are looked up in the sheet's trade picks, so a slot already on offer neither
 * takes the cursor item nor is offered again. The menu builders only list entries, and the choose
 * functions give the picked entry its effect.
 */
#include "client/inventory/inventory_actions.hpp"

#include <algorithm>
#include <array>

#include "base/unicode.hpp"
#include "client/sheet/sheet_rules.hpp"

namespace talvo {
namespace {

constexpr std::array<std::string_view, 3> kSchematicKeys = {"schematic_solar_lance", "schematic_revive_spark",
                                                            "schematic_aegis_harmonic"};

// Trims the key before comparing, so a key with white space around it still matches; the
// comparison itself is exact.
bool is_schematic(std::string_view key) {
  return std::ranges::find(kSchematicKeys, trim_white_space(key)) != kSchematicKeys.end();
}

// A second toggle of the same slot closes the bag. Toggling another slot replaces the open one,
// since the sheet holds a single open bag.
void toggle_bag(OperatorSheet& sheet, u8 slot) {
  if (sheet.open_bag == slot) sheet.open_bag.reset();
  else sheet.open_bag = slot;
}

}  // namespace

// [SECTION] Per-frame action groups

void apply_general_slot_actions(OperatorSheet& sheet, const GeneralSlotActions& a) {
  // The else-if chain is what limits a group to one change: if both slot_click and destroy were
  // recorded, only the click runs and the destroy is dropped.
  if (a.slot_click) place_cursor_in_general_slot(sheet, *a.slot_click);
  else if (a.bag_pick_up) pick_up_general_slot(sheet, *a.bag_pick_up);
  else if (a.bag_toggle) toggle_bag(sheet, *a.bag_toggle);
  else if (a.equip) equip_general_slot(sheet, *a.equip);
  else if (a.store_in_open_bag) store_in_open_bag(sheet, *a.store_in_open_bag);
  else if (a.destroy) destroy_general_item(sheet, *a.destroy);
}

void apply_bag_slot_actions(OperatorSheet& sheet, u8 bag, const BagSlotActions& a) {
  if (a.sub_click) {
    click_bag_sub_slot(sheet, bag, *a.sub_click);
  } else if (a.equip) {
    equip_bag_sub_slot(sheet, bag, *a.equip);
  } else if (a.move_to_general) {
    move_bag_item_to_general(sheet, bag, *a.move_to_general);
  } else if (a.destroy) {
    destroy_bag_item(sheet, bag, *a.destroy);
  }
}

// [SECTION] Primary clicks

bool general_slot_offered(const OperatorSheet& sheet, std::size_t slot) {
  // Picks count only while the trade is open, so leftover entries in trade_picks have no effect
  // afterwards. A pick inside a bag does not mark the bag's own general slot as offered.
  return sheet.trade_open &&
         std::ranges::any_of(sheet.trade_picks, [&](const TradePick& p) { return !p.in_bag && p.slot == slot; });
}

bool bag_sub_offered(const OperatorSheet& sheet, std::size_t slot, std::size_t sub) {
  return sheet.trade_open && std::ranges::any_of(sheet.trade_picks, [&](const TradePick& p) {
           return p.in_bag && p.slot == slot && p.sub == sub;
         });
}

u8 open_bag_capacity(const OperatorSheet& sheet) {
  // The range test must come before the lookup in general. An open_bag that points at a slot since
  // emptied also gives 0, so callers can take a non-zero result as proof that open_bag is set and
  // in range.
  if (!sheet.open_bag || *sheet.open_bag >= GENERAL_SLOTS) return 0;
  const ItemSlot& bag = sheet.general[*sheet.open_bag];
  return bag ? bag->capacity : 0;
}

void general_slot_click(OperatorSheet& sheet, u8 n, bool shift, GeneralSlotActions& actions) {
  if (n >= GENERAL_SLOTS) return;
  const ItemSlot& here = sheet.general[n];
  const bool offered = general_slot_offered(sheet, n);
  if (sheet.cursor) {
    // With an item on the cursor the click goes to the slot, unless the item lying there is on
    // offer; that one must stay in place while the trade refers to it.
    if (!here || !offered) actions.slot_click = n;
    return;
  }
  if (!here) return;
  if (here->is_container()) {
    // During a trade even a shift click only opens or closes the bag, which keeps its contents
    // within reach for offering.
    if (shift && !sheet.trade_open) actions.bag_pick_up = n;
    else actions.bag_toggle = n;
    return;
  }
  if (!sheet.trade_open) {
    actions.slot_click = n;
  } else if (here->no_drop) {
    sheet.status = std::string(NO_DROP_TRADE_TEXT);
  } else if (!offered) {
    // The nullopt sub-slot marks the place as the general slot itself rather than a position
    // inside a bag.
    sheet.pending_trade_offer = InventoryPlace{n, std::nullopt};
  }
}

void bag_sub_slot_click(OperatorSheet& sheet, u8 bag, u8 k, BagSlotActions& actions) {
  if (bag >= GENERAL_SLOTS) return;
  const BagList& list = sheet.bags[bag];
  // A sub-slot past the end of the list is treated as empty, so a list shorter than the bag's
  // capacity is never read out of range.
  const ItemSlot* here = k < list.size() && list[k] ? &list[k] : nullptr;
  const bool offered = bag_sub_offered(sheet, bag, k);
  if (sheet.cursor) {
    // Same rule as for general slots: the cursor item may go to an empty sub-slot or onto an item
    // that is not on offer.
    if (!here || !offered) actions.sub_click = k;
    return;
  }
  if (!here) return;
  if (!sheet.trade_open) {
    actions.sub_click = k;
  } else if ((*here)->no_drop) {
    sheet.status = std::string(NO_DROP_TRADE_TEXT);
  } else if (!offered) {
    sheet.pending_trade_offer = InventoryPlace{bag, k};
  }
}

// [SECTION] Item menus

GeneralMenuFacts general_menu_facts(const OperatorSheet& sheet, u8 slot) {
  return {.is_open_bag = sheet.open_bag == slot,
          .bag_open = sheet.open_bag.has_value(),
          .offered = general_slot_offered(sheet, slot),
          .cursor_holds_item = sheet.cursor.has_value(),
          .trade_open = sheet.trade_open};
}

// Entries are appended in display order. For a plain droppable item with no equip slot, an empty
// cursor, no trade and another slot's bag open, the list is Pick Up Item, Store in Open Bag,
// Destroy Item.
std::vector<MenuEntry> general_slot_menu_entries(const InventoryItem& item, const GeneralMenuFacts& f) {
  std::vector<MenuEntry> out;
  const bool bag = item.is_container();
  if (bag) out.push_back({f.is_open_bag ? "> Close Bag" : "> Open Bag", MenuChoice::BagToggle});
  if (bag && !f.trade_open && !f.cursor_holds_item) out.push_back({"> Pick Up Bag", MenuChoice::BagPickUp});
  // Bags qualify here too, so the menu can offer a whole bag in a trade, where a click on it only
  // opens or closes it.
  if (f.trade_open && !item.no_drop && !f.offered) out.push_back({"> Offer in Trade", MenuChoice::OfferInTrade});
  // Everything below moves, uses or destroys the item, so none of it is listed during a trade.
  if (f.trade_open) return out;
  if (!bag && !f.cursor_holds_item) out.push_back({"> Pick Up Item", MenuChoice::PickUpItem});
  if (item.slot) out.push_back({"> Equip Item", MenuChoice::EquipItem});
  if (item.id_key == "synth_bandages") out.push_back({"> Bind Wounds", MenuChoice::BindWounds});
  if (is_schematic(item.id_key)) out.push_back({"> Scribe into Field Book", MenuChoice::Scribe});
  // A container is never listed for storing, which also keeps the open bag from being put into
  // itself.
  if (f.bag_open && !f.is_open_bag && !bag) out.push_back({"> Store in Open Bag", MenuChoice::StoreInOpenBag});
  if (!item.no_drop) out.push_back({"> Destroy Item", MenuChoice::DestroyItem});
  return out;
}

std::vector<MenuEntry> bag_slot_menu_entries(const InventoryItem& item, bool offered, bool trade_open) {
  std::vector<MenuEntry> out;
  // In a trade the menu holds the offer or nothing; the result is empty for a NO DROP item or one
  // already offered.
  if (trade_open) {
    if (!item.no_drop && !offered) out.push_back({"> Offer in Trade", MenuChoice::OfferInTrade});
    return out;
  }
  if (item.slot) out.push_back({"> Equip Item", MenuChoice::EquipItem});
  if (item.id_key == "synth_bandages") out.push_back({"> Bind Wounds", MenuChoice::BindWounds});
  if (is_schematic(item.id_key)) out.push_back({"> Scribe into Field Book", MenuChoice::Scribe});
  out.push_back({"> Move to General", MenuChoice::MoveToGeneral});
  if (!item.no_drop) out.push_back({"> Destroy Item", MenuChoice::DestroyItem});
  return out;
}

void choose_general_menu_entry(OperatorSheet& sheet, const InventoryItem& item, u8 s, MenuChoice choice,
                               GeneralSlotActions& a) {
  switch (choice) {
    case MenuChoice::BagToggle: a.bag_toggle = s; break;
    case MenuChoice::BagPickUp: a.bag_pick_up = s; break;
    case MenuChoice::OfferInTrade: sheet.pending_trade_offer = InventoryPlace{s, std::nullopt}; break;
    case MenuChoice::PickUpItem: a.slot_click = s; break;
    case MenuChoice::EquipItem: a.equip = s; break;
    case MenuChoice::BindWounds: sheet.pending_bandage = InventoryPlace{s, std::nullopt}; break;
    case MenuChoice::Scribe: sheet.pending_scribe = PendingScribe{std::string(item.id_key), {s, std::nullopt}}; break;
    case MenuChoice::StoreInOpenBag: a.store_in_open_bag = s; break;
    case MenuChoice::DestroyItem: a.destroy = s; break;
    // The general menu does not list this choice; the case is there so that the switch names each
    // enumerator.
    case MenuChoice::MoveToGeneral: break;
  }
}

void choose_bag_menu_entry(OperatorSheet& sheet, const InventoryItem& item, u8 b, u8 k, MenuChoice choice,
                           BagSlotActions& a) {
  switch (choice) {
    case MenuChoice::OfferInTrade: sheet.pending_trade_offer = InventoryPlace{b, k}; break;
    case MenuChoice::EquipItem: a.equip = k; break;
    case MenuChoice::BindWounds: sheet.pending_bandage = InventoryPlace{b, k}; break;
    case MenuChoice::Scribe: sheet.pending_scribe = PendingScribe{std::string(item.id_key), {b, k}}; break;
    case MenuChoice::MoveToGeneral: a.move_to_general = k; break;
    case MenuChoice::DestroyItem: a.destroy = k; break;
    // Opening, picking up and storing belong to general slots, so these choices do nothing for a
    // sub-slot.
    default: break;
  }
}

}  // namespace talvo
