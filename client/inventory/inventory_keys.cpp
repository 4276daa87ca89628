/*
 * Turns one frame's key presses into a selection step and at most one action on the selected slot.
 * Reading consumes the presses and yields a plain InventoryKeys value; applying it moves the
 * selection first, so the action falls on the newly selected slot. Each action first passes the
 * selection through corrected_selection, and the per-area helpers index the sheet relying on that.
 * Trades come first in those helpers: while one is open, an item can be offered but not used, sold
 * or taken off.
 */
#include "client/inventory/inventory_keys.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "client/inventory/inventory_actions.hpp"
#include "client/inventory/merchant_rules.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "proto/classes.hpp"

namespace talvo {
namespace {

bool schematic(const InventoryItem& item) { return schematic_ability(item.id_key).has_value(); }

// Takes the presses of `letter`, or else of `arrow`, for `pane`: a new
// press, or a repeat of one the pane took. The repeats of a press made
// elsewhere (an E that opened the window, a D that was turning the avatar,
// an E that took the last item of a corpse loot that then closed) are not
// its.
bool take(InputFrame& frame, KeyHolder pane, Key letter, std::optional<Key> arrow = std::nullopt) {
  if (take_presses(frame, letter, pane) > 0) return true;
  return arrow && take_presses(frame, *arrow, pane) > 0;
}

// The order of the branches decides what an item with several uses does: a sellable weapon is put
// up for sale while a merchant is open and equipped otherwise. The index must already be below
// GENERAL_SLOTS.
void activate_general(OperatorSheet& sheet, u8 n) {
  if (!sheet.general[n]) return;
  const InventoryItem& item = *sheet.general[n];
  if (sheet.trade_open) {
    if (general_slot_offered(sheet, n) || item.no_drop) return;
    sheet.pending_trade_offer = InventoryPlace{n, std::nullopt};
  } else if (item.is_container()) {
    if (sheet.open_bag == n) sheet.open_bag.reset();
    else sheet.open_bag = n;
  } else if (sheet.merchant_open && sellable(item)) {
    // Asks to sell a single unit, whatever the size of the stack. The item's key goes along with
    // its place.
    sheet.pending_sale = PendingSale{{n, std::nullopt}, std::string(item.id_key), 1};
  } else if (item.slot) {
    equip_general_slot(sheet, n);
  } else if (schematic(item)) {
    sheet.pending_scribe = PendingScribe{std::string(item.id_key), {n, std::nullopt}};
  } else if (item.id_key == "synth_bandages") {
    sheet.pending_bandage = InventoryPlace{n, std::nullopt};
  } else if (sheet.open_bag) {
    store_in_open_bag(sheet, n);
  } else {
    // Last resort for an item with no use of its own and no bag open: put it into the first free
    // sub-slot of a carried bag. If the move has to wait, nothing is touched.
    if (move_waits(sheet, general_slot_locked(sheet, n))) return;
    fit_bag_contents(sheet);
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      // Skips the item's own slot, empty slots, things that are not bags, and bags for which
      // bag_named holds.
      if (k == n || !sheet.general[k] || !sheet.general[k]->is_container() || bag_named(sheet, k)) continue;
      BagList& bag = sheet.bags[k];
      // Bounds the scan by both the bag's capacity and its list: with capacity 8 and a list of 6,
      // only sub-slots 0 to 5 are looked at.
      const std::size_t cap = std::min<std::size_t>(sheet.general[k]->capacity, bag.size());
      for (std::size_t m = 0; m < cap; ++m) {
        if (bag[m]) continue;
        bag[m] = std::move(sheet.general[n]);
        // The explicit reset makes the source slot count as empty whatever the move left behind;
        // without it the item could show up in two places.
        sheet.general[n].reset();
        sheet.bags[n].clear();
        sheet.sync_needed = true;
        // Returning at the first free sub-slot ends both loops, as the item has been moved and the
        // source is now empty. When no bag has room, the loops run out and the sheet is not marked
        // for sync.
        return;
      }
    }
  }
}

// Follows the same order as activate_general, but an item with no other use moves out to the
// general slots. The list's size is checked here, since it can be shorter than the capacity the
// selection was corrected against.
void activate_bag(OperatorSheet& sheet, u8 b, u8 k) {
  BagList& list = sheet.bags[b];
  if (k >= list.size() || !list[k]) return;
  const InventoryItem& item = *list[k];
  if (sheet.trade_open) {
    if (bag_sub_offered(sheet, b, k) || item.no_drop) return;
    sheet.pending_trade_offer = InventoryPlace{b, k};
  } else if (sheet.merchant_open && sellable(item)) {
    sheet.pending_sale = PendingSale{{b, k}, std::string(item.id_key), 1};
  } else if (item.slot) {
    equip_bag_sub_slot(sheet, b, k);
  } else if (schematic(item)) {
    sheet.pending_scribe = PendingScribe{std::string(item.id_key), {b, k}};
  } else if (item.id_key == "synth_bandages") {
    sheet.pending_bandage = InventoryPlace{b, k};
  } else {
    move_bag_item_to_general(sheet, b, k);
  }
}

void activate_worn(OperatorSheet& sheet, u8 w) {
  if (sheet.trade_open) return;
  // The selection holds an equip slot number, while worn is an unordered list, so the item is
  // found by its slot and not by its position.
  const auto it = std::ranges::find_if(sheet.worn, [&](const InventoryItem& i) { return i.slot == static_cast<EquipSlot>(w); });
  if (it == sheet.worn.end() || move_waits(sheet, false)) return;
  // Taken out of worn before a new place is sought, so the placement and the vitals see the sheet
  // without it. From the erase on, the iterator must not be used.
  InventoryItem item = std::move(*it);
  sheet.worn.erase(it);
  AutoPlaceResult placed = auto_place_item(sheet, std::move(item));
  // Bags are tried first, then an empty cursor; whatever could not be placed comes back in
  // unplaced and must be stored somewhere, or it would vanish.
  if (!placed.placed && placed.unplaced) {
    if (!sheet.cursor) {
      sheet.cursor = std::move(placed.unplaced);
    } else {
      // Nowhere to go: it stays worn rather than being lost.
      sheet.worn.push_back(std::move(*placed.unplaced));
      sheet.status = std::string(BAGS_AND_CURSOR_FULL_TEXT);
    }
  }
  recompute_vitals(sheet);
  sheet.sync_needed = true;
}

// The window's layout as the keys see it: worn slot i centred 16 past its
// paperdoll corner, the general slots' left column at x 261 with rows 37
// apart from y 192, the open bag's sub-slots in rows of three.
constexpr f32 kGeneralLeftX = 261.0f;
constexpr std::array<f32, 4> kGeneralRowY = {192.0f, 229.0f, 266.0f, 303.0f};
// Weight of the distance across a move against the distance along it.
constexpr f32 kAcrossWeight = 1.85f;
// A slot must lie this far beyond the selected one to count as a step.
constexpr f32 kMinStep = 8.0f;
// The worn slot left of each general row: WRIST_R, LEGS, AMMO, AMMO.
constexpr std::array<u8, 4> kWornLeftOfRow = {11, 15, 20, 20};

f32 worn_cx(u8 i) { return EQUIP_SLOT_INFO[i].x + 16.0f; }
f32 worn_cy(u8 i) { return EQUIP_SLOT_INFO[i].y + 16.0f; }

// Scores each slot lying in the wanted direction and takes the cheapest. A slot 40 along and 10
// across costs 40 + 1.85 * 10 = 58.5, so one 50 straight ahead wins with 50. If both dx and dy are
// set, only dx counts; the caller rules out both being zero.
InventorySelection step_worn(u8 from, i32 dx, i32 dy) {
  const f32 cx = worn_cx(from), cy = worn_cy(from);
  const bool horizontal = dx != 0;
  const f32 sign = static_cast<f32>(horizontal ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1));
  std::optional<InventorySelection> best;
  f32 best_cost = 0.0f;
  const auto offer = [&](InventorySelection at, f32 along, f32 across) {
    const f32 cost = along + kAcrossWeight * std::fabs(across);
    // The strict comparison keeps the earlier candidate on a tie: the lower worn index, and a worn
    // slot over a general one.
    if (!best || cost < best_cost) {
      best = at;
      best_cost = cost;
    }
  };
  for (u8 j = 0; j < EQUIP_SLOT_TOTAL; ++j) {
    if (j == from) continue;
    const f32 ox = worn_cx(j) - cx, oy = worn_cy(j) - cy;
    // Multiplying by the sign makes distances in the wanted direction positive, so one test
    // against kMinStep serves all four directions.
    const f32 along = (horizontal ? ox : oy) * sign;
    if (along > kMinStep) offer({InventoryArea::Worn, j}, along, horizontal ? oy : ox);
  }
  // Moving right from the paperdoll reaches the general slots' left column.
  if (horizontal && dx > 0 && kGeneralLeftX - cx > kMinStep)
    for (u8 row = 0; row < kGeneralRowY.size(); ++row)
      offer({InventoryArea::General, static_cast<u8>(row * 2)}, kGeneralLeftX - cx, kGeneralRowY[row] - cy);
  return best.value_or(InventorySelection{InventoryArea::Worn, from});
}

