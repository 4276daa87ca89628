/*
 * Moves items between a sheet's general slots, bag lists, cursor and worn list, and decides when
 * such moves must wait for the relay. What a bag holds lives in `sheet.bags[slot]` while the bag
 * sits in a general slot, and in the item's own `contents` elsewhere; put_in_general and
 * take_out_of_general convert between the two. The click and equip rules check their indexes, ask
 * move_waits whether requests in flight pin the place, then move the item and set `sync_needed`.
 * The request helpers keep `sheet.requests`, the record those locks are read from. Placement of
 * new items tries stacks, empty slots and bags in a fixed order.
 */
#include "client/sheet/sheet_rules.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace talvo {

namespace {

// Zero stands for an empty slot as well as for an item that is no container, so callers can use it
// as the test for a usable bag.
u8 bag_capacity(const OperatorSheet& sheet, std::size_t slot) {
  const ItemSlot& item = sheet.general[slot];
  return item && item->is_container() ? item->capacity : 0;
}

// Resizing works both ways: a list of 4 for capacity 8 gains four empty sub-slots, while a longer
// list loses whatever lies past the capacity.
BagList padded(BagList list, std::size_t capacity) {
  list.resize(capacity);
  return list;
}

// Puts an item into an empty general slot: a container's own contents
// become the slot's bag list.
void put_in_general(OperatorSheet& sheet, std::size_t slot, InventoryItem item) {
  if (item.is_container()) {
    // The contents move before the item does, so that the bag stored in the slot has empty
    // `contents` and its items exist in one place, the slot's bag list.
    sheet.bags[slot] = padded(std::move(item.contents), item.capacity);
    item.contents.clear();
  } else {
    sheet.bags[slot].clear();
  }
  sheet.general[slot] = std::move(item);
}

// Takes the item out of a general slot: a container carries its bag list
// away as its own contents.
InventoryItem take_out_of_general(OperatorSheet& sheet, std::size_t slot) {
  // Precondition: the slot is filled, since the optional is dereferenced unchecked. Moving the
  // value out leaves the optional engaged, so the reset is what makes the slot count as empty.
  InventoryItem item = std::move(*sheet.general[slot]);
  sheet.general[slot].reset();
  if (item.is_container()) item.contents = padded(std::move(sheet.bags[slot]), item.capacity);
  sheet.bags[slot].clear();
  return item;
}

std::optional<std::size_t> first_empty_general(const OperatorSheet& sheet) {
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k)
    if (!sheet.general[k]) return k;
  return std::nullopt;
}

void refuse(OperatorSheet& sheet, std::string_view text) { sheet.status = std::string(text); }


// The cursor's sub-slots travel as plain stacks: a bag inside the bag on
// the cursor (kept inside for want of a free slot) comes out into a free
// general slot with what it holds, before its contents could be lost. Bags
// that hold something come out first.
void take_bags_off_cursor(OperatorSheet& sheet) {
  // Must run after a bag has landed on the cursor with its list in `contents`; with an empty
  // cursor or a plain item there is nothing to do.
  if (!sheet.cursor || !sheet.cursor->is_container()) return;
  // With one free general slot and a cursor bag holding an empty bag followed by a loaded one, the
  // first pass skips the empty bag and gives the slot to the loaded one; the second pass then
  // finds no slot for the other.
  for (const bool loaded_pass : {true, false}) {
    for (ItemSlot& sub : sheet.cursor->contents) {
      if (!sub || !sub->is_container() || (loaded_pass && !bag_holds_items(*sub))) continue;
      const std::optional<std::size_t> k = first_empty_general(sheet);
      if (!k) break;
      sheet.bags[*k] = padded(std::move(sub->contents), sub->capacity);
      sub->contents.clear();
      sheet.general[*k] = std::move(sub);
      sub.reset();
    }
  }
  // A bag just brought out may hold bags itself. They now lie in a general slot's bag list, where
  // this call looks for them.
  take_out_nested_bags(sheet);
}

