#pragma once
// The question asked before the cursor item is dropped to the ground, frame
// by frame: it closes without a cursor item or on Escape; YES drops the item
// (to the relay online, to the ground of the sandbox offline, refused while
// a reconnect is in progress), NO only closes it.
#include <string>

#include "base/types.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

// What the question's buttons said this frame.
enum class DropReply : u8 { None = 0, Yes = 1, No = 2 };

// One frame of a pending question (the sheet's drop_confirm_request);
// returns whether it is still to be shown.
bool answer_drop_question(WorldActionContext& ctx, bool escape_pressed, DropReply reply);

// "{name}" or, from 2 up, "{name} x{count}".
std::string drop_item_line(const InventoryItem& item);

}  // namespace talvo