// General slots run two to a row, so slot 5 is row 2, right column. The index must be 0 to 7, or
// the lookup in kWornLeftOfRow would run past its four rows.
InventorySelection step_general(u8 from, i32 dx, i32 dy, u8 bag_capacity) {
  const i32 row = from / 2, column = from % 2;
  if (dx < 0) {
    if (column == 1) return {InventoryArea::General, static_cast<u8>(from - 1)};
    return {InventoryArea::Worn, kWornLeftOfRow[row]};
  }
  if (dx > 0) {
    if (column == 0) return {InventoryArea::General, static_cast<u8>(from + 1)};
    // From the upper three rows the step lands on sub-slot 0, from the last row on sub-slot 3 or
    // the bag's last one: with capacity 2 that is sub-slot 1. Testing for a capacity above 0 keeps
    // the subtraction from going negative.
    if (bag_capacity > 0) return {InventoryArea::Bag, static_cast<u8>(row < 3 ? 0 : std::min<u8>(bag_capacity - 1, 3))};
  }
  // Also reached by a step right with no bag open; dy is then usually 0 and the slot stays. The
  // clamp stops at the top and bottom rows instead of wrapping round.
  const i32 to_row = std::clamp(row + dy, 0, 3);
  return {InventoryArea::General, static_cast<u8>(to_row * 2 + column)};
}

