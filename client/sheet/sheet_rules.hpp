#pragma once
// The rules that move items between the sheet's general slots, bag
// sub-slots, cursor and worn list, and that put items from the world into
// the sheet. A refusal writes its text into `status` and changes nothing
// else; a change of items sets `sync_needed`. No rule destroys an item it
// could not place: it hands the item back to the caller.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/sheet/operator_sheet.hpp"

namespace talvo {

inline constexpr u32 SHEET_STACK_LIMIT = 20;

inline constexpr std::string_view BAG_NOT_EMPTY_TEXT = "Empty that bag before destroying it.";
inline constexpr std::string_view NESTED_CONTAINER_TEXT = "A container cannot be placed inside another container.";
inline constexpr std::string_view CLASS_CANNOT_EQUIP_ITEM_TEXT = "Your class cannot equip that item.";
inline constexpr std::string_view CLASS_CANNOT_EQUIP_SLASHING_TEXT = "Your class cannot equip 1H Slashing weapons.";
inline constexpr std::string_view CLASS_CANNOT_EQUIP_WEAPON_TEXT = "Your class cannot equip that weapon.";
inline constexpr std::string_view GENERAL_SLOTS_FULL_TEXT = "All 8 general slots are full.";
inline constexpr std::string_view BAG_FULL_TEXT = "That bag is full.";
inline constexpr std::string_view PACKS_AND_CURSOR_FULL_TEXT = "Your inventory and cursor are full!";
inline constexpr std::string_view CURSOR_HOLDING_TEXT = "Your cursor is already holding an item.";
// Refusals of moves while the relay's answer to a request is out.
inline constexpr std::string_view ITEMS_AWAIT_RELAY_TEXT = "Your items wait for the relay's answer.";
inline constexpr std::string_view ITEM_AWAITS_RELAY_TEXT = "That item waits for the relay's answer.";
// A catch that waited for a listing of a session that ended first.
std::string lost_catch_text(const InventoryItem& item);

// [Requests in flight]

// A request answered with the relay's listing of the packs is out, or a
// listing is owed since the connection was lost: no item moves until it
// is laid.
bool awaits_listing(const OperatorSheet& sheet);
// Any request of the record is unanswered (or a listing owed): the relay's
// copy may hold results this sheet has not, so no sheet is sent to it, no
// catch lands and no cursor item is dropped until the answers are in.
bool item_requests_out(const OperatorSheet& sheet);
// A pick-up is out whose item is still in the world.
bool pickup_out(const OperatorSheet& sheet);
// The relay's copy may hold a result this sheet has not: a request is out,
// or a pick-up whose item left the world may still be answered. No sheet
// goes to the relay, no catch lands, no cursor item is dropped and no
// listing is asked for meanwhile.
bool sheet_held(const OperatorSheet& sheet);
// sheet_held, for an action it refuses: the refusal is kept, so that a
// pick-up whose item left the world does not hold it back for good.
bool hold_refuses(OperatorSheet& sheet);
// A change made here waits for the answers before the relay is told: a
// request that names a place would be read in the relay's older copy.
bool places_untold(const OperatorSheet& sheet);
// A pick-up whose item left the world has gone unanswered for
// ITEM_REQUEST_WAIT_SECS.
bool pickup_unanswered(const PickupRequest& pickup, f64 now);
// A sale or bandage use names exactly this place.
bool place_named(const OperatorSheet& sheet, u64 slot, std::optional<u64> sub);
// General slot `slot` holds what a sale or bandage use names, or the bag of
// a sub-slot one names: it does not move.
bool general_slot_locked(const OperatorSheet& sheet, u64 slot);
// The request's place itself is general slot `slot`: nothing goes into its bag.
bool bag_named(const OperatorSheet& sheet, u64 slot);
// Whether the sheet's moves wait: a listing is awaited, or `item_locked`.
// The refusal's text goes into `status`.
bool move_waits(OperatorSheet& sheet, bool item_locked);
// A request has gone unanswered for ITEM_REQUEST_WAIT_SECS: it counts as
// lost, and so does the connection that owes it. An accepted trade the
// relay holds open waits for the peer without a limit. A pick-up whose
// item left the world may have gone to another player, and then no answer
// comes: past the limit it costs the connection only once something waits
// on it (a sheet to tell, a catch, a refused action), and the welcome's
// listing settles it.
bool item_request_overdue(const OperatorSheet& sheet, f64 now);
// The answer to the oldest listing request of that kind arrived; a take's
// answer names its corpse, and ends only a take from that corpse.
void end_listing_wait(OperatorSheet& sheet, ListingRequest kind, std::optional<u64> corpse_id = std::nullopt);
// A trade ended here: an accept the relay held open for the peer is no
// longer held; its answer may still come, within the time limit from now.
void release_trade_accept(OperatorSheet& sheet, f64 now);
// The connection that owed the answers is gone: nothing of it is matched
// any more, and a listing is owed when anything was out. Waiting catches stay.
void lose_item_requests(OperatorSheet& sheet);
// Empties the record; returns the catches that were waiting, for the
// caller to name as lost.
[[nodiscard]] std::vector<InventoryItem> reset_item_requests(OperatorSheet& sheet);

// A bag (out of the general slots) with anything in its own sub-slots.
bool bag_holds_items(const InventoryItem& item);

// Pads or cuts each bag list to its bag's capacity; empties the lists of
// slots without a bag and closes a view onto such a slot.
void fit_bag_contents(OperatorSheet& sheet);

// Bags do not nest: a bag found in a bag list moves out to a free general
// slot with its contents, then any bag that came out with it, until none is
// left inside or no slot is free; a bag that finds none stays where it is,
// unusable, with its contents. Returns whether one moved.
bool take_out_nested_bags(OperatorSheet& sheet);

struct AutoPlaceResult {
  bool placed = false;
  u8 index = 0;          // general slot of the slot or bag used
  ItemSlot unplaced;     // the item back when there was no room
};
// Tops up a stack (general slots, then bags), else the first empty general
// slot, else (not a container) the first empty bag sub-slot.
AutoPlaceResult auto_place_item(OperatorSheet& sheet, InventoryItem item);

enum class GiveResult : u8 { Placed = 0, OnCursor = 1, NoRoom = 2 };
// A copy goes through auto_place_item, else onto an empty cursor. With no
// room the caller still holds the item and reports it.
GiveResult give_item(OperatorSheet& sheet, const InventoryItem& item);

struct LootReceipt {
  std::string text;
  ItemSlot unplaced;  // the item back when nothing could take it
};
// An item taken from a corpse with automatic placement: worn when it fits a
// free worn slot, else general slots and bags, else the cursor.
LootReceipt receive_looted_item(OperatorSheet& sheet, InventoryItem item);

// Takes n of the item in a general slot or a bag's sub-slot. A bag that
// holds anything gives up nothing, wherever it sits.
bool take_from_slot(OperatorSheet& sheet, std::size_t slot, bool in_bag, std::size_t sub, u32 n);

// Destroys what a general slot or a bag's sub-slot holds: a bag that holds
// anything is refused with BAG_NOT_EMPTY_TEXT, a NO DROP item stays.
void destroy_general_item(OperatorSheet& sheet, std::size_t slot);
void destroy_bag_item(OperatorSheet& sheet, std::size_t slot, std::size_t sub);
u32 free_item_spaces(OperatorSheet& sheet);
void place_cursor_in_general_slot(OperatorSheet& sheet, std::size_t slot);
void pick_up_general_slot(OperatorSheet& sheet, std::size_t slot);
void click_bag_sub_slot(OperatorSheet& sheet, std::size_t slot, std::size_t sub);
void click_worn_slot(OperatorSheet& sheet, std::size_t equip_slot);
void equip_general_slot(OperatorSheet& sheet, std::size_t slot);
void equip_bag_sub_slot(OperatorSheet& sheet, std::size_t slot, std::size_t sub);
void move_bag_item_to_general(OperatorSheet& sheet, std::size_t slot, std::size_t sub);
void store_in_open_bag(OperatorSheet& sheet, std::size_t slot);
ItemSlot remove_worn_at(OperatorSheet& sheet, std::size_t position);

// Puts an item that must leave where it is into the bags, else onto an
// empty cursor. Returns false (and keeps nothing) when neither has room.
bool stow_item(OperatorSheet& sheet, const InventoryItem& item);

}  // namespace talvo