// Whether a bag whose sub-slots are `contents` can go onto the cursor: each
// bag in it needs a free general slot to come out to (`freed` counts the
// slot the pick-up itself empties). Refused otherwise, with nothing moved:
// the cursor's sub-slots travel as plain stacks, so what such a bag holds
// would not survive the sync, and an empty one would come back as no bag.
bool cursor_may_take(OperatorSheet& sheet, const BagList& contents, std::size_t freed) {
  // Counts the bags directly inside; bags deeper down do not add to the need.
  const auto bags = static_cast<std::size_t>(
      std::ranges::count_if(contents, [](const ItemSlot& s) { return s && s->is_container(); }));
  if (bags == 0) return true;
  const auto free = static_cast<std::size_t>(std::ranges::count_if(sheet.general, [](const ItemSlot& s) { return !s; }));
  // With all general slots full, a bag holding one bag passes for a pick-up from a general slot (1
  // <= 0 + 1) but not for a swap or a pick-up from a sub-slot (1 <= 0 + 0).
  if (bags <= free + freed) return true;
  refuse(sheet, GENERAL_SLOTS_FULL_TEXT);
  return false;
}

// First empty sub-slot among the bag's first `capacity` sub-slots. A bag a
// sale or bandage use names takes nothing: the answer must find it as named.
std::optional<std::size_t> first_empty_sub(const OperatorSheet& sheet, std::size_t slot) {
  if (bag_named(sheet, slot)) return std::nullopt;
  // The smaller of capacity and list size bounds the search, so a list not yet padded is never
  // read past its end. Callers run fit_bag_contents beforehand to make every sub-slot visible.
  const std::size_t cap = std::min<std::size_t>(bag_capacity(sheet, slot), sheet.bags[slot].size());
  for (std::size_t m = 0; m < cap; ++m)
    if (!sheet.bags[slot][m]) return m;
  return std::nullopt;
}

// All or nothing: the whole incoming count must fit. A stack of 15 takes 5 more to reach 20, but a
// stack of 18 takes none of them, and the item looks for another place.
bool tops_up(const ItemSlot& stack, const InventoryItem& item) {
  return stack && stack->same_kind(item) && stack->count + item.count <= SHEET_STACK_LIMIT;
}

std::optional<EquipSlot> worn_slot(std::size_t equip_slot) {
  // The bound is checked before the cast, so an index from outside never becomes an enum value
  // beyond the known slots.
  if (equip_slot >= EQUIP_SLOT_TOTAL) return std::nullopt;
  return static_cast<EquipSlot>(equip_slot);
}

// Removes and returns the worn item of a slot, if any.
ItemSlot take_worn(OperatorSheet& sheet, EquipSlot slot) {
  const auto it = std::ranges::find_if(sheet.worn, [&](const InventoryItem& w) { return w.slot == slot; });
  if (it == sheet.worn.end()) return std::nullopt;
  InventoryItem item = std::move(*it);
  sheet.worn.erase(it);
  return item;
}

// `weapon_text` is used for weapon kinds 0 and 1; other items get the general class refusal
// whatever the caller passed.
std::string_view refusal_for(const InventoryItem& item, std::string_view weapon_text) {
  if (item.weapon_kind == 0 || item.weapon_kind == 1) return weapon_text;
  return CLASS_CANNOT_EQUIP_ITEM_TEXT;
}

std::string looted_text(std::string_view format, const InventoryItem& item) {
  // fmt::runtime turns off the compile-time check of the format string, so each text passed in
  // must be a valid format for a single argument, the item's name.
  return fmt::format(fmt::runtime(format), item.item_name);
}

}  // namespace

// [Requests in flight]

std::string lost_catch_text(const InventoryItem& item) {
  return fmt::format("[FISH] // {} got away: it waited for the relay's answer, and the session ended first.",
                     item.item_name);
}

bool awaits_listing(const OperatorSheet& sheet) {
  return !sheet.requests.listings.empty() || sheet.requests.listing_owed;
}

bool item_requests_out(const OperatorSheet& sheet) {
  const ItemRequests& r = sheet.requests;
  return awaits_listing(sheet) || !r.merchant.empty() || !r.bandages.empty() || pickup_out(sheet);
}

bool pickup_out(const OperatorSheet& sheet) {
  // A pick-up marked `gone` does not count here; sheet_held covers those separately.
  return std::ranges::any_of(sheet.requests.pickups, [](const PickupRequest& r) { return !r.gone; });
}

bool places_untold(const OperatorSheet& sheet) { return sheet.sync_needed && sheet_held(sheet); }

// The second test adds the pick-ups marked `gone`, which item_requests_out leaves out. A sheet
// whose sole request is such a pick-up is held, though no request counts as out.
bool sheet_held(const OperatorSheet& sheet) { return item_requests_out(sheet) || !sheet.requests.pickups.empty(); }

