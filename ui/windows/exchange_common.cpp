// What the three exchange windows share: the item icon in a slot and the
// inventory's requests of the frame.
#include <algorithm>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/item_painters.hpp"
#include "ui/windows/macro_windows.hpp"

namespace talvo {

void paint_slot_item(ImDrawList* dl, const UiFonts& fonts, ImVec2 min, ImVec2 max, const InventoryItem& item,
                     u8 palette) {
  DrawListPainter p(dl, fonts);
  paint_item_icon(p, {min.x, min.y, max.x, max.y}, item, palette);
}

void run_exchange_requests(ClientApp& app) {
  take_bandage_request(app);
  take_pending_sale(app);
  take_trade_offer_request(app);
}

}  // namespace talvo
