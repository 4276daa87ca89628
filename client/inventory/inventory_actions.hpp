#pragma once
// What a click or a menu choice on the inventory's slots does. A click
// only records an action (or writes a pending request or the status line);
// after a group of slots is drawn, at most one recorded action of that group
// is carried out through the sheet rules, in the group's priority order.
// The window, the keyboard's Space and the item menus all go through here.
//
// [SECTION] Per-frame action groups
// [SECTION] Primary clicks
// [SECTION] Item menus
#include <optional>
#include <string_view>
#include <vector>

#include "client/sheet/operator_sheet.hpp"

namespace talvo {

inline constexpr std::string_view NO_DROP_TRADE_TEXT = "NO DROP items cannot be traded.";

// [SECTION] Per-frame action groups

// Each keeps the index of the slot that recorded it last.
struct GeneralSlotActions {
  std::optional<u8> slot_click{}, bag_pick_up{}, bag_toggle{}, equip{}, store_in_open_bag{}, destroy{};
};
struct BagSlotActions {
  std::optional<u8> sub_click{}, equip{}, move_to_general{}, destroy{};
};

// Carries out the first recorded action: slot click, bag pick-up, bag
// toggle, equip, store in the open bag, destroy.
void apply_general_slot_actions(OperatorSheet& sheet, const GeneralSlotActions& actions);
// The same for the open bag `bag`: sub-slot click, equip, move to a general
// slot, destroy (the whole stack; a NO DROP item stays).
void apply_bag_slot_actions(OperatorSheet& sheet, u8 bag, const BagSlotActions& actions);

// [SECTION] Primary clicks

bool general_slot_offered(const OperatorSheet& sheet, std::size_t slot);
bool bag_sub_offered(const OperatorSheet& sheet, std::size_t slot, std::size_t sub);
// The open bag's capacity, 0 when no bag is open.
u8 open_bag_capacity(const OperatorSheet& sheet);

// A primary click on general slot n; `shift` picks a bag up outside trades.
void general_slot_click(OperatorSheet& sheet, u8 slot, bool shift, GeneralSlotActions& actions);
// A primary click on sub-slot k of the open bag `bag`.
void bag_sub_slot_click(OperatorSheet& sheet, u8 bag, u8 sub, BagSlotActions& actions);

// [SECTION] Item menus

enum class MenuChoice : u8 {
  BagToggle, BagPickUp, OfferInTrade, PickUpItem, EquipItem, BindWounds, Scribe, StoreInOpenBag, MoveToGeneral, DestroyItem,
};
struct MenuEntry {
  std::string_view label;
  MenuChoice choice = MenuChoice::BagToggle;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

struct GeneralMenuFacts {
  bool is_open_bag = false;
  bool bag_open = false;
  bool offered = false;
  bool cursor_holds_item = false;
  bool trade_open = false;
};
std::vector<MenuEntry> general_slot_menu_entries(const InventoryItem& item, const GeneralMenuFacts& facts);
std::vector<MenuEntry> bag_slot_menu_entries(const InventoryItem& item, bool offered, bool trade_open);
GeneralMenuFacts general_menu_facts(const OperatorSheet& sheet, u8 slot);

// Records the choice's action, or writes the sheet's pending trade offer,
// bandage use or scribe request.
void choose_general_menu_entry(OperatorSheet& sheet, const InventoryItem& item, u8 slot, MenuChoice choice,
                               GeneralSlotActions& actions);
void choose_bag_menu_entry(OperatorSheet& sheet, const InventoryItem& item, u8 bag, u8 sub, MenuChoice choice,
                           BagSlotActions& actions);

}  // namespace talvo