bool hold_refuses(OperatorSheet& sheet) {
  if (!sheet_held(sheet)) return false;
  // item_request_overdue reads this mark: a `gone` pick-up past the time limit counts as overdue
  // once something was refused on its account.
  for (PickupRequest& p : sheet.requests.pickups) p.held_back = true;
  return true;
}

bool pickup_unanswered(const PickupRequest& pickup, f64 now) {
  return pickup.gone && now - pickup.sent_at >= ITEM_REQUEST_WAIT_SECS;
}

// The match is exact. If a sale names sub-slot 2 of the bag in slot 3, then place (3, 2) is named
// but place (3, none) is not, while general_slot_locked is true for slot 3.
bool place_named(const OperatorSheet& sheet, u64 slot, std::optional<u64> sub) {
  const RequestedPlace place{slot, sub};
  return std::ranges::any_of(sheet.requests.merchant, [&](const MerchantRequest& r) { return r.sold == place; }) ||
         std::ranges::any_of(sheet.requests.bandages, [&](const BandageRequest& r) { return r.place == place; });
}

bool general_slot_locked(const OperatorSheet& sheet, u64 slot) {
  const auto in_slot = [&](const RequestedPlace& p) { return p.slot == slot; };
  // A merchant request without a `sold` place names nothing and locks nothing, hence the test
  // before the dereference.
  return std::ranges::any_of(sheet.requests.merchant, [&](const MerchantRequest& r) { return r.sold && in_slot(*r.sold); }) ||
         std::ranges::any_of(sheet.requests.bandages, [&](const BandageRequest& r) { return in_slot(r.place); });
}

bool bag_named(const OperatorSheet& sheet, u64 slot) { return place_named(sheet, slot, std::nullopt); }

bool move_waits(OperatorSheet& sheet, bool item_locked) {
  // The awaited listing is tested first because it stops moves of every item; its text therefore
  // wins when the item is locked as well.
  if (awaits_listing(sheet)) {
    refuse(sheet, ITEMS_AWAIT_RELAY_TEXT);
    return true;
  }
  if (item_locked) {
    refuse(sheet, ITEM_AWAITS_RELAY_TEXT);
    return true;
  }
  return false;
}

bool item_request_overdue(const OperatorSheet& sheet, f64 now) {
  const ItemRequests& r = sheet.requests;
  const auto overdue = [now](f64 sent_at) { return now - sent_at >= ITEM_REQUEST_WAIT_SECS; };
  // Acknowledged listings are exempt from the limit, until release_trade_accept clears the mark
  // and restarts their clock.
  return std::ranges::any_of(r.listings, [&](const ListingWait& w) { return !w.acknowledged && overdue(w.sent_at); }) ||
         (!r.merchant.empty() && overdue(r.merchant.front().sent_at)) ||
         (!r.bandages.empty() && overdue(r.bandages.front().sent_at)) ||
         std::ranges::any_of(r.pickups, [&](const PickupRequest& p) { return !p.gone && overdue(p.sent_at); }) ||
         std::ranges::any_of(r.pickups, [&](const PickupRequest& p) {
           // Age is not enough for a `gone` pick-up: there must also be an untold change, a
           // waiting catch or a refused action.
           return pickup_unanswered(p, now) && (sheet.sync_needed || !r.catches.empty() || p.held_back);
         });
}

void end_listing_wait(OperatorSheet& sheet, ListingRequest kind, std::optional<u64> corpse_id) {
  std::deque<ListingWait>& waits = sheet.requests.listings;
  // An absent corpse id matches just the waits that have none. One entry is erased per answer, the
  // first that matches, and an answer that matches nothing changes nothing.
  const auto it = std::ranges::find_if(
      waits, [&](const ListingWait& w) { return w.kind == kind && w.corpse_id == corpse_id; });
  if (it != waits.end()) waits.erase(it);
}

void release_trade_accept(OperatorSheet& sheet, f64 now) {
  for (ListingWait& w : sheet.requests.listings) {
    if (w.kind != ListingRequest::TradeAccept || !w.acknowledged) continue;
    w.acknowledged = false;
    // Restarting the clock matters: with the old `sent_at`, an accept held longer than the limit
    // would be overdue the moment its mark is cleared.
    w.sent_at = now;
  }
}

void lose_item_requests(OperatorSheet& sheet) {
  ItemRequests& r = sheet.requests;
  // Must be read before the record is emptied. It also carries an earlier debt over: a listing
  // already owed makes the sheet held, so losing the connection twice still leaves one owed.
  const bool owed = sheet_held(sheet);
  std::vector<InventoryItem> catches = std::move(r.catches);
  r = ItemRequests{};
  r.listing_owed = owed;
  r.catches = std::move(catches);
}

