/*
 * Settles a pending drop question from the sheet's flag and cursor item, and words the item's
 * label.
 */
#include "client/world/cursor_drop.hpp"

#include <fmt/format.h>

#include "client/sheet/operator_sheet.hpp"
#include "client/world/world_looting.hpp"

namespace talvo {

bool answer_drop_question(WorldActionContext& ctx, bool escape_pressed, DropReply reply) {
  OperatorSheet& sheet = ctx.sheet;
  if (!sheet.drop_confirm_request) return false;
  // Tested before the reply, so Escape beats a YES of the same frame and nothing is dropped.
  if (!sheet.cursor || escape_pressed) {
    sheet.drop_confirm_request = false;
    return false;
  }
  if (reply == DropReply::None) return true;
  // Either answer clears the flag, so one YES drops once.
  sheet.drop_confirm_request = false;
  if (reply == DropReply::Yes) drop_cursor_item_to_ground(ctx);
  return false;
}

std::string drop_item_line(const InventoryItem& item) {
  // A count of 1 or less gives the bare name.
  if (item.count >= 2) return fmt::format("{} x{}", item.item_name, item.count);
  return std::string(item.item_name);
}

}  // namespace talvo