InventorySelection step_bag(u8 from, i32 dx, i32 dy, u8 capacity) {
  const u8 column = from % 3;
  if (dx < 0) {
    if (column > 0) return {InventoryArea::Bag, static_cast<u8>(from - 1)};
    // Leaving the bag leftwards goes to the right column of the general slots: slot 5 from the
    // first row of sub-slots, slot 7 from the rows below.
    return {InventoryArea::General, static_cast<u8>(from < 3 ? 5 : 7)};
  }
  if (dx > 0) {
    // The last row may be incomplete. With capacity 8, sub-slot 7 is in the middle column but has
    // no neighbour on its right, so the selection stays.
    if (column < 2 && from + 1 < capacity) return {InventoryArea::Bag, static_cast<u8>(from + 1)};
    return {InventoryArea::Bag, from};
  }
  if (dy < 0 && from >= 3) return {InventoryArea::Bag, static_cast<u8>(from - 3)};
  if (dy > 0 && from + 3 < capacity) return {InventoryArea::Bag, static_cast<u8>(from + 3)};
  return {InventoryArea::Bag, from};
}

// Space on a general slot.
void space_on_general(OperatorSheet& sheet, u8 n, bool shift) {
  // An item on offer ignores Space altogether, even with something on the cursor, so it cannot be
  // swapped out of the trade.
  if (general_slot_offered(sheet, n)) return;
  const ItemSlot& here = sheet.general[n];
  if (!sheet.cursor && here) {
    // A bag is never offered by Space. Unless Shift picks it up, it falls through to the placing
    // call at the end, as do an empty slot and a filled cursor.
    if (here->is_container()) {
      if (shift && !sheet.trade_open) {
        pick_up_general_slot(sheet, n);
        return;
      }
    } else if (sheet.trade_open) {
      if (here->no_drop) sheet.status = std::string(NO_DROP_TRADE_TEXT);
      else sheet.pending_trade_offer = InventoryPlace{n, std::nullopt};
      return;
    }
  }
  place_cursor_in_general_slot(sheet, n);
}

// Space on a sub-slot of the open bag `b`.
void space_on_bag(OperatorSheet& sheet, u8 b, u8 k) {
  // Outside a trade the rules for a sub-slot click decide alone. In a trade this block handles
  // items on offer and items that could be offered; an empty sub-slot or a filled cursor still
  // goes on to the click.
  if (sheet.trade_open) {
    if (bag_sub_offered(sheet, b, k)) return;
    const BagList& list = sheet.bags[b];
    if (!sheet.cursor && k < list.size() && list[k]) {
      if (list[k]->no_drop) sheet.status = std::string(NO_DROP_TRADE_TEXT);
      else sheet.pending_trade_offer = InventoryPlace{b, k};
      return;
    }
  }
  click_bag_sub_slot(sheet, b, k);
}

}  // namespace