std::vector<InventoryItem> reset_item_requests(OperatorSheet& sheet) {
  // Unlike lose_item_requests, this leaves no listing owed and hands the catches over instead of
  // keeping them.
  std::vector<InventoryItem> catches = std::move(sheet.requests.catches);
  sheet.requests = ItemRequests{};
  return catches;
}

// Looks at the item's own `contents`, which are empty for a bag in a general slot. Use
// `sheet.bags[slot]` to test such a bag.
bool bag_holds_items(const InventoryItem& item) {
  return item.is_container() && std::ranges::any_of(item.contents, [](const ItemSlot& s) { return s.has_value(); });
}

bool take_out_nested_bags(OperatorSheet& sheet) {
  bool moved = false;
  // Each round fills one free general slot, so the loop ends after at most as many rounds as there
  // are free slots. It searches afresh each time because a bag that came out may bring further
  // bags into view.
  for (;;) {
    const auto free = std::ranges::find_if(sheet.general, [](const ItemSlot& s) { return !s.has_value(); });
    if (free == sheet.general.end()) return moved;
    ItemSlot* inner = nullptr;
    for (BagList& list : sheet.bags) {
      const auto it = std::ranges::find_if(list, [](const ItemSlot& s) { return s && s->is_container(); });
      if (it != list.end()) {
        inner = &*it;
        break;
      }
    }
    if (inner == nullptr) return moved;
    const std::size_t k = static_cast<std::size_t>(free - sheet.general.begin());
    // The contents must leave the inner bag before the bag itself moves, to keep the rule that a
    // bag in a general slot has its items in the slot's list.
    sheet.bags[k] = std::move((*inner)->contents);
    (*inner)->contents.clear();
    *free = std::move(*inner);
    inner->reset();
    moved = true;
  }
}

void fit_bag_contents(OperatorSheet& sheet) {
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    const u8 cap = bag_capacity(sheet, k);
    if (cap > 0) {
      sheet.bags[k].resize(cap);
    } else {
      sheet.bags[k].clear();
      // Without this the open view would point at a slot that has no bag any more.
      if (sheet.open_bag == k) sheet.open_bag.reset();
    }
  }
}

AutoPlaceResult auto_place_item(OperatorSheet& sheet, InventoryItem item) {
  // Padding first lets the search below see each sub-slot of every bag, including those a shorter
  // list did not yet hold.
  fit_bag_contents(sheet);
  AutoPlaceResult result;
  const auto placed = [&](std::size_t index) {
    sheet.sync_needed = true;
    result.placed = true;
    result.index = static_cast<u8>(index);
    return result;
  };
  // Stacks in general slots and bags alike are tried before any empty slot, so a stack deep in a
  // bag is topped up even while general slots are free. receive_looted_item orders this
  // differently.
  if (item.stackable) {
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      if (tops_up(sheet.general[k], item)) {
        sheet.general[k]->count += item.count;
        return placed(k);
      }
    }
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      for (ItemSlot& sub : sheet.bags[k]) {
        if (tops_up(sub, item)) {
          sub->count += item.count;
          return placed(k);
        }
      }
    }
  }
  if (const auto k = first_empty_general(sheet)) {
    // Read before the item is moved away. A new bag opens its view when no other is open, so an
    // open one is not replaced.
    const bool container = item.is_container();
    put_in_general(sheet, *k, std::move(item));
    if (container && !sheet.open_bag) sheet.open_bag = static_cast<u8>(*k);
    return placed(*k);
  }
  // A container stops here: without a free general slot it is handed back rather than nested in a
  // bag.
  if (!item.is_container()) {
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      if (const auto m = first_empty_sub(sheet, k)) {
        sheet.bags[k][*m] = std::move(item);
        return placed(k);
      }
    }
  }
  result.unplaced = std::move(item);
  return result;
}

GiveResult give_item(OperatorSheet& sheet, const InventoryItem& item) {
  // The call works on a copy, so `item` is still whole for the cursor when nothing was placed.
  if (auto_place_item(sheet, item).placed) return GiveResult::Placed;
  if (!sheet.cursor) {
    sheet.cursor = item;
    sheet.sync_needed = true;
    return GiveResult::OnCursor;
  }
  return GiveResult::NoRoom;
}

bool stow_item(OperatorSheet& sheet, const InventoryItem& item) {
  return give_item(sheet, item) != GiveResult::NoRoom;
}

