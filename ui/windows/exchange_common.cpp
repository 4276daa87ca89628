// What the three exchange windows share: the item icon in a slot, the
// selection brackets and the inventory's requests of the frame.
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

void paint_selection_brackets(ImDrawList* dl, ImVec2 min, ImVec2 max, u8 palette) {
  const ImU32 white = to_imu32(Rgba{255, 255, 255});
  const ImU32 leg = to_imu32(window_colours(palette).highlight);
  dl->AddRect({min.x - 2, min.y - 2}, {max.x + 2, max.y + 2}, white, 0.0f, 0, 1.0f);
  constexpr f32 L = 6.0f;
  const ImVec2 corners[4] = {{min.x - 2, min.y - 2}, {max.x + 2, min.y - 2}, {min.x - 2, max.y + 2}, {max.x + 2, max.y + 2}};
  for (const ImVec2& p : corners) {
    const f32 sx = p.x < min.x ? 1.0f : -1.0f;
    const f32 sy = p.y < min.y ? 1.0f : -1.0f;
    dl->AddLine(p, {p.x + sx * L, p.y}, leg, 2.0f);
    dl->AddLine(p, {p.x, p.y + sy * L}, leg, 2.0f);
  }
}

void run_exchange_requests(ClientApp& app) {
  take_bandage_request(app);
  take_pending_sale(app);
  take_trade_offer_request(app);
}

}  // namespace talvo
