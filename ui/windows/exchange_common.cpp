// What the three exchange windows share: the item glyph stand-in, the
// selection brackets and the inventory's requests of the frame.
#include <algorithm>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/widgets.hpp"
#include "ui/windows/exchange_windows.hpp"
#include "ui/windows/macro_windows.hpp"

namespace talvo {

void paint_item_glyph(ImDrawList* dl, const UiFonts& fonts, ImVec2 min, ImVec2 max, const InventoryItem& item,
                      u8 palette) {
  const WindowColours& c = window_colours(palette);
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const f32 r = std::min(max.x - min.x, max.y - min.y) * 0.22f;
  // A diamond for the item, its short code below, the count at the top right.
  dl->AddQuad({centre.x, centre.y - 4 - r}, {centre.x + r, centre.y - 4}, {centre.x, centre.y - 4 + r},
              {centre.x - r, centre.y - 4}, to_imu32(item.is_container() ? c.detail : c.highlight), 1.5f);
  draw_text_at(dl, fonts, {centre.x, max.y - 7}, TextAnchor::Centre, item.short_code, 7.0f, c.detail,
               FontFamily::Monospace);
  if (item.count >= 2)
    draw_text_at(dl, fonts, {max.x - 3, min.y + 7}, TextAnchor::RightCentre, fmt::format("x{}", item.count), 7.0f,
                 c.detail, FontFamily::Monospace);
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