LootReceipt receive_looted_item(OperatorSheet& sheet, InventoryItem item) {
  fit_bag_contents(sheet);
  LootReceipt receipt;
  // Reads the item's name after the placement, so the paths that end here copy the item or only
  // add its count. Paths that move it build their text beforehand.
  const auto done = [&](std::string_view format) {
    sheet.sync_needed = true;
    receipt.text = looted_text(format, item);
    return receipt;
  };
  // An item whose worn slot is taken is not swapped in; it goes on to the general slots and bags
  // like other loot.
  if (!item.is_container() && item.slot && class_may_wear(sheet.class_id, item) &&
      std::ranges::none_of(sheet.worn, [&](const InventoryItem& w) { return w.slot == item.slot; })) {
    receipt.text = looted_text("You have equipped {}.", item);
    sheet.worn.push_back(std::move(item));
    sheet.sync_needed = true;
    return receipt;
  }
  if (item.is_container()) {
    if (const auto k = first_empty_general(sheet)) {
      receipt.text = looted_text("You have looted a {}.", item);
      put_in_general(sheet, *k, std::move(item));
      if (!sheet.open_bag) sheet.open_bag = static_cast<u8>(*k);
      sheet.sync_needed = true;
      return receipt;
    }
    if (!sheet.cursor) {
      sheet.cursor = item;
      return done("Your general slots are full -- {} placed on cursor.");
    }
  } else {
    if (item.stackable) {
      for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
        if (tops_up(sheet.general[k], item)) {
          sheet.general[k]->count += item.count;
          return done("You have looted a {}.");
        }
      }
    }
    // An empty general slot comes before stacks in bags: with 5 of a kind in a bag and a free
    // general slot, 3 more looted go to the free slot instead of making 8.
    if (const auto k = first_empty_general(sheet)) {
      sheet.general[*k] = item;
      sheet.bags[*k].clear();
      return done("You have looted a {}.");
    }
    // Bags are finished one at a time, so an empty sub-slot in an earlier bag is used before a
    // matching stack in a later one.
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      if (bag_capacity(sheet, k) == 0) continue;
      if (item.stackable) {
        for (ItemSlot& sub : sheet.bags[k]) {
          if (tops_up(sub, item)) {
            sub->count += item.count;
            return done("You have looted a {}.");
          }
        }
      }
      if (const auto m = first_empty_sub(sheet, k)) {
        sheet.bags[k][*m] = item;
        return done("You have looted a {}.");
      }
    }
    if (!sheet.cursor) {
      sheet.cursor = item;
      return done("Your bags are full -- {} placed on cursor.");
    }
  }
  receipt.text = std::string(PACKS_AND_CURSOR_FULL_TEXT);
  // Reached with the sheet's items unchanged; the receipt carries the item back, so the caller
  // must look at `unplaced` as well as the text.
  receipt.unplaced = std::move(item);
  return receipt;
}

bool take_from_slot(OperatorSheet& sheet, std::size_t slot, bool in_bag, std::size_t sub, u32 n) {
  if (slot >= GENERAL_SLOTS || n == 0) return false;
  if (in_bag) {
    if (sub >= sheet.bags[slot].size() || !sheet.bags[slot][sub]) return false;
    ItemSlot& item = sheet.bags[slot][sub];
    // A bag kept inside a bag gives up nothing while it holds anything, as
    // in a general slot.
    if (bag_holds_items(*item)) return false;
    // Taking 2 of 5 leaves 3, while taking 5 of 5 empties the sub-slot, so no stack with count
    // zero remains.
    if (n < item->count) {
      item->count -= n;
    } else {
      item.reset();
    }
    sheet.sync_needed = true;
    return true;
  }
  ItemSlot& item = sheet.general[slot];
  if (!item) return false;
  // The slot's bag list is tested, because a bag in a general slot keeps nothing in its own
  // `contents`.
  if (std::ranges::any_of(sheet.bags[slot], [](const ItemSlot& s) { return s.has_value(); })) return false;
  if (n < item->count) {
    item->count -= n;
  } else {
    item.reset();
    sheet.bags[slot].clear();
    if (sheet.open_bag == slot) sheet.open_bag.reset();
  }
  sheet.sync_needed = true;
  return true;
}

