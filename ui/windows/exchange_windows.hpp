#pragma once
// The exchange windows over the in-world area: the merchant window, the
// corpse loot window and the trade window, each with its keys and what its
// request does, and the inventory's requests that go with them (bandage,
// sale, trade offer). The rules are the client's (client/inventory,
// client/commands/exchange_commands); these files only draw and hand on.
//
//   run_exchange_requests(app);                              // before the windows
//   run_merchant_window(app, min, max, others, captured);    // each returns its rectangle
#include <optional>
#include <span>

#include <imgui.h>

#include "client/sheet/inventory_item.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/style.hpp"
#include "ui/windows/window_colours.hpp"

namespace talvo {

struct ClientApp;

inline constexpr f32 kMerchantW = 432.0f, kMerchantH = 404.0f;
inline constexpr f32 kLootW = 216.0f, kLootH = 278.0f;
inline constexpr f32 kTradeW = 388.0f, kTradeH = 306.0f;
inline constexpr f32 kMerchantAreaMinW = 260.0f, kMerchantAreaMinH = 220.0f;

// Fixed colours of the trade window (the coins' are kCoinColours).
inline constexpr Rgba kTradeAmber{0xF5, 0xB8, 0x2E};
inline constexpr Rgba kTradeGreen{0x24, 0xD8, 0x64};
inline constexpr Rgba kTradeBevel{0x5C, 0x40, 0x0A};
inline constexpr Rgba kPriceShort{0xFF, 0x37, 0x37};

// An item in a slot, by the item painter the inventory windows use.
void paint_slot_item(ImDrawList* dl, const UiFonts& fonts, ImVec2 min, ImVec2 max, const InventoryItem& item,
                     u8 palette);

// The inventory's bandage, sale and trade-offer requests, taken each frame.
void run_exchange_requests(ClientApp& app);

// Each window step: keys (the ones the routing took for the window before
// the frame), the window, then its request. `keyboard_claimed`: the chat, a
// prompt or an editor holds the keyboard. Returns the window's rectangle
// when it was drawn.
std::optional<SnapRect> run_merchant_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                            std::span<const SnapRect> others, bool keyboard_claimed);
std::optional<SnapRect> run_corpse_loot_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                               std::span<const SnapRect> others, bool keyboard_claimed);
std::optional<SnapRect> run_trade_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                         std::span<const SnapRect> others, bool keyboard_claimed);

// One of the four coin fields holds the keyboard.
bool trade_coin_input_focused(const ClientApp& app);

}  // namespace talvo