InventoryKeys read_inventory_keys(InputFrame& frame, KeyHolder pane) {
  InventoryKeys keys;
  // Shift is left out of this test because it is part of the pane's own input, for Shift+Space on
  // a bag. Returning before the first take leaves the presses to other readers.
  if (frame.modifiers.ctrl || frame.modifiers.alt || frame.modifiers.command) return keys;
  // Each key is taken into its own variable before being combined, so a press is consumed even
  // when its opposite cancels it.
  const bool left = take(frame, pane, Key::H, Key::ArrowLeft);
  const bool right = take(frame, pane, Key::L, Key::ArrowRight);
  const bool up = take(frame, pane, Key::K, Key::ArrowUp);
  const bool down = take(frame, pane, Key::J, Key::ArrowDown);
  keys.activate_pressed = take(frame, pane, Key::Space);
  keys.use_pressed = take(frame, pane, Key::U);
  keys.equip_pressed = take(frame, pane, Key::E);
  keys.destroy_pressed = take(frame, pane, Key::D);
  const std::array<std::pair<bool, char>, 7> letters = {{{left, 'h'}, {right, 'l'}, {up, 'k'}, {down, 'j'},
                                                          {keys.use_pressed, 'u'}, {keys.equip_pressed, 'e'},
                                                          {keys.destroy_pressed, 'd'}}};
  for (const auto& [taken, letter] : letters)
    if (taken) remove_typed_letter(frame, letter);
  if (keys.activate_pressed) remove_typed_text(frame, " ");
  // Opposite directions in the same frame cancel out: left and right together give 0.
  keys.dx = (right ? 1 : 0) - (left ? 1 : 0);
  keys.dy = (down ? 1 : 0) - (up ? 1 : 0);
  keys.shift_held = frame.modifiers.shift;
  return keys;
}

// Works on a copy and leaves the sheet alone; callers store the result themselves when they want
// it kept.
InventorySelection corrected_selection(const OperatorSheet& sheet) {
  InventorySelection s = sheet.selection;
  switch (s.area) {
    case InventoryArea::Worn: s.index = std::min<u8>(s.index, EQUIP_SLOT_TOTAL - 1); break;
    case InventoryArea::Bag: {
      const u8 cap = open_bag_capacity(sheet);
      if (cap == 0) s = {InventoryArea::General, 0};
      else s.index = std::min<u8>(s.index, cap - 1);
      break;
    }
    default: s = {InventoryArea::General, std::min<u8>(s.index, GENERAL_SLOTS - 1)}; break;
  }
  return s;
}

void activate_selected_item(OperatorSheet& sheet) {
  sheet.selection = corrected_selection(sheet);
  const InventorySelection s = sheet.selection;
  switch (s.area) {
    case InventoryArea::Worn: activate_worn(sheet, s.index); break;
    // Dereferencing open_bag is valid because corrected_selection keeps the bag area only when the
    // open bag has a capacity above 0.
    case InventoryArea::Bag: activate_bag(sheet, *sheet.open_bag, s.index); break;
    default: activate_general(sheet, s.index); break;
  }
}

void move_inventory_selection(OperatorSheet& sheet, i32 dx, i32 dy) {
  // A frame without direction keys leaves the stored selection as it is, even if it is out of
  // range; the actions correct it when they need it.
  if (dx == 0 && dy == 0) return;
  const InventorySelection from = corrected_selection(sheet);
  switch (from.area) {
    case InventoryArea::Worn: sheet.selection = step_worn(from.index, dx, dy); break;
    case InventoryArea::Bag: sheet.selection = step_bag(from.index, dx, dy, open_bag_capacity(sheet)); break;
    default: sheet.selection = step_general(from.index, dx, dy, open_bag_capacity(sheet)); break;
  }
}

void apply_inventory_keys(OperatorSheet& sheet, const InventoryKeys& keys) {
  move_inventory_selection(sheet, keys.dx, keys.dy);
  // One of Space, U/E and D acts per frame, in that order.
  if (keys.activate_pressed) {
    sheet.selection = corrected_selection(sheet);
    const InventorySelection s = sheet.selection;
    if (s.area == InventoryArea::Worn) click_worn_slot(sheet, s.index);
    else if (s.area == InventoryArea::Bag) space_on_bag(sheet, *sheet.open_bag, s.index);
    else space_on_general(sheet, s.index, keys.shift_held);
  } else if (keys.use_pressed || keys.equip_pressed) {
    activate_selected_item(sheet);
  } else if (keys.destroy_pressed) {
    // An item on the cursor takes precedence over the selected slot: D then only raises the
    // request to confirm the drop, and nothing is destroyed in this frame.
    if (sheet.cursor) {
      sheet.drop_confirm_request = true;
      return;
    }
    sheet.selection = corrected_selection(sheet);
    const InventorySelection s = sheet.selection;
    if (s.area == InventoryArea::General) {
      destroy_general_item(sheet, s.index);
    } else if (s.area == InventoryArea::Bag) {
      // Goes through the same action group as the mouse and menus, with destroy as the one
      // recorded entry, so the bag's rules for destroying apply here as well.
      BagSlotActions actions;
      actions.destroy = s.index;
      apply_bag_slot_actions(sheet, *sheet.open_bag, actions);
    }
    // A worn item is never destroyed from the keyboard: it comes off first.
  }
}

}  // namespace talvo