void destroy_general_item(OperatorSheet& sheet, std::size_t slot) {
  if (slot >= GENERAL_SLOTS || !sheet.general[slot]) return;
  if (move_waits(sheet, general_slot_locked(sheet, slot))) return;
  if (std::ranges::any_of(sheet.bags[slot], [](const ItemSlot& s) { return s.has_value(); })) {
    refuse(sheet, BAG_NOT_EMPTY_TEXT);
    return;
  }
  // A no_drop item is kept without any text, unlike the refusals above.
  if (sheet.general[slot]->no_drop) return;
  sheet.general[slot].reset();
  sheet.bags[slot].clear();
  if (sheet.open_bag == slot) sheet.open_bag.reset();
  sheet.sync_needed = true;
}

void destroy_bag_item(OperatorSheet& sheet, std::size_t slot, std::size_t sub) {
  if (slot >= GENERAL_SLOTS || sub >= sheet.bags[slot].size() || !sheet.bags[slot][sub]) return;
  // Just the exact place is tested. Removing something else from a bag that a request names is
  // allowed; putting things in is what bag_named bars.
  if (move_waits(sheet, place_named(sheet, slot, sub))) return;
  const InventoryItem& item = *sheet.bags[slot][sub];
  if (bag_holds_items(item)) {
    refuse(sheet, BAG_NOT_EMPTY_TEXT);
    return;
  }
  if (item.no_drop) return;
  sheet.bags[slot][sub].reset();
  sheet.sync_needed = true;
}

u32 free_item_spaces(OperatorSheet& sheet) {
  u32 spaces = 0;
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    if (!sheet.general[k]) {
      ++spaces;
      continue;
    }
    // A bag counts for its free sub-slots, not for the slot it fills: capacity 8 with 3 filled
    // adds 5. Sub-slots missing from a short list count as free, since `filled` is taken from the
    // full capacity.
    const std::size_t cap = bag_capacity(sheet, k);
    if (cap == 0) continue;
    const std::size_t seen = std::min(cap, sheet.bags[k].size());
    const auto filled = std::count_if(sheet.bags[k].begin(), sheet.bags[k].begin() + static_cast<std::ptrdiff_t>(seen),
                                      [](const ItemSlot& s) { return s.has_value(); });
    spaces += static_cast<u32>(cap - static_cast<std::size_t>(filled));
  }
  return spaces;
}

void place_cursor_in_general_slot(OperatorSheet& sheet, std::size_t slot) {
  if (slot >= GENERAL_SLOTS) return;
  fit_bag_contents(sheet);
  ItemSlot& here = sheet.general[slot];
  if (!sheet.cursor) {
    if (!here) return;
    if (here->is_container()) {
      // Clicking a bag with an empty cursor toggles its view instead of lifting it;
      // pick_up_general_slot is the rule that lifts a bag.
      sheet.open_bag = sheet.open_bag == slot ? std::nullopt : std::optional<u8>(static_cast<u8>(slot));
      return;
    }
    if (move_waits(sheet, general_slot_locked(sheet, slot))) return;
    sheet.cursor = take_out_of_general(sheet, slot);
    take_bags_off_cursor(sheet);
    sheet.drop_confirm_request = false;
    sheet.sync_needed = true;
    return;
  }
  if (move_waits(sheet, general_slot_locked(sheet, slot))) return;
  InventoryItem& held = *sheet.cursor;
  if (!here) {
    put_in_general(sheet, slot, std::move(held));
    sheet.cursor.reset();
    sheet.sync_needed = true;
    return;
  }
  if (held.stackable && here->same_kind(held) && here->count < SHEET_STACK_LIMIT) {
    // Merging may be partial, unlike tops_up: with 18 here and 5 held, 2 move across and 3 stay on
    // the cursor. A full stack skips this branch and is swapped.
    const u32 moved = std::min(held.count, SHEET_STACK_LIMIT - here->count);
    here->count += moved;
    held.count -= moved;
    if (held.count == 0) sheet.cursor.reset();
    sheet.sync_needed = true;
    return;
  }
  // A full bag falls through to the swap below, so the held item then trades places with the bag.
  if (!held.is_container() && here->is_container()) {
    if (const auto m = first_empty_sub(sheet, slot)) {
      sheet.bags[slot][*m] = std::move(held);
      sheet.cursor.reset();
      sheet.sync_needed = true;
      return;
    }
  }
  // Swap: each side brings its bag contents with it. The held item takes
  // the slot, so none is freed for the bags inside the one picked up.
  if (!cursor_may_take(sheet, sheet.bags[slot], 0)) return;
  InventoryItem former = std::move(*here);
  here.reset();
  // The old bag must take its list along before put_in_general writes the held item's contents, or
  // clears the list, at the same index.
  if (former.is_container()) former.contents = padded(std::move(sheet.bags[slot]), former.capacity);
  sheet.bags[slot].clear();
  put_in_general(sheet, slot, std::move(held));
  sheet.cursor = std::move(former);
  take_bags_off_cursor(sheet);
  // When the held item is itself a bag the view stays open and now shows that bag's contents.
  if (!sheet.general[slot]->is_container() && sheet.open_bag == slot) sheet.open_bag.reset();
  sheet.sync_needed = true;
}

