#pragma once
// The inventory worked from the keyboard: the keys read from the frame's
// input (their typed letters removed so no text field sees them), the
// selection moved between the worn, general and bag areas, Space as a click
// on the selected slot, U or E to use the selected item, D to destroy it or
// to ask before the cursor item is dropped.
//
//   const InventoryKeys keys = read_inventory_keys(frame);
//   apply_inventory_keys(sheet, keys);
#include <string_view>

#include "base/types.hpp"
#include "client/input/input_frame.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

inline constexpr std::string_view BAGS_AND_CURSOR_FULL_TEXT = "Your bags and cursor are full.";

struct InventoryKeys {
  i32 dx = 0;  // +1 L or Right, -1 H or Left
  i32 dy = 0;  // +1 J or Down, -1 K or Up
  bool activate_pressed = false;  // Space, Shift or not
  bool shift_held = false;
  bool use_pressed = false;    // U
  bool equip_pressed = false;  // E
  bool destroy_pressed = false;  // D
  friend bool operator==(const InventoryKeys&, const InventoryKeys&) = default;
};

// Reads and consumes this frame's inventory keys for the pane that holds
// them (`pane`: the character window's by default); all zero, nothing taken,
// while Ctrl, Alt or the command key is held. A held key's repeats count
// when its press was read by the same pane, never when another reader took
// it.
InventoryKeys read_inventory_keys(InputFrame& frame, KeyHolder pane = KeyHolder::Windows);

// Uses the selected item (by its area's rules); an index out of range is
// first corrected in the selection.
void activate_selected_item(OperatorSheet& sheet);

// Moves the selection one step towards the nearest slot in that direction
// on the window's layout; stays when there is none.
void move_inventory_selection(OperatorSheet& sheet, i32 dx, i32 dy);

// The selection with its index brought into range: worn 0..20, general
// 0..7, bag below the open bag's capacity; the bag area without an open bag
// becomes general slot 0.
InventorySelection corrected_selection(const OperatorSheet& sheet);

// Everything the keys of one frame do: move, Space, U/E, D.
void apply_inventory_keys(OperatorSheet& sheet, const InventoryKeys& keys);

}  // namespace talvo
