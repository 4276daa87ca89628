#include "client/inventory/inventory_keys.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "client/inventory/inventory_actions.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "proto/classes.hpp"

namespace talvo {
namespace {

bool sellable(const InventoryItem& item) { return !item.no_drop && !item.quest && item.value >= 1; }
bool schematic(const InventoryItem& item) { return schematic_ability(item.id_key).has_value(); }

// Takes the presses of `letter`, or else of `arrow`.
bool take(InputFrame& frame, Key letter, std::optional<Key> arrow = std::nullopt) {
  if (consume_key(frame, letter) > 0) return true;
  return arrow && consume_key(frame, *arrow) > 0;
}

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
    fit_bag_contents(sheet);
    for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
      if (k == n || !sheet.general[k] || !sheet.general[k]->is_container()) continue;
      BagList& bag = sheet.bags[k];
      const std::size_t cap = std::min<std::size_t>(sheet.general[k]->capacity, bag.size());
      for (std::size_t m = 0; m < cap; ++m) {
        if (bag[m]) continue;
        bag[m] = std::move(sheet.general[n]);
        sheet.general[n].reset();
        sheet.bags[n].clear();
        sheet.sync_needed = true;
        return;
      }
    }
  }
}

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
  const auto it = std::ranges::find_if(sheet.worn, [&](const InventoryItem& i) { return i.slot == static_cast<EquipSlot>(w); });
  if (it == sheet.worn.end()) return;
  InventoryItem item = std::move(*it);
  sheet.worn.erase(it);
  AutoPlaceResult placed = auto_place_item(sheet, std::move(item));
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

// Where each selectable slot's box sits in the inventory window's content.
struct SlotBox {
  InventorySelection at;
  f32 cx = 0, cy = 0;
};

std::vector<SlotBox> slot_boxes(const OperatorSheet& sheet) {
  std::vector<SlotBox> out;
  for (u8 i = 0; i < EQUIP_SLOT_TOTAL; ++i)
    out.push_back({{InventoryArea::Worn, i}, EQUIP_SLOT_INFO[i].x + 16.0f, EQUIP_SLOT_INFO[i].y + 16.0f});
  for (u8 n = 0; n < GENERAL_SLOTS; ++n)
    out.push_back({{InventoryArea::General, n}, (n % 2 == 0 ? 244.0f : 286.0f) + 17.0f, 175.0f + 37.0f * (n / 2) + 17.0f});
  const u8 cap = open_bag_capacity(sheet);
  for (u8 k = 0; k < cap; ++k)
    out.push_back({{InventoryArea::Bag, k}, 330.0f + 32.0f * (k % 3) + 14.5f, 253.0f + 32.0f * (k / 3) + 14.5f});
  return out;
}

void step_selection(OperatorSheet& sheet, f32 dx, f32 dy) {
  const InventorySelection from = corrected_selection(sheet);
  const std::vector<SlotBox> boxes = slot_boxes(sheet);
  const auto here = std::ranges::find_if(boxes, [&](const SlotBox& b) { return b.at == from; });
  if (here == boxes.end()) return;
  std::optional<InventorySelection> best;
  f32 best_score = 0.0f;
  for (const SlotBox& b : boxes) {
    const f32 ox = b.cx - here->cx, oy = b.cy - here->cy;
    const f32 along = ox * dx + oy * dy;
    if (along <= 4.0f) continue;
    const f32 score = along + 2.0f * std::fabs(ox * dy - oy * dx);
    if (!best || score < best_score) {
      best = b.at;
      best_score = score;
    }
  }
  sheet.selection = best.value_or(from);
}

}  // namespace

InventoryKeys read_inventory_keys(InputFrame& frame) {
  InventoryKeys keys;
  if (frame.modifiers.ctrl || frame.modifiers.alt || frame.modifiers.command) return keys;
  const bool left = take(frame, Key::H, Key::ArrowLeft);
  const bool right = take(frame, Key::L, Key::ArrowRight);
  const bool up = take(frame, Key::K, Key::ArrowUp);
  const bool down = take(frame, Key::J, Key::ArrowDown);
  keys.activate_pressed = take(frame, Key::Space);
  keys.use_pressed = take(frame, Key::U);
  keys.equip_pressed = take(frame, Key::E);
  keys.destroy_pressed = take(frame, Key::D);
  const std::array<std::pair<bool, char>, 7> letters = {{{left, 'h'}, {right, 'l'}, {up, 'k'}, {down, 'j'},
                                                          {keys.use_pressed, 'u'}, {keys.equip_pressed, 'e'},
                                                          {keys.destroy_pressed, 'd'}}};
  for (const auto& [taken, letter] : letters)
    if (taken) remove_typed_letter(frame, letter);
  if (keys.activate_pressed) remove_typed_text(frame, " ");
  keys.dx = (right ? 1 : 0) - (left ? 1 : 0);
  keys.dy = (down ? 1 : 0) - (up ? 1 : 0);
  keys.shift_held = frame.modifiers.shift;
  return keys;
}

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
    case InventoryArea::Bag: activate_bag(sheet, *sheet.open_bag, s.index); break;
    default: activate_general(sheet, s.index); break;
  }
}

void move_inventory_selection(OperatorSheet& sheet, i32 dx, i32 dy) {
  if (dx != 0) step_selection(sheet, static_cast<f32>(dx > 0 ? 1 : -1), 0.0f);
  if (dy != 0) step_selection(sheet, 0.0f, static_cast<f32>(dy > 0 ? 1 : -1));
}

void apply_inventory_keys(OperatorSheet& sheet, const InventoryKeys& keys) {
  move_inventory_selection(sheet, keys.dx, keys.dy);
  if (keys.activate_pressed) {
    sheet.selection = corrected_selection(sheet);
    const InventorySelection s = sheet.selection;
    if (s.area == InventoryArea::Worn) {
      click_worn_slot(sheet, s.index);
    } else if (s.area == InventoryArea::Bag) {
      BagSlotActions actions;
      bag_sub_slot_click(sheet, *sheet.open_bag, s.index, actions);
      apply_bag_slot_actions(sheet, *sheet.open_bag, actions);
    } else {
      GeneralSlotActions actions;
      general_slot_click(sheet, s.index, keys.shift_held, actions);
      apply_general_slot_actions(sheet, actions);
    }
  } else if (keys.use_pressed || keys.equip_pressed) {
    activate_selected_item(sheet);
  }
  if (keys.destroy_pressed) {
    if (sheet.cursor) {
      sheet.drop_confirm_request = true;
      return;
    }
    sheet.selection = corrected_selection(sheet);
    const InventorySelection s = sheet.selection;
    if (s.area == InventoryArea::General) {
      destroy_general_item(sheet, s.index);
    } else if (s.area == InventoryArea::Bag) {
      BagSlotActions actions;
      actions.destroy = s.index;
      apply_bag_slot_actions(sheet, *sheet.open_bag, actions);
    }
    // A worn item is never destroyed from the keyboard: it comes off first.
  }
}

}  // namespace talvo