void pick_up_general_slot(OperatorSheet& sheet, std::size_t slot) {
  if (slot >= GENERAL_SLOTS || sheet.cursor || !sheet.general[slot]) return;
  if (move_waits(sheet, general_slot_locked(sheet, slot))) return;
  fit_bag_contents(sheet);
  // The 1 is the slot this pick-up empties, which a bag inside the lifted one may use.
  if (!cursor_may_take(sheet, sheet.bags[slot], 1)) return;
  const bool container = sheet.general[slot]->is_container();
  sheet.cursor = take_out_of_general(sheet, slot);
  if (container && sheet.open_bag == slot) sheet.open_bag.reset();
  take_bags_off_cursor(sheet);
  sheet.drop_confirm_request = false;
  sheet.sync_needed = true;
}

void click_bag_sub_slot(OperatorSheet& sheet, std::size_t slot, std::size_t sub) {
  if (slot >= GENERAL_SLOTS) return;
  fit_bag_contents(sheet);
  // Capacity is 0 for an empty slot or a plain item, so every sub-slot index is rejected there.
  if (sub >= bag_capacity(sheet, slot)) return;
  ItemSlot& here = sheet.bags[slot][sub];
  if (!sheet.cursor && !here) return;
  if (move_waits(sheet, place_named(sheet, slot, sub) || bag_named(sheet, slot))) return;
  if (!sheet.cursor) {
    // A sub-slot is no general slot, so lifting a bag out of one frees no room for the bags inside
    // it.
    if (!cursor_may_take(sheet, here->contents, 0)) return;
    sheet.cursor = std::move(here);
    here.reset();
    take_bags_off_cursor(sheet);
    sheet.drop_confirm_request = false;
    sheet.sync_needed = true;
    return;
  }
  InventoryItem& held = *sheet.cursor;
  if (held.is_container()) {
    refuse(sheet, NESTED_CONTAINER_TEXT);
    return;
  }
  if (held.stackable && here && here->same_kind(held) && here->count < SHEET_STACK_LIMIT) {
    const u32 moved = std::min(held.count, SHEET_STACK_LIMIT - here->count);
    here->count += moved;
    held.count -= moved;
    if (held.count == 0) sheet.cursor.reset();
  } else {
    if (here && !cursor_may_take(sheet, here->contents, 0)) return;
    // Covers both placing and swapping: with an empty sub-slot the cursor ends up empty.
    std::swap(here, sheet.cursor);
    take_bags_off_cursor(sheet);
  }
  sheet.sync_needed = true;
}

void click_worn_slot(OperatorSheet& sheet, std::size_t equip_slot) {
  const std::optional<EquipSlot> slot = worn_slot(equip_slot);
  if (!slot || sheet.trade_open) return;
  const bool worn_here = std::ranges::any_of(sheet.worn, [&](const InventoryItem& w) { return w.slot == slot; });
  // The wait is checked when the click could move something, so a click that does nothing writes
  // no refusal. Worn items are not places a request can name, hence no item lock.
  if ((sheet.cursor ? sheet.cursor->slot == slot : worn_here) && move_waits(sheet, false)) return;
  if (!sheet.cursor) {
    ItemSlot taken = take_worn(sheet, *slot);
    if (!taken) return;
    sheet.cursor = std::move(taken);
    sheet.drop_confirm_request = false;
    recompute_vitals(sheet);
    sheet.sync_needed = true;
    return;
  }
  if (sheet.cursor->slot != slot) return;
  if (!class_may_wear(sheet.class_id, *sheet.cursor)) {
    refuse(sheet, CLASS_CANNOT_EQUIP_ITEM_TEXT);
    return;
  }
  // The old item comes off before the new one is added. In the other order, an empty worn slot
  // would make take_worn hand back the item just put on.
  ItemSlot former = take_worn(sheet, *slot);
  sheet.worn.push_back(std::move(*sheet.cursor));
  sheet.cursor = std::move(former);
  recompute_vitals(sheet);
  sheet.sync_needed = true;
}

void equip_general_slot(OperatorSheet& sheet, std::size_t slot) {
  if (slot >= GENERAL_SLOTS || !sheet.general[slot] || !sheet.general[slot]->slot) return;
  if (move_waits(sheet, general_slot_locked(sheet, slot))) return;
  if (!class_may_wear(sheet.class_id, *sheet.general[slot])) {
    const InventoryItem& item = *sheet.general[slot];
    refuse(sheet, item.weapon_kind == 0 ? CLASS_CANNOT_EQUIP_SLASHING_TEXT
                                        : refusal_for(item, CLASS_CANNOT_EQUIP_WEAPON_TEXT));
    return;
  }
  InventoryItem item = take_out_of_general(sheet, slot);
  // The replaced item goes into the slot just emptied, so the exchange needs no spare room and
  // cannot fail halfway.
  if (ItemSlot former = take_worn(sheet, *item.slot)) put_in_general(sheet, slot, std::move(*former));
  sheet.worn.push_back(std::move(item));
  recompute_vitals(sheet);
  sheet.sync_needed = true;
}

void equip_bag_sub_slot(OperatorSheet& sheet, std::size_t slot, std::size_t sub) {
  if (slot >= GENERAL_SLOTS || sub >= sheet.bags[slot].size()) return;
  ItemSlot& here = sheet.bags[slot][sub];
  if (!here || !here->slot) return;
  if (move_waits(sheet, place_named(sheet, slot, sub) || bag_named(sheet, slot))) return;
  if (!class_may_wear(sheet.class_id, *here)) {
    refuse(sheet, refusal_for(*here, CLASS_CANNOT_EQUIP_WEAPON_TEXT));
    return;
  }
  InventoryItem item = std::move(*here);
  // Either puts the replaced item here or empties the sub-slot. The assignment is needed in both
  // cases, since the moved-from optional still counts as filled.
  here = take_worn(sheet, *item.slot);
  sheet.worn.push_back(std::move(item));
  recompute_vitals(sheet);
  sheet.sync_needed = true;
}

void move_bag_item_to_general(OperatorSheet& sheet, std::size_t slot, std::size_t sub) {
  if (slot >= GENERAL_SLOTS || sub >= sheet.bags[slot].size() || !sheet.bags[slot][sub]) return;
  if (move_waits(sheet, place_named(sheet, slot, sub))) return;
  const auto k = first_empty_general(sheet);
  if (!k) {
    refuse(sheet, GENERAL_SLOTS_FULL_TEXT);
    return;
  }
  InventoryItem item = std::move(*sheet.bags[slot][sub]);
  sheet.bags[slot][sub].reset();
  // Also the way out for a bag left inside another: put_in_general turns its `contents` into the
  // new slot's list.
  put_in_general(sheet, *k, std::move(item));
  sheet.sync_needed = true;
}

void store_in_open_bag(OperatorSheet& sheet, std::size_t slot) {
  if (slot >= GENERAL_SLOTS || !sheet.open_bag || *sheet.open_bag == slot || *sheet.open_bag >= GENERAL_SLOTS) return;
  const std::size_t bag = *sheet.open_bag;
  if (bag_capacity(sheet, bag) == 0 || !sheet.general[slot]) return;
  // Two places matter: the item that leaves must not be named, nor the bag that receives it.
  if (move_waits(sheet, general_slot_locked(sheet, slot) || bag_named(sheet, bag))) return;
  if (sheet.general[slot]->is_container()) {
    refuse(sheet, NESTED_CONTAINER_TEXT);
    return;
  }
  fit_bag_contents(sheet);
  const auto m = first_empty_sub(sheet, bag);
  if (!m) {
    refuse(sheet, BAG_FULL_TEXT);
    return;
  }
  // Taking the item out clears the list of its own slot, which the opening check keeps distinct
  // from the open bag, so `*m` stays valid.
  sheet.bags[bag][*m] = take_out_of_general(sheet, slot);
  sheet.sync_needed = true;
}

// Takes a position in `worn`, not an equip slot. Later items move down by one, so a caller
// removing several must not reuse old positions; one past the end yields nothing.
ItemSlot remove_worn_at(OperatorSheet& sheet, std::size_t position) {
  if (position >= sheet.worn.size()) return std::nullopt;
  InventoryItem item = std::move(sheet.worn[position]);
  sheet.worn.erase(sheet.worn.begin() + static_cast<std::ptrdiff_t>(position));
  return item;
}

}  // namespace talvo
